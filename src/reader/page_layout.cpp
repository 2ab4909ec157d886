// Page layout: one page of the text reflowed into a window.
//
// The two modes share every decision. Drawing mode places each word with
// DrawText, which stops at the client's right edge; layout-only mode moves an
// int cursor by the measured widths and may pass the right edge. Either way a
// word that is not the first on its line must fit strictly left of
// ClientRight, so both modes break lines at the same words wherever TextWidth
// measures what DrawText draws.
#include "reader/page_layout.h"

#include <cstring>

#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "reader/text_doc.h"
#include "reader/word_scan.h"

namespace kw {
namespace {

constexpr int16_t kNoEvent = -1;

int16_t Clamp16(int x) {
  if (x > 32767) return 32767;
  if (x < -32768) return -32768;
  return static_cast<int16_t>(x);
}

int16_t DrawPage(TextDoc* doc, Window* window, const Font* font) {
  int16_t previous = kNoEvent;
  int16_t status = kNoEvent;
  bool done = false;
  while (!done) {
    char* text = NextWord(doc, status);
    if (status == WordFound && window->CursorX > window->ClientLeft) {
      int width = TextWidth(font, text);
      if (window->CursorX + width >= window->ClientRight) {
        PushBackWord(doc);
        status = WrapLine;
      }
    }
    switch (status) {
      case WordFound:
        window->CursorX = DrawText(font, text, window, window->CursorX, window->CursorY);
        window->CursorX = DrawText(font, " ", window, window->CursorX, window->CursorY);
        break;
      case EndOfLine:
        if (previous != EndOfLine) break;
        [[fallthrough]];
      case WrapLine:
        // The rest of the line is blanked before moving on, so that the page
        // overwrites whatever the window showed before.
        ClearToLineEnd(font, window->CursorX, window->CursorY, window);
        done = !LineFeed(font, window);
        break;
      default:  // EndOfText: blank the rest of the page
        do {
          ClearToLineEnd(font, window->CursorX, window->CursorY, window);
        } while (LineFeed(font, window));
        done = true;
        break;
    }
    previous = status;
  }
  return status == EndOfText ? 0 : 1;
}

// How layout-only mode measures a word: by calling the font's TextWidth, by
// the word's length (a font of equal widths), or by the chunk's prefix sums.
enum class Measure { ByCall, ByLength, BySums };

// Layout-only mode: no display writes and no allocation. The cursor is kept
// in an int (TextWidth saturates at 32767, and a line may run far past the
// right edge here) and stored back clamped to 16 bits. When the font's
// TextWidth is a sum over its width table, the words of each chunk are found
// and measured from a bit mask of the bytes that end a word and the prefix
// sums of the widths (word_scan.h), so that no loop runs over a word's bytes.
// Out of line: the tables then come in registers, rather than as the cache's
// fixed address, which the compiler would rebuild in the loops.

template <Measure kMeasure>
[[gnu::noinline]] int16_t LayoutPage(TextDoc* doc, Window* window, const Font* font,
                                     const WordWidths* table, const uint32_t* plain,
                                     uint32_t each) {
  constexpr bool kTable = kMeasure != Measure::ByCall;
  const int left = window->ClientLeft;
  const int right = window->ClientRight;
  const int space = TextWidth(font, " ");
  int x = window->CursorX;
  int previous = kNoEvent;
  // A word pushed back is the next word read: its width is kept, not
  // measured twice; with a width table the word is not even scanned again.
  int pushed_width = -1;
  word_scan::WordEvent pushed{};
  bool retake = false;
  word_scan::ChunkScan scan;  // by length: made for the chunk in Line when first needed
  for (;;) {
    int16_t status;
    int width = 0;
    word_scan::WordEvent e;
    char* text;
    if constexpr (kTable) {
      if (retake) {
        e = word_scan::RetakePushedWord(doc, pushed);
      } else if constexpr (kMeasure == Measure::ByLength) {
        e = word_scan::NextScannedWordEvent(doc, table->of, nullptr, each, scan);
      } else {
        e = word_scan::NextScannedWordEvent(doc, table->of, plain, 0, scan);
      }
      retake = false;
      status = e.status;
      text = e.word;
      // TextWidth caps a width at 32767; the sum is not capped here, which
      // decides nothing differently: a word that wide never fits after
      // another (x > left >= 0 and right <= 32767), and a line's cursor is
      // stored capped.
      width = static_cast<int>(e.width);
    } else {
      text = NextWord(doc, status);
    }
    if (status == WordFound) {
      if constexpr (!kTable) {
        width = pushed_width >= 0 ? pushed_width : TextWidth(font, text);
        pushed_width = -1;
      }
      if (x <= left || x + width < right) {
        x += width + space;
        previous = WordFound;
        continue;
      }
      if constexpr (kTable) {
        word_scan::PushBackWordEndingAt(doc, e.end);  // PushBackWord, the end known
        pushed = e;
        retake = true;
      } else {
        PushBackWord(doc);
        pushed_width = width;
      }
      status = WrapLine;
    } else if (status == EndOfLine) {
      if (previous != EndOfLine) {
        previous = EndOfLine;
        continue;
      }
    } else {  // EndOfText
      window->CursorX = Clamp16(x);
      return 0;
    }
    // A line break: WrapLine, or an end of line right after another.
    window->CursorX = Clamp16(x);
    if (!LineFeed(font, window)) return 1;
    x = window->CursorX;
    previous = status;
  }
}

// The word-width table of the widths laid out last, kept with a copy of the
// widths it was made from: a scan lays out page after page in one font, and
// comparing the widths costs less than making the table again. Any other
// widths (another font, or a font freed and another loaded in its place) make
// a new table.
struct WordWidthCache {
  uint16_t from[256];
  WordWidths table;
  uint32_t plain[256];   // the widths, 0 for the bytes that end a word
  bool uniform = false;  // every byte that can be part of a word is `each` wide
  uint32_t each = 0;
  bool made = false;
};
WordWidthCache word_width_cache;

const WordWidthCache& WordWidthsOf(const uint16_t* widths) {
  WordWidthCache& cache = word_width_cache;
  if (!cache.made || std::memcmp(cache.from, widths, sizeof cache.from) != 0) {
    std::memcpy(cache.from, widths, sizeof cache.from);
    MakeWordWidths(widths, cache.table);
    cache.uniform = true;
    cache.each = cache.table.of['A'];
    for (int c = 0; c < 256; ++c) {
      uint32_t w = cache.table.of[c];
      bool ends = (w & word_scan::kEndsWord) != 0;
      cache.plain[c] = ends ? 0 : w;
      if (!ends && w != cache.each) cache.uniform = false;
    }
    cache.made = true;
  }
  return cache;
}

}  // namespace

int16_t RenderPage(TextDoc* doc, Window* window, bool draw) {
  if (CurrentTextFont < 0 || CurrentTextFont >= kFontSlots) return 0;
  const Font* font = TextFonts[CurrentTextFont];
  if (font == nullptr) return 0;
  ResetCursor(window);
  if (draw) return DrawPage(doc, window, font);
  const uint16_t* widths = TextWidthTableOf(font);
  if (widths == nullptr) {
    return LayoutPage<Measure::ByCall>(doc, window, font, nullptr, nullptr, 0);
  }
  const WordWidthCache& w = WordWidthsOf(widths);
  // Equal widths (a fixed-width font): a word is measured by its length.
  if (w.uniform) {
    return LayoutPage<Measure::ByLength>(doc, window, font, &w.table, nullptr, w.each);
  }
  return LayoutPage<Measure::BySums>(doc, window, font, &w.table, w.plain, 0);
}

}  // namespace kw
