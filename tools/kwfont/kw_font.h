// KW font files (the format: fonts/font_format.h): made from a source font,
// checked and described, and drawn for previews.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/codepage.h"
#include "host/file_io.h"
#include "kwfont/source_font.h"

namespace kwtools {

// How a proportional font's glyphs get their widths.
enum class GlyphWidths {
  Auto,     // Advance for outline fonts, Ink for bitmap fonts
  Ink,      // the glyph's ink, blank columns trimmed at both sides, then `spacing` blank columns
  Advance,  // the font's advance: from the origin (or the ink, when it reaches further) to the advance
};

struct FontBuildOptions {
  CodePage code_page = CodePage::Cp437;
  int first = 32;   // character codes written
  int last = 255;
  int height = 0;   // 8 or 16 pixels; 0: 8 when the source fits, else 16
  bool fixed = false;
  GlyphWidths widths = GlyphWidths::Auto;
  int spacing = 1;       // Ink widths: blank columns after each glyph's ink
  int space_width = -1;  // proportional: columns of blank glyphs such as space; -1: the font's
                         // advance (Advance widths) or half the cell (Ink widths)
  int offset = -1;       // rows the font's line moves down in the cell; -1: centred
  bool by_index = false; // code c takes the font's own code c, whatever its characters
};

struct FontBuildReport {
  int stride = 0;
  int height = 0;          // 1 or 2, as written
  int source_width = 0;
  int source_height = 0;
  std::vector<int> missing;      // codes for which the source font has no glyph
  std::vector<int> substituted;  // codes drawn with their base letter's glyph
  std::vector<int> clipped;      // codes whose ink reaches outside the cell's rows (cut there)
};

// The characters that building `options` may look up in a source font: each
// code's character, its look-alikes and its base letter.
std::vector<char32_t> WantedCharacters(const FontBuildOptions& options);

// Builds the file image. False with a message when the options do not fit the
// font (a range outside 1..255, glyphs too tall, a file over 65,525 bytes) or
// when the font has no glyph with ink for any code of the range.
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

// A grey picture, 0 ink, 255 paper.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> gray;
};
// All codes 0..255 of the font in a grid of 16 by 16, each cell under its
// code in hexadecimal (row digit at the left, column digit on top), glyphs as
// the reader draws them; codes without columns (no glyph) are shaded.
Picture DrawChart(const KwFont& font, int scale);
bool WritePng(const std::string& path, const Picture& picture, std::string* error,
              const std::vector<FileId>& inputs = {});

}  // namespace kwtools
