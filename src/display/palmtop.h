// The palmtop's services: machine identification, keyboard, video mode and the
// display memory with its quarter-turned window space. Everything below DOS's
// file services goes through these six operations.
#pragma once

#include <cstdint>

namespace kw {

// A key: the character code when the key has one, else scan code * 256.
using KeyCode = uint16_t;

constexpr KeyCode kKeyEnter = 13;
constexpr KeyCode kKeyEsc = 27;
constexpr KeyCode kKeySpace = 32;
constexpr KeyCode kKeyF9 = 0x4300;
constexpr KeyCode kKeyF10 = 0x4400;
constexpr KeyCode kKeyUp = 0x4800;
constexpr KeyCode kKeyLeft = 0x4B00;
constexpr KeyCode kKeyRight = 0x4D00;
constexpr KeyCode kKeyDown = 0x5000;
constexpr KeyCode kKeyDel = 0x5300;
constexpr KeyCode kKeyMenu = 0xC800;

// Window space: x 0..127 pixels across the reading page, y 0..29 byte columns
// down it.
constexpr int kScreenWidth = 128;
constexpr int kScreenColumns = 30;

// 1 once start-up has found an HP 95LX or HP 100LX, else 0.
extern int16_t IsPalmtop;
// The display memory (3840 bytes), set at start-up.
extern uint8_t* VideoMemory;

// 1 when the machine is the HP 95LX (model 95) or HP 100LX (model 100).
int16_t DetectPalmtop(int16_t model);
// 1 when a key is waiting; the key stays in the buffer.
int16_t KeyWaiting();
// Waits for one key and takes it.
KeyCode ReadKey();
// Sets the video mode from the low byte of `mode`.
void SetVideoMode(int16_t mode);
// Mode 0x20, the 240 x 128 graphics mode.
void EnterGraphicsMode();
// Mode 0xFF on the palmtop, mode 3 elsewhere.
void RestoreTextMode();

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

}  // namespace kw
