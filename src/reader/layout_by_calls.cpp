// Page layout's layout-only engine by calls.
#include "reader/layout_by_calls.h"

#include "display/window.h"
#include "fonts/font.h"
#include "reader/page_layout.h"
#include "reader/text_doc.h"

namespace kw {

int16_t LayoutByCalls(TextDoc* doc, Window* window, const Font* font) {
  constexpr int16_t kNoEvent = -1;
  const int left = window->ClientLeft;
  const int right = window->ClientRight;
  const int space = TextWidth(font, " ");
  int x = window->CursorX;
  int16_t previous = kNoEvent;
  int pushed_width = -1;  // a word pushed back is not measured twice
  for (;;) {
    int16_t status;
    char* text = NextWord(doc, status);
    if (status == WordFound) {
      int width = pushed_width >= 0 ? pushed_width : TextWidth(font, text);
      pushed_width = -1;
      if (x <= left || x + width < right) {
        x += width + space;
        previous = WordFound;
        continue;
      }
      PushBackWord(doc);
      pushed_width = width;
      status = WrapLine;
    } else if (status == EndOfLine) {
      if (previous != EndOfLine) {
        previous = EndOfLine;
        continue;
      }
    } else {  // EndOfText
      window->CursorX = ClampCursor(x);
      return 0;
    }
    // A line break: a word that did not fit, or an end of line right after
    // another.
    window->CursorX = ClampCursor(x);
    if (!LineFeed(font, window)) return 1;
    x = window->CursorX;
    previous = status;
  }
}

}  // namespace kw
