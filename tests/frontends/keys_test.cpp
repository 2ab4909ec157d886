// The frontends' key tables: host keys to KeyCodes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "display/palmtop.h"

#ifdef KW_HAVE_SDL
#include "frontends/sdl/sdl_keys.h"
#endif
#ifdef KW_HAVE_TERM
#include "frontends/term/term_keys.h"
#endif

namespace kw::host {
namespace {

#ifdef KW_HAVE_SDL
// SdlKeyCode takes a key press with its modifiers and gives one code, 0 when the press is no key.
// Ctrl with a letter gives the letter's place in the alphabet: m is the 13th, so Ctrl+M gives 13,
// the same code as Enter. With Alt held as well the same letter gives 0.
TEST(WindowKeys, KeyPressTable) {
  struct Case {
    SDL_Keycode sym;
    uint16_t mod;
    // Characters and control keys keep their ASCII value; the arrows, Ins, Del and the function
    // keys have a zero low byte, as Up's 0x4800, so the two kinds cannot collide.
    KeyCode code;
  };
  const Case cases[] = {
      {SDLK_RETURN, KMOD_NONE, 13},
      {SDLK_KP_ENTER, KMOD_NONE, 13},
      {SDLK_ESCAPE, KMOD_NONE, 27},
      {SDLK_TAB, KMOD_NONE, 9},
      {SDLK_BACKSPACE, KMOD_NONE, 8},
      {SDLK_UP, KMOD_NONE, 0x4800},
      {SDLK_DOWN, KMOD_NONE, 0x5000},
      {SDLK_LEFT, KMOD_NONE, 0x4B00},
      {SDLK_RIGHT, KMOD_NONE, 0x4D00},
      {SDLK_DELETE, KMOD_NONE, 0x5300},
      {SDLK_INSERT, KMOD_NONE, 0x5200},
      // The PC's paging keys give the reader's keys for the same action.
      {SDLK_PAGEDOWN, KMOD_NONE, ' '},
      {SDLK_PAGEUP, KMOD_NONE, 0x4B00},
      {SDLK_HOME, KMOD_NONE, '-'},
      {SDLK_END, KMOD_NONE, '+'},
      {SDLK_F1, KMOD_NONE, 0x3B00},
      {SDLK_F9, KMOD_NONE, 0x4300},
      {SDLK_F10, KMOD_NONE, 0x4400},
      {SDLK_F10, KMOD_LSHIFT, 0x4400},
      {SDLK_F11, KMOD_NONE, 0xC800},
      {SDLK_F12, KMOD_NONE, 0xC800},
      {SDLK_APPLICATION, KMOD_NONE, 0xC800},
      {SDLK_a, KMOD_LCTRL, 1},
      {SDLK_m, KMOD_RCTRL, 13},
      {SDLK_z, KMOD_LCTRL, 26},
      // Characters come as text input, not as key presses: no double keys.
      {SDLK_a, KMOD_NONE, 0},
      {SDLK_q, KMOD_LSHIFT, 0},
      {SDLK_SPACE, KMOD_NONE, 0},
      {SDLK_1, KMOD_NONE, 0},
      {SDLK_a, KMOD_LCTRL | KMOD_LALT, 0},
      {SDLK_LSHIFT, KMOD_NONE, 0},
      {SDLK_CAPSLOCK, KMOD_NONE, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdl::SdlKeyCode(c.sym, c.mod), c.code)
        << "sym " << SDL_GetKeyName(c.sym) << " mod " << c.mod;
  }
}

// The other half of KeyPressTable: the space bar gives 0 there and 32 here, so one stroke makes
// one key. Only a text of exactly one byte from space to ~ counts; é arrives as two bytes and
// gives 0, as do an empty text and a null pointer.
TEST(WindowKeys, TextInputGivesPrintableAscii) {
  struct Case {
    const char* text;
    KeyCode code;
  };
  const Case cases[] = {
      {"q", 0x71},  {" ", 32},   {"/", 0x2F}, {"\"", 0x22}, {"*", 0x2A}, {"+", 0x2B},
      {"-", 0x2D},  {".", 0x2E}, {"=", 0x3D}, {"<", 0x3C},  {">", 0x3E}, {"?", 0x3F},
      {"0", 0x30},  {"9", 0x39}, {"Y", 0x59}, {"~", 0x7E},
      {"", 0},      {"ab", 0},   {"\xC3\xA9", 0},  // é: not ASCII
      {"\x7F", 0},  {"\x1B", 0}, {nullptr, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sdl::SdlTextCode(c.text), c.code) << (c.text ? c.text : "(null)");
  }
}
#endif

#ifdef KW_HAVE_TERM
// A character key as libtermkey reports it. The code field is a union, so the type must name the
// member that is set; key{} clears the fields not set here.
TermKeyKey Unicode(long codepoint, int mods = 0) {
  TermKeyKey key{};
  key.type = TERMKEY_TYPE_UNICODE;
  key.code.codepoint = codepoint;
  key.modifiers = mods;
  return key;
}
TermKeyKey Sym(TermKeySym sym, int mods = 0) {
  TermKeyKey key{};
  key.type = TERMKEY_TYPE_KEYSYM;
  key.code.sym = sym;
  key.modifiers = mods;
  return key;
}
// The number is the one on the key cap: 1 for F1.
TermKeyKey Function(int number, int mods = 0) {
  TermKeyKey key{};
  key.type = TERMKEY_TYPE_FUNCTION;
  key.code.number = number;
  key.modifiers = mods;
  return key;
}

// Ctrl keeps the low five bits of the character: '[' is 0x5B, which leaves 27, the code of Esc.
// Alt with a letter gives 0 here because TermKeyCode returns a single code; the pair Esc and
// letter comes from TermKeyCodes, tested below.
TEST(TerminalKeys, Table) {
  struct Case {
    TermKeyKey key;
    KeyCode code;
  };
  const Case cases[] = {
      {Unicode('q'), 0x71},
      {Unicode('Q'), 0x51},
      {Unicode(' '), 32},
      {Unicode('/'), 0x2F},
      {Unicode('"'), 0x22},
      {Unicode('0'), 0x30},
      {Unicode('~'), 0x7E},
      {Unicode(0xE9), 0},  // é: not ASCII
      {Unicode('a', TERMKEY_KEYMOD_CTRL), 1},
      {Unicode('m', TERMKEY_KEYMOD_CTRL), 13},
      {Unicode('[', TERMKEY_KEYMOD_CTRL), 27},
      {Unicode('x', TERMKEY_KEYMOD_ALT), 0},
      {Sym(TERMKEY_SYM_ENTER), 13},
      {Sym(TERMKEY_SYM_KPENTER), 13},
      {Sym(TERMKEY_SYM_ESCAPE), 27},
      {Sym(TERMKEY_SYM_TAB), 9},
      {Sym(TERMKEY_SYM_SPACE), 32},
      {Sym(TERMKEY_SYM_BACKSPACE), 8},
      {Sym(TERMKEY_SYM_DEL), 8},
      {Sym(TERMKEY_SYM_DELETE), 0x5300},
      {Sym(TERMKEY_SYM_UP), 0x4800},
      {Sym(TERMKEY_SYM_DOWN), 0x5000},
      {Sym(TERMKEY_SYM_LEFT), 0x4B00},
      {Sym(TERMKEY_SYM_RIGHT), 0x4D00},
      {Sym(TERMKEY_SYM_RIGHT, TERMKEY_KEYMOD_SHIFT), 0x4D00},
      // The PC's paging keys give the reader's keys for the same action.
      {Sym(TERMKEY_SYM_PAGEDOWN), ' '},
      {Sym(TERMKEY_SYM_PAGEUP), 0x4B00},
      {Sym(TERMKEY_SYM_HOME), '-'},
      {Sym(TERMKEY_SYM_END), '+'},
      {Sym(TERMKEY_SYM_INSERT), 0x5200},
      {Sym(TERMKEY_SYM_HELP), 0},
      {Function(1), 0x3B00},
      {Function(9), 0x4300},
      {Function(10), 0x4400},
      {Function(11), 0xC800},
      {Function(12), 0xC800},
      {Function(13), 0},
  };
  for (const Case& c : cases) {
    // The number printed is a character only when the type is Unicode; otherwise the union holds a
    // sym or a function key's number.
    EXPECT_EQ(term::TermKeyCode(c.key), c.code)
        << "type " << c.key.type << " code " << c.key.code.codepoint << " mods "
        << c.key.modifiers;
  }
}
// Byte sequences as an xterm sends them, through libtermkey, to KeyCodes.
TEST(TerminalKeys, XtermSequences) {
  struct Case {
    const char* bytes;
    KeyCode code;
  };
  // Some keys have two forms, and both must give one code: Up is ESC [ A or ESC O A, Home is ESC [
  // H or ESC [ 1 ~.
  const Case cases[] = {
      {"q", 0x71},          {" ", 32},           {"\r", 13},         {"\t", 9},
      {"\x7f", 8},          {"\x01", 1},         {"\x1b[A", 0x4800}, {"\x1b[B", 0x5000},
      {"\x1b[D", 0x4B00},  {"\x1b[C", 0x4D00}, {"\x1bOA", 0x4800}, {"\x1b[3~", 0x5300},
      {"\x1bOP", 0x3B00},  {"\x1b[20~", 0x4300}, {"\x1b[21~", 0x4400},
      {"\x1b[23~", 0xC800}, {"\x1b[24~", 0xC800}, {"\x1b[6~", ' '},     {"\x1b[5~", 0x4B00},
      {"\x1b[H", '-'},      {"\x1b[F", '+'},      {"\x1b[1~", '-'},   {"\x1b[4~", '+'},
  };
  // An abstract instance reads no terminal: it sees only the bytes pushed below. All the rows
  // share it, so each must use up its bytes before the next is pushed.
  TermKey* tk = termkey_new_abstract("xterm", TERMKEY_FLAG_UTF8 | TERMKEY_FLAG_CONVERTKP);
  ASSERT_NE(tk, nullptr);
  for (const Case& c : cases) {
    termkey_push_bytes(tk, c.bytes, std::strlen(c.bytes));
    TermKeyKey key;
    // Stops at the first failure, since key would hold nothing to check and bytes left over would
    // run into the next row.
    ASSERT_EQ(termkey_getkey(tk, &key), TERMKEY_RES_KEY) << c.bytes + 1;
    // The message skips the first byte, to keep a raw ESC out of the output.
    EXPECT_EQ(term::TermKeyCode(key), c.code) << "sequence ESC" << c.bytes + 1;
  }
  // Esc and a key typed quickly after it come in one read, as Alt and that
  // key would: both keys are given, Esc first.
  struct Pair {
    const char* bytes;
    // The expected codes in order; empty when the event gives no key.
    std::vector<KeyCode> codes;
  };
  // A mouse report is ESC [ M, then button, column and row, each plus 32. So 'a' (97) is button
  // 65, wheel down, '`' (96) is 64, wheel up, '#' (35) is 3, a release, and '%' (37) is column or
  // row 5.
  const Pair pairs[] = {
      {"\x1b\r", {27, 13}},         {"\x1bq", {27, 'q'}},         {"\x1by", {27, 'y'}},
      {"\x1b\x1b", {27, 27}},       {"\x1b\x1b[B", {27, 0x5000}}, {"\x1b[6~", {' '}},
      // The mouse as reported in mode 1000: the wheel down and up, a click
      // and its release (nothing).
      {"\x1b[Ma%%", {' '}},          {"\x1b[M`%%", {0x4B00}},
      {"\x1b[M %%", {}},             {"\x1b[M#%%", {}},
  };
  for (const Pair& p : pairs) {
    termkey_push_bytes(tk, p.bytes, std::strlen(p.bytes));
    TermKeyKey key;
    TermKeyResult res = termkey_getkey(tk, &key);
    // Decided after the wait for more, as the frontend does.
    if (res == TERMKEY_RES_AGAIN) res = termkey_getkey_force(tk, &key);
    ASSERT_EQ(res, TERMKEY_RES_KEY) << p.bytes + 1;
    // Room for the longest answer, Esc and the key after it.
    KeyCode codes[2];
    int n = term::TermKeyCodes(tk, key, codes);
    // Only the first n entries are set, so only these are compared; n = 0 makes the empty list the
    // click rows expect.
    EXPECT_EQ(std::vector<KeyCode>(codes, codes + n), p.codes) << "sequence ESC" << p.bytes + 1;
  }
  // A lone Esc is only decided when no more bytes follow.
  termkey_push_bytes(tk, "\x1b", 1);
  TermKeyKey key;
  // The undecided byte stays in the buffer, so the forced call below finds it without another
  // push.
  EXPECT_EQ(termkey_getkey(tk, &key), TERMKEY_RES_AGAIN);
  ASSERT_EQ(termkey_getkey_force(tk, &key), TERMKEY_RES_KEY);
  EXPECT_EQ(term::TermKeyCode(key), 27);
  termkey_destroy(tk);
}
#endif

}  // namespace
}  // namespace kw::host
