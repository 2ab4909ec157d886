// KW font files (the format: fonts/font_format.h): made from a source font,
// checked and described, and drawn for previews.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/codepage.h"
#include "kwfont/source_font.h"

namespace kwtools {

struct FontBuildOptions {
  CodePage code_page = CodePage::Cp437;
  int first = 32;   // character codes written
  int last = 255;
  int height = 0;   // 8 or 16 pixels; 0: 8 when the source fits, else 16
  bool fixed = false;
  int spacing = 1;       // proportional: blank columns after each glyph's ink
  int space_width = -1;  // proportional: columns of blank glyphs such as space; -1: half the cell
  int offset = -1;       // rows the glyphs move down in the cell; -1: centred
  bool by_index = false; // code c takes glyph c, whatever the Unicode table says
};

struct FontBuildReport {
  int stride = 0;
  int height = 0;          // 1 or 2, as written
  int source_width = 0;
  int source_height = 0;
  std::vector<int> missing;      // codes for which the source font has no glyph
  std::vector<int> substituted;  // codes drawn with their base letter's glyph
};

// Builds the file image. False with a message when the options do not fit the
// font (a range outside 1..255, glyphs too tall, a file over 65,525 bytes).
bool BuildKwFont(const SourceFont& source, const FontBuildOptions& options,
                 std::vector<uint8_t>* image, FontBuildReport* report, std::string* error);

// A KW font file taken apart.
struct KwFont {
  int stride = 0, height = 0, first = 0, last = 0, fixed = 0;
  size_t file_size = 0;
  // columns[c - first]: the columns of code c (16-bit values; bytes in an
  // 8-pixel font).
  std::vector<std::vector<uint16_t>> columns;
  const std::vector<uint16_t>* Glyph(int code) const {
    if (code < first || code > last) return nullptr;
    return &columns[static_cast<size_t>(code - first)];
  }
  // Width in pixels as the reader measures it.
  int Width(unsigned char code) const;
  int TextWidth(std::string_view text) const;
};

// Checks a file image with the reader's loader's checks (CheckFontImage) and
// takes it apart. False with every problem found, one a line, in `error`.
bool ParseKwFont(const std::vector<uint8_t>& image, KwFont* font, std::string* error);

// A picture of `text` (code page bytes) drawn in the font as the reader draws
// it: glyph columns side by side from x = margin, the line's byte columns
// stacked, `scale` screen pixels a font pixel. Gray levels, 0 ink, 255 paper.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> gray;
};
Picture DrawPreview(const KwFont& font, std::string_view text, int scale, int margin);
bool WritePng(const std::string& path, const Picture& picture, std::string* error);

}  // namespace kwtools
