#include "fonts/window_title.h"

#include "fonts/font.h"
#include "fonts/font_table.h"

namespace kw {

int16_t TitleHeight() { return TitleFont != nullptr ? TitleFont->Height : 1; }

Window* CreateTitledWindow(uint8_t* video, int16_t x, int16_t y, int16_t w, int16_t h,
                           bool save, const char* title) {
  if (title == nullptr) return CreateWindow(video, x, y, w, h, save);
  Window* window = CreateFramedWindow(video, x, y, w, h, save, TitleHeight());
  if (window == nullptr || TitleFont == nullptr) return window;
  // The title lies on the top edge, above the client area that the window's
  // clearing covers. One wider than the window would start left of the
  // frame, on bytes that the saved background does not cover and that would
  // never be put back; it starts at the frame's left edge instead and is cut
  // at the client's right edge like all text.
  const int left = window->FrameLeft;
  const int right = window->FrameRight;
  int tx = (left + right - TextWidth(TitleFont, title)) / 2;
  if (tx < left) tx = left;
  DrawText(TitleFont, title, window, static_cast<int16_t>(tx), window->FrameTop);
  return window;
}

}  // namespace kw
