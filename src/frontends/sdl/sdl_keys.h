// The window's keys as KeyCodes.
#pragma once

#include <SDL.h>

#include "machine/keys.h"

namespace kw::host::sdl {

// The KeyCode of a key press (SDL_KEYDOWN), 0 when the key has none or when
// its character comes as text input instead (see SdlTextCode). Enter and the
// keypad's Enter 13, Esc 27, Tab 9, Backspace 8, Ctrl+letter its control
// code, the cursor and editing keys and F1..F10 their PC scan codes * 256
// (Up 0x4800, Del 0x5300, Insert 0x5200, F10 0x4400); F11, F12 and the Menu
// (Application) key the menu key 0xC800; PgDn, PgUp, Home and End the
// reader's key for the same action (ReaderKeyFor: space, Left, '-', '+').
KeyCode SdlKeyCode(SDL_Keycode sym, uint16_t mod);

// The KeyCode of a text input event (SDL_TEXTINPUT, UTF-8): the character
// code of one printable ASCII character, else 0.
KeyCode SdlTextCode(const char* utf8);

}  // namespace kw::host::sdl
