// The page as real pixels in a terminal that has a graphics protocol (sixel,
// kitty, iTerm2) at a whole-number scale: sixel and iTerm2 images drawn
// through libchafa, kitty's as zlib-compressed RGBA of our own.
#pragma once

#include <cstdint>
#include <string>

#include "frontends/term/term_query.h"
#include "machine/video.h"

typedef struct ChafaTermInfo ChafaTermInfo;

namespace kw::host::term {

constexpr int kMaxPixelScale = 16;
// The largest character cell taken from the terminal's answers or its size
// report: no screen has cells larger, and a hostile answer (a cell of
// 100000 pixels, a window of 65535 pixels over two cells) must not make the
// picture larger than the page at its scale, padded to whole cells.
constexpr int kMaxCellPixels = 512;

// Where the page goes in a terminal of cols x rows cells of cell_width x
// cell_height pixels: the largest whole-number scale at which 128 x 240 page
// pixels fit in the terminal (the last row kept free, so that the image never
// scrolls the screen), and the block of cells the image takes, centred.
struct PixelLayout {
  int scale = 0;         // 0: the page does not fit
  int left = 1;          // 1-based column and row of the block's top left cell
  int top = 1;
  int cols = 0;          // cells the image takes
  int rows = 0;
  int image_width = 0;   // pixels of the image sent: the page, scaled, at
  int image_height = 0;  // its top left, the rest of the block in the frame colour
  int cell_width = 0;    // pixels of a cell
  int cell_height = 0;
  bool operator==(const PixelLayout&) const = default;
};

// The layout for `graphics` (sixel images are a multiple of 6 pixels tall).
PixelLayout FitPixels(Graphics graphics, int cols, int rows, int cell_width, int cell_height);

// The image of the page: image_width x image_height RGBA pixels, page pixel
// (px, py) the scale x scale block at (px * scale, py * scale), ink dark on
// pale green, the rest the frame colour.
void PagePixels(const uint8_t* vram, const PixelLayout& layout, uint8_t* rgba);

// Colours of the page in pixels (0xRRGGBB).
constexpr uint32_t kPixelInk = 0x1E2618;
constexpr uint32_t kPixelPaper = 0xB7C4A2;
constexpr uint32_t kPixelFrame = 0x4A5244;

// What the terminal shows in graphics: Render returns what brings the screen
// up to date with a display memory, empty when nothing changed.
class PixelCanvas {
 public:
  explicit PixelCanvas(Graphics graphics);
  ~PixelCanvas();
  PixelCanvas(const PixelCanvas&) = delete;
  PixelCanvas& operator=(const PixelCanvas&) = delete;

  Graphics graphics() const { return graphics_; }
  // Forgets what is on the screen.
  void Invalidate() { valid_ = false; }
  // The output for `layout` (which must have a scale): the whole image when
  // the memory or the layout changed or after Invalidate, else nothing.
  std::string Render(const uint8_t* vram, const PixelLayout& layout);
  // What takes the images off the screen (kitty keeps them apart from text).
  std::string Clear() const;

 private:
  Graphics graphics_;
  ChafaTermInfo* term_info_ = nullptr;
  bool valid_ = false;
  PixelLayout shown_layout_;
  uint8_t shown_[kVideoBytes] = {};
};

}  // namespace kw::host::term
