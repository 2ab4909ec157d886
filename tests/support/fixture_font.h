// Font files made by the tests.
//
// The "code font" draws every character c as two columns: a column holding the
// code c itself and a blank column. Text drawn in it can be read straight back
// out of display memory with ReadCodeText, which makes screens easy to check.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/palmtop.h"
#include "fonts/font.h"

namespace kw::testing {

struct Glyph {
  std::vector<uint16_t> columns;  // bytes for Height 1, words for Height 2
};

struct FontDesign {
  int16_t stride = 6;
  int16_t height = 1;
  int16_t first = 32;
  int16_t last = 126;
  int16_t fixed = 0;
  std::vector<Glyph> glyphs;  // glyphs[c - first]; missing ones have 0 columns
};

// The file image of a font.
inline std::vector<uint8_t> BuildFont(const FontDesign& design) {
  std::vector<uint8_t> out;
  auto put16 = [&out](int v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  put16(design.stride);
  put16(design.height);
  put16(design.first);
  put16(design.last);
  put16(design.fixed);
  for (int c = design.first; c <= design.last; ++c) {
    size_t index = static_cast<size_t>(c - design.first);
    const Glyph* g = index < design.glyphs.size() ? &design.glyphs[index] : nullptr;
    size_t n = g ? g->columns.size() : 0;
    for (int e = 0; e < design.stride; ++e) {
      uint16_t v = 0;
      if (e == 0) {
        v = static_cast<uint16_t>(n);
      } else if (static_cast<size_t>(e) <= n) {
        v = g->columns[static_cast<size_t>(e - 1)];
      }
      if (design.height == 1) {
        out.push_back(static_cast<uint8_t>(v));
      } else {
        put16(v);
      }
    }
  }
  return out;
}

// Code font, 8 pixels: codes first..last, each two columns wide (c, 0).
inline FontDesign CodeFontDesign8(int16_t first = 1, int16_t last = 255) {
  FontDesign design;
  design.stride = 3;
  design.height = 1;
  design.first = first;
  design.last = last;
  for (int c = first; c <= last; ++c) {
    design.glyphs.push_back(Glyph{{static_cast<uint16_t>(c), 0}});
  }
  return design;
}

// Code font, 16 pixels: the upper byte column holds c, the lower one 0x81.
inline FontDesign CodeFontDesign16(int16_t first = 1, int16_t last = 255) {
  FontDesign design;
  design.stride = 3;
  design.height = 2;
  design.first = first;
  design.last = last;
  for (int c = first; c <= last; ++c) {
    design.glyphs.push_back(Glyph{{static_cast<uint16_t>(c | 0x8100), 0}});
  }
  return design;
}

// A font made from a design in memory, released with the pointer.
struct FontDeleter {
  void operator()(kw::Font* font) const { kw::FreeFont(font); }
};
using FontPtr = std::unique_ptr<kw::Font, FontDeleter>;

inline FontPtr MakeFont(const FontDesign& design) {
  std::vector<uint8_t> image = BuildFont(design);
  return FontPtr(kw::FontFromImage(image.data(), image.size()));
}

// Reads text drawn in a code font on byte column y between x0 and x1
// (exclusive), in display memory `video`. A column pair (c, 0) reads as c;
// with `inverted` the bytes are complemented first. Blank pairs (0, 0) end
// nothing: they are skipped, so a cleared line reads as "".
inline std::string ReadCodeText(const uint8_t* video, int y, int x0, int x1,
                                bool inverted = false) {
  std::string out;
  for (int x = x0; x + 1 < x1 + 1 && x < x1; ++x) {
    const uint8_t* p = kw::ScreenByte(const_cast<uint8_t*>(video), x, y);
    if (!p) break;
    uint8_t b = inverted ? static_cast<uint8_t>(~*p) : *p;
    if (b == 0) continue;
    out.push_back(static_cast<char>(b));
    ++x;  // the blank column after the code
  }
  return out;
}

}  // namespace kw::testing
