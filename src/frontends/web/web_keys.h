// The web page's keyboard: a browser key event as the palmtop's KeyCode, with
// the same table as the window frontend's.
#pragma once

#include <string_view>

#include "machine/keys.h"

namespace kw::host::web {

// Modifier bits of a key event, as the page passes them.
constexpr unsigned kModCtrl = 1;
constexpr unsigned kModAlt = 2;
constexpr unsigned kModMeta = 4;

// The KeyCode of a keydown event: `key` is the event's key value ("Enter",
// "ArrowUp", "F10", "a", " "), `mods` its kMod* bits. Ctrl with a letter gives
// the control code 1..26; a single printable ASCII character gives its code
// unless Ctrl (without Alt, which AltGr sets with it) or Meta is held. 0 for
// a key the palmtop has no code for.
KeyCode WebKeyCode(std::string_view key, unsigned mods);

}  // namespace kw::host::web
