/*
 * Takes a KW font image apart and turns fonts and grey pictures into output a person can check. A
 * parse runs the loader's checks first and copies glyph columns only when they report no fault;
 * otherwise each fault becomes a line of text. The chart reads those columns back through the
 * font's glyph lookup, draws them at one canvas pixel per font pixel and enlarges the result once
 * at the end. The PNG writer takes such a picture, encodes it wholly in memory and only then hands
 * the bytes to the file writer.
 */
#include "kwfont/kw_font.h"

#include <png.h>

#include <algorithm>
#include <cstdio>

#include "host/file_io.h"
#include "fonts/font_format.h"

namespace kwtools {

// A fixed-width font gives Stride - 1 for any code, even one outside its range. A proportional
// font gives the number of stored columns, and 0 for a code it has no entry for.
int KwFont::Width(unsigned char code) const {
  if (fixed) return stride - 1;
  const auto* g = Glyph(code);
  return g ? static_cast<int>(g->size()) : 0;
}

// Nothing is added between characters: the blank columns that separate glyphs are stored in the
// glyphs and already counted.
int KwFont::TextWidth(std::string_view text) const {
  int w = 0;
  for (char c : text) w += Width(static_cast<unsigned char>(c));
  return w;
}

namespace {

// The loader's faults, said in words, one a line.
std::string DescribeFaults(const kw::FontCheck& check, size_t size) {
  std::string problems;
  auto problem = [&problems](const std::string& p) { problems += p + "\n"; };
  const kw::FontFileHeader& h = check.Header;
  // Returns at once, because an empty file has no header for the other messages to quote.
  if (check.Faults & kw::kFontEmpty) return "the file is empty\n";
  if (check.Faults & kw::kFontTooLarge)
    problem("the file has " + std::to_string(size) + " bytes; the reader loads at most " +
            std::to_string(kw::kMaxFontFileBytes));
  if (check.Faults & kw::kFontShortHeader)
    problem("the file has " + std::to_string(size) + " bytes; the header alone needs " +
            std::to_string(kw::kFontHeaderBytes));
  if (check.Faults & kw::kFontBadStride) problem("Stride is " + std::to_string(h.Stride) + "; it must be at least 1");
  if (check.Faults & kw::kFontBadHeight)
    problem("Height is " + std::to_string(h.Height) + "; it must be 1 (8 pixels) or 2 (16 pixels)");
  if (check.Faults & kw::kFontShortEntries) {
    long entries = kw::FontEntryCount(h);
    problem("the file has " + std::to_string(size) + " bytes; the header asks for " +
            std::to_string(check.NeededBytes) + " (" + std::to_string(entries) + " entries of " +
            std::to_string(h.Stride * static_cast<int>(kw::FontElementBytes(h))) + " bytes after the " +
            std::to_string(kw::kFontHeaderBytes) + "-byte header)");
  }
  if (check.Faults & kw::kFontWideGlyph) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "code %d (0x%02X) has %u columns; Stride %d allows at most %d",
                  check.FirstWideCode, check.FirstWideCode, static_cast<unsigned>(check.FirstWideColumns),
                  h.Stride, h.Stride - 1);
    std::string p = buf;
    // FirstWideCode is already named in the text, so the rest is WideCount - 1: three codes too
    // wide read as "and 2 more codes too wide".
    if (check.WideCount > 1) p += " (and " + std::to_string(check.WideCount - 1) + " more codes too wide)";
    problem(p);
  }
  return problems;
}

}  // namespace

// On failure the font is left reset, with only file_size filled in. On success columns holds one
// vector per code from FirstChar to LastChar, in order, which is what KwFont::Glyph relies on when
// it indexes by code - first.
bool ParseKwFont(const std::vector<uint8_t>& image, KwFont* font, std::string* error) {
  *font = KwFont{};
  font->file_size = image.size();
  const kw::FontCheck check = kw::CheckFontImage(image.data(), image.size());
  if (check.Faults != 0) {
    *error = DescribeFaults(check, image.size());
    return false;
  }
  const kw::FontFileHeader& h = check.Header;
  font->stride = h.Stride;
  font->height = h.Height;
  font->first = h.FirstChar;
  font->last = h.LastChar;
  font->fixed = h.FixedWidth;
  const size_t element = kw::FontElementBytes(h);
  for (int code = h.FirstChar; code <= h.LastChar; ++code) {
    const uint8_t* entry = image.data() + kw::FontEntryOffset(h, code);
    // Element 0 of an entry is its column count and the columns follow. Two-byte elements are
    // stored low byte first: the bytes 01 80 give 0x8001.
    auto element_at = [&](size_t e) -> uint16_t {
      const uint8_t* p = entry + e * element;
      return element == 1 ? p[0] : static_cast<uint16_t>(p[0] | p[1] << 8);
    };
    // Entries of codes that are never drawn (0, or outside 1..255) may claim
    // anything; only what the entry holds is taken.
    size_t n = std::min<size_t>(element_at(0), static_cast<size_t>(h.Stride - 1));
    std::vector<uint16_t> cols;
    for (size_t e = 1; e <= n; ++e) cols.push_back(element_at(e));
    font->columns.push_back(std::move(cols));
  }
  return true;
}

namespace {

// Hexadecimal digits, 3 pixels wide and 5 tall: a row a byte, bit 2 on the left.
constexpr uint8_t kHexDigits[16][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6},
    {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4},
};

// Both greys differ from ink (0) and paper (255), so grid lines and shaded cells cannot be
// mistaken for glyph pixels.
constexpr uint8_t kGridGray = 160;
constexpr uint8_t kEmptyGray = 225;

// A picture drawn in font pixels, scaled when done.
class Canvas {
 public:
  Canvas(int width, int height) : width_(width), height_(height), gray_(static_cast<size_t>(width * height), 255) {}
  // Pixels outside the canvas are dropped, so the drawing methods built on this need no clipping
  // of their own.
  void Set(int x, int y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) gray_[static_cast<size_t>(y * width_ + x)] = v;
  }
  void Fill(int x, int y, int w, int h, uint8_t v) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Set(i, j, v);
  }
  void Digit(int x, int y, int d) {
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 3; ++c)
        if (kHexDigits[d][r] & (4 >> c)) Set(x + c, y + r, 0);
  }
  // A glyph's columns with their top at y, as the reader stores them.
  void Glyph(int x, int y, const std::vector<uint16_t>& cols, int rows) {
    // The low byte holds rows 0 to 7 and the high byte rows 8 to 15, each with its top row in the
    // highest bit. The column 0x8001 therefore has ink in rows 7 and 8, which touch.
    for (size_t i = 0; i < cols.size(); ++i)
      for (int r = 0; r < rows; ++r) {
        bool ink = r < 8 ? (cols[i] & (0x80 >> r)) : (cols[i] & (0x8000 >> (r - 8)));
        if (ink) Set(x + static_cast<int>(i), y + r, 0);
      }
  }
  Picture Scaled(int scale) const {
    Picture pic;
    pic.width = width_ * scale;
    pic.height = height_ * scale;
    pic.gray.resize(static_cast<size_t>(pic.width * pic.height));
    // Integer division repeats each canvas pixel as a block of scale by scale, which keeps the
    // edges sharp.
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x)
        pic.gray[static_cast<size_t>(y * pic.width + x)] = gray_[static_cast<size_t>((y / scale) * width_ + x / scale)];
    return pic;
  }

 private:
  int width_, height_;
  std::vector<uint8_t> gray_;
};

}  // namespace

Picture DrawChart(const KwFont& font, int scale) {
  const int rows = font.height == 1 ? 8 : 16;
  int widest = 0;
  for (int c = 0; c < 256; ++c) {
    const auto* g = font.Glyph(c);
    if (g) widest = std::max(widest, static_cast<int>(g->size()));
  }
  const int label_w = 6, label_h = 7;
  // One blank pixel stays on each side of the widest glyph, and the minimum of 6 leaves room for
  // the 3-pixel digit above. Glyphs 8 wide and 16 tall give cells of 10 by 18 and a canvas of 183
  // by 312.
  const int cell_w = std::max(widest + 2, 6), cell_h = rows + 2;
  Canvas canvas(label_w + 16 * (cell_w + 1) + 1, label_h + 16 * (cell_h + 1) + 1);
  for (int i = 0; i <= 16; ++i) {
    canvas.Fill(label_w + i * (cell_w + 1), label_h, 1, 16 * (cell_h + 1) + 1, kGridGray);
    canvas.Fill(label_w, label_h + i * (cell_h + 1), 16 * (cell_w + 1) + 1, 1, kGridGray);
  }
  for (int i = 0; i < 16; ++i) {
    canvas.Digit(label_w + i * (cell_w + 1) + 1 + (cell_w - 3) / 2, 1, i);
    canvas.Digit(1, label_h + i * (cell_h + 1) + 1 + (cell_h - 5) / 2, i);
  }
  for (int c = 0; c < 256; ++c) {
    // The low hexadecimal digit picks the column and the high one the row; the final + 1 steps
    // over the grid line. With cells of 10 by 18, code 0x41 starts at x = 6 + 11 + 1 = 18 and y =
    // 7 + 76 + 1 = 84.
    int x = label_w + (c % 16) * (cell_w + 1) + 1, y = label_h + (c / 16) * (cell_h + 1) + 1;
    const auto* g = font.Glyph(c);
    // Code 0 is shaded even if the font has an entry for it, since it is never drawn.
    if (c == 0 || !g || g->empty()) {
      canvas.Fill(x, y, cell_w, cell_h, kEmptyGray);
      continue;
    }
    canvas.Glyph(x + 1, y + 1, *g, rows);
  }
  return canvas.Scaled(std::max(scale, 1));
}

bool WritePng(const std::string& path, const Picture& picture, std::string* error,
              const std::vector<FileId>& inputs) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) {
    *error = "cannot start the PNG encoder";
    return false;
  }
  png_infop info = png_create_info_struct(png);
  std::string out;
  // A PNG cannot have a side of zero, so an empty picture is written with each zero side raised to
  // 1 and its rows taken from this white line.
  std::vector<uint8_t> blank(static_cast<size_t>(std::max(picture.width, 1)), 255);
  // A libpng error in any later call jumps back here. The string and the vector are built before
  // this point, so the jump skips no constructor or destructor of theirs.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    *error = "cannot encode the PNG picture";
    return false;
  }
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
      },
      [](png_structp) {});
  png_set_IHDR(png, info, static_cast<png_uint_32>(std::max(picture.width, 1)),
               static_cast<png_uint_32>(std::max(picture.height, 1)), 8, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < std::max(picture.height, 1); ++y) {
    const uint8_t* row = picture.width > 0 && picture.height > 0
                             ? &picture.gray[static_cast<size_t>(y * picture.width)]
                             : blank.data();
    png_write_row(png, const_cast<png_bytep>(row));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // The target path is first touched here, so an encoding error leaves an existing file as it was.
  return WriteFileAtomic(path, out, error, inputs);
}

}  // namespace kwtools
