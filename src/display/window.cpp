// Rotated screen windows. Every display access goes through ScreenByte, so a
// window lying partly outside window space draws (and saves, and restores)
// only the bytes that are on the display. Titles are drawn a floor up, with
// the title font (fonts/window_title.h); a frame here only leaves them room.
#include "display/window.h"

#include <algorithm>
#include <new>

#include "display/palmtop.h"

namespace kw {

Window* StatusWindow = nullptr;

namespace {

// A saved background larger than this can only belong to a window far
// bigger than the display; such a window is not saved.
constexpr long kMaxSavedBytes = 1L << 20;

// The part of [from, to) that lies inside [0, limit).
struct Span {
  int from;
  int to;
};
Span Clip(int from, int to, int limit) {
  return Span{std::max(from, 0), std::min(to, limit)};
}

void PutByte(uint8_t* video, int x, int y, uint8_t value) {
  uint8_t* p = ScreenByte(video, x, y);
  if (p != nullptr) *p = value;
}

// A window with a frame whose top edge is `title_height` byte columns, or
// without a frame (`framed` false).
Window* MakeWindow(uint8_t* video, int16_t x, int16_t y, int16_t w, int16_t h, bool save,
                   bool framed, int16_t title_height) {
  Window* window = new (std::nothrow) Window;
  if (window == nullptr) return nullptr;

  window->Video = video;
  window->FrameLeft = x;
  window->FrameTop = y;
  window->FrameRight = static_cast<int16_t>(x + w);
  window->FrameBottom = static_cast<int16_t>(y + h);
  window->Saved = nullptr;

  if (save) SaveBackground(window);

  if (framed) {
    int th = title_height;
    window->ClientLeft = static_cast<int16_t>(x + 3);
    window->ClientRight = static_cast<int16_t>(x + w - 3);
    window->ClientTop = static_cast<int16_t>(y + th);
    window->ClientBottom = static_cast<int16_t>(y + h - 1);
  } else {
    window->ClientLeft = window->FrameLeft;
    window->ClientRight = window->FrameRight;
    window->ClientTop = window->FrameTop;
    window->ClientBottom = window->FrameBottom;
  }
  window->CursorX = window->ClientLeft;
  window->CursorY = window->ClientTop;

  if (framed) DrawFrame(window, title_height);
  ClearWindow(window);
  return window;
}

}  // namespace

Window* CreateWindow(uint8_t* video, int16_t x, int16_t y, int16_t w, int16_t h, bool save) {
  return MakeWindow(video, x, y, w, h, save, false, 0);
}

Window* CreateFramedWindow(uint8_t* video, int16_t x, int16_t y, int16_t w, int16_t h,
                           bool save, int16_t title_height) {
  return MakeWindow(video, x, y, w, h, save, true, title_height);
}

void SaveBackground(Window* window) {
  int width = window->FrameRight - window->FrameLeft;
  int height = window->FrameBottom - window->FrameTop;
  if (width <= 0 || height <= 0) return;
  long size = static_cast<long>(width) * height;
  if (size > kMaxSavedBytes) return;
  uint8_t* saved = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
  if (saved == nullptr) return;  // the window works; its background is lost
  std::fill(saved, saved + size, uint8_t{0});
  Span xs = Clip(window->FrameLeft, window->FrameRight, kScreenWidth);
  Span ys = Clip(window->FrameTop, window->FrameBottom, kScreenColumns);
  for (int px = xs.from; px < xs.to; ++px) {
    for (int py = ys.from; py < ys.to; ++py) {
      long index = static_cast<long>(px - window->FrameLeft) * height + (py - window->FrameTop);
      saved[index] = *ScreenByte(window->Video, px, py);
    }
  }
  window->Saved = saved;
}

void RestoreBackground(Window* window) {
  if (window->Saved == nullptr) return;
  int height = window->FrameBottom - window->FrameTop;
  Span xs = Clip(window->FrameLeft, window->FrameRight, kScreenWidth);
  Span ys = Clip(window->FrameTop, window->FrameBottom, kScreenColumns);
  for (int px = xs.from; px < xs.to; ++px) {
    for (int py = ys.from; py < ys.to; ++py) {
      long index = static_cast<long>(px - window->FrameLeft) * height + (py - window->FrameTop);
      *ScreenByte(window->Video, px, py) = window->Saved[index];
    }
  }
}

void DrawFrame(Window* window, int16_t title_height) {
  uint8_t* video = window->Video;
  const int left = window->FrameLeft;
  const int right = window->FrameRight;
  const int top = window->FrameTop;
  const int bottom = window->FrameBottom;

  // Sides: a blank pixel, the line, a blank pixel, on either side.
  for (int y = std::max(top + 1, 0); y <= std::min(bottom - 2, kScreenColumns - 1); ++y) {
    PutByte(video, left, y, 0x00);
    PutByte(video, left + 1, y, 0xFF);
    PutByte(video, left + 2, y, 0x00);
    PutByte(video, right - 3, y, 0x00);
    PutByte(video, right - 2, y, 0xFF);
    PutByte(video, right - 1, y, 0x00);
  }
  // Top and bottom edges: pixel 4 of their byte columns.
  for (int x = std::max(left + 2, 0); x <= std::min(right - 3, kScreenWidth - 1); ++x) {
    PutByte(video, x, top, 0x08);
    PutByte(video, x, bottom - 1, 0x08);
  }
  // Square corners.
  PutByte(video, left, top, 0x00);
  PutByte(video, left, bottom - 1, 0x00);
  PutByte(video, right - 1, top, 0x00);
  PutByte(video, right - 1, bottom - 1, 0x00);
  PutByte(video, left + 1, top, 0x0F);
  PutByte(video, right - 2, top, 0x0F);
  PutByte(video, left + 1, bottom - 1, 0xF8);
  PutByte(video, right - 2, bottom - 1, 0xF8);

  // A 16-pixel title font leaves a strip between the top edge and the client
  // area that the client clearing does not reach.
  if (title_height > 1) {
    for (int x = std::max(left + 2, 0); x <= std::min(right - 3, kScreenWidth - 1); ++x) {
      PutByte(video, x, top + 1, 0x00);
    }
  }
}

void FreeWindow(Window* window) {
  if (window == nullptr) return;
  if (window->Saved != nullptr) {
    RestoreBackground(window);
    delete[] window->Saved;
  }
  delete window;
}

void ClearWindow(Window* window) {
  Span xs = Clip(window->ClientLeft, window->ClientRight, kScreenWidth);
  Span ys = Clip(window->ClientTop, window->ClientBottom, kScreenColumns);
  for (int x = xs.from; x < xs.to; ++x) {
    for (int y = ys.from; y < ys.to; ++y) *ScreenByte(window->Video, x, y) = 0;
  }
}

void ClearAndHome(Window* window) {
  ClearWindow(window);
  ResetCursor(window);
}

void InvertWindow(Window* window) {
  Span xs = Clip(window->FrameLeft, window->FrameRight, kScreenWidth);
  Span ys = Clip(window->FrameTop, window->FrameBottom, kScreenColumns);
  for (int x = xs.from; x < xs.to; ++x) {
    for (int y = ys.from; y < ys.to; ++y) *ScreenByte(window->Video, x, y) ^= 0xFF;
  }
}

}  // namespace kw
