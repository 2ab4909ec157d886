// The terminal's keys as KeyCodes.
#pragma once

#include <termkey.h>

#include "machine/keys.h"

namespace kw::host::term {

// The KeyCode of a key read by libtermkey, 0 for a key that has none.
// Printable ASCII gives its character, Ctrl+letter its control code, Enter 13,
// Esc 27, Tab 9, Backspace 8, the cursor and editing keys and F1..F10 their PC
// scan codes * 256 (Up 0x4800, Del 0x5300, F10 0x4400), F11 and F12 the menu
// key 0xC800. Keys with Alt, and characters outside ASCII, give 0.
KeyCode TermKeyCode(const TermKeyKey& key);

}  // namespace kw::host::term
