/*
 * Maps SDL key presses and text input to KeyCodes in two separate functions, each giving 0, which
 * the key buffer drops, for what it does not handle.
 */
#include "frontends/sdl/sdl_keys.h"

#include "frontends/reader_keys.h"

namespace kw::host::sdl {

KeyCode SdlKeyCode(SDL_Keycode sym, uint16_t mod) {
  // Ctrl+C gives 'c' - 'a' + 1 = 3; with Alt held as well, a letter falls through to 0.
  if ((mod & KMOD_CTRL) && !(mod & KMOD_ALT) && sym >= SDLK_a && sym <= SDLK_z) {
    return static_cast<KeyCode>(sym - SDLK_a + 1);
  }
  if (sym >= SDLK_F1 && sym <= SDLK_F10) {
    // F3 is two past F1: 0x3B00 + 2 * 0x100 = 0x3D00.
    return static_cast<KeyCode>(0x3B00 + (sym - SDLK_F1) * 0x100);
  }
  switch (sym) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER: return kKeyEnter;
    case SDLK_ESCAPE: return kKeyEsc;
    case SDLK_TAB: return 9;
    case SDLK_BACKSPACE: return 8;
    case SDLK_UP: return kKeyUp;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_DELETE: return kKeyDel;
    case SDLK_INSERT: return 0x5200;
    case SDLK_HOME: return ReaderKeyFor(kPcHome);
    case SDLK_END: return ReaderKeyFor(kPcEnd);
    case SDLK_PAGEUP: return ReaderKeyFor(kPcPgUp);
    case SDLK_PAGEDOWN: return ReaderKeyFor(kPcPgDn);
    case SDLK_F11:
    case SDLK_F12:
    case SDLK_APPLICATION:
    case SDLK_MENU: return kKeyMenu;
    default: return 0;
  }
}

KeyCode SdlTextCode(const char* utf8) {
  if (utf8 == nullptr) return 0;
  unsigned char c = static_cast<unsigned char>(utf8[0]);
  // An empty string stops at c < 32, before utf8[1] is read.
  if (c < 32 || c > 126 || utf8[1] != '\0') return 0;
  return c;
}

}  // namespace kw::host::sdl
