// The web page's key table: browser key values to KeyCodes, as the window's.
#include <gtest/gtest.h>

#include <string>

#include "frontends/web/web_keys.h"

namespace kw::host::web {
namespace {

TEST(WebKeys, KeyTable) {
  struct Case {
    const char* key;
    unsigned mods;
    KeyCode code;
  };
  const Case cases[] = {
      {"Enter", 0, 13},
      {"Escape", 0, 27},
      {"Tab", 0, 9},
      {"Backspace", 0, 8},
      {"ArrowUp", 0, 0x4800},
      {"ArrowDown", 0, 0x5000},
      {"ArrowLeft", 0, 0x4B00},
      {"ArrowRight", 0, 0x4D00},
      {"Delete", 0, 0x5300},
      {"Insert", 0, 0x5200},
      // The page keys as the reader's own page commands.
      {"PageDown", 0, ' '},
      {"PageUp", 0, 0x4B00},
      {"Home", 0, '-'},
      {"End", 0, '+'},
      {"F1", 0, 0x3B00},
      {"F9", 0, 0x4300},
      {"F10", 0, 0x4400},
      {"F10", kModAlt, 0x4400},
      {"F11", 0, 0xC800},
      {"F12", 0, 0xC800},
      {"ContextMenu", 0, 0xC800},
      {"F13", 0, 0},
      {"F0", 0, 0},
      {"Fx", 0, 0},
      // Characters, and the control codes of Ctrl with a letter.
      {"a", 0, 'a'},
      {"Q", 0, 'Q'},
      {" ", 0, ' '},
      {"~", 0, '~'},
      {"a", kModCtrl, 1},
      {"M", kModCtrl, 13},
      {"z", kModCtrl, 26},
      {"1", kModCtrl, 0},
      // AltGr (Ctrl and Alt) types characters; Meta is the system's.
      {"@", kModCtrl | kModAlt, '@'},
      {"q", kModMeta, 0},
      {"é", 0, 0},
      {"Shift", 0, 0},
      {"CapsLock", 0, 0},
      {"Unidentified", 0, 0},
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebKeyCode(c.key, c.mods), c.code) << "key \"" << c.key << "\" mods " << c.mods;
  }
}

}  // namespace
}  // namespace kw::host::web
