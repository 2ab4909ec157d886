// The status strip's text: its first line, made by hand (a page scan makes
// it for every page, and snprintf cost more than all the rest of it).
#include "reader/status_text.h"

#include <cstring>

#include "fonts/font_table.h"
#include "reader/text_doc.h"

namespace kw {
namespace {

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
static_assert(kLongestFirstLine < kStatusLineSize, "the first line fits its buffer");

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
[[gnu::always_inline]] inline int AppendNumber(char* out, int at, long value, int width, bool zeros) {
  if (value >= 0 && value < 1000) {  // every number of a scan's status line
    const unsigned v = static_cast<unsigned>(value);
    const int n = v >= 100 ? 3 : v >= 10 ? 2 : 1;
    if (width > n) out[at++] = zeros ? '0' : ' ';  // one at the most: width is 2 or less
    if (n == 3) out[at++] = static_cast<char>('0' + v / 100);
    if (n >= 2) out[at++] = static_cast<char>('0' + v / 10 % 10);
    out[at++] = static_cast<char>('0' + v % 10);
    out[at] = '\0';
    return at;
  }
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

}  // namespace

int StatusFirstLine(const TextDoc* doc, char* line) {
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

}  // namespace kw
