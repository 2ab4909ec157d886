// The display memory of graphics mode 0x20 and the quarter-turned window
// space that every drawing addresses.
//
// The LCD is 240 pixels wide and 128 tall; its memory is 128 rows of 30
// bytes, bit 7 of a byte its leftmost pixel. KW holds the palmtop on its side,
// so a page is 128 pixels across (x) and 240 pixels down, addressed as 30
// byte columns (y) of 8 pixels each. ScreenByte is the one mapping between the
// two; everything else that reads or writes display memory goes through it.
#pragma once

#include <cstdint>

namespace kw {

// Size of the mode 0x20 display memory: 128 rows of 30 bytes.
constexpr int kVideoBytes = 3840;

// Window space: x 0..127 pixels across the reading page, y 0..29 byte columns
// down it.
constexpr int kScreenWidth = 128;
constexpr int kScreenColumns = 30;
// The page as the reader holds it, in pixels.
constexpr int kPageWidth = kScreenWidth;
constexpr int kPageHeight = kScreenColumns * 8;

// The display byte of window-space (x, y): video + (127 - x) * 30 + y.
// Bit 7 of the byte is its topmost pixel on the reading page. Returns none
// for a position outside window space, so that no caller can ever touch a
// byte outside the 3840 of the display memory, whatever its coordinates.
inline uint8_t* ScreenByte(uint8_t* video, int x, int y) {
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(kScreenWidth) ||
      static_cast<unsigned>(y) >= static_cast<unsigned>(kScreenColumns)) {
    return nullptr;
  }
  return video + (kScreenWidth - 1 - x) * kScreenColumns + y;
}
inline const uint8_t* ScreenByte(const uint8_t* video, int x, int y) {
  return ScreenByte(const_cast<uint8_t*>(video), x, y);
}

// From the byte of (x, y) to the byte of (x + 1, y): window space's columns
// lie in display memory from the page's right edge to its left. For walking
// a row across from a byte that ScreenByte gave, x kept inside window space.
constexpr int kScreenNextX = -kScreenColumns;

// Ink at page pixel (px, py) of the page as the reader holds it: px 0..127
// across, py 0..239 down. False outside the page.
inline bool PageInk(const uint8_t* video, int px, int py) {
  if (py < 0) return false;
  const uint8_t* byte = ScreenByte(video, px, py / 8);
  return byte != nullptr && ((*byte >> (7 - py % 8)) & 1) != 0;
}

}  // namespace kw
