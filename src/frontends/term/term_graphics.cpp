#include "frontends/term/term_graphics.h"

#include <chafa.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kw::host::term {

namespace {

ChafaPixelMode PixelModeOf(Graphics graphics) {
  switch (graphics) {
    case Graphics::Iterm: return CHAFA_PIXEL_MODE_ITERM2;
    default: return CHAFA_PIXEL_MODE_SIXELS;
  }
}

// Bytes go in R, G, B, A order, fully opaque: 0xB7C4A2 becomes B7 C4 A2 FF.
void PutColour(uint8_t* p, uint32_t rgb) {
  p[0] = static_cast<uint8_t>(rgb >> 16);
  p[1] = static_cast<uint8_t>(rgb >> 8);
  p[2] = static_cast<uint8_t>(rgb);
  p[3] = 0xFF;
}

// Base64 characters in one kitty command at most: the protocol's limit.
constexpr size_t kKittyChunk = 4096;

// The kitty command that shows `rgba` (the layout's image) in the block of
// cells: the pixels zlib-compressed (o=z), their base64 cut into chunks of
// kKittyChunk characters, each a multiple of four, so that only the last
// chunk ends with padding (the base64 is GLib's, which libchafa brings). q=2:
// the terminal answers nothing, which would arrive among the keys. Empty when
// the compression fails.
std::string KittyImage(const std::vector<uint8_t>& rgba, const PixelLayout& layout) {
  uLongf packed_size = compressBound(static_cast<uLong>(rgba.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, rgba.data(), static_cast<uLong>(rgba.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return {};
  }
  gchar* text = g_base64_encode(packed.data(), packed_size);
  std::string b64(text);
  g_free(text);
  std::string out;
  char head[128];
  std::snprintf(head, sizeof head, "\x1b_Ga=T,f=32,o=z,s=%d,v=%d,c=%d,r=%d,q=2,",
                layout.image_width, layout.image_height, layout.cols, layout.rows);
  out.reserve(b64.size() + b64.size() / kKittyChunk * 16 + 64);
  out += head;
  for (size_t pos = 0; pos < b64.size(); pos += kKittyChunk) {
    size_t len = std::min(kKittyChunk, b64.size() - pos);
    if (pos > 0) out += "\x1b_G";
    out += pos + len < b64.size() ? "m=1;" : "m=0;";
    out.append(b64, pos, len);
    out += "\x1b\\";
  }
  return out;
}

}  // namespace

PixelLayout FitPixels(Graphics graphics, int cols, int rows, int cell_width, int cell_height) {
  PixelLayout layout;
  if (graphics == Graphics::Braille || cols <= 0 || rows <= 1 || cell_width <= 0 ||
      cell_height <= 0) {
    return layout;
  }
  cell_width = std::min(cell_width, kMaxCellPixels);
  cell_height = std::min(cell_height, kMaxCellPixels);
  int width = cols * cell_width;
  int height = (rows - 1) * cell_height;
  int scale = std::min({width / kPageWidth, height / kPageHeight, kMaxPixelScale});
  if (scale < 1) return layout;
  layout.scale = scale;
  layout.cols = (scale * kPageWidth + cell_width - 1) / cell_width;
  layout.rows = (scale * kPageHeight + cell_height - 1) / cell_height;
  layout.left = (cols - layout.cols) / 2 + 1;
  layout.top = (rows - 1 - layout.rows) / 2 + 1;
  layout.cell_width = cell_width;
  layout.cell_height = cell_height;
  layout.image_width = layout.cols * cell_width;
  layout.image_height = layout.rows * cell_height;
  // A sixel image is drawn in bands of six rows: one that is not a multiple
  // of six would be resampled to one that is. The page's height always is.
  if (graphics == Graphics::Sixel) layout.image_height -= layout.image_height % 6;
  return layout;
}

void PagePixels(const uint8_t* vram, const PixelLayout& layout, uint8_t* rgba) {
  const int w = layout.image_width;
  for (int y = 0; y < layout.image_height; ++y) {
    for (int x = 0; x < w; ++x) {
      uint32_t colour = kPixelFrame;
      int px = x / layout.scale;
      int py = y / layout.scale;
      // Rounding up to cells can leave a margin at the right and bottom: cells 10 pixels wide at
      // scale 1 make the image 130 wide, and columns 128 and 129 get the frame colour.
      if (px < kPageWidth && py < kPageHeight) {
        colour = PageInk(vram, px, py) ? kPixelInk : kPixelPaper;
      }
      PutColour(rgba + (static_cast<size_t>(y) * w + x) * 4, colour);
    }
  }
}

PixelCanvas::PixelCanvas(Graphics graphics) : graphics_(graphics) {
  // The fallback description knows every protocol's sequences; which one is
  // used is the canvas's pixel mode.
  ChafaTermDb* db = chafa_term_db_get_default();
  // The canvas owns this reference and releases it in its destructor; the default database is
  // shared and not released.
  term_info_ = chafa_term_db_get_fallback_info(db);
}

PixelCanvas::~PixelCanvas() {
  if (term_info_ != nullptr) chafa_term_info_unref(term_info_);
}

// Colours are reset first because many terminals erase with the current background. valid_ is left
// alone, so a caller that outputs this by itself must call Invalidate before the next Render.
std::string PixelCanvas::Clear() const {
  std::string out;
  if (graphics_ == Graphics::Kitty) out += "\x1b_Ga=d\x1b\\";
  out += "\x1b[0m\x1b[2J";
  return out;
}

std::string PixelCanvas::Render(const uint8_t* vram, const PixelLayout& layout) {
  std::string out;
  if (layout.scale < 1) return out;
  bool moved = !valid_ || !(layout == shown_layout_);
  if (!moved && std::memcmp(shown_, vram, kVideoBytes) == 0) return out;
  // A new place clears the screen; kitty keeps its images apart from the
  // text, so the old page is taken off before the new one goes on.
  if (moved) {
    out += Clear();
  } else if (graphics_ == Graphics::Kitty) {
    out += "\x1b_Ga=d\x1b\\";
  }
  std::vector<uint8_t> rgba(static_cast<size_t>(layout.image_width) * layout.image_height * 4);
  PagePixels(vram, layout, rgba.data());

  char move[32];
  std::snprintf(move, sizeof move, "\x1b[%d;%dH", layout.top, layout.left);
  out += move;
  if (graphics_ == Graphics::Kitty) {
    // libchafa's kitty chunks end their base64 wrongly (a pixel in 128
    // arrives with the wrong alpha) and carry it uncompressed: ours.
    out += KittyImage(rgba, layout);
  } else {
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_pixel_mode(config, PixelModeOf(graphics_));
    chafa_canvas_config_set_geometry(config, layout.cols, layout.rows);
    chafa_canvas_config_set_cell_geometry(config, layout.cell_width, layout.cell_height);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(),
                                 layout.image_width, layout.image_height, layout.image_width * 4);
    GString* image = chafa_canvas_print(canvas, term_info_);
    out.append(image->str, image->len);
    g_string_free(image, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
  }

  std::memcpy(shown_, vram, kVideoBytes);
  shown_layout_ = layout;
  valid_ = true;
  return out;
}

}  // namespace kw::host::term
