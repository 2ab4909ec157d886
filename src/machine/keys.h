// Keys as the palmtop's keyboard service reports them.
#pragma once

#include <cstdint>

namespace kw {

// A key: the character code when the key has one, else scan code * 256.
// 0 is never a command and ends key lists.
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
// The palmtop's Menu key.
constexpr KeyCode kKeyMenu = 0xC800;

}  // namespace kw
