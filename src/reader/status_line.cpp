// The two-line status strip at the bottom of the page: drawn from scratch,
// or again in place where its first line changed.
#include "reader/status_line.h"

#include <bit>
#include <cstring>

#include "config/config.h"
#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "reader/status_text.h"
#include "reader/text_doc.h"

namespace kw {
namespace {

// How many of the first n characters of a and b are the same, and how many
// of the n before a_end and b_end: eight at a time (the lowest byte of a
// word is its first).
static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
int SameAtStart(const char* a, const char* b, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) return i + std::countr_zero(x ^ y) / 8;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}
int SameAtEnd(const char* a_end, const char* b_end, int n) {
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t x, y;
    std::memcpy(&x, a_end - k - 8, 8);
    std::memcpy(&y, b_end - k - 8, 8);
    if (x != y) return k + std::countl_zero(x ^ y) / 8;
  }
  while (k < n && a_end[-1 - k] == b_end[-1 - k]) ++k;
  return k;
}

// Draws `line` at the window's cursor a character at a time, as one DrawText
// call draws it, and keeps in ends[i] the x after character i.
void DrawLine(const Font* font, const char* line, int length, Window* window, int16_t* ends) {
  int16_t x = window->CursorX;
  char one[2] = {0, 0};
  for (int i = 0; i < length; ++i) {
    one[0] = line[i];
    x = DrawText(font, one, window, x, window->CursorY);
    ends[i] = x;
  }
}

// The whole strip from scratch, with the first line's character ends kept in
// `shown`.
void DrawStrip(Window* window, const Font* font, const char* line, int length, bool inverted,
               StatusShown& shown) {
  ClearAndHome(window);
  DrawLine(font, line, length, window, shown.ends);
  LineFeed(font, window);
  DrawText(font, kStatusVersionLine, window, window->CursorX, window->CursorY);
  if (inverted) InvertWindow(window);
}

// Whether `shown` tells what the strip shows and it may be changed in place
// (see DrawStripAfresh): the same window, font, client and settings.
bool StripAsShown(const StatusShown& shown, const Window* window, const Font* font) {
  return shown.valid && shown.window == window && shown.font == font->Serial &&
         shown.left == window->ClientLeft && shown.right == window->ClientRight &&
         shown.top == window->ClientTop && shown.config_changes == ConfigChanges();
}

// The strip from scratch, and what it shows into `shown`.
void DrawStripAfresh(Window* window, const Font* font, const char* line, int length,
                     StatusShown& shown) {
  const bool inverted = GetConfigInt("Options", "InvStat", 1) != 0;
  DrawStrip(window, font, line, length, inverted, shown);
  std::memcpy(shown.line, line, static_cast<size_t>(length) + 1);
  shown.length = static_cast<int16_t>(length);
  // In place only for a first line that lies in window space (its columns
  // are drawn, moved and filled by address), above the version line, in a
  // font drawn by its glyph bytes.
  shown.valid = DrawsGlyphBytes(font) && window->ClientTop + 2 * font->Height <= window->ClientBottom &&
                window->ClientLeft >= 0 && window->ClientRight <= kScreenWidth &&
                window->ClientTop >= 0 && window->ClientTop + font->Height <= kScreenColumns;
  shown.window = window;
  shown.font = font->Serial;
  shown.config_changes = ConfigChanges();
  shown.inverted = inverted;
  shown.left = window->ClientLeft;
  shown.right = window->ClientRight;
  shown.top = window->ClientTop;
  for (int c = 0; c < 256; ++c) shown.columns[c] = GlyphColumns(font, c);
}

// Where each character of `line` from `from` to `to` ends, as DrawText
// advances: by the glyph's columns, stopping at the right edge (the cursor
// only grows, so the ends are the running sum held at the edge).
void Advance(const StatusShown& shown, const char* line, int from, int to, int16_t* ends) {
  int x = from == 0 ? shown.left : ends[from - 1];
  const int right = shown.right;
  for (int i = from; i < to; ++i) {
    x += shown.columns[static_cast<uint8_t>(line[i])];
    ends[i] = static_cast<int16_t>(x < right ? x : right);
  }
}

// Where character i begins, by the ends of its line.
int StartOf(const StatusShown& shown, const int16_t* ends, int i) {
  return i == 0 ? shown.left : ends[i - 1];
}

// Draws characters first..last-1 of the first line from x0 and blanks on to
// x1, as drawing the whole strip leaves those columns: the glyphs' bytes as
// DrawText stores them, stopping at the right edge, then blank, each byte
// inverted with the strip. In one pass a column, by address: the first line
// lies in window space (see DrawStripAfresh).
template <int kRows>
void DrawSpanRows(uint8_t* b, const Font* font, const StatusShown& shown, const char* line,
                  int first, int last, int x0, int x1) {
  const uint8_t mask = shown.inverted ? 0xFF : 0;
  const int right = shown.right;
  int x = x0;
  for (int i = first; i < last && x < right; ++i) {
    const uint8_t c = static_cast<uint8_t>(line[i]);
    const uint8_t* bytes = GlyphBytes(font, c);
    int n = shown.columns[c];
    if (n > right - x) n = right - x;
    x += n;
    for (; n > 0; --n, b += kScreenNextX, bytes += kRows) {
      b[0] = static_cast<uint8_t>(bytes[0] ^ mask);
      if (kRows == 2) b[1] = static_cast<uint8_t>(bytes[1] ^ mask);
    }
  }
  for (; x < x1; ++x, b += kScreenNextX) {
    b[0] = mask;
    if (kRows == 2) b[1] = mask;
  }
}

void DrawSpan(const Window* window, const Font* font, const StatusShown& shown, const char* line,
              int first, int last, int x0, int x1) {
  if (x1 > shown.right) x1 = shown.right;
  uint8_t* b = x0 < shown.right ? ScreenByte(window->Video, x0, shown.top) : nullptr;
  if (b == nullptr) return;
  if (font->Height == 1) {
    DrawSpanRows<1>(b, font, shown, line, first, last, x0, x1);
  } else {
    DrawSpanRows<2>(b, font, shown, line, first, last, x0, x1);
  }
}

// Moves `count` columns of the first line's rows from x `from` to x `to`, as
// they are (inverted or not), both within window space.
void MoveColumns(Window* window, int rows, int from, int to, int count) {
  for (int y = window->ClientTop; y < window->ClientTop + rows; ++y) {
    uint8_t* source = ScreenByte(window->Video, from, y);
    uint8_t* target = ScreenByte(window->Video, to, y);
    if (source == nullptr || target == nullptr) continue;
    if (to > from) {  // from the right, so that no column is read after it was written
      for (int i = count - 1; i >= 0; --i) target[i * kScreenNextX] = source[i * kScreenNextX];
    } else {
      for (int i = 0; i < count; ++i) target[i * kScreenNextX] = source[i * kScreenNextX];
    }
  }
}

// The columns of characters from..to-1, not stopped at the right edge.
int ColumnsOf(const StatusShown& shown, const char* line, int from, int to) {
  int width = 0;
  for (int i = from; i < to; ++i) width += shown.columns[static_cast<uint8_t>(line[i])];
  return width;
}

// Whether characters first..end-1 of `line`, put in place of those of the
// line shown (as long as it), are each as wide as the one they replace: then
// every character of the line ends where it ended. The usual step of a scan:
// a page number's last digits change.
bool KeepsPlaces(const StatusShown& shown, const char* line, int first, int end) {
  for (int i = first; i < end; ++i) {
    if (shown.columns[static_cast<uint8_t>(line[i])] !=
        shown.columns[static_cast<uint8_t>(shown.line[i])]) {
      return false;
    }
  }
  return true;
}

// Draws again the first line from character `first` on, the first that
// differs from what the strip shows, so that display memory is left as
// drawing the whole strip leaves it. The characters at the end that are the
// same on both lines (the tail) are not drawn again where they stay in
// their place or can be moved whole; and when every character keeps its
// place (the usual step of a scan: a page number's last digits change),
// only the characters that changed are drawn.
void RedrawFrom(Window* window, const Font* font, const char* line, int length, int first,
                StatusShown& shown) {
  const int tail = SameAtEnd(shown.line + shown.length, line + length,
                             (length < shown.length ? length : shown.length) - first);
  const int new_end = length - tail, old_end = shown.length - tail;
  if (length == shown.length && KeepsPlaces(shown, line, first, new_end)) {
    for (int i = first; i < new_end; ++i) {
      if (line[i] == shown.line[i]) continue;
      DrawSpan(window, font, shown, line, i, i + 1, StartOf(shown, shown.ends, i), shown.ends[i]);
    }
    std::memcpy(shown.line + first, line + first, static_cast<size_t>(new_end - first));
    ++shown.counts.in_place;
    return;
  }
  // Before `first` the characters end where they ended; the same characters
  // from the same place end at the same places, so when the tail begins
  // where it began, it ends where it ended too.
  int16_t ends[kStatusLineSize];
  std::memcpy(ends, shown.ends, sizeof(int16_t) * static_cast<size_t>(first));
  Advance(shown, line, first, new_end, ends);
  const int x0 = StartOf(shown, ends, first);
  const int old_tail = StartOf(shown, shown.ends, old_end), new_tail = StartOf(shown, ends, new_end);
  if (old_tail == new_tail) {
    std::memcpy(ends + new_end, shown.ends + old_end, sizeof(int16_t) * static_cast<size_t>(tail));
  } else {
    Advance(shown, line, new_end, length, ends);
  }
  const int old_last = StartOf(shown, shown.ends, shown.length);
  const int new_last = StartOf(shown, ends, length);
  if (tail > 0 && old_tail == new_tail) {
    DrawSpan(window, font, shown, line, first, new_end, x0, new_tail);
  } else if (tail > 0 && old_tail + ColumnsOf(shown, line, new_end, length) <= shown.right) {
    // The tail was drawn whole: its columns move, the rest is drawn.
    MoveColumns(window, font->Height, old_tail, new_tail, new_last - new_tail);
    DrawSpan(window, font, shown, line, first, new_end, x0, new_tail);
    if (new_last < old_last) {
      DrawSpan(window, font, shown, line, length, length, new_last, old_last);
    }
  } else {
    DrawSpan(window, font, shown, line, first, length, x0,
             old_last > new_last ? old_last : new_last);
  }
  std::memcpy(shown.line, line, static_cast<size_t>(length) + 1);
  std::memcpy(shown.ends, ends, sizeof(int16_t) * static_cast<size_t>(length));
  shown.length = static_cast<int16_t>(length);
  ++shown.counts.from_change;
}

}  // namespace

void ShowStatus(const TextDoc* doc) {
  StatusShown shown;
  ShowStatusAgain(doc, shown);
}

void ShowStatusAgain(const TextDoc* doc, StatusShown& shown) {
  Window* window = StatusWindow;
  const Font* font = StatusFont;
  if (window == nullptr || font == nullptr) return;
  char line[kStatusLineSize];
  const int length = StatusFirstLine(doc, line);
  if (!StripAsShown(shown, window, font)) {
    DrawStripAfresh(window, font, line, length, shown);
    ++shown.counts.afresh;
    return;
  }
  const int first = SameAtStart(line, shown.line, length < shown.length ? length : shown.length);
  if (first == length && first == shown.length) {  // the same line
    ++shown.counts.unchanged;
    return;
  }
  RedrawFrom(window, font, line, length, first, shown);
}

}  // namespace kw
