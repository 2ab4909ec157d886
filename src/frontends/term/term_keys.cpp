#include "frontends/term/term_keys.h"

namespace kw::host::term {

KeyCode TermKeyCode(const TermKeyKey& key) {
  if (key.modifiers & TERMKEY_KEYMOD_ALT) return 0;
  bool ctrl = key.modifiers & TERMKEY_KEYMOD_CTRL;
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE: {
      long c = key.code.codepoint;
      if (ctrl) {
        if (c >= 'a' && c <= 'z') return static_cast<KeyCode>(c - 'a' + 1);
        if (c >= '@' && c <= '_') return static_cast<KeyCode>(c - '@');
        return 0;
      }
      return (c >= 32 && c <= 126) ? static_cast<KeyCode>(c) : 0;
    }
    case TERMKEY_TYPE_FUNCTION: {
      int n = key.code.number;
      if (n >= 1 && n <= 10) return static_cast<KeyCode>(0x3B00 + (n - 1) * 0x100);
      if (n == 11 || n == 12) return kKeyMenu;
      return 0;
    }
    case TERMKEY_TYPE_KEYSYM:
      switch (key.code.sym) {
        case TERMKEY_SYM_ENTER:
        case TERMKEY_SYM_KPENTER: return kKeyEnter;
        case TERMKEY_SYM_ESCAPE: return kKeyEsc;
        case TERMKEY_SYM_TAB: return 9;
        case TERMKEY_SYM_BACKSPACE:
        case TERMKEY_SYM_DEL: return 8;  // DEL is what most terminals send for Backspace
        case TERMKEY_SYM_SPACE: return kKeySpace;
        case TERMKEY_SYM_UP: return kKeyUp;
        case TERMKEY_SYM_DOWN: return kKeyDown;
        case TERMKEY_SYM_LEFT: return kKeyLeft;
        case TERMKEY_SYM_RIGHT: return kKeyRight;
        case TERMKEY_SYM_DELETE: return kKeyDel;
        case TERMKEY_SYM_INSERT: return 0x5200;
        case TERMKEY_SYM_HOME: return 0x4700;
        case TERMKEY_SYM_END: return 0x4F00;
        case TERMKEY_SYM_PAGEUP: return 0x4900;
        case TERMKEY_SYM_PAGEDOWN: return 0x5100;
        default: return 0;
      }
    default:
      return 0;
  }
}

}  // namespace kw::host::term
