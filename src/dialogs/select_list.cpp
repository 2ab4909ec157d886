#include "dialogs/select_list.h"

#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"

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

  return CreateWindow(VideoMemory, static_cast<int16_t>(left), static_cast<int16_t>(top),
                      static_cast<int16_t>(w), static_cast<int16_t>(h), true, title);
}

void SelectionLoop(Window* window, int16_t& current, const ListItem* items) {
  const int n = CountItems(items);
  const int menu_height = MenuFont->Height;
  if (n == 0 || menu_height <= 0) {
    current = -1;
    return;
  }
  // Without a window (no memory was left for it) the list is not shown but
  // still takes its keys: every question waits for its answer, and Enter
  // accepts the entry it opened on, so that the user can always go on or
  // quit instead of the program asking again and again without a key.
  int rows = window != nullptr ? (window->ClientBottom - window->ClientTop) / menu_height
                               : kMaxListRows;
  if (rows > n) rows = n;
  if (rows < 1) {
    // No row to show the list in: the list counts as cancelled.
    current = -1;
    return;
  }
  int cur = current;
  if (cur < 0 || cur >= n) cur = 0;

  int row = cur % rows;
  int top = cur - row;
  if (top + rows > n) {
    top = n - rows;
    row = cur - top;
  }
  int drawn_top = -1;

  for (;;) {
    if (window != nullptr && top != drawn_top) {
      ClearAndHome(window);
      for (int k = 0; k < rows; ++k) {
        DrawText(MenuFont, items[top + k].Label, window,
                 static_cast<int16_t>(window->CursorX + 3), window->CursorY);
        LineFeed(MenuFont, window);
      }
      drawn_top = top;
    }
    if (window != nullptr) HighlightLine(MenuFont, static_cast<int16_t>(row), window);
    KeyCode key = ReadKey();
    if (window != nullptr) HighlightLine(MenuFont, static_cast<int16_t>(row), window);

    switch (key) {
      case kKeyEsc:
      case kKeyF9:
      case kKeyMenu:
        current = -1;
        return;
      case kKeyEnter:
      case kKeyF10:
        current = static_cast<int16_t>(cur);
        return;
      case kKeyUp:
      case kKeyLeft:
        if (cur != 0) {
          --cur;
          if (--row < 0) {
            row = 0;
            --top;
          }
        } else {
          cur = n - 1;
          top = n - rows;
          row = rows - 1;
        }
        break;
      case kKeyDown:
      case kKeyRight:
        if (cur + 1 < n) {
          ++cur;
          if (++row >= rows) {
            row = rows - 1;
            ++top;
          }
        } else {
          cur = 0;
          top = 0;
          row = 0;
        }
        break;
      default:
        // An entry without a hotkey (0) is never picked by a key, not even
        // by a key read as 0.
        for (int i = 0; i < n; ++i) {
          if (items[i].Hotkey != 0 && HotkeyMatches(items[i].Hotkey, key)) {
            current = static_cast<int16_t>(i);
            return;
          }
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
