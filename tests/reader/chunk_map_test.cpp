// The chunk map that layout-only mode reads words from: the same events and
// words as NextWord, with widths equal to TextWidth's, in a proportional and a
// fixed font, over texts with the edges that matter (chunk boundaries, NUL and
// Ctrl-Z bytes, lone CRs, codes outside the font, words wider than
// TextWidth's cap); and pages that end where measuring every word by a call
// ends them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "reader/page_layout.h"
#include "reader/text_doc.h"
#include "reader/chunk_map.h"
#include "support/fixture_font.h"
#include "support/reader_fixture.h"
#include "support/test_host.h"

namespace kw {
namespace {

using testing::FontDesign;
using testing::Glyph;
using testing::OpenText;
using testing::TestHost;

// A proportional font for codes 33..200 whose widths differ from code to code
// (1 to 7 columns), so that a wrong byte in a sum shows.
FontDesign UnevenFont() {
  FontDesign design;
  design.stride = 8;
  design.first = 33;
  design.last = 200;
  for (int c = design.first; c <= design.last; ++c) {
    design.glyphs.push_back(Glyph{std::vector<uint16_t>(1 + c % 7, 0x7E)});
  }
  return design;
}

// A fixed-width font of a narrow range: every byte counts Stride - 1 = 5.
FontDesign FixedFont() {
  FontDesign design;
  design.stride = 6;
  design.first = 65;
  design.last = 90;
  design.fixed = 1;
  return design;
}

// A 16-pixel proportional font whose glyphs are wide enough for a long word
// to pass TextWidth's cap of 32767 (200 columns a character).
FontDesign WideFont() {
  FontDesign design;
  design.stride = 201;
  design.height = 2;
  design.first = 97;
  design.last = 122;
  for (int c = design.first; c <= design.last; ++c) {
    design.glyphs.push_back(Glyph{std::vector<uint16_t>(200, 0xFFFF)});
  }
  return design;
}

struct Case {
  const char* name;
  std::string text;
};

std::vector<Case> Cases() {
  std::string long_line(300, 'a');
  std::string exact(255, 'b');
  std::string mixed;
  std::mt19937 rng(7);
  const char alphabet[] = "abcXYZ \t\r\n\n\x01\x1F\x7F\x80\xC8\xFF!~";
  for (int i = 0; i < 6000; ++i) {
    mixed.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
  }
  return {
      {"paragraphs", "one two\r\n\r\nthree  four \r\n\tfive\r\n"},
      {"line of 300 letters", long_line + "\r\nnext\r\n"},
      {"line of exactly 255", exact + "\r\nafter\r\n"},
      {"word across a chunk end", std::string(250, 'c') + " defghijkl\r\n"},
      {"NUL inside a line", std::string("abc\0def ghi\r\nxyz\r\n", 18)},
      {"lone CR and Ctrl-Z", "ab\rcd ef\r\ngh \x1A ij\r\n"},
      {"codes outside the fonts", "\x01\x02 \x80\xFF \x7F~ {|} AZ\r\n"},
      {"no line end at the end", "last words"},
      {"random bytes", mixed},
  };
}

// One event as the test compares it: the status, and with WordFound the word
// and its width (TextWidth's, capped at 32767).
struct Event {
  int16_t status;
  std::string word;
  uint32_t width;
  bool operator==(const Event&) const = default;
};
void PrintTo(const Event& e, std::ostream* os) {
  *os << e.status << " '" << e.word << "' " << e.width;
}

uint32_t Capped(uint32_t width) { return width < 32767 ? width : 32767; }

// The events of a text as NextWord gives them, with TextWidth's widths.
std::vector<Event> EventsByNextWord(TextDoc* doc, const Font* font) {
  std::vector<Event> out;
  for (;;) {
    int16_t status = -1;
    char* word = NextWord(doc, status);
    if (status == WordFound) {
      out.push_back({status, word, static_cast<uint32_t>(TextWidth(font, word))});
    } else {
      out.push_back({status, "", 0});
    }
    if (status == EndOfText) return out;
  }
}

// The same events built from each chunk's map, by the rules that layout-only
// mode follows: an empty line's chunk starts with an end of line; a word
// ends at each edge found, and begins at the first word byte after the word
// before; after the chunk's last word, the chunk's
// end right after the word or after its one delimiter is no event, and after
// more delimiters (or in a chunk with no word) it is an end of line. The
// sums are added two bytes a step from the table of pairs where the font
// allows it and `use_pairs` asks for it, else a byte at a time.
std::vector<Event> EventsByMap(TextDoc* doc, const uint32_t* widths, bool use_pairs) {
  std::vector<Event> out;
  uint32_t word_widths[256];
  word_scan::WordByteWidths(widths, word_widths);
  std::vector<uint8_t> pair_widths(256 * 256);
  const bool pairs = use_pairs && word_scan::PairWidths(word_widths, pair_widths.data());
  word_scan::ChunkMap map;
  while (word_scan::ReadNextChunk(doc) > 0) {
    const char* line = doc->Line;
    if (line[0] == '\n') out.push_back({EndOfLine, "", 0});
    word_scan::MapChunk(line, 0, word_widths, pairs ? pair_widths.data() : nullptr, map);
    word_scan::WordEnds ends(map, 0);
    size_t e = 0;
    bool words = false;
    for (size_t start = 0; ends.Next(e); words = true) {
      while (word_scan::ClassOf(line + start) != word_scan::kWordChar) ++start;
      EXPECT_LT(start, e);
      out.push_back({WordFound, std::string(line + start, e - start),
                     Capped(word_scan::SumAtWordEnd(map, e) - word_scan::SumAt(map, word_widths, start))});
      start = e;
    }
    // The last word's end as page layout takes it after a chunk's words.
    EXPECT_EQ(word_scan::LastWordEnd(map, 0), words ? e : map.length + 2);
    if (!words || e + 1 < map.length) out.push_back({EndOfLine, "", 0});
  }
  out.push_back({EndOfText, "", 0});
  return out;
}

TEST(ChunkMap, GivesTheWordsAndWidthsOfNextWordAndTextWidth) {
  for (const FontDesign& design : {UnevenFont(), FixedFont(), WideFont()}) {
    testing::FontPtr font = testing::MakeFont(design);
    ASSERT_NE(font, nullptr);
    const uint32_t* widths = TextWidthTableOf(font.get());
    ASSERT_NE(widths, nullptr);
    for (const Case& c : Cases()) {
      SCOPED_TRACE(c.name);
      TestHost host;
      auto plain = OpenText(host, c.text, "A.TXT");
      ASSERT_NE(plain, nullptr);
      const std::vector<Event> expected = EventsByNextWord(plain.get(), font.get());
      for (bool use_pairs : {true, false}) {
        SCOPED_TRACE(use_pairs ? "two bytes a step" : "a byte a step");
        auto mapped = OpenText(host, c.text, "B.TXT");
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(expected, EventsByMap(mapped.get(), widths, use_pairs));
      }
    }
  }
}

TEST(ChunkMap, WidthTableOnlyForTheLoadersOwnTextWidth) {
  testing::FontPtr font = testing::MakeFont(UnevenFont());
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(TextWidthTableOf(font.get()), font->Widths);
  // A font whose measuring is not the loader's must be measured through it.
  Font other = *font;
  other.TextWidth = [](const Font*, const char*) -> int16_t { return 1; };
  EXPECT_EQ(TextWidthTableOf(&other), nullptr);
}

// The op of the font laid out by reference: the loader's own TextWidth,
// reached through a slot that is not the loader's, so that layout-only mode
// measures every word by calling it.
const Font* g_reference_font = nullptr;
int16_t ReferenceTextWidth(const Font*, const char* text) {
  return g_reference_font->TextWidth(g_reference_font, text);
}

struct WindowDeleter {
  void operator()(Window* w) const { FreeWindow(w); }
};

// Every page of every case laid out in layout-only mode ends where it ends
// when each word is measured by a call, in fonts of equal and of unequal
// widths and in windows narrow and wide.
TEST(ChunkMap, LayoutEndsEveryPageWhereMeasuringByCallsEndsIt) {
  TestHost host;
  struct Shape {
    int16_t w, h;
  };
  for (const FontDesign& design : {UnevenFont(), FixedFont(), testing::CodeFontDesign8(), WideFont()}) {
    testing::FontPtr font = testing::MakeFont(design);
    ASSERT_NE(font, nullptr);
    Font by_call = *font;
    by_call.TextWidth = ReferenceTextWidth;
    g_reference_font = font.get();
    ASSERT_EQ(TextWidthTableOf(&by_call), nullptr);
    for (Shape shape : {Shape{128, 28}, Shape{23, 6}, Shape{9, 4}}) {
      std::unique_ptr<Window, WindowDeleter> window(
          CreateWindow(host.vram(), 0, 0, shape.w, shape.h, false));
      ASSERT_NE(window, nullptr);
      for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.name) + " in a window " + std::to_string(shape.w));
        auto a = OpenText(host, c.text, "A.TXT");
        auto b = OpenText(host, c.text, "B.TXT");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        for (int page = 0; page < 100000; ++page) {
          TextFonts[0] = font.get();
          CurrentTextFont = 0;
          int16_t more_a = RenderPage(a.get(), window.get(), false);
          int16_t xa = window->CursorX, ya = window->CursorY;
          TextFonts[0] = &by_call;
          int16_t more_b = RenderPage(b.get(), window.get(), false);
          ASSERT_EQ(more_a, more_b) << "page " << page;
          ASSERT_EQ(xa, window->CursorX) << "page " << page;
          ASSERT_EQ(ya, window->CursorY) << "page " << page;
          ASSERT_EQ(ParsePosition(a.get()), ParsePosition(b.get())) << "page " << page;
          if (!more_a) break;
          // The next page from its start, as the reader goes on.
          a->PageStarts[1] = b->PageStarts[1] = ParsePosition(a.get());
          a->PageCount = b->PageCount = 2;
          ASSERT_EQ(SeekPage(a.get(), 1), 1);
          ASSERT_EQ(SeekPage(b.get(), 1), 1);
        }
      }
    }
  }
  ResetFontTablesForTesting();
}

}  // namespace
}  // namespace kw
