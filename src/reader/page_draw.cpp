// Page layout's drawing engine.
#include "reader/page_draw.h"

#include "display/window.h"
#include "fonts/font.h"
#include "reader/text_doc.h"

namespace kw {

int16_t DrawPage(TextDoc* doc, Window* window, const Font* font) {
  constexpr int16_t kNoEvent = -1;
  int16_t previous = kNoEvent;
  int16_t status = kNoEvent;
  bool done = false;
  while (!done) {
    char* text = NextWord(doc, status);
    if (status == WordFound && window->CursorX > window->ClientLeft) {
      int width = TextWidth(font, text);
      if (window->CursorX + width >= window->ClientRight) {
        PushBackWord(doc);
        status = WrapLine;
      }
    }
    switch (status) {
      case WordFound:
        window->CursorX = DrawText(font, text, window, window->CursorX, window->CursorY);
        window->CursorX = DrawText(font, " ", window, window->CursorX, window->CursorY);
        break;
      case EndOfLine:
        if (previous != EndOfLine) break;
        [[fallthrough]];
      case WrapLine:
        // The rest of the line is blanked before moving on, so that the page
        // overwrites whatever the window showed before.
        ClearToLineEnd(font, window->CursorX, window->CursorY, window);
        done = !LineFeed(font, window);
        break;
      default:  // EndOfText: blank the rest of the page
        do {
          ClearToLineEnd(font, window->CursorX, window->CursorY, window);
        } while (LineFeed(font, window));
        done = true;
        break;
    }
    previous = status;
  }
  return status == EndOfText ? 0 : 1;
}

}  // namespace kw
