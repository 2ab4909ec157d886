// Bitmap fonts as the Linux world ships them, read into one plain model:
// PSF 1 and PSF 2 console fonts (plain or gzip-compressed) with their Unicode
// tables, BDF and PCF.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kwtools {

// One glyph: a width x height grid of pixels in the font's cell, top row
// first; height is the font's cell height for every glyph.
struct SourceGlyph {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height, 1 = ink
  bool Ink(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)] != 0; }
};

struct SourceFont {
  std::string format;  // "PSF1", "PSF2", "BDF", "PCF"
  int cell_width = 0;   // the widest glyph
  int cell_height = 0;
  std::vector<SourceGlyph> glyphs;
  // Unicode character -> glyph index. When a font names no characters (a PSF
  // font without a Unicode table), glyph i is taken to be CP437 code i.
  std::map<char32_t, size_t> unicode;
  bool guessed_unicode = false;  // the CP437 assumption above was made
};

// Reads a font file of any supported format (told apart by its contents).
// False with a message in `error` for a file that cannot be read or is not a
// well-formed font.
bool ReadSourceFont(const std::string& path, SourceFont* font, std::string* error);

// The parsers behind ReadSourceFont, on the unpacked file contents.
bool ParsePsf(const std::string& data, SourceFont* font, std::string* error);
bool ParseBdf(const std::string& data, SourceFont* font, std::string* error);
bool ParsePcf(const std::string& data, SourceFont* font, std::string* error);

}  // namespace kwtools
