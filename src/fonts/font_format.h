// The KW font file: its one definition, used by the loader and by the tools
// that write and check font files.
//
// A file is a header of five 16-bit little-endian signed numbers, then the
// glyph entries:
//
//   offset  size  field
//   0       2     Stride      elements per glyph entry, column count included
//   2       2     Height      1: byte columns (8 px); 2: word columns (16 px)
//   4       2     FirstChar   code of the first glyph entry
//   6       2     LastChar    code of the last glyph entry
//   8       2     FixedWidth  0: proportional; else every char is Stride-1 wide
//   10      ...   glyph entries: LastChar - FirstChar + 1 of Stride elements
//                 (none when LastChar is below FirstChar)
//
// A glyph entry is, in elements (bytes, or words when Height is 2): the column
// count n (0..Stride-1), then n columns left to right, then padding. A byte
// column holds 8 pixels, bit 7 on top; a word column's low byte is the upper
// 8 pixels (byte column y) and its high byte the lower 8 (byte column y + 1).
// Bytes after the last entry are ignored.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kw {

// The header as stored, field by field in file order.
struct FontFileHeader {
  int16_t Stride;
  int16_t Height;
  int16_t FirstChar;
  int16_t LastChar;
  int16_t FixedWidth;
};

constexpr size_t kFontStrideOffset = offsetof(FontFileHeader, Stride);
constexpr size_t kFontHeightOffset = offsetof(FontFileHeader, Height);
constexpr size_t kFontFirstCharOffset = offsetof(FontFileHeader, FirstChar);
constexpr size_t kFontLastCharOffset = offsetof(FontFileHeader, LastChar);
constexpr size_t kFontFixedWidthOffset = offsetof(FontFileHeader, FixedWidth);
constexpr size_t kFontHeaderBytes = 10;
static_assert(sizeof(FontFileHeader) == kFontHeaderBytes, "the header is five 16-bit numbers");
static_assert(kFontStrideOffset == 0 && kFontHeightOffset == 2 && kFontFirstCharOffset == 4 &&
              kFontLastCharOffset == 6 && kFontFixedWidthOffset == 8);

// The largest font file the reader loads.
constexpr long kMaxFontFileBytes = 65525;

// The header of `image`, which holds at least kFontHeaderBytes bytes.
FontFileHeader ReadFontHeader(const uint8_t* image);
// Stores `header` into the first kFontHeaderBytes bytes of `out`.
void WriteFontHeader(const FontFileHeader& header, uint8_t* out);

// Bytes of one glyph element: 1 for Height 1, else 2.
inline size_t FontElementBytes(const FontFileHeader& header) { return header.Height == 1 ? 1 : 2; }
// Glyph entries the header promises: LastChar - FirstChar + 1, or 0 when
// LastChar is below FirstChar.
inline long FontEntryCount(const FontFileHeader& header) {
  long n = static_cast<long>(header.LastChar) - header.FirstChar + 1;
  return n > 0 ? n : 0;
}
// Bytes of the whole file that the header promises: the header and the
// entries. Meaningful for a Stride of at least 1.
inline long long FontFileBytes(const FontFileHeader& header) {
  return static_cast<long long>(kFontHeaderBytes) +
         static_cast<long long>(FontEntryCount(header)) * header.Stride *
             static_cast<long long>(FontElementBytes(header));
}
// Offset in the file of the glyph entry of code c (FirstChar..LastChar).
inline size_t FontEntryOffset(const FontFileHeader& header, int c) {
  return kFontHeaderBytes + static_cast<size_t>(c - header.FirstChar) *
                                static_cast<size_t>(header.Stride) * FontElementBytes(header);
}

// What makes a file image one that the loader refuses, one bit each.
enum FontFault : uint16_t {
  kFontEmpty = 1 << 0,         // no bytes at all
  kFontTooLarge = 1 << 1,      // more than kMaxFontFileBytes
  kFontShortHeader = 1 << 2,   // fewer than kFontHeaderBytes
  kFontBadStride = 1 << 3,     // Stride below 1
  kFontBadHeight = 1 << 4,     // Height other than 1 or 2 (0 would never advance a line)
  kFontShortEntries = 1 << 5,  // fewer bytes than FontFileBytes
  kFontWideGlyph = 1 << 6,     // a glyph of a code 1..255 with more than Stride - 1 columns
};

// The result of checking an image: the faults found (0 for a font that
// loads) and, for a tool's report, what the header asks for and which glyphs
// are too wide.
struct FontCheck {
  uint16_t Faults;
  FontFileHeader Header;   // as read; zero when the header is cut short
  long long NeededBytes;   // FontFileBytes of the header (kFontShortEntries)
  int16_t WideCount;       // glyphs that are too wide (kFontWideGlyph)
  int16_t FirstWideCode;   // the first of them,
  uint16_t FirstWideColumns;  // and its column count
};

// Checks a file image of `size` bytes as the loader does. A font that passes
// (Faults 0) can be drawn without reading outside its image: every entry of
// FirstChar..LastChar lies inside it and no glyph of a code 1..255 has more
// columns than its entry holds. Every fault found is reported; the entries
// are looked at only when the header and the size are sound.
FontCheck CheckFontImage(const uint8_t* image, size_t size);

}  // namespace kw
