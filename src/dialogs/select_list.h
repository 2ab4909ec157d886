// Selection lists and the Yes/No question.
#pragma once

#include <cstdint>

#include "display/palmtop.h"

namespace kw {

struct Window;

// One entry of a list; a list ends with an entry whose Label is none.
struct ListItem {
  const char* Label;
  KeyCode Hotkey;  // 0: none
  uint16_t Value;
};

constexpr int kMaxListRows = 20;

extern const ListItem YesNoItems[];

// Opens a list window at (x, y), lets the user choose, closes it again;
// returns the chosen position or -1 when cancelled (Esc, F9, 0xC800).
int16_t RunList(int16_t x, int16_t y, const char* title, const ListItem* items,
                int16_t initial);
// 1 for Yes, 0 for No or a cancelled question. `def` 0 highlights No, 1 Yes.
int16_t AskYesNo(const char* question, int16_t def);
// Hotkeys below 256 match without regard to the case of a..z.
int16_t HotkeyMatches(KeyCode hotkey, KeyCode key);
// The list's window, sized for all its entries (at most 20 rows).
Window* CreateListWindow(int16_t x, int16_t y, const char* title, const ListItem* items);
// The key loop on a list window; current in: initial, out: choice or -1.
// With no window (none could be made) the keys work the same, unseen.
void SelectionLoop(Window* window, int16_t& current, const ListItem* items);

}  // namespace kw
