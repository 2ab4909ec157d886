// The fonts of the PC world, read into one plain model: PSF 1 and PSF 2
// console fonts (our own reader, plain or gzip-compressed, with their Unicode
// tables), and through FreeType everything it reads: BDF and PCF of every
// variant (plain or compressed), TrueType and OpenType outline fonts
// (rendered for a 1-bit display at a chosen pixel size) and their bitmap
// strikes (OTB). A font is named by its file or by a fontconfig pattern
// ("DejaVu Serif:style=Book").
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kwtools {

// One glyph as the source font draws it: a bitmap placed against the pen's
// origin on the baseline.
struct SourceGlyph {
  int left = 0;      // the bitmap's left column, pixels right of the origin (negative: ink left of it)
  int top = 0;       // rows of the bitmap above the baseline
  int width = 0;
  int rows = 0;
  int advance = 0;   // the pen's advance, in pixels
  std::vector<uint8_t> pixels;  // width * rows, top row first, 1 = ink
  bool Ink(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)] != 0; }
  bool HasInk() const;
};

struct SourceFont {
  std::string format;  // "PSF1", "PSF2", "BDF", "PCF", "TrueType", "CFF", ... (FreeType's name)
  std::string name;    // family and style, when the font says
  std::string file;    // the file read
  int ascent = 0;      // the font's line: rows above the baseline,
  int descent = 0;     // and below it
  int cell_height = 0; // ascent + descent
  int cell_width = 0;  // the widest advance or bitmap
  bool scalable = false;  // an outline font, rendered at pixel_size
  int pixel_size = 0;     // pixels per em rendered (outline fonts) or of the strike read
  std::vector<SourceGlyph> glyphs;
  // Unicode character -> glyph index.
  std::map<char32_t, size_t> unicode;
  // The font's own code -> glyph index: a PSF font's glyph number, a BDF or
  // PCF font's ENCODING, an outline font's code in its first charmap.
  std::map<uint32_t, size_t> native;
  // A PSF font without a Unicode table: glyph i was taken to be CP437 code i.
  bool guessed_unicode = false;
  // BDF and PCF: the charset the font declares ("ISO8859-2", "KOI8-R"), and
  // when its codes could not be read as characters, why (then `unicode` is
  // empty and only --by-index can use the font).
  std::string charset;
  std::string charset_problem;
};

struct SourceRequest {
  // The KW cell the glyphs go into: 8 or 16 rows; 0: not chosen (an outline
  // font is then fitted to 16).
  int rows = 0;
  // Pixels per em of an outline font, or the pixel size of the strike of a
  // bitmap font; 0: the largest that fits `rows` (for an outline font, the
  // largest at which the ink of every wanted character fits).
  int size = 0;
  // The characters wanted: an outline font renders these, and its size is
  // fitted to them. Empty: printable ASCII and Latin-1.
  std::vector<char32_t> characters;
  // What `characters` are, for messages ("cp437").
  std::string characters_of;
};

// Reads a font named by its file (the format told by its contents) or by a
// fontconfig pattern. False with a message in `error` for a font that cannot
// be found or read, is not a well-formed font, has no strike or size that
// the request allows, or holds no glyph at all.
bool ReadSourceFont(const std::string& name, const SourceRequest& request, SourceFont* font,
                    std::string* error);
// The same with the default request (a bitmap font as it is, an outline font
// fitted to 16 rows for ASCII and Latin-1).
inline bool ReadSourceFont(const std::string& name, SourceFont* font, std::string* error) {
  return ReadSourceFont(name, SourceRequest{}, font, error);
}

// Our reader of PSF 1 and PSF 2 (FreeType reads no console fonts), on the
// unpacked file contents; ReadSourceFont uses it for files that start with
// a PSF magic number.
bool ParsePsf(const std::string& data, SourceFont* font, std::string* error);
bool IsPsf(const std::string& data);

// The file of a font named by a fontconfig pattern, and its face index. False
// with a message when fontconfig knows no font of that family.
bool FindFontFile(const std::string& pattern, std::string* file, int* index, std::string* error);

}  // namespace kwtools
