// The terminal's keys as KeyCodes.
#pragma once

#include <termkey.h>

#include "machine/keys.h"

namespace kw::host::term {

// The KeyCode of a key read by libtermkey, 0 for a key that has none.
// Printable ASCII gives its character, Ctrl+letter its control code, Enter 13,
// Esc 27, Tab 9, Backspace 8, the cursor and editing keys and F1..F10 their PC
// scan codes * 256 (Up 0x4800, Del 0x5300, Insert 0x5200, F10 0x4400), F11
// and F12 the menu key 0xC800, PgDn, PgUp, Home and End the reader's key for
// the same action (space, Left, '-', '+'). Characters outside ASCII give 0;
// so does a key with Alt (see TermKeyCodes).
KeyCode TermKeyCode(const TermKeyKey& key);

// The KeyCodes of one event read by libtermkey `tk` into `out`; returns how
// many (0 to 2). A key with Alt gives Esc and then the key without Alt: a
// terminal sends Esc and a key typed quickly after it the same way as Alt and
// that key, and Esc is a palmtop key (cancel, quit) that must not be lost.
// The mouse wheel gives the next page (space) turned down, the previous page
// (Left) turned up; other mouse events give nothing.
int TermKeyCodes(TermKey* tk, const TermKeyKey& key, KeyCode out[2]);

}  // namespace kw::host::term
