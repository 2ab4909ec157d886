// Window space as text art, for golden pictures that a test compares whole:
// ScreenArt draws a line for each byte column, a character for each x, each
// byte by a legend of the test's own; PixelArt draws the page's pixels.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "machine/video.h"

namespace kw::testing {

// A byte of the display and the character it is drawn as.
struct ArtKey {
  uint8_t byte;
  char shown;
};

// Byte columns y0..y1-1 of window space x0..x1-1 of `video`, a line each
// (ending in '\n'), each byte by `legend`; a byte the legend lacks is written
// as {hh}, so that no picture hides a byte. Positions outside window space
// are '~'.
inline std::string ScreenArt(const uint8_t* video, int x0, int x1, int y0, int y1,
                             std::initializer_list<ArtKey> legend) {
  std::string art;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint8_t* b = ScreenByte(video, x, y);
      if (b == nullptr) {
        art += '~';
        continue;
      }
      const ArtKey* key = nullptr;
      for (const ArtKey& k : legend) {
        if (k.byte == *b) key = &k;
      }
      if (key != nullptr) {
        art += key->shown;
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "{%02x}", *b);
        art += hex;
      }
    }
    art += '\n';
  }
  return art;
}

// The page as the reader holds it, pixels px x0..x1-1 across and py y0..y1-1
// down (machine/video.h's PageInk), a line for each row: '#' ink, '.' none.
inline std::string PixelArt(const uint8_t* video, int x0, int x1, int y0, int y1) {
  std::string art;
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) art += PageInk(video, px, py) ? '#' : '.';
    art += '\n';
  }
  return art;
}

}  // namespace kw::testing
