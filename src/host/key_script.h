// The headless key script: keys, {ahead}, {poll}, {vram:FILE}, {png:FILE}.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw::host {

struct ScriptItem {
  enum class Kind { Key, Poll, Vram, Png };
  Kind kind = Kind::Key;
  uint16_t key = 0;     // Kind::Key
  bool ahead = false;   // Kind::Key: written after {ahead}
  std::string file;     // Kind::Vram, Kind::Png
};

// Parses a script; false with a message in `error` for a malformed item.
bool ParseKeyScript(const std::string& text, std::vector<ScriptItem>* items,
                    std::string* error);

}  // namespace kw::host
