// The interactive frontends, each built only when its library is there.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/palmtop_host.h"

namespace kw::host {

#ifdef KW_HAVE_TERM
// The terminal: the page in braille cells on the alternate screen. Reads keys
// from standard input and draws on standard output (both a UTF-8 terminal).
std::unique_ptr<PalmtopHost> MakeTerminalHost(Model model);
#endif

#ifdef KW_HAVE_SDL
// A desktop window; `scale` 0 picks the largest integer factor that fits the
// screen (or the factor in the environment variable KW_SCALE when set).
// Returns none when no window can be opened (the reason is on stderr).
std::unique_ptr<PalmtopHost> MakeWindowHost(Model model, int scale);
// True when a display is there to open a window on.
bool WindowDisplayAvailable();
#endif

// Ink at page pixel (px, py) of the page as the reader holds it: px 0..127
// across, py 0..239 down. False outside the page.
inline bool PageInk(const uint8_t* vram, int px, int py) {
  if (px < 0 || px >= 128 || py < 0 || py >= 240) return false;
  uint8_t byte = vram[(127 - px) * 30 + py / 8];
  return (byte >> (7 - py % 8)) & 1;
}

// Test hook of the interactive frontends: when the environment variable
// KW_FRONTEND_VRAM names a file, the frontend writes the display memory there
// (3840 bytes, physical order) each time it has presented the display and is
// about to wait for a key. The file is replaced in one step, so a reader never
// sees half of it.
inline void WriteVramForTests(const uint8_t* vram) {
  const char* path = std::getenv("KW_FRONTEND_VRAM");
  if (path == nullptr || *path == '\0') return;
  std::string tmp = std::string(path) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return;
  bool ok = std::fwrite(vram, 1, kVideoBytes, f) == static_cast<size_t>(kVideoBytes);
  ok = std::fclose(f) == 0 && ok;
  if (ok) std::rename(tmp.c_str(), path);
}

}  // namespace kw::host
