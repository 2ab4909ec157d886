// The KW font file: reading and writing its header, and the checks that let
// a loaded font be drawn without reading outside its data.
#include "fonts/font_format.h"

namespace kw {

namespace {

int16_t Read16(const uint8_t* p) {
  // Joined by shifts, so the result does not depend on the host's byte order; the bytes 0xFE 0xFF
  // give -2.
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

void Write16(uint8_t* p, int16_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The column count of the entry at `entry`: element 0.
uint16_t ColumnCount(const FontFileHeader& header, const uint8_t* entry) {
  return header.Height == 1 ? entry[0] : static_cast<uint16_t>(entry[0] | (entry[1] << 8));
}

}  // namespace

FontFileHeader ReadFontHeader(const uint8_t* image) {
  FontFileHeader h;
  h.Stride = Read16(image + kFontStrideOffset);
  h.Height = Read16(image + kFontHeightOffset);
  h.FirstChar = Read16(image + kFontFirstCharOffset);
  h.LastChar = Read16(image + kFontLastCharOffset);
  h.FixedWidth = Read16(image + kFontFixedWidthOffset);
  return h;
}

void WriteFontHeader(const FontFileHeader& header, uint8_t* out) {
  Write16(out + kFontStrideOffset, header.Stride);
  Write16(out + kFontHeightOffset, header.Height);
  Write16(out + kFontFirstCharOffset, header.FirstChar);
  Write16(out + kFontLastCharOffset, header.LastChar);
  Write16(out + kFontFixedWidthOffset, header.FixedWidth);
}

FontCheck CheckFontImage(const uint8_t* image, size_t size) {
  FontCheck check{};
  if (size == 0) {
    // An empty image is short of its header too, so both bits are set and `image` is not read.
    check.Faults = kFontEmpty | kFontShortHeader;
    return check;
  }
  // No return here: an oversized image is still checked further, so its other faults are reported
  // along with this one.
  if (size > static_cast<size_t>(kMaxFontFileBytes)) check.Faults |= kFontTooLarge;
  if (size < kFontHeaderBytes) {
    check.Faults |= kFontShortHeader;
    return check;
  }
  const FontFileHeader h = ReadFontHeader(image);
  check.Header = h;
  if (h.Stride < 1) check.Faults |= kFontBadStride;
  if (h.Height != 1 && h.Height != 2) check.Faults |= kFontBadHeight;
  // Both fields scale the size computed next: a Stride of 0 would ask for just the 10 header bytes
  // and pass the size test without glyph data.
  if (check.Faults & (kFontBadStride | kFontBadHeight)) return check;

  check.NeededBytes = FontFileBytes(h);
  // With Stride 9, Height 2 and codes 32..127, 96 entries of 18 bytes plus the header need 1738
  // bytes. The loop below reads column counts without a bounds test, so a shorter image must stop
  // here.
  if (check.NeededBytes > static_cast<long long>(size)) {
    check.Faults |= kFontShortEntries;
    return check;
  }
  // Only codes 1..255 are ever drawn (a text byte is unsigned, 0 ends it).
  int first = h.FirstChar > 1 ? h.FirstChar : 1;
  int last = h.LastChar < 255 ? h.LastChar : 255;
  for (int c = first; c <= last; ++c) {
    uint16_t columns = ColumnCount(h, image + FontEntryOffset(h, c));
    // The count itself takes one element: with Stride 9 a count of 8 fits, while 9 would run past
    // the entry.
    if (columns > h.Stride - 1) {
      if (check.WideCount == 0) {
        check.FirstWideCode = static_cast<int16_t>(c);
        check.FirstWideColumns = columns;
      }
      ++check.WideCount;
      check.Faults |= kFontWideGlyph;
    }
  }
  return check;
}

}  // namespace kw
