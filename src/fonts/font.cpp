// Font files and glyph rendering.
//
// A font is one heap block: the Font record, then the whole file image. The
// loader checks the image against its header once, so that drawing can index
// glyphs directly and never reads outside the loaded data.
#include "fonts/font.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "machine/video.h"
#include "display/window.h"
#include "machine/machine.h"

namespace kw {

namespace {

constexpr int16_t kMaxWidth = 32767;

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Bytes of one glyph element.
size_t ElementBytes(const Font* font) { return font->Height == 1 ? 1 : 2; }

// The glyph entry of code c, which must lie in FirstChar..LastChar.
const uint8_t* GlyphEntry(const Font* font, int c) {
  return font->Glyphs +
         static_cast<size_t>(c - font->FirstChar) * static_cast<size_t>(font->Stride) * ElementBytes(font);
}

// Stores bytes[0], bytes[step], ... as row y of the columns from..to-1, those
// of them that lie inside window space: one byte a column, walked across.
void StoreRow(uint8_t* video, int from, int to, int y, const uint8_t* bytes, int step) {
  int lo = from < 0 ? 0 : from;
  int hi = to > kScreenWidth ? kScreenWidth : to;
  uint8_t* b = lo < hi ? ScreenByte(video, lo, y) : nullptr;
  if (b == nullptr) return;
  bytes += (lo - from) * step;
  for (int x = lo; x < hi; ++x, b += kScreenNextX, bytes += step) *b = *bytes;
}

// --- 8-pixel fonts: byte columns ------------------------------------------

int16_t DrawText8(const Font* font, const char* text, Window* window, int16_t x, int16_t y) {
  const int right = window->ClientRight;
  int px = x;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (px >= right) break;  // nothing more can be stored, and x stays
    int c = *p;
    if (c < font->FirstChar || c > font->LastChar) continue;
    const uint8_t* entry = GlyphEntry(font, c);
    int n = entry[0];
    int to = n < right - px ? px + n : right;
    StoreRow(window->Video, px, to, y, entry + 1, 1);
    px = to;
  }
  return static_cast<int16_t>(px);
}

void HighlightLine8(const Font* font, int16_t row, Window* window) {
  int yr = window->ClientTop + row * font->Height;
  for (int x = window->ClientLeft; x < window->ClientRight; ++x) {
    uint8_t* b = ScreenByte(window->Video, x, yr);
    if (b != nullptr) *b ^= 0xFF;
  }
}

void ClearToLineEnd8(const Font*, int16_t x, int16_t y, Window* window) {
  for (int px = x; px < window->ClientRight; ++px) {
    uint8_t* b = ScreenByte(window->Video, px, y);
    if (b != nullptr) *b = 0;
  }
}

// --- 16-pixel fonts: word columns (low byte at y, high byte at y + 1) -----

void StoreWord(uint8_t* video, int x, int y, uint16_t word) {
  uint8_t* upper = ScreenByte(video, x, y);
  if (upper != nullptr) *upper = static_cast<uint8_t>(word & 0xFF);
  uint8_t* lower = ScreenByte(video, x, y + 1);
  if (lower != nullptr) *lower = static_cast<uint8_t>(word >> 8);
}

int16_t DrawText16(const Font* font, const char* text, Window* window, int16_t x, int16_t y) {
  const int right = window->ClientRight;
  int px = x;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (px >= right) break;
    int c = *p;
    if (c < font->FirstChar || c > font->LastChar) continue;
    const uint8_t* entry = GlyphEntry(font, c);
    int n = ReadU16(entry);
    int to = n < right - px ? px + n : right;
    // Each column's low byte at y, its high byte at y + 1.
    StoreRow(window->Video, px, to, y, entry + 2, 2);
    StoreRow(window->Video, px, to, y + 1, entry + 3, 2);
    px = to;
  }
  return static_cast<int16_t>(px);
}

void HighlightLine16(const Font* font, int16_t row, Window* window) {
  int yr = window->ClientTop + row * font->Height;
  for (int x = window->ClientLeft; x < window->ClientRight; ++x) {
    for (int y = yr; y < yr + 2; ++y) {
      uint8_t* b = ScreenByte(window->Video, x, y);
      if (b != nullptr) *b ^= 0xFF;
    }
  }
}

void ClearToLineEnd16(const Font*, int16_t x, int16_t y, Window* window) {
  for (int px = x; px < window->ClientRight; ++px) StoreWord(window->Video, px, y, 0);
}

// --- Measuring --------------------------------------------------------------

// Every byte counts Stride - 1, whether the font has a glyph for it or not.
int16_t TextWidthFixed(const Font* font, const char* text) {
  long long width = static_cast<long long>(std::strlen(text)) * (font->Stride - 1);
  return width > kMaxWidth ? kMaxWidth : static_cast<int16_t>(width);
}

// The sum of the column counts, from the table filled at load.
int16_t TextWidthTable(const Font* font, const char* text) {
  uint32_t width = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    width += font->Widths[*p];
    if (width >= static_cast<uint32_t>(kMaxWidth)) return kMaxWidth;
  }
  return static_cast<int16_t>(width);
}

// Checks the image (CheckFontImage) and fills the header fields, the glyph
// pointer and the width table; false for a font that cannot be drawn safely.
bool CheckAndFill(Font* font) {
  if (CheckFontImage(font->Image, font->ImageSize).Faults != 0) return false;
  const FontFileHeader h = ReadFontHeader(font->Image);
  font->Stride = h.Stride;
  font->Height = h.Height;
  font->FirstChar = h.FirstChar;
  font->LastChar = h.LastChar;
  font->FixedWidth = h.FixedWidth;
  font->Glyphs = font->Image + kFontHeaderBytes;

  std::memset(font->Widths, 0, sizeof font->Widths);
  for (int c = 1; c < 256; ++c) {
    uint16_t columns = 0;
    if (c >= font->FirstChar && c <= font->LastChar) {
      const uint8_t* entry = GlyphEntry(font, c);
      columns = font->Height == 1 ? entry[0] : ReadU16(entry);
    }
    font->Widths[c] = font->FixedWidth != 0 ? static_cast<uint32_t>(font->Stride - 1) : columns;
  }
  return true;
}

}  // namespace

namespace {

// One block for the record and an image of `size` bytes; none when memory
// runs out.
Font* AllocateFont(size_t size) {
  void* block = ::operator new(sizeof(Font) + size, std::nothrow);
  if (block == nullptr) return nullptr;
  Font* font = new (block) Font{};
  static uint64_t fonts_made = 0;
  font->Serial = ++fonts_made;
  font->ImageSize = size;
  font->Image = static_cast<uint8_t*>(block) + sizeof(Font);
  return font;
}

// Checks the image that is in place and chooses the operations; releases the
// font and gives none when the image does not match its header.
Font* FinishFont(Font* font) {
  if (!CheckAndFill(font)) {
    FreeFont(font);
    return nullptr;
  }
  if (font->Height == 1) {
    font->DrawText = DrawText8;
    font->HighlightLine = HighlightLine8;
    font->ClearToLineEnd = ClearToLineEnd8;
  } else {
    font->DrawText = DrawText16;
    font->HighlightLine = HighlightLine16;
    font->ClearToLineEnd = ClearToLineEnd16;
  }
  font->TextWidth = font->FixedWidth != 0 ? TextWidthFixed : TextWidthTable;
  return font;
}

}  // namespace

int16_t GlyphColumns(const Font* font, int c) {
  if (c < font->FirstChar || c > font->LastChar) return 0;
  const uint8_t* entry = GlyphEntry(font, c);
  return static_cast<int16_t>(font->Height == 1 ? entry[0] : ReadU16(entry));
}

bool DrawsGlyphBytes(const Font* font) {
  return font->DrawText == DrawText8 || font->DrawText == DrawText16;
}

const uint32_t* TextWidthTableOf(const Font* font) {
  if (font->TextWidth == TextWidthTable || font->TextWidth == TextWidthFixed) return font->Widths;
  return nullptr;
}

Font* LoadFont(const char* path) {
  std::printf("Loading font %s ...\n", path);
  std::fflush(stdout);

  DosFile file = CurrentHost().Open(path, OpenMode::ReadBinary);
  if (!file) return nullptr;
  int64_t size = file->Seek(0, SeekFrom::End) ? file->Tell() : -1;
  if (size <= 0 || size > kMaxFontFileBytes || !file->Seek(0, SeekFrom::Start)) {
    file->Close();
    return nullptr;
  }
  Font* font = AllocateFont(static_cast<size_t>(size));
  if (font == nullptr) {
    file->Close();
    return nullptr;
  }
  bool complete = file->Read(font->Image, font->ImageSize) == font->ImageSize;
  file->Close();
  if (!complete) {
    FreeFont(font);
    return nullptr;
  }
  return FinishFont(font);
}

Font* FontFromImage(const uint8_t* image, size_t size) {
  if (size == 0 || size > static_cast<size_t>(kMaxFontFileBytes)) return nullptr;
  Font* font = AllocateFont(size);
  if (font == nullptr) return nullptr;
  std::memcpy(font->Image, image, size);
  return FinishFont(font);
}

void FreeFont(Font* font) {
  if (font == nullptr) return;
  font->~Font();
  ::operator delete(static_cast<void*>(font));
}


}  // namespace kw
