/*
 * Turns libtermkey events into KeyCodes: typed characters, function keys, named keys and the mouse
 * wheel. TermKeyCodes takes whole events: it deals with the mouse and Alt itself and hands the
 * rest to TermKeyCode, whose 0 means no key. Neither keeps state between calls.
 */
#include "frontends/term/term_keys.h"

#include "frontends/reader_keys.h"

namespace kw::host::term {

KeyCode TermKeyCode(const TermKeyKey& key) {
  if (key.modifiers & TERMKEY_KEYMOD_ALT) return 0;
  bool ctrl = key.modifiers & TERMKEY_KEYMOD_CTRL;
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE: {
      long c = key.code.codepoint;
      // Both letter cases meet: Ctrl+c is 'c' - 'a' + 1 = 3 and Ctrl+C is 'C' - '@' = 3. Ctrl+@
      // works out at 0, which TermKeyCodes drops as no key.
      if (ctrl) {
        if (c >= 'a' && c <= 'z') return static_cast<KeyCode>(c - 'a' + 1);
        if (c >= '@' && c <= '_') return static_cast<KeyCode>(c - '@');
        return 0;
      }
      return (c >= 32 && c <= 126) ? static_cast<KeyCode>(c) : 0;
    }
    case TERMKEY_TYPE_FUNCTION: {
      int n = key.code.number;
      // F1 gives 0x3B00 and F10 gives 0x3B00 + 9 * 0x100 = 0x4400; Ctrl and Shift make no
      // difference here.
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
        // Find and Select sit where Home and End are, and some terminals
        // send Home and End as them.
        case TERMKEY_SYM_HOME:
        case TERMKEY_SYM_FIND: return ReaderKeyFor(kPcHome);
        case TERMKEY_SYM_END:
        case TERMKEY_SYM_SELECT: return ReaderKeyFor(kPcEnd);
        case TERMKEY_SYM_PAGEUP: return ReaderKeyFor(kPcPgUp);
        case TERMKEY_SYM_PAGEDOWN: return ReaderKeyFor(kPcPgDn);
        default: return 0;
      }
    default:
      return 0;
  }
}

int TermKeyCodes(TermKey* tk, const TermKeyKey& key, KeyCode out[2]) {
  if (key.type == TERMKEY_TYPE_MOUSE) {
    TermKeyMouseEvent event;
    int button = 0;
    if (tk == nullptr || termkey_interpret_mouse(tk, &key, &event, &button, nullptr, nullptr) !=
                             TERMKEY_RES_KEY) {
      return 0;
    }
    if (event != TERMKEY_MOUSE_PRESS) return 0;
    // Buttons 4 and 5 are the wheel turned up and down.
    KeyCode code = button == 4 ? WheelKey(1) : button == 5 ? WheelKey(-1) : 0;
    out[0] = code;
    return code != 0 ? 1 : 0;
  }
  int n = 0;
  // Alt is cleared in a copy, since TermKeyCode gives 0 for a key that has it. Alt+q gives 27 and
  // 113; Alt with a key that has no code still gives Esc alone.
  TermKeyKey plain = key;
  if (key.modifiers & TERMKEY_KEYMOD_ALT) {
    out[n++] = kKeyEsc;
    plain.modifiers &= ~TERMKEY_KEYMOD_ALT;
  }
  KeyCode code = TermKeyCode(plain);
  if (code != 0) out[n++] = code;
  return n;
}

}  // namespace kw::host::term
