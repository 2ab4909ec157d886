#include "dialogs/select_list.h"

#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "fonts/window_title.h"

namespace kw {

const ListItem YesNoItems[] = {
    {" No  ", 'n', 0},
    {" Yes ", 'y', 1},
    {nullptr, 0, 0},
};

namespace {

int CountItems(const ListItem* items) {
  int n = 0;
  if (items == nullptr) return 0;
  while (items[n].Label != nullptr && n < 0x7FFF) ++n;
  return n;
}

KeyCode FoldCase(KeyCode key) {
  if (key >= 'a' && key <= 'z') return static_cast<KeyCode>(key - 'a' + 'A');
  return key;
}

}  // namespace

int16_t HotkeyMatches(KeyCode hotkey, KeyCode key) {
  if (hotkey >= 256 || key >= 256) return hotkey == key ? 1 : 0;
  return FoldCase(hotkey) == FoldCase(key) ? 1 : 0;
}

Window* CreateListWindow(int16_t x, int16_t y, const char* title, const ListItem* items) {
  const int t = title != nullptr ? 1 : 0;
  int widest = t ? TextWidth(TitleFont, title) : 0;
  const int n = CountItems(items);
  for (int i = 0; i < n; ++i) {
    int width = TextWidth(MenuFont, items[i].Label);
    if (width > widest) widest = width;
  }
  const int m = n < kMaxListRows ? n : kMaxListRows;
  const int menu_height = MenuFont->Height;
  int w = widest + 9;
  int h = (m + t) * menu_height + t;

  // A title taller than the menu font can leave a one-entry list without a
  // row: the window then grows until one row fits below the title.
  if (t && n > 0) {
    const int title_height = TitleFont->Height;
    if (h - title_height - 1 < menu_height) h = title_height + 1 + menu_height;
  }

  // The window is kept within the display: a list too wide is narrowed (its
  // labels are clipped), a list too tall shows fewer rows and scrolls.
  int left = x < 0 ? 0 : x;
  int top = y < 0 ? 0 : y;
  if (left > kScreenWidth - 1) left = kScreenWidth - 1;
  if (top > kScreenColumns - 1) top = kScreenColumns - 1;
  if (w > kScreenWidth - left) w = kScreenWidth - left;
  if (h > kScreenColumns - top) h = kScreenColumns - top;

  return CreateTitledWindow(VideoMemory, static_cast<int16_t>(left), static_cast<int16_t>(top),
                            static_cast<int16_t>(w), static_cast<int16_t>(h), true, title);
}

namespace {

// Where a list stands: entry `cur` is highlighted on `row` of the window,
// whose first row shows entry `top`. Always cur == top + row,
// 0 <= row < rows and 0 <= top <= n - rows, so every row shown is an entry.
struct ListPlace {
  int n;     // entries
  int rows;  // rows shown
  int cur;
  int row;
  int top;
};

// The place a list opens at: the page of `rows` entries, counted in whole
// pages from the first entry, that holds `cur`; a page that would run past
// the end is aligned to the end of the list instead. A `cur` outside the list
// opens at the first entry.
ListPlace OpeningPlace(int n, int rows, int cur) {
  if (cur < 0 || cur >= n) cur = 0;
  ListPlace place{n, rows, cur, cur % rows, cur - cur % rows};
  if (place.top + rows > n) {
    place.top = n - rows;
    place.row = cur - place.top;
  }
  return place;
}

// Up and Left: one entry back, the list scrolling by one entry at the first
// row; from the first entry to the last, with the last page shown.
void MoveBack(ListPlace& p) {
  if (p.cur == 0) {
    p.cur = p.n - 1;
    p.top = p.n - p.rows;
    p.row = p.rows - 1;
    return;
  }
  --p.cur;
  if (--p.row < 0) {
    p.row = 0;
    --p.top;
  }
}

// Down and Right: one entry on, the list scrolling by one entry at the last
// row; from the last entry to the first, with the first page shown.
void MoveOn(ListPlace& p) {
  if (p.cur + 1 >= p.n) {
    p.cur = 0;
    p.top = 0;
    p.row = 0;
    return;
  }
  ++p.cur;
  if (++p.row >= p.rows) {
    p.row = p.rows - 1;
    ++p.top;
  }
}

// The first of the `n` entries whose hotkey `key` matches, or -1. An entry
// without a hotkey (0) is never picked by a key, not even by a key read as 0.
int HotkeyEntry(const ListItem* items, int n, KeyCode key) {
  for (int i = 0; i < n; ++i) {
    if (items[i].Hotkey != 0 && HotkeyMatches(items[i].Hotkey, key)) return i;
  }
  return -1;
}

// Clears the window and draws the rows shown from entry `top`, each 3 pixels
// in from the client area's left edge.
void DrawRows(Window* window, const ListItem* items, const ListPlace& p) {
  ClearAndHome(window);
  for (int k = 0; k < p.rows; ++k) {
    DrawText(MenuFont, items[p.top + k].Label, window, static_cast<int16_t>(window->CursorX + 3),
             window->CursorY);
    LineFeed(MenuFont, window);
  }
}

// Reads a key with `row` highlighted: the highlight is an inversion, shown
// only while the key is awaited.
KeyCode ReadOnRow(Window* window, int row) {
  if (window != nullptr) HighlightLine(MenuFont, static_cast<int16_t>(row), window);
  KeyCode key = ReadKey();
  if (window != nullptr) HighlightLine(MenuFont, static_cast<int16_t>(row), window);
  return key;
}

// The number of rows a list of `n` entries shows: as many as the window's
// client area holds in the menu font, at most `n`; 0 when not one fits.
// Without a window (no memory was left for it) the list is not shown but
// still takes its keys, over kMaxListRows unseen rows: every question waits
// for its answer, and Enter accepts the entry it opened on, so that the user
// can always go on or quit instead of the program asking again and again
// without a key.
int RowsShown(const Window* window, int n) {
  const int menu_height = MenuFont->Height;
  if (n == 0 || menu_height <= 0) return 0;
  int rows = window != nullptr ? (window->ClientBottom - window->ClientTop) / menu_height
                               : kMaxListRows;
  if (rows > n) rows = n;
  return rows < 1 ? 0 : rows;
}

}  // namespace

void SelectionLoop(Window* window, int16_t& current, const ListItem* items) {
  const int n = CountItems(items);
  const int rows = RowsShown(window, n);
  if (rows == 0) {
    // No entry, or no row to show the list in: the list counts as cancelled.
    current = -1;
    return;
  }

  ListPlace place = OpeningPlace(n, rows, current);
  int drawn_top = -1;  // the rows are drawn again only when `top` changes
  for (;;) {
    if (window != nullptr && place.top != drawn_top) {
      DrawRows(window, items, place);
      drawn_top = place.top;
    }
    KeyCode key = ReadOnRow(window, place.row);
    switch (key) {
      case kKeyEsc:
      case kKeyF9:
      case kKeyMenu:
        current = -1;
        return;
      case kKeyEnter:
      case kKeyF10:
        current = static_cast<int16_t>(place.cur);
        return;
      case kKeyUp:
      case kKeyLeft:
        MoveBack(place);
        break;
      case kKeyDown:
      case kKeyRight:
        MoveOn(place);
        break;
      default:
        if (int chosen = HotkeyEntry(items, n, key); chosen >= 0) {
          current = static_cast<int16_t>(chosen);
          return;
        }
        break;
    }
  }
}

int16_t RunList(int16_t x, int16_t y, const char* title, const ListItem* items,
                int16_t initial) {
  if (CountItems(items) == 0) return -1;
  Window* window = CreateListWindow(x, y, title, items);
  int16_t current = initial;
  SelectionLoop(window, current, items);
  FreeWindow(window);
  return current;
}

int16_t AskYesNo(const char* question, int16_t def) {
  int16_t r = RunList(3, 1, question, YesNoItems, def);
  return r < 0 ? 0 : r;
}

}  // namespace kw
