#include "reader/status_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "config/config.h"
#include "display/window.h"
#include "fonts/font_table.h"
#include "reader/text_doc.h"
#include "support/fixture_font.h"
#include "support/reader_fixture.h"
#include "support/screen_art.h"
#include "support/test_host.h"

namespace kw {
namespace {

using testing::CodeFontDesign8;
using testing::ReadCodeText;
using testing::TestFont;
using testing::TestHost;

// The status window as start-up makes it for an 8-pixel status font: byte
// columns 28 and 29 across the page, in the code font (64 characters a line).
class StatusLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(font_.get(), nullptr);
    StatusFont = font_.get();
    StatusWindow = CreateWindow(host_.vram(), 0, 28, 128, 2, false);
    ASSERT_NE(StatusWindow, nullptr);
    CurrentTextFont = 0;
    doc_ = new TextDoc();
    doc_->PageCount = 12;
    for (int i = 0; i < 12; ++i) doc_->PageStarts[i] = i * 100;
    doc_->FileSize = 800;
  }
  void TearDown() override {
    delete doc_;
    FreeWindow(StatusWindow);
    StatusWindow = nullptr;
    ResetFontTablesForTesting();
    ResetConfigForTesting();
  }

  void SetOption(const char* key, const char* value) {
    AddConfigEntry("Options", db_strdup(key), db_strdup(value), 1);
  }
  std::string Line(int n, bool inverted = true) {
    return ReadCodeText(host_.vram(), 28 + n, 0, 128, inverted);
  }
  // The strip's first 12 pixels across, both lines (page rows 224..239).
  std::string StripStart() { return testing::PixelArt(host_.vram(), 0, 12, 224, 240); }

  TestHost host_;
  TestFont font_{host_, CodeFontDesign8()};
  TextDoc* doc_ = nullptr;
};

struct StatusCase {
  const char* name;
  int16_t page;       // CurrentPage
  int16_t count;      // PageCount
  int32_t chunk_pos;  // ChunkPos
  int32_t size;       // FileSize
  int16_t font;       // CurrentTextFont
  std::vector<int32_t> bookmarks;
  const char* line;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusLines : public StatusLineTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusLines, FirstLine) {
  const StatusCase& c = GetParam();
  doc_->PageCount = c.count;
  for (int i = 0; i < c.count; ++i) doc_->PageStarts[i] = i * 100;
  doc_->CurrentPage = c.page;
  doc_->ChunkPos = c.chunk_pos;
  doc_->FileSize = c.size;
  for (size_t b = 0; b < 10; ++b) doc_->Bookmarks[b] = b < c.bookmarks.size() ? c.bookmarks[b] : 0;
  TextFonts[c.font] = font_.get();
  CurrentTextFont = c.font;
  ShowStatus(doc_);
  EXPECT_EQ(Line(0), c.line);
  EXPECT_EQ(Line(1), " KW V1.05 by the KW team");
}

// Bookmarks at 150 lie on page 2 (index 1), away from the pages shown.
const std::vector<int32_t> kAway(10, 150);

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLines,
    ::testing::Values(
        StatusCase{"PageNumberPadded", 2, 12, 200, 800, 0, kAway, " PAG: 3/12 (25%) FNT:0"},
        StatusCase{"SmallPercentageHasTwoDigits", 2, 12, 7, 800, 0, kAway, " PAG: 3/12 (00%) FNT:0"},
        // With one known page every bookmark lies on it.
        StatusCase{"EmptyFileIsComplete", 0, 1, 0, 0, 0, kAway, " PAG: 1/ 1 (100%) FNT:0 BMK:0"},
        StatusCase{"EndOfText", 11, 12, 800, 800, 3, kAway, " PAG:12/12 (100%) FNT:3"},
        StatusCase{"CtrlZBeforeTheEnd", 11, 12, 799, 800, 0, kAway, " PAG:12/12 (99%) FNT:0"},
        StatusCase{"ThreeDigitPages", 99, 120, 400, 800, 0, kAway, " PAG:100/120 (50%) FNT:0"},
        // 32-bit products would overflow for ChunkPos above about 21 MB.
        StatusCase{"LargeText", 5, 12, 1500000000, 2000000000, 0, kAway, " PAG: 6/12 (75%) FNT:0"},
        StatusCase{"LargestText", 5, 12, 2147483646, 2147483647, 0, kAway, " PAG: 6/12 (99%) FNT:0"},
        // A text that grew while open reads past the size it had when opened.
        StatusCase{"TextGrownWhileOpen", 11, 12, 124880, 800, 0, kAway, " PAG:12/12 (100%) FNT:0"},
        StatusCase{"UnsetBookmarkOnFirstPage", 0, 12, 0, 800, 0, {}, " PAG: 1/12 (00%) FNT:0 BMK:0"},
        StatusCase{"LowestUnsetOnFirstPage",
                   0, 12, 0, 800, 0, {500}, " PAG: 1/12 (00%) FNT:0 BMK:1"},
        StatusCase{"LowestOfTwoOnThePage",
                   4, 12, 400, 800, 0, {1100, 1100, 420, 1100, 1100, 499, 1100, 1100, 1100, 1100},
                   " PAG: 5/12 (50%) FNT:0 BMK:2"}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

TEST_F(StatusLineTest, NoText) {
  ShowStatus(nullptr);
  EXPECT_EQ(Line(0), " [No text selected]");
  EXPECT_EQ(Line(1), " KW V1.05 by the KW team");
}

// The strip's start with " PAG: 1/12 ..." over " KW V1.05 ..." drawn plain, in
// the code font (each glyph its code's bits, then a blank column).
constexpr char kPlainStripStart[] = R"(............
..#.#.#.....
#.......#.#.
..#.....#...
........#...
......#.....
......#.#...
....#.#.....
............
..#.#...#...
#.....#...#.
....#...#.#.
..#.........
....#...#...
..#.#...#...
..#.#.....#.
)";

// The same with " [No text selected]" on the first line.
constexpr char kPlainNoTextStart[] = R"(............
..#.#.#...#.
#.....#.#.#.
..#.......#.
..#.#.#.....
....#.#...#.
..#.#.#.....
..#...#.....
............
..#.#...#...
#.....#...#.
....#...#.#.
..#.........
....#...#...
..#.#...#...
..#.#.....#.
)";

// The picture with ink and paper swapped: the strip inverted.
std::string Inverted(std::string art) {
  for (char& c : art) c = c == '#' ? '.' : c == '.' ? '#' : c;
  return art;
}

TEST_F(StatusLineTest, InversionIsLookedUpOnEveryCall) {
  ShowStatus(doc_);  // no InvStat key: inverted
  EXPECT_EQ(StripStart(), Inverted(kPlainStripStart));
  EXPECT_EQ(Line(0), " PAG: 1/12 (00%) FNT:0 BMK:0");

  SetOption("InvStat", "0");
  ShowStatus(doc_);
  EXPECT_EQ(StripStart(), kPlainStripStart);
  EXPECT_EQ(Line(0, false), " PAG: 1/12 (00%) FNT:0 BMK:0");

  ResetConfigForTesting();
  SetOption("InvStat", "7");
  ShowStatus(nullptr);
  EXPECT_EQ(StripStart(), Inverted(kPlainNoTextStart));  // inverted again
  EXPECT_EQ(Line(0), " [No text selected]");
}

TEST_F(StatusLineTest, RedrawReplacesALongerLine) {
  doc_->CurrentPage = 0;
  ShowStatus(doc_);
  ASSERT_EQ(Line(0), " PAG: 1/12 (00%) FNT:0 BMK:0");
  doc_->Bookmarks[0] = 1100;
  for (int32_t& b : doc_->Bookmarks) b = 1100;
  ShowStatus(doc_);
  EXPECT_EQ(Line(0), " PAG: 1/12 (00%) FNT:0");
}

// The numbers of the first line are written as snprintf writes them, over
// the widths of each field and the positions a percentage comes from (a text
// that grew after it was opened reads past its size: 100).
TEST_F(StatusLineTest, NumbersAsPrintfWritesThem) {
  const int pages[] = {1, 9, 10, 99, 100, 999, 1000};
  const int32_t percents[] = {-32768, -10, -9, -1, 0, 5, 10, 99, 100, 327, 32767, 32768};
  for (int32_t& b : doc_->Bookmarks) b = -1;  // on no page
  for (int page : pages) {
    for (int32_t percent : percents) {
      doc_->CurrentPage = static_cast<int16_t>(page - 1);
      doc_->PageCount = static_cast<int16_t>(page + page % 7);
      doc_->ChunkPos = percent;
      doc_->FileSize = 100;
      CurrentTextFont = page % kFontSlots;
      TextFonts[CurrentTextFont] = font_.get();
      char expected[80];
      std::snprintf(expected, sizeof expected, " PAG:%2d/%2d (%02d%%) FNT:%d", page,
                    doc_->PageCount, std::clamp(percent, 0, 100), CurrentTextFont);
      ShowStatus(doc_);
      ASSERT_EQ(Line(0), expected);
    }
  }
}

// The strip redrawn in place, page after page as a scan draws it, leaves
// display memory exactly as drawing it from scratch does: over pages whose
// numbers grow and jump, percentages, bookmarks that come and go, inversion
// switched, and lines wider than the strip; in the code font, in a 16-pixel
// font, and in the default set-up's status font (proportional, its 1
// narrower than the other digits).
TEST_F(StatusLineTest, RedrawnInPlaceAsFromScratch) {
  std::vector<testing::FontPtr> fonts;
  fonts.push_back(testing::MakeFont(CodeFontDesign8()));
  fonts.push_back(testing::MakeFont(testing::CodeFontDesign16()));
#ifdef KW_DEFAULT_DRIVE
  {
    std::ifstream in(std::string(KW_DEFAULT_DRIVE) + "/KW/TEXT8.FNT", std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (!image.empty()) fonts.emplace_back(FontFromImage(image.data(), image.size()));
  }
#endif
  std::mt19937 rng(64);
  for (const testing::FontPtr& font : fonts) {
    ASSERT_NE(font, nullptr);
    for (int16_t width : {128, 60}) {
      FreeWindow(StatusWindow);
      StatusFont = font.get();
      int16_t h = static_cast<int16_t>(2 * font->Height);
      StatusWindow = CreateWindow(host_.vram(), 0, static_cast<int16_t>(30 - h), width, h, false);
      ASSERT_NE(StatusWindow, nullptr);
      TextFonts[0] = TextFonts[1] = font_.get();
      StatusShown shown;
      doc_->PageCount = 1;
      doc_->CurrentPage = 0;
      doc_->FileSize = 100000;
      for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step) + ", width " + std::to_string(width));
        // The next page, now and then a jump, a new percentage, a bookmark.
        int16_t page = static_cast<int16_t>(doc_->CurrentPage + 1);
        if (rng() % 40 == 0) page = static_cast<int16_t>(rng() % 999);
        if (page >= 999) page = 0;
        doc_->CurrentPage = page;
        if (page + 1 > doc_->PageCount || rng() % 50 == 0) {
          doc_->PageCount = static_cast<int16_t>(page + 1 + rng() % 3);
        }
        if (doc_->PageCount > 1000) doc_->PageCount = 1000;
        for (int i = 0; i < doc_->PageCount; ++i) doc_->PageStarts[i] = i * 100;
        doc_->ChunkPos = static_cast<int32_t>(rng() % 4 == 0 ? rng() % 100000 : page * 100);
        if (rng() % 10 == 0) doc_->Bookmarks[rng() % 10] = static_cast<int32_t>(rng() % 100000);
        CurrentTextFont = rng() % 20 == 0 ? 1 : 0;
        if (rng() % 200 == 0) {
          ResetConfigForTesting();
          SetOption("InvStat", rng() % 2 ? "0" : "1");
        }
        ShowStatusAgain(rng() % 300 == 0 ? nullptr : doc_, shown);
        std::vector<uint8_t> in_place(host_.vram(), host_.vram() + kVideoBytes);
        // From scratch over what was drawn: the same bytes.
        ShowStatus(shown.line[1] == '[' ? nullptr : doc_);
        std::vector<uint8_t> scratch(host_.vram(), host_.vram() + kVideoBytes);
        ASSERT_EQ(in_place, scratch) << "line " << shown.line;
      }
    }
  }
}

// The in-place redraw is taken where it should be (its screens are the full
// redraw's, so only the counts tell): a scan's strip is drawn from scratch
// once, then page by page only where its first line changed, in place while
// every character keeps its place, from the change on when the line grows;
// the same line is left as it stands, and a change of the configuration
// draws the strip afresh.
TEST_F(StatusLineTest, AScanRedrawsTheStripInPlace) {
  TextFonts[0] = font_.get();
  doc_->PageCount = 300;
  for (int i = 0; i < 300; ++i) doc_->PageStarts[i] = i * 100;
  doc_->FileSize = 30000;
  StatusShown shown;
  int grew = 0;
  for (int16_t page = 0; page < 300; ++page) {
    doc_->CurrentPage = page;
    doc_->ChunkPos = page * 100;
    int before = shown.length;
    ShowStatusAgain(doc_, shown);
    if (page > 0 && shown.length != before) ++grew;
  }
  EXPECT_EQ(grew, 2);  // at pages 10 and 100
  EXPECT_EQ(shown.counts.afresh, 1u);
  EXPECT_EQ(shown.counts.from_change, 2u);
  EXPECT_EQ(shown.counts.in_place, 297u);
  ShowStatusAgain(doc_, shown);
  EXPECT_EQ(shown.counts.unchanged, 1u);
  SetOption("InvStat", "0");
  ShowStatusAgain(doc_, shown);
  EXPECT_EQ(shown.counts.afresh, 2u);
}

}  // namespace
}  // namespace kw
