// The headless key script: keys, {ahead}, {poll}, {vram:FILE}, {png:FILE}.
//
// A character other than '{' is the key with that character code; "{{" is
// '{'; named keys ({Enter}, {Esc}, {Tab}, {Space}, {F9}, {F10}, {Up}, {Down},
// {Left}, {Right}, {Del}, {Menu}, any case) and {0xHHHH} give their codes.
// {ahead} marks the next key as typed ahead, {poll} is one key test that
// finds no key, {vram:FILE} and {png:FILE} ask for a picture. White space
// other than a plain space is ignored; a plain space is the space key.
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

// Parses a script and appends its items to `items`; false with a message in
// `error` (and `items` unchanged) for a malformed item: an unknown or
// unterminated {...}, a code that is not 1 to 4 hex digits or is 0, a
// picture item without a file, or {ahead} with no key after it.
bool ParseKeyScript(const std::string& text, std::vector<ScriptItem>* items,
                    std::string* error);

}  // namespace kw::host
