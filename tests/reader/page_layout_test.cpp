/*
 * Checks how RenderPage breaks a document into the lines of a window, both when it draws and when
 * it only lays out. The fixture puts a synthetic font into the global font table, and its helpers
 * make windows over the host's display memory and read drawn glyphs back as text. A test renders a
 * page, then compares the result, the parse position, the window cursor and the display bytes.
 * Rendering moves the parse position, so a second pass over the same page needs SeekPage first.
 * Later pages are reached by writing an offset into PageStarts and raising PageCount before the
 * seek. Hand-written cases pin single rules, and a seeded random test compares the two modes page
 * by page.
 */
#include "reader/page_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "display/palmtop.h"
#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "fonts/window_title.h"
#include "reader/text_doc.h"
#include "support/fixture_font.h"
#include "support/reader_fixture.h"
#include "support/test_host.h"

namespace kw {
namespace {

using testing::CodeFontDesign16;
using testing::CodeFontDesign8;
using testing::DocPtr;
using testing::FontDesign;
using testing::OpenText;
using testing::ReadCodeText;
using testing::TestFont;
using testing::TestHost;
using Lines = std::vector<std::string>;

struct WindowDeleter {
  // unique_ptr calls this for non-null pointers only, so a null result from a window constructor
  // never reaches FreeWindow.
  void operator()(Window* w) const { FreeWindow(w); }
};
using WindowPtr = std::unique_ptr<Window, WindowDeleter>;

// Pages in the 8-pixel code font, where every character is 2 pixels wide: a
// window 40 pixels wide holds 20 characters a line.
class PageLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { UseFont(CodeFontDesign8()); }
  // The font tables are global and hold a pointer into font_. TearDown runs before the fixture's
  // members are destroyed, so the tables are reset while that font still exists.
  void TearDown() override { ResetFontTablesForTesting(); }

  // Can be called again within a test to switch fonts. The new TestFont is built before the old
  // one is destroyed, so for a moment both exist; the counter gives them different file names.
  // Pointers to the previous font kept elsewhere, such as TitleFont, must be set again afterwards.
  void UseFont(const FontDesign& design) {
    font_ = std::make_unique<TestFont>(host_, design, "F" + std::to_string(++fonts_) + ".FNT");
    ASSERT_NE(font_->get(), nullptr);
    TextFonts[0] = font_->get();
    CurrentTextFont = 0;
  }

  WindowPtr MakeWindow(int16_t x, int16_t y, int16_t w, int16_t h) {
    return WindowPtr(CreateWindow(host_.vram(), x, y, w, h, false));
  }

  // The text of each line of the window, read back from display memory.
  Lines ReadLines(const Window* w) {
    Lines out;
    int height = TextFonts[0]->Height;
    // Only whole lines count. With a client area of byte columns 3 to 7 and a height of 2, y takes
    // 3 and 5; at 7 the line would end at 9, past the bottom of 8, and the loop stops.
    for (int y = w->ClientTop; y + height <= w->ClientBottom; y += height) {
      out.push_back(ReadCodeText(host_.vram(), y, w->ClientLeft, w->ClientRight));
    }
    return out;
  }

  // Overwrites all of display memory, not just a window, so that stray writes show up too.
  void Fill(uint8_t value) { std::memset(host_.vram(), value, kVideoBytes); }

  // Declared before font_ because the font is built on the host: members are destroyed in reverse
  // order, so the host outlives it.
  TestHost host_;
  std::unique_ptr<TestFont> font_;
  int fonts_ = 0;
};

// Expected lines keep the blank drawn after a word, so "aa " differs from a cleared line, which
// reads as "". The result is 1 when the window filled up before the text ended, and 0 when the
// text ended on this page.
struct ReflowCase {
  const char* name;
  std::string text;
  Lines lines;  // of a window 40 pixels wide and 4 lines tall
  int16_t result;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name instead of a dump of
// the struct's bytes.
void PrintTo(const ReflowCase& c, std::ostream* os) { *os << c.name; }

class PageReflow : public PageLayoutTest, public ::testing::WithParamInterface<ReflowCase> {};

TEST_P(PageReflow, DrawsTheLinesOfThePage) {
  const ReflowCase& c = GetParam();
  auto doc = OpenText(host_, c.text);
  auto w = MakeWindow(0, 0, 40, 4);
  Fill(0x55);  // a previous page: every line used must be rewritten
  EXPECT_EQ(RenderPage(doc.get(), w.get(), true), c.result);
  EXPECT_EQ(ReadLines(w.get()), c.lines);
}

// A single line end acts as a blank, and adds no second one after "cc ". Two in a row after a word
// start a new line without leaving an empty one, but if a blank precedes them an empty line
// appears, and three in a row leave two. A word too wide for the window loses its tail: of 30
// characters, 20 are drawn and the other 10 are not carried over. The case names become test
// names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Texts, PageReflow,
    ::testing::Values(
        ReflowCase{"EmptyTextBlanksEveryLine", "", {"", "", "", ""}, 0},
        ReflowCase{"LineEndsAreReflowed", "aa bb\r\ncc \r\ndd\r\n", {"aa bb cc dd ", "", "", ""}, 0},
        ReflowCase{"ParagraphBreak", "aa bb\r\n\r\ncc\r\n", {"aa bb ", "cc ", "", ""}, 0},
        ReflowCase{"BlankBeforeAnEmptyLine", "aa bb \r\n\r\ncc", {"aa bb ", "", "cc ", ""}, 0},
        ReflowCase{"TwoEmptyLines", "aa\r\n\r\n\r\ncc", {"aa ", "", "", "cc "}, 0},
        ReflowCase{"EndOfLineFirstOnThePage", " \r\naa", {"aa ", "", "", ""}, 0},
        ReflowCase{"OverWideWordIsCut",
                   std::string(30, 'x') + " yy",
                   {std::string(20, 'x'), "yy ", "", ""},
                   0},
        // 18 + 2 + 18 = 38 < 40: fits; the next word at 40 does not.
        ReflowCase{"FitIsStrict", "aaaaaaaaa bbbbbbbbb c", {"aaaaaaaaa bbbbbbbbb ", "c ", "", ""}, 0},
        // 20 + 20 = 40 is not below 40: the word goes to the next line.
        ReflowCase{"WordReachingTheEdgeWraps",
                   "aaaaaaaaa bbbbbbbbbb",
                   {"aaaaaaaaa ", "bbbbbbbbbb ", "", ""},
                   0},
        ReflowCase{"FullWindow",
                   "aaaaaaaaa bbbbbbbbb ccccccccc ddddddddd eeeeeeeee fffffffff "
                   "ggggggggg hhhhhhhhh iiiiiiiii",
                   {"aaaaaaaaa bbbbbbbbb ", "ccccccccc ddddddddd ", "eeeeeeeee fffffffff ",
                    "ggggggggg hhhhhhhhh "},
                   1}),
    [](const ::testing::TestParamInfo<ReflowCase>& info) { return info.param.name; });

TEST_F(PageLayoutTest, FullPageEndsOnTheWordThatDidNotFit) {
  auto doc = OpenText(host_, "a1a1 b2b2 c3c3 d4d4 e5e5 f6\r\n");
  auto w = MakeWindow(0, 0, 10, 4);  // 5 characters a line
  // Drawing comes first. The layout-only pass writes nothing, so the lines read after the loop are
  // still those of the first pass.
  for (bool draw : {true, false}) {
    ASSERT_EQ(SeekPage(doc.get(), 0), 1);
    EXPECT_EQ(RenderPage(doc.get(), w.get(), draw), 1);
    EXPECT_EQ(ParsePosition(doc.get()), 20) << "on e5e5";
    EXPECT_EQ(w->CursorY, 3);
  }
  EXPECT_EQ(ReadLines(w.get()), (Lines{"a1a1 ", "b2b2 ", "c3c3 ", "d4d4 "}));
  // Registers the second page by hand: five bytes for each of the four words before it puts e5e5
  // at offset 20.
  doc->PageStarts[1] = 20;
  doc->PageCount = 2;
  ASSERT_EQ(SeekPage(doc.get(), 1), 1);
  EXPECT_EQ(RenderPage(doc.get(), w.get(), true), 0);
  EXPECT_EQ(ReadLines(w.get()), (Lines{"e5e5 ", "f6 ", "", ""}));
}

TEST_F(PageLayoutTest, EmptyLinesAfterAFullPageMakeAnEmptyLastPage) {
  auto doc = OpenText(host_, "a1\r\n\r\na2\r\n\r\na3\r\n\r\na4\r\n\r\n\r\n");
  auto w = MakeWindow(0, 0, 40, 4);
  EXPECT_EQ(RenderPage(doc.get(), w.get(), true), 1);
  EXPECT_EQ(ReadLines(w.get()), (Lines{"a1 ", "a2 ", "a3 ", "a4 "}));
  // Each word with its two line ends takes 6 bytes, so a4 is at 18, its own line end at 20 and 21,
  // and the next one at 22 and 23. The page therefore resumes in the middle of a CR LF pair, and
  // the rest must still lay out as an empty page that ends the text.
  doc->PageStarts[1] = ParsePosition(doc.get());
  doc->PageCount = 2;
  EXPECT_EQ(doc->PageStarts[1], 23) << "the LF byte of the first empty line after a4";
  ASSERT_EQ(SeekPage(doc.get(), 1), 1);
  EXPECT_EQ(RenderPage(doc.get(), w.get(), true), 0);
  EXPECT_EQ(ReadLines(w.get()), (Lines{"", "", "", ""}));
}

TEST_F(PageLayoutTest, DrawingNeverWritesBelowTheLastWholeLine) {
  UseFont(CodeFontDesign16());
  auto doc = OpenText(host_, "aa bb cc dd ee ff gg hh ii jj kk ll mm nn\r\n");
  // Byte columns 3..7: lines at 3-4 and 5-6; byte column 7 is never written.
  auto w = MakeWindow(20, 3, 20, 5);
  Fill(0xA5);
  std::vector<uint8_t> before(host_.vram(), host_.vram() + kVideoBytes);
  EXPECT_EQ(RenderPage(doc.get(), w.get(), true), 1);
  EXPECT_EQ(ReadLines(w.get()), (Lines{"aa bb cc ", "dd ee ff "}));
  for (int x = 0; x < kScreenWidth; ++x) {
    for (int y = 0; y < kScreenColumns; ++y) {
      // These are the 20 pixel columns and 4 byte columns of the two whole lines; outside them the
      // fill pattern must survive.
      if (x >= 20 && x < 40 && y >= 3 && y < 7) continue;  // the two lines
      size_t i = static_cast<size_t>(ScreenByte(host_.vram(), x, y) - host_.vram());
      EXPECT_EQ(host_.vram()[i], before[i]) << "written outside the lines at " << x << "," << y;
    }
  }
}

TEST_F(PageLayoutTest, LayoutOnlyWritesNothingAndEndsWhereDrawingEnds) {
  auto doc = OpenText(host_,
                      "The quick brown fox jumps over the lazy dog.\r\n\r\n"
                      "A second paragraph, long enough to fill the page and then some more.\r\n");
  auto w = MakeWindow(0, 0, 40, 3);
  Fill(0x3C);
  std::vector<uint8_t> before(host_.vram(), host_.vram() + kVideoBytes);
  EXPECT_EQ(RenderPage(doc.get(), w.get(), false), 1);
  int32_t layout_end = ParsePosition(doc.get());
  int16_t layout_y = w->CursorY;
  // Compared before the drawing pass below, which does change display memory.
  EXPECT_EQ(std::vector<uint8_t>(host_.vram(), host_.vram() + kVideoBytes), before);
  ASSERT_EQ(SeekPage(doc.get(), 0), 1);
  EXPECT_EQ(RenderPage(doc.get(), w.get(), true), 1);
  EXPECT_EQ(ParsePosition(doc.get()), layout_end);
  EXPECT_EQ(w->CursorY, layout_y);
}

// A word as wide as TextWidth can count: 200 characters of a fixed-width font
// 200 pixels a character. The cursor passes 32767 in layout-only mode; it must
// neither wrap around nor make the next word look like the first of its line.
TEST_F(PageLayoutTest, LayoutCursorDoesNotOverflowSixteenBits) {
  FontDesign wide;
  // One more than the 200 columns of each glyph, the same relation between stride and glyph width
  // that RandomScenario keeps for fixed-width fonts.
  wide.stride = 201;
  wide.height = 1;
  wide.first = 32;
  wide.last = 126;
  wide.fixed = 1;
  for (int c = wide.first; c <= wide.last; ++c) {
    wide.glyphs.push_back(testing::Glyph{std::vector<uint16_t>(200, static_cast<uint16_t>(c))});
  }
  UseFont(wide);
  auto w = MakeWindow(0, 0, 128, 3);
  // Each character is wider than the 128-pixel window, so each word takes a line of its own. W, b
  // and c fill the three lines; with 200 W's and a blank before b at 201, c is at 203 and d at
  // 205.
  auto doc = OpenText(host_, std::string(200, 'W') + " b c d e\r\n");
  EXPECT_EQ(RenderPage(doc.get(), w.get(), false), 1);
  EXPECT_EQ(ParsePosition(doc.get()), 205) << "on d";
  ASSERT_EQ(SeekPage(doc.get(), 0), 1);
  EXPECT_EQ(RenderPage(doc.get(), w.get(), true), 1);
  EXPECT_EQ(ParsePosition(doc.get()), 205);

  // With no word after it, the cursor stays where the wide word left it. The true width is 200 *
  // 200 = 40000, above the 16-bit limit.
  auto lone = OpenText(host_, std::string(200, 'W'), "LONE.TXT");
  EXPECT_EQ(RenderPage(lone.get(), w.get(), false), 0);
  EXPECT_EQ(w->CursorX, 32767) << "clamped, not wrapped";
}

// --- Both modes take the same decisions --------------------------------------

struct Scenario {
  FontDesign font;
  std::string text;
  int16_t x, y, w, h;
  bool framed;
};

// A random font for which TextWidth measures what DrawText draws: any
// proportional font, or a fixed-width font whose glyphs are all Stride - 1
// columns wide, with the text's characters inside its range.
Scenario RandomScenario(std::mt19937& rng) {
  // Both bounds are inclusive and high must not be below low. The plain remainder of mt19937
  // output gives the same values with any standard library, which the standard distributions do
  // not promise.
  auto pick = [&rng](int low, int high) {
    return low + static_cast<int>(rng() % static_cast<unsigned>(high - low + 1));
  };
  Scenario s;
  FontDesign& f = s.font;
  f.height = static_cast<int16_t>(pick(1, 2));
  f.stride = static_cast<int16_t>(pick(2, 9));
  f.fixed = static_cast<int16_t>(pick(0, 3) == 0);
  if (f.fixed) {
    // These bounds keep the blank and codes 33 to 63 inside any fixed-width font, so word_char
    // below can always find a code and its loop ends.
    f.first = static_cast<int16_t>(pick(1, 32));
    f.last = static_cast<int16_t>(pick(64, 255));
  } else {
    f.first = static_cast<int16_t>(pick(1, 120));
    f.last = static_cast<int16_t>(pick(f.first, 255));
  }
  for (int c = f.first; c <= f.last; ++c) {
    int n = f.fixed ? f.stride - 1 : pick(0, f.stride - 1);
    testing::Glyph g;
    for (int i = 0; i < n; ++i) g.columns.push_back(static_cast<uint16_t>(pick(1, 0xFFFF)));
    f.glyphs.push_back(g);
  }

  // Word characters: for a fixed-width font only codes it has.
  auto word_char = [&]() -> char {
    for (;;) {
      // Proportional fonts also get codes outside first..last, so characters without a glyph are
      // covered. The codes skipped next are blanks, line ends, zero and the end-of-text mark,
      // which would break up the word or end the text.
      int c = f.fixed ? pick(f.first, f.last) : pick(1, 255);
      if (c == 0 || c == 9 || c == 10 || c == 13 || c == 26 || c == 32) continue;
      return static_cast<char>(c);
    }
  };
  // A lower bound on the length, since the last piece may overshoot it. Zero gives an empty text.
  size_t target = static_cast<size_t>(pick(0, 5000));
  std::string& t = s.text;
  while (t.size() < target) {
    int kind = pick(0, 99);
    if (kind < 70) {
      // About one word in 30 has 20 to 300 characters, to reach the case of a word wider than its
      // window.
      int n = pick(0, 29) == 0 ? pick(20, 300) : pick(1, 12);
      for (int i = 0; i < n; ++i) t.push_back(word_char());
      t.push_back(pick(0, 9) == 0 ? '\t' : ' ');
    } else if (kind < 85) {
      t += "\r\n";
    } else if (kind < 92) {
      t += "\r\n\r\n";
    } else if (kind < 96) {
      t += "  \r\n";
    } else if (kind < 98) {
      t += "\n";
    } else {
      t += std::string(static_cast<size_t>(pick(1, 300)), ' ');
    }
  }
  // The space after the escape matters: a hex digit there would be read as part of \x1A.
  if (pick(0, 9) == 0) t += "\x1A and what follows the end";

  s.framed = pick(0, 3) == 0;
  // A framed window needs room for a title line, one more byte column and a text line: 2 + 1 + 2 =
  // 5 for a font of height 2. Limiting y by min_h also keeps the range for the height below from
  // being empty.
  int min_h = s.framed ? f.height + 1 + f.height : f.height;
  s.x = static_cast<int16_t>(pick(0, 100));
  s.w = static_cast<int16_t>(pick(8, kScreenWidth - s.x));
  s.y = static_cast<int16_t>(pick(0, kScreenColumns - min_h));
  s.h = static_cast<int16_t>(pick(min_h, kScreenColumns - s.y));
  return s;
}

// Marks the display bytes of the window's whole lines.
std::vector<bool> LineMask(uint8_t* video, const Window* w, int height) {
  std::vector<bool> mask(kVideoBytes, false);
  // Uses the same whole-line rule as ReadLines, so a leftover strip at the bottom counts as
  // outside and must stay untouched.
  for (int y = w->ClientTop; y + height <= w->ClientBottom; y += height) {
    for (int row = y; row < y + height; ++row) {
      for (int x = w->ClientLeft; x < w->ClientRight; ++x) {
        uint8_t* p = ScreenByte(video, x, row);
        if (p != nullptr) mask[static_cast<size_t>(p - video)] = true;
      }
    }
  }
  return mask;
}

TEST_F(PageLayoutTest, BothModesTakeTheSameDecisions) {
  // The fixed seed makes a failing round repeatable; the trace below reports its number.
  std::mt19937 rng(2024);
  for (int round = 0; round < 150; ++round) {
    Scenario s = RandomScenario(rng);
    UseFont(s.font);
    // Set again in each round because UseFont has just destroyed the font it pointed to.
    TitleFont = TextFonts[0];
    auto doc = OpenText(host_, s.text);
    ASSERT_NE(doc, nullptr);
    WindowPtr w(
        CreateTitledWindow(host_.vram(), s.x, s.y, s.w, s.h, false, s.framed ? "T" : nullptr));
    ASSERT_NE(w, nullptr);
    SCOPED_TRACE("round " + std::to_string(round));

    int32_t start = 0;
    for (int page = 0; page < 400; ++page) {
      // Slot 1 is reused for every page: it is pointed at the current start, so the test does not
      // depend on a page table built elsewhere. In the first pass it holds 0, the start of the
      // text.
      doc->PageStarts[1] = start;
      doc->PageCount = 2;
      ASSERT_EQ(SeekPage(doc.get(), 1), 1);
      int16_t layout = RenderPage(doc.get(), w.get(), false);
      int32_t layout_next = ParsePosition(doc.get());
      int16_t layout_y = w->CursorY;

      // Drawing over garbage must give the same lines as drawing over a
      // blank window, and touch nothing outside its whole lines.
      std::vector<uint8_t> garbage(kVideoBytes);
      for (uint8_t& b : garbage) b = static_cast<uint8_t>(rng());
      std::memcpy(host_.vram(), garbage.data(), kVideoBytes);
      ASSERT_EQ(SeekPage(doc.get(), 1), 1);
      int16_t drawn = RenderPage(doc.get(), w.get(), true);
      ASSERT_EQ(drawn, layout) << "page " << page;
      if (drawn == 1) {  // (at the end of the text drawing blanks the lines below)
        ASSERT_EQ(ParsePosition(doc.get()), layout_next) << "page " << page;
        ASSERT_EQ(w->CursorY, layout_y) << "page " << page;
      }
      std::vector<uint8_t> over_garbage(host_.vram(), host_.vram() + kVideoBytes);

      // Second drawing of the same page, now over zeros. A byte of a line that drawing skipped
      // would keep its random value in the first copy and be 0 here, so the comparison exposes it.
      std::memset(host_.vram(), 0, kVideoBytes);
      ASSERT_EQ(SeekPage(doc.get(), 1), 1);
      RenderPage(doc.get(), w.get(), true);
      std::vector<bool> mask = LineMask(host_.vram(), w.get(), TextFonts[0]->Height);
      for (size_t i = 0; i < kVideoBytes; ++i) {
        if (mask[i]) {
          ASSERT_EQ(over_garbage[i], host_.vram()[i])
              << "page " << page << ": a line was not rewritten at byte " << i;
        } else {
          ASSERT_EQ(over_garbage[i], garbage[i])
              << "page " << page << ": written outside the lines at byte " << i;
        }
      }
      // The text ended on this page. Otherwise the next page starts where the layout pass stopped,
      // which the checks above showed to be where drawing stopped too.
      if (layout == 0) break;
      start = layout_next;
    }
  }
  // The global must not keep pointing to a font that the fixture is about to destroy.
  TitleFont = nullptr;
}

}  // namespace
}  // namespace kw
