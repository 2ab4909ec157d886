// The two-line status strip at the bottom of the page.
#include "reader/status_line.h"

#include <bit>
#include <cstring>

#include "config/config.h"
#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "reader/text_doc.h"

namespace kw {
namespace {

constexpr char kVersionLine[] = " KW V1.05 by the KW team";

// How far through the file the page reaches, in percent. The product is taken
// in 64 bits: ChunkPos * 100 overflows 32 bits for texts over about 21 MB. A
// text that grows while it is open is read past the size it had when opened:
// its pages there are at the end, 100.
int16_t Percentage(const TextDoc* doc) {
  if (doc->FileSize == 0 || doc->ChunkPos >= doc->FileSize) return 100;
  if (doc->ChunkPos <= 0) return 0;
  return static_cast<int16_t>(static_cast<int64_t>(doc->ChunkPos) * 100 / doc->FileSize);
}

// The first line is at most " PAG:" and four numbers of at most 6
// characters (16-bit values, a page number up to 32768), the words between
// them and " BMK:" with a digit: 45 characters, well inside the 80 of its
// buffer, so the pieces below are appended without a check.
constexpr int kLongestFirstLine = 5 + 6 + 1 + 6 + 2 + 6 + 7 + 6 + 5 + 1;
static_assert(kLongestFirstLine < kPathSize, "the first line fits its buffer");

// Appends the literal `text` at out[at]; returns the new length. Its length
// is known, so the copy is a few moves.
template <size_t N>
int Append(char* out, int at, const char (&text)[N]) {
  std::memcpy(out + at, text, N);  // with its terminator
  return at + static_cast<int>(N - 1);
}

// Appends `value` in decimal as snprintf's "%<width>d" writes it, or with
// `zeros` as "%0<width>d" (width at most 2 here). By hand: a page scan draws
// the status line for every page, and snprintf cost more than all the rest
// of it.
int AppendNumber(char* out, int at, long value, int width, bool zeros) {
  char digits[8];
  int n = 0;
  unsigned long magnitude = value < 0 ? 0ul - static_cast<unsigned long>(value) : value;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int pad = width - n - (value < 0 ? 1 : 0);
  for (; !zeros && pad > 0; --pad) out[at++] = ' ';
  if (value < 0) out[at++] = '-';
  for (; zeros && pad > 0; --pad) out[at++] = '0';
  while (n > 0) out[at++] = digits[--n];
  out[at] = '\0';
  return at;
}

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

// Whether PageOfPosition(doc, position) is `page`. The walk from the first
// page start is taken only for a position that lies between the start of
// `page` and the next one: for any other the answer is no (the walk would
// stop before `page`, or go past it), and that is every bookmark but the
// ones on this page.
bool OnPage(const TextDoc* doc, int32_t position, int page) {
  if (doc->PageStarts[page] > position) return false;
  if (page + 1 < doc->PageCount && doc->PageStarts[page + 1] <= position) return false;
  return PageOfPosition(doc, position) == page;
}

// The status line's first line for doc (or none) into `line`; returns its
// length.
int FirstLine(const TextDoc* doc, char* line) {
  if (doc == nullptr) return Append(line, 0, " [No text selected]");
  int n = Append(line, 0, " PAG:");
  n = AppendNumber(line, n, doc->CurrentPage + 1, 2, false);
  line[n++] = '/';
  n = AppendNumber(line, n, doc->PageCount, 2, false);
  n = Append(line, n, " (");
  n = AppendNumber(line, n, Percentage(doc), 2, true);
  n = Append(line, n, "%) FNT:");
  n = AppendNumber(line, n, CurrentTextFont, 0, false);
  for (int b = 0; b < kBookmarks; ++b) {
    if (OnPage(doc, doc->Bookmarks[b], doc->CurrentPage)) {
      n = Append(line, n, " BMK:");
      return AppendNumber(line, n, b, 0, false);
    }
  }
  return n;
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
  DrawText(font, kVersionLine, window, window->CursorX, window->CursorY);
  if (inverted) InvertWindow(window);
}

// Blanks the first line's rows from x0 to x1 (within the client), or
// inverts them.
void FillRows(Window* window, int rows, int x0, int x1, bool invert) {
  if (x1 > window->ClientRight) x1 = window->ClientRight;
  for (int y = window->ClientTop; y < window->ClientTop + rows; ++y) {
    for (int x = x0; x < x1; ++x) {
      uint8_t* b = ScreenByte(window->Video, x, y);
      if (b != nullptr) *b = invert ? static_cast<uint8_t>(*b ^ 0xFF) : 0;
    }
  }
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
  char line[kPathSize];
  int length = FirstLine(doc, line);
  bool inverted = GetConfigInt("Options", "InvStat", 1) != 0;
  // What the strip shows can be changed in place only when it is this
  // window and font, and the version line lies below the first line rather
  // than on it (the strip is two lines tall).
  const int left = window->ClientLeft;
  const int right = window->ClientRight;
  const int height = font->Height;
  bool same = shown.valid && shown.window == window && shown.font == font->Serial &&
              shown.inverted == inverted && shown.left == left && shown.right == right &&
              shown.top == window->ClientTop;
  if (!same) {
    DrawStrip(window, font, line, length, inverted, shown);
    std::memcpy(shown.line, line, static_cast<size_t>(length) + 1);
    shown.length = static_cast<int16_t>(length);
    shown.valid = window->ClientTop + 2 * height <= window->ClientBottom;
    shown.window = window;
    shown.font = font->Serial;
    shown.inverted = inverted;
    shown.left = static_cast<int16_t>(left);
    shown.right = static_cast<int16_t>(right);
    shown.top = window->ClientTop;
    for (int c = 0; c < 256; ++c) shown.columns[c] = GlyphColumns(font, c);
    return;
  }
  // The characters that differ, from the first one on.
  int first = SameAtStart(line, shown.line, length < shown.length ? length : shown.length);
  if (first == length && first == shown.length) return;  // the same line
  // The characters after them that are the same on both lines.
  int tail = SameAtEnd(shown.line + shown.length, line + length,
                       (length < shown.length ? length : shown.length) - first);
  int old_end = shown.length - tail, new_end = length - tail;
  // Where each character of the new line ends, as DrawText advances: by the
  // glyph's columns, stopping at the right edge. Before `first` they end
  // where they ended; the same characters from the same place end at the
  // same places, so when the characters that are the same begin where they
  // began, they end where they ended too.
  int16_t ends[kPathSize];
  std::memcpy(ends, shown.ends, sizeof(int16_t) * static_cast<size_t>(first));
  auto advance = [&](int from, int to) {
    int x = from == 0 ? left : ends[from - 1];
    for (int i = from; i < to; ++i) {
      if (x < right) {
        x += shown.columns[static_cast<uint8_t>(line[i])];
        if (x > right) x = right;
      }
      ends[i] = static_cast<int16_t>(x);
    }
  };
  advance(first, new_end);
  auto start_of = [left](const int16_t* e, int i) { return i == 0 ? left : e[i - 1]; };
  if (old_end < shown.length && start_of(shown.ends, old_end) == start_of(ends, new_end)) {
    std::memcpy(ends + new_end, shown.ends + old_end,
                sizeof(int16_t) * static_cast<size_t>(length - new_end));
  } else {
    advance(new_end, length);
    old_end = shown.length;  // moved, or none: drawn again with the rest
    new_end = length;
  }
  // The usual step of a scan: the changed characters keep their places
  // (a page number's last digits), and the characters that stay follow
  // them. Then only the characters that changed are drawn again, each over
  // its own columns.
  bool in_place = old_end < shown.length && old_end == new_end;
  for (int i = first; in_place && i < new_end; ++i) {
    in_place = start_of(ends, i) == start_of(shown.ends, i);
  }
  if (in_place) {
    char one[2] = {0, 0};
    for (int i = first; i < new_end; ++i) {
      if (line[i] == shown.line[i]) continue;
      one[0] = line[i];
      int a = start_of(ends, i);
      int drawn = DrawText(font, one, window, static_cast<int16_t>(a), window->ClientTop);
      if (drawn < ends[i]) FillRows(window, height, drawn > a ? drawn : a, ends[i], false);
      if (inverted) FillRows(window, height, a, ends[i], true);
    }
    std::memcpy(shown.line, line, static_cast<size_t>(length) + 1);
    shown.length = static_cast<int16_t>(length);
    return;  // every character ends where it ended
  }
  int x0 = start_of(ends, first);
  int x1;
  if (old_end < shown.length) {
    x1 = start_of(ends, new_end);  // where the characters that stay begin
  } else {
    int old_last = shown.length > 0 ? shown.ends[shown.length - 1] : left;
    int new_last = length > 0 ? ends[length - 1] : left;
    x1 = old_last > new_last ? old_last : new_last;
  }
  // The columns from x0 to x1 of the first line, as drawing the whole strip
  // leaves them: blank, the changed characters, inverted with the strip.
  // DrawText writes every column it passes, so only the columns after the
  // changed characters need blanking.
  char middle[kPathSize];
  int count = new_end - first;
  std::memcpy(middle, line + first, static_cast<size_t>(count));
  middle[count] = '\0';
  int drawn = DrawText(font, middle, window, static_cast<int16_t>(x0), window->ClientTop);
  FillRows(window, height, drawn > x0 ? drawn : x0, x1, false);
  if (inverted) FillRows(window, height, x0, x1, true);
  std::memcpy(shown.line, line, static_cast<size_t>(length) + 1);
  std::memcpy(shown.ends, ends, sizeof(int16_t) * static_cast<size_t>(length));
  shown.length = static_cast<int16_t>(length);
}

}  // namespace kw
