// PSF 1 and PSF 2 console fonts: FreeType reads none, so they stay ours.
#include <algorithm>
#include <cstdint>
#include <string>

#include "convert/codepage.h"
#include "kwfont/source_font.h"

namespace kwtools {
namespace {

// Turns the bytes of a PSF console font into a SourceFont. ParsePsf picks the parser by the
// leading magic bytes; each parser checks the header and the space the glyphs need before it
// unpacks a bitmap, so GlyphFromRows can read without bounds checks. Characters then come from the
// file's Unicode table or, without one, from GuessCp437, and FinishCell sets the metrics last.
// Glyphs are appended, so the font must come in empty; after a failure it may be partly filled.
constexpr int kMaxGlyphSide = 256;
constexpr size_t kMaxGlyphs = 1u << 20;
// Pixels of all glyphs together: far above any real console font, low
// enough that a damaged file cannot exhaust memory.
constexpr uint64_t kMaxTotalPixels = uint64_t{1} << 26;

// Does no bounds check: the caller must know that p + 4 bytes exist. Going through unsigned char
// keeps bytes from 0x80 up from being sign-extended into the higher bits.
uint32_t Le32(const std::string& d, size_t p) {
  return static_cast<uint32_t>(static_cast<unsigned char>(d[p])) |
         static_cast<uint32_t>(static_cast<unsigned char>(d[p + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[p + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(d[p + 3])) << 24;
}

// Glyph index i is CP437 code i, for fonts that do not say.
void GuessCp437(SourceFont* font) {
  font->guessed_unicode = true;
  // Code page 437 has 256 codes, so later glyphs of a larger font get no character here and stay
  // reachable only by index, through the native map.
  size_t n = std::min<size_t>(font->glyphs.size(), 256);
  for (size_t i = 0; i < n; ++i) {
    font->unicode.emplace(CodeToUnicode(CodePage::Cp437, static_cast<unsigned>(i), true), i);
  }
}

// A glyph stored a row at a time, each `row_bytes` long, bit 7 first: the
// whole cell, standing on the baseline below it.
SourceGlyph GlyphFromRows(const unsigned char* rows, int width, int height, int row_bytes) {
  SourceGlyph g;
  g.width = width;
  g.rows = height;
  g.top = height;
  g.advance = width;
  g.pixels.assign(static_cast<size_t>(width * height), 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // For a glyph 10 pixels wide, row_bytes is 2 and x = 9 reads byte 1 of the row, bit 6; the
      // remaining low bits are padding and never looked at.
      unsigned char b = rows[y * row_bytes + x / 8];
      g.pixels[static_cast<size_t>(y * width + x)] = (b >> (7 - x % 8)) & 1;
    }
  }
  return g;
}

bool Fail(std::string* error, const std::string& msg) {
  *error = msg;
  return false;
}

// The row below the ink of the font's H (or another flat-bottomed capital):
// the baseline, which a console font does not store. 0 when none has ink.
int FoundBaseline(const SourceFont& font) {
  for (char32_t u : {U'H', U'E', U'I', U'x'}) {
    auto it = font.unicode.find(u);
    if (it == font.unicode.end() || it->second >= font.glyphs.size()) continue;
    const SourceGlyph& g = font.glyphs[it->second];
    for (int y = g.rows - 1; y >= 0; --y) {
      for (int x = 0; x < g.width; ++x) {
        if (g.Ink(x, y)) return y + 1;
      }
    }
  }
  return 0;
}

// The cell of a console font: as tall as its glyphs, standing on the
// baseline of its letters (so that another font's glyphs can be set on the
// same line), or on the cell's bottom when it has no such letter.
void FinishCell(SourceFont* font, int width, int height) {
  int baseline = FoundBaseline(*font);
  if (baseline <= 0) baseline = height;
  font->ascent = baseline;
  font->descent = height - baseline;
  font->cell_height = height;
  font->cell_width = width;
  for (SourceGlyph& g : font->glyphs) g.top = baseline;
  for (size_t i = 0; i < font->glyphs.size(); ++i) font->native.emplace(static_cast<uint32_t>(i), i);
}

bool ParsePsf1(const std::string& d, SourceFont* font, std::string* error) {
  if (d.size() < 4) return Fail(error, "PSF1 header is cut short");
  unsigned mode = static_cast<unsigned char>(d[2]);
  int height = static_cast<unsigned char>(d[3]);
  size_t count = (mode & 0x01) ? 512 : 256;
  if (height == 0) return Fail(error, "PSF1 font has glyphs 0 pixels tall");
  // A PSF1 glyph is 8 pixels wide, hence one byte a row: 256 glyphs of height 16 end at 4 + 256 *
  // 16 = 4100.
  size_t glyph_end = 4 + count * static_cast<size_t>(height);
  if (d.size() < glyph_end) {
    return Fail(error, "PSF1 file is cut short: " + std::to_string(count) + " glyphs of " +
                           std::to_string(height) + " bytes need " + std::to_string(glyph_end) +
                           " bytes, the file has " + std::to_string(d.size()));
  }
  font->format = "PSF1";
  for (size_t i = 0; i < count; ++i) {
    font->glyphs.push_back(GlyphFromRows(
        reinterpret_cast<const unsigned char*>(d.data() + 4 + i * static_cast<size_t>(height)), 8,
        height, 1));
  }
  if (mode & 0x06) {
    size_t p = glyph_end;
    for (size_t i = 0; i < count; ++i) {
      bool in_sequence = false;
      for (;;) {
        // Each glyph's list must reach its 0xFFFF terminator within the file, even when the list
        // is empty.
        if (p + 2 > d.size()) return Fail(error, "PSF1 Unicode table is cut short");
        unsigned v = static_cast<unsigned char>(d[p]) | static_cast<unsigned char>(d[p + 1]) << 8;
        p += 2;
        if (v == 0xFFFF) break;
        if (v == 0xFFFE) {
          in_sequence = true;  // combining sequences: not single characters
          continue;
        }
        // The first glyph to claim a character keeps it, as emplace leaves an existing entry
        // alone.
        if (!in_sequence) font->unicode.emplace(v, i);
      }
    }
  } else {
    GuessCp437(font);
  }
  FinishCell(font, 8, height);
  return true;
}

// Reads a PSF2 Unicode table from `p` on: for each of `count` glyphs, its
// characters in UTF-8, then its sequences (after 0xFE, not taken), ended by
// 0xFF. False, with the reason, for a table cut short or bad UTF-8.
bool ReadPsf2Unicode(const std::string& d, size_t p, uint32_t count, SourceFont* font,
                     std::string* error) {
  for (uint32_t i = 0; i < count; ++i) {
    bool in_sequence = false;
    for (;;) {
      if (p >= d.size()) return Fail(error, "PSF2 Unicode table is cut short");
      unsigned char b = static_cast<unsigned char>(d[p]);
      // 0xFF and 0xFE never occur in UTF-8, so testing for them before decoding cannot mistake
      // part of a character for a marker.
      if (b == 0xFF) {
        ++p;
        break;
      }
      if (b == 0xFE) {
        in_sequence = true;
        ++p;
        continue;
      }
      // One UTF-8 character.
      size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
      if (n == 0 || p + n > d.size()) return Fail(error, "PSF2 Unicode table holds bad UTF-8");
      // Keeps the payload bits of the lead byte. For E2 96 88, n is 3 and the mask 0x0F, leaving
      // 2; the loop makes that 0x96, then U+2588.
      char32_t u = n == 1 ? b : b & (0xFF >> (n + 1));
      for (size_t k = 1; k < n; ++k) {
        unsigned char c = static_cast<unsigned char>(d[p + k]);
        if ((c & 0xC0) != 0x80) return Fail(error, "PSF2 Unicode table holds bad UTF-8");
        u = (u << 6) | (c & 0x3F);
      }
      p += n;
      // Characters inside a sequence are still decoded, to check them and to find the next byte,
      // but not recorded.
      if (!in_sequence) font->unicode.emplace(u, i);
    }
  }
  return true;
}

bool ParsePsf2(const std::string& d, SourceFont* font, std::string* error) {
  if (d.size() < 32) return Fail(error, "PSF2 header is cut short");
  uint32_t header = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16), size = Le32(d, 20),
           height = Le32(d, 24), width = Le32(d, 28);
  // The glyphs start where the header says it ends, so a header longer than the 32 bytes read here
  // is skipped over.
  if (header < 32 || header > d.size()) return Fail(error, "PSF2 header size is wrong");
  if (width == 0 || height == 0 || width > kMaxGlyphSide || height > kMaxGlyphSide) {
    return Fail(error, "PSF2 glyph size " + std::to_string(width) + "x" + std::to_string(height) +
                           " is not usable");
  }
  uint32_t row_bytes = (width + 7) / 8;
  // Rows are padded to whole bytes: 12x24 needs 2 * 24 = 48. Insisting on equality keeps
  // GlyphFromRows within each glyph's own record.
  if (size != row_bytes * height) {
    return Fail(error, "PSF2 glyph size of " + std::to_string(size) + " bytes does not match " +
                           std::to_string(width) + "x" + std::to_string(height) + " pixels");
  }
  if (count == 0 || count > kMaxGlyphs ||
      static_cast<uint64_t>(count) * width * height > kMaxTotalPixels)
    return Fail(error, "PSF2 glyph count is not usable");
  uint64_t glyph_end = header + static_cast<uint64_t>(count) * size;
  if (glyph_end > d.size()) {
    return Fail(error, "PSF2 file is cut short: " + std::to_string(count) + " glyphs of " +
                           std::to_string(size) + " bytes need " + std::to_string(glyph_end) +
                           " bytes, the file has " + std::to_string(d.size()));
  }
  font->format = "PSF2";
  for (uint32_t i = 0; i < count; ++i) {
    font->glyphs.push_back(GlyphFromRows(
        reinterpret_cast<const unsigned char*>(d.data() + header + static_cast<size_t>(i) * size),
        static_cast<int>(width), static_cast<int>(height), static_cast<int>(row_bytes)));
  }
  if (flags & 1) {
    if (!ReadPsf2Unicode(d, glyph_end, count, font, error)) return false;
  } else {
    GuessCp437(font);
  }
  FinishCell(font, static_cast<int>(width), static_cast<int>(height));
  return true;
}
}  // namespace

bool IsPsf(const std::string& data) {
  // On data shorter than four bytes, compare sees only what is there and reports a difference, so
  // the second test needs no length check.
  return (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x36 &&
          static_cast<unsigned char>(data[1]) == 0x04) ||
         data.compare(0, 4, "\x72\xb5\x4a\x86") == 0;
}

// Messages carry no file name; ReadSourceFont puts the path in front.
bool ParsePsf(const std::string& data, SourceFont* font, std::string* error) {
  if (data.size() >= 2 && static_cast<unsigned char>(data[0]) == 0x36 &&
      static_cast<unsigned char>(data[1]) == 0x04)
    return ParsePsf1(data, font, error);
  if (data.compare(0, 4, "\x72\xb5\x4a\x86") == 0) return ParsePsf2(data, font, error);
  return Fail(error, "not a PSF font");
}

}  // namespace kwtools
