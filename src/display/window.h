// Rotated screen windows: rectangles of window space with a client area, a
// text cursor, an optional frame with a centred title, and an optional saved
// copy of the display bytes beneath.
#pragma once

#include <cstdint>

namespace kw {

// Rectangles are half-open and absolute: x in pixels, y in byte columns.
struct Window {
  uint8_t* Video;   // display memory the window writes into
  uint8_t* Saved;   // saved background, or none; owned by the window
  int16_t CursorX;  // x where the next glyph column goes
  int16_t CursorY;  // byte column of the current text line
  int16_t ClientLeft;
  int16_t ClientRight;   // exclusive
  int16_t ClientTop;
  int16_t ClientBottom;  // exclusive
  int16_t FrameLeft;
  int16_t FrameRight;    // exclusive
  int16_t FrameTop;
  int16_t FrameBottom;   // exclusive
};

// The two-line strip at the bottom of the page that the status line is drawn
// in; made by start-up once the display is in graphics mode, and kept until
// the process ends. None before that.
extern Window* StatusWindow;

// Where a window lies: at (X, Y), W pixels by H byte columns.
struct WindowPlace {
  int16_t X;
  int16_t Y;
  int16_t W;
  int16_t H;
};

// Makes a window over `video` at (x, y) of w pixels by h byte columns, its
// client area the whole of it. With `save` the bytes beneath are kept and put
// back by FreeWindow. The client area is cleared. Returns none when the record
// cannot be allocated (nothing is drawn then). Parts outside window space are
// neither drawn nor saved.
Window* CreateWindow(uint8_t* video, int16_t x, int16_t y, int16_t w, int16_t h, bool save);
// CreateWindow with a frame whose top edge is `title_height` byte columns
// high (1 or 2: the title font's height), the client area inside the frame.
// The title itself is drawn a floor up, in the title font: a window with a
// title is made by CreateTitledWindow (fonts/window_title.h).
Window* CreateFramedWindow(uint8_t* video, int16_t x, int16_t y, int16_t w, int16_t h,
                           bool save, int16_t title_height);
// Puts the saved background back, if any, and releases the window. None is
// accepted and does nothing.
void FreeWindow(Window* window);
// Sets every byte of the client rectangle to 0.
void ClearWindow(Window* window);
// Cursor to the client area's top left. Inline: page layout sets it for
// every page.
inline void ResetCursor(Window* window) {
  window->CursorX = window->ClientLeft;
  window->CursorY = window->ClientTop;
}
// ClearWindow, then ResetCursor.
void ClearAndHome(Window* window);
// Exclusive-or 0xFF over the whole frame rectangle, border and title included.
void InvertWindow(Window* window);

// Helpers of CreateWindow and FreeWindow. DrawFrame draws the frame of a
// window made with a top edge of `title_height` byte columns.
void SaveBackground(Window* window);
void RestoreBackground(Window* window);
void DrawFrame(Window* window, int16_t title_height);

}  // namespace kw
