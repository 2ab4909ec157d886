// Windows with a title: the frame from the display, the title drawn in the
// title font on its top edge. Titles are the one thing of a window that needs
// a font, so they are drawn here, a floor above the windows.
#pragma once

#include <cstdint>

#include "display/window.h"

namespace kw {

// The height of a frame's top edge in byte columns: TitleFont's height (1 or
// 2), or 1 while there is no title font.
int16_t TitleHeight();

// Makes a window as CreateWindow does; with a title (not none, though it may
// be empty) the window gets a frame whose top edge is TitleHeight() high, and
// the title centred in it in TitleFont (nothing is written while there is no
// title font). A title wider than the window starts at the frame's left edge
// and is cut at the client's right edge. Returns none when the record cannot
// be allocated (nothing is drawn then).
Window* CreateTitledWindow(uint8_t* video, int16_t x, int16_t y, int16_t w, int16_t h,
                           bool save, const char* title);

}  // namespace kw
