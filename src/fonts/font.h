// Loaded fonts and glyph rendering. The file format is defined in
// fonts/font_format.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "display/window.h"
#include "fonts/font_format.h"

namespace kw {

struct Window;
struct Font;

using DrawTextOp = int16_t (*)(const Font* font, const char* text, Window* window,
                               int16_t x, int16_t y);
using HighlightLineOp = void (*)(const Font* font, int16_t row, Window* window);
using TextWidthOp = int16_t (*)(const Font* font, const char* text);
using ClearToLineEndOp = void (*)(const Font* font, int16_t x, int16_t y,
                                  Window* window);

// A loaded font: the four operations chosen at load, then the file image.
struct Font {
  DrawTextOp DrawText;
  HighlightLineOp HighlightLine;
  TextWidthOp TextWidth;
  ClearToLineEndOp ClearToLineEnd;
  const uint8_t* Glyphs;  // first glyph entry, right after the header
  int16_t Stride;
  int16_t Height;
  int16_t FirstChar;
  int16_t LastChar;
  int16_t FixedWidth;
  // Width in pixels of each character code as TextWidth counts it, filled at
  // load so that measuring is one table lookup a character. 32-bit entries:
  // a running sum then adds an entry in one instruction (page layout).
  uint32_t Widths[256];
  size_t ImageSize;  // bytes of the file image
  uint8_t* Image;    // the whole file image, in the same heap block
  // A number that no other font made in this run has, even one made at the
  // same address after this one is freed: what is worked out from a font
  // and kept (page layout's map of a chunk) is known by it.
  uint64_t Serial;
};

// Prints "Loading font %s ...\n" on standard output, then loads the file
// (read without translation). Returns none, with the file closed and nothing
// kept, when the file cannot be opened or read, or when CheckFontImage finds
// a fault (FontFault, fonts/font_format.h). A font whose LastChar is below
// its FirstChar has no entries: it loads, draws nothing and measures 0
// (Stride - 1 a character when fixed-width).
Font* LoadFont(const char* path);
// The same checks and result for a file image already in memory (copied),
// without the progress line (tests and tools).
Font* FontFromImage(const uint8_t* image, size_t size);
// Releases a font made by LoadFont or FontFromImage (tests and tools; the program never does).
void FreeFont(Font* font);

// Draws text from (x, y) in the client area, clipped at ClientRight; returns
// the x after the last column drawn. Characters without a glyph are skipped.
inline int16_t DrawText(const Font* font, const char* text, Window* window, int16_t x,
                        int16_t y) {
  return font->DrawText(font, text, window, x, y);
}
// Inverts list row `row` (in lines of the font's Height from ClientTop).
inline void HighlightLine(const Font* font, int16_t row, Window* window) {
  font->HighlightLine(font, row, window);
}
// Width of text in pixels.
inline int16_t TextWidth(const Font* font, const char* text) {
  return font->TextWidth(font, text);
}
// Blanks from x to the client's right edge on line y.
inline void ClearToLineEnd(const Font* font, int16_t x, int16_t y, Window* window) {
  font->ClearToLineEnd(font, x, y, window);
}
// The per-code widths that this font's TextWidth adds up (Widths), so that a
// caller may measure a word while it reads it: TextWidth(text) is then the sum
// of table[c] over the bytes c of text, capped at 32767. None when the font's
// TextWidth is not one of the two that the loader chooses.
const uint32_t* TextWidthTableOf(const Font* font);
// The columns that DrawText draws for code c, away from the right edge: the
// glyph's column count, 0 for a code outside the font's range.
int16_t GlyphColumns(const Font* font, int c);
// The bytes that the loader's DrawText stores for code c's columns
// (GlyphColumns of them), in order: one a column for a font of Height 1, two
// for Height 2 (the byte for row y, then the one for y + 1). None for a code
// outside the font's range. Inline: the status line of a page scan draws
// its changed characters by them.
inline const uint8_t* GlyphBytes(const Font* font, int c) {
  if (c < font->FirstChar || c > font->LastChar) return nullptr;
  const size_t element = font->Height == 1 ? 1 : 2;
  // The entry of c, past its column count.
  return font->Glyphs + static_cast<size_t>(c - font->FirstChar) * font->Stride * element + element;
}
// Whether the font's DrawText is the loader's own, which stores GlyphBytes.
bool DrawsGlyphBytes(const Font* font);
// Moves the cursor down one line of the font when the next line fits whole:
// 1 when it moved, 0 when there is no room (nothing changes then).
// Inline: page layout makes one call a line.
inline int16_t LineFeed(const Font* font, Window* window) {
  if (window->CursorY + 2 * font->Height > window->ClientBottom) return 0;
  window->CursorY = static_cast<int16_t>(window->CursorY + font->Height);
  window->CursorX = window->ClientLeft;
  return 1;
}

}  // namespace kw
