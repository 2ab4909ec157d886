// KW font files (the format: fonts/font_format.h): made from a source font,
// checked and described, and drawn for previews.
#pragma once

#include <cstdint>
#include <span>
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

// How a code's glyph was found.
enum class DrawnAs {
  Own,         // the source font's glyph of its character
  Fallback,    // a fallback font's glyph of its character
  BaseLetter,  // the glyph of its base letter (é as e)
  LookAlike,   // the glyph of a Latin letter it may be read as (Σ as S)
};

struct DrawnFrom {
  int code = 0;
  char32_t u = 0;     // the code's character
  char32_t from = 0;  // the character whose glyph is drawn
  size_t font = 0;    // 0: the source font; n: fallback n - 1
};

struct FontBuildReport {
  int stride = 0;
  int height = 0;          // 1 or 2, as written
  int source_width = 0;
  int source_height = 0;
  std::vector<int> missing;      // codes that draw nothing (their character is no blank)
  std::vector<int> substituted;  // codes drawn with another character's glyph (base letters, look-alikes)
  std::vector<DrawnFrom> from_fallback;  // codes drawn from a fallback font
  std::vector<DrawnFrom> base_letters;   // codes drawn as their base letter
  std::vector<DrawnFrom> look_alikes;    // codes drawn as a look-alike
  std::vector<int> clipped;      // codes whose ink reaches outside the cell's rows (cut there)
};

// The characters that building `options` may look up in a source font: each
// code's character, its look-alikes and its base letter.
std::vector<char32_t> WantedCharacters(const FontBuildOptions& options);

// True for the box-drawing and block characters (U+2500..U+259F): their
// glyphs fill the cell from side to side so that neighbours join.
bool IsBoxDrawing(char32_t u);

// Builds the file image. Each code takes the glyph of its character from
// `source`, else from the first of `fallbacks` that has it (read for the
// same cell), else its base letter's or a look-alike's glyph (the report
// says which). False with a message when the options do not fit the font (a
// range outside 1..255, glyphs too tall, a file over 65,525 bytes) or when
// the font has no glyph with ink for any code of the range.
bool BuildKwFont(const SourceFont& source, const FontBuildOptions& options,
                 std::vector<uint8_t>* image, FontBuildReport* report, std::string* error,
                 std::span<const SourceFont> fallbacks = {});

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
