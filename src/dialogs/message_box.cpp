#include "dialogs/message_box.h"

#include <cstring>

#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "fonts/window_title.h"

namespace kw {

const KeyCode DefaultBoxKeys[] = {kKeyF10, kKeyEnter, 0};

namespace {

constexpr const char* kDefaultTitle = "[Message]";

// Cuts `work` in place into its non-empty runs between '|' characters, at
// most `max_lines` of them; returns how many were found.
int CutLines(char* work, char** lines, int max_lines) {
  int n = 0;
  char* p = work;
  while (n < max_lines) {
    while (*p == '|') ++p;
    if (*p == '\0') break;
    lines[n++] = p;
    while (*p != '\0' && *p != '|') ++p;
    if (*p == '\0') break;
    *p++ = '\0';
  }
  return n;
}

}  // namespace

Window* OpenMessageBox(const char* text, const char* title) {
  if (title == nullptr) title = kDefaultTitle;
  if (text == nullptr) text = "";

  // The caller's text stays untouched: it is cut in a copy. A text longer
  // than the work area is cut at its last byte.
  char work[kBoxTextBytes];
  size_t len = strnlen(text, kBoxTextBytes - 1);
  memcpy(work, text, len);
  work[len] = '\0';

  const int height = MenuFont->Height;
  // A box may be no taller than the 30 byte columns of the display:
  // (n + 1) * height + 1 <= 30. Lines that would not fit are left out rather
  // than drawn off the display or over each other.
  int max_lines = kMaxBoxLines;
  if (height > 0) {
    int fit = (kScreenColumns - 1) / height - 1;
    if (fit < 0) fit = 0;
    if (fit < max_lines) max_lines = fit;
  }
  char* lines[kMaxBoxLines];
  int n = CutLines(work, lines, max_lines);

  int widest = 0;
  for (int i = 0; i < n; ++i) {
    int width = TextWidth(MenuFont, lines[i]);
    if (width > widest) widest = width;
  }

  // A box wider than the display is narrowed to it; its lines are clipped at
  // the client area's right edge like any text.
  int w = widest + 9;
  if (w > kScreenWidth) w = kScreenWidth;
  int h = (n + 1) * height + 1;
  if (h > kScreenColumns) h = kScreenColumns;
  int x = kScreenWidth / 2 - w / 2;
  int y = kScreenColumns / 2 - h / 2;

  Window* box =
      CreateTitledWindow(VideoMemory, static_cast<int16_t>(x), static_cast<int16_t>(y),
                         static_cast<int16_t>(w), static_cast<int16_t>(h), true, title);
  if (box == nullptr) return nullptr;
  for (int i = 0; i < n; ++i) {
    DrawText(MenuFont, lines[i], box, box->CursorX, box->CursorY);
    LineFeed(MenuFont, box);
  }
  return box;
}

int16_t MessageBox(const char* text, const char* title, const KeyCode* keys) {
  if (keys == nullptr) keys = DefaultBoxKeys;
  Window* box = OpenMessageBox(text, title);
  int16_t result = 0;
  for (bool accepted = false; !accepted;) {
    KeyCode key = ReadKey();
    if (key == kKeyEsc || key == kKeyF9) {
      result = -1;
      accepted = true;
    }
    // The whole list is walked: the last position of a key listed twice
    // wins, and a listed Esc or F9 gives its position.
    for (int16_t i = 0; keys[i] != 0; ++i) {
      if (keys[i] == key) {
        result = i;
        accepted = true;
      }
    }
  }
  FreeWindow(box);
  return result;
}

}  // namespace kw
