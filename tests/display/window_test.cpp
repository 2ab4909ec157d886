#include "display/window.h"

#include <gtest/gtest.h>

#include "display/palmtop.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "fonts/window_title.h"
#include "support/display_fixture.h"
#include "support/fixture_font.h"
#include "support/screen_art.h"

namespace kw {
namespace {

using testing::CodeFontDesign16;
using testing::CodeFontDesign8;
using testing::FontPtr;
using testing::GuardedDisplay;
using testing::MakeFont;

class WindowTest : public ::testing::Test {
 protected:
  void TearDown() override { TitleFont = nullptr; }
  void UseTitleFont(const testing::FontDesign& design) {
    title_font_ = MakeFont(design);
    ASSERT_NE(title_font_, nullptr);
    TitleFont = title_font_.get();
  }
  uint8_t At(int x, int y) { return *ScreenByte(display_.video(), x, y); }
  // The example window's rectangle and one byte around it (x 2..63, byte
  // columns 0..11): '.' the fill around it, ' ' blank, '#' a side, '-' the
  // top and bottom edges, '^' and 'v' their corners, ':' the lower half of a
  // 16-pixel glyph; the code font's glyphs are their letters.
  // Bytes outside the example window's rectangle that are not the fill 0x33.
  int ChangedAroundExample() {
    int changed = 0;
    for (int x = 0; x < 128; ++x) {
      for (int y = 0; y < 30; ++y) {
        bool inside = x >= 3 && x < 63 && y >= 1 && y < 11;
        changed += !inside && At(x, y) != 0x33;
      }
    }
    return changed;
  }
  std::string ExampleArt() {
    return testing::ScreenArt(display_.video(), 2, 64, 0, 12,
                              {{0x33, '.'}, {0x00, ' '}, {0xFF, '#'}, {0x08, '-'}, {0x0F, '^'},
                               {0xF8, 'v'}, {0x81, ':'}, {'A', 'A'}, {'B', 'B'}});
  }

  GuardedDisplay display_;
  FontPtr title_font_;
};

TEST_F(WindowTest, UntitledWindowIsItsClientAreaCleared) {
  UseTitleFont(CodeFontDesign8());
  display_.Fill(0x5A);
  Window* w = CreateWindow(display_.video(), 10, 4, 20, 3, false);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->Saved, nullptr);
  EXPECT_EQ(w->ClientLeft, 10);
  EXPECT_EQ(w->ClientRight, 30);
  EXPECT_EQ(w->ClientTop, 4);
  EXPECT_EQ(w->ClientBottom, 7);
  EXPECT_EQ(w->FrameRight, 30);
  EXPECT_EQ(w->FrameBottom, 7);
  EXPECT_EQ(w->CursorX, 10);
  EXPECT_EQ(w->CursorY, 4);
  // x 8..31, byte columns 2..8: the client area cleared, the fill around it.
  EXPECT_EQ(testing::ScreenArt(display_.video(), 8, 32, 2, 9, {{0x5A, '.'}, {0x00, ' '}}),
            "........................\n"
            "........................\n"
            "..                    ..\n"
            "..                    ..\n"
            "..                    ..\n"
            "........................\n"
            "........................\n");
  // And nothing else of the display.
  int changed = 0;
  for (int x = 0; x < 128; ++x) {
    for (int y = 0; y < 30; ++y) changed += At(x, y) != 0x5A;
  }
  EXPECT_EQ(changed, 20 * 3);
  FreeWindow(w);
  EXPECT_EQ(At(10, 4), 0x00);  // nothing saved, nothing put back
}

// The example window (x 3, y 1, w 60, h 10) as drawn with an 8-pixel title
// font and the title "AB": 4 columns wide, centred at (3 + 63 - 4) / 2 = 31
// over the top edge.
constexpr char kExampleWithTitle8[] = R"(..............................................................
. ^--------------------------A B --------------------------^ .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. v--------------------------------------------------------v .
..............................................................
)";
// With a 16-pixel title font: the glyphs' lower halves in the strip between
// the top edge and the client area, which is blank.
constexpr char kExampleWithTitle16[] = R"(..............................................................
. ^--------------------------A B --------------------------^ .
. #                          : :                           # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. v--------------------------------------------------------v .
..............................................................
)";
// An empty title: the border alone.
constexpr char kExampleWithoutTitle[] = R"(..............................................................
. ^--------------------------------------------------------^ .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. #                                                        # .
. v--------------------------------------------------------v .
..............................................................
)";

TEST_F(WindowTest, TitledWindowWithEightPixelTitleFont) {
  UseTitleFont(CodeFontDesign8());
  display_.Fill(0x33);
  Window* w = CreateTitledWindow(display_.video(), 3, 1, 60, 10, false, "AB");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->ClientLeft, 6);
  EXPECT_EQ(w->ClientRight, 60);
  EXPECT_EQ(w->ClientTop, 2);
  EXPECT_EQ(w->ClientBottom, 10);
  EXPECT_EQ(w->CursorX, 6);
  EXPECT_EQ(w->CursorY, 2);
  EXPECT_EQ(ExampleArt(), kExampleWithTitle8);
  EXPECT_EQ(ChangedAroundExample(), 0);
  FreeWindow(w);
  EXPECT_TRUE(display_.GuardsIntact());
}

TEST_F(WindowTest, TitledWindowWithSixteenPixelTitleFont) {
  UseTitleFont(CodeFontDesign16());
  display_.Fill(0x33);
  Window* w = CreateTitledWindow(display_.video(), 3, 1, 60, 10, false, "AB");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->ClientTop, 3);
  EXPECT_EQ(w->ClientBottom, 10);
  EXPECT_EQ(ExampleArt(), kExampleWithTitle16);
  EXPECT_EQ(ChangedAroundExample(), 0);
  FreeWindow(w);
}

TEST_F(WindowTest, EmptyTitleDrawsTheBorderAlone) {
  UseTitleFont(CodeFontDesign8());
  display_.Fill(0x33);
  Window* w = CreateTitledWindow(display_.video(), 3, 1, 60, 10, false, "");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(ExampleArt(), kExampleWithoutTitle);
  EXPECT_EQ(ChangedAroundExample(), 0);
  FreeWindow(w);
}

TEST_F(WindowTest, TitlePositionTruncatesTowardZero) {
  // A title glyph of ten columns 1..10 in a window from x -20 to 11:
  // (-20 + 11 - 10) / 2 = -9.5, taken as -9, so column 10 lands on x 0.
  testing::FontDesign design;
  design.stride = 11;
  design.first = 'T';
  design.last = 'T';
  design.glyphs = {testing::Glyph{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}};
  UseTitleFont(design);
  Window* w = CreateTitledWindow(display_.video(), -20, 5, 31, 6, false, "T");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(At(0, 5), 10);
  EXPECT_EQ(At(1, 5), 0x08);
  EXPECT_EQ(At(9, 5), 0x0F);  // the right corner, R - 2
  EXPECT_TRUE(display_.GuardsIntact());
  FreeWindow(w);
}

TEST_F(WindowTest, SavedBackgroundLayoutAndExactRestore) {
  UseTitleFont(CodeFontDesign8());
  display_.Fill(-1);
  auto before = display_.Snapshot();
  Window* w = CreateTitledWindow(display_.video(), 3, 1, 60, 10, true, "Title");
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->Saved, nullptr);
  // All byte columns of the first x, then the next x, ...
  for (int x = 3; x < 63; ++x) {
    for (int y = 1; y < 11; ++y) {
      ASSERT_EQ(w->Saved[(x - 3) * 10 + (y - 1)], before[ScreenByte(display_.video(), x, y) -
                                                         display_.video()]);
    }
  }
  // Every byte of the frame rectangle was written.
  for (int x = 3; x < 63; ++x) {
    for (int y = 1; y < 11; ++y) {
      uint8_t b = At(x, y);
      ASSERT_TRUE(b == 0x00 || b == 0xFF || b == 0x08 || b == 0x0F || b == 0xF8 ||
                  (b >= 'T' && b <= 't'))
          << x << "," << y << " " << int(b);
    }
  }
  DrawText(TitleFont, "scribble", w, 10, 5);
  InvertWindow(w);
  FreeWindow(w);
  EXPECT_EQ(display_.Snapshot(), before);
  EXPECT_TRUE(display_.GuardsIntact());
}

TEST_F(WindowTest, InvertWindowCoversTheFrameAndTwiceRestores) {
  UseTitleFont(CodeFontDesign8());
  display_.Fill(-1);
  Window* w = CreateTitledWindow(display_.video(), 3, 1, 60, 10, false, "AB");
  ASSERT_NE(w, nullptr);
  auto drawn = display_.Snapshot();
  InvertWindow(w);
  for (int x = 0; x < 128; ++x) {
    for (int y = 0; y < 30; ++y) {
      uint8_t* p = ScreenByte(display_.video(), x, y);
      uint8_t old = drawn[p - display_.video()];
      bool inside = x >= 3 && x < 63 && y >= 1 && y < 11;
      ASSERT_EQ(*p, inside ? static_cast<uint8_t>(~old) : old) << x << "," << y;
    }
  }
  InvertWindow(w);
  EXPECT_EQ(display_.Snapshot(), drawn);
  FreeWindow(w);
}

struct OutsideCase {
  const char* name;
  int x, y, w, h;
};

void PrintTo(const OutsideCase& c, std::ostream* os) {
  *os << "x " << c.x << " y " << c.y << " w " << c.w << " h " << c.h;
}

class WindowOutsideTest : public WindowTest,
                          public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(WindowOutsideTest, DrawsOnlyInsideAndRestoresWhatWasThere) {
  UseTitleFont(CodeFontDesign16());
  const OutsideCase& c = GetParam();
  display_.Fill(-1);
  auto before = display_.Snapshot();
  Window* w = CreateTitledWindow(display_.video(), static_cast<int16_t>(c.x),
                                 static_cast<int16_t>(c.y), static_cast<int16_t>(c.w),
                                 static_cast<int16_t>(c.h), true,
                                 "A title wider than most windows");
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(display_.GuardsIntact());
  // Nothing changes outside the frame rectangle.
  for (int x = 0; x < 128; ++x) {
    for (int y = 0; y < 30; ++y) {
      bool inside = x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h;
      uint8_t* p = ScreenByte(display_.video(), x, y);
      if (!inside) {
        ASSERT_EQ(*p, before[p - display_.video()]) << x << "," << y;
      }
    }
  }
  InvertWindow(w);
  HighlightLine(TitleFont, 0, w);
  ClearToLineEnd(TitleFont, w->ClientLeft, w->ClientTop, w);
  DrawText(TitleFont, "text", w, w->ClientLeft, w->ClientTop);
  EXPECT_TRUE(display_.GuardsIntact());
  FreeWindow(w);
  EXPECT_EQ(display_.Snapshot(), before);
  EXPECT_TRUE(display_.GuardsIntact());
}

// The last argument makes each case's name part of the test name, so names may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(PartlyOutside, WindowOutsideTest,
                         ::testing::Values(OutsideCase{"RightAndBottom", 100, 25, 60, 10},
                                           OutsideCase{"LeftAndTop", -30, -4, 60, 10},
                                           OutsideCase{"WiderThanTheScreen", -10, 20, 150, 20},
                                           OutsideCase{"TitleTooWide", 3, 1, 20, 6},
                                           OutsideCase{"WhollyOutside", 200, 40, 10, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// A window past the display's right and bottom edges has its frame drawn up
// to the last pixel and byte column there: the edges, the side lines and the
// 16-pixel title's strip all reach x 127 and byte column 29. (Its title,
// centred on the whole frame, lies beyond the display.)
TEST_F(WindowTest, FramePastTheEdgesIsDrawnToTheLastColumn) {
  for (bool tall : {false, true}) {
    SCOPED_TRACE(tall ? "16-pixel title" : "8-pixel title");
    UseTitleFont(tall ? CodeFontDesign16() : CodeFontDesign8());
    display_.Fill(0x33);
    Window* w = CreateTitledWindow(display_.video(), 100, 25, 60, 10, false, "AB");
    ASSERT_NE(w, nullptr);
    for (int x = 100; x < 128; ++x) {
      for (int y = 25; y < 30; ++y) {
        uint8_t expected = 0x00;
        if (x == 101) expected = y == 25 ? 0x0F : 0xFF;
        if (y == 25 && x >= 102) expected = 0x08;
        ASSERT_EQ(At(x, y), expected) << x << "," << y;
      }
    }
    FreeWindow(w);
  }
}

TEST_F(WindowTest, TitleWiderThanWindowStaysInsideIt) {
  UseTitleFont(CodeFontDesign8());
  display_.Fill(0x33);
  // 20 pixels wide, a 12-character title (24 columns): starts at the frame's
  // left edge and is cut at ClientRight (x 37).
  Window* w = CreateTitledWindow(display_.video(), 20, 5, 20, 4, false, "ABCDEFGHIJKL");
  ASSERT_NE(w, nullptr);
  // x 18..41, byte columns 4..9; the cut title leaves the edge's end.
  EXPECT_EQ(testing::ScreenArt(display_.video(), 18, 42, 4, 10,
                               {{0x33, '.'}, {0x00, ' '}, {0xFF, '#'}, {0x08, '-'}, {0x0F, '^'},
                                {0xF8, 'v'}, {'A', 'A'}, {'B', 'B'}, {'C', 'C'}, {'D', 'D'},
                                {'E', 'E'}, {'F', 'F'}, {'G', 'G'}, {'H', 'H'}, {'I', 'I'}}),
            "........................\n"
            "..A B C D E F G H I-^ ..\n"
            ".. #                # ..\n"
            ".. #                # ..\n"
            ".. v----------------v ..\n"
            "........................\n");
  FreeWindow(w);
}

TEST_F(WindowTest, ClearAndHomeAndFreeOfNone) {
  UseTitleFont(CodeFontDesign8());
  Window* w = CreateTitledWindow(display_.video(), 3, 1, 60, 10, false, "AB");
  ASSERT_NE(w, nullptr);
  w->CursorX = DrawText(TitleFont, "xyz", w, 6, 4);
  w->CursorY = 7;
  ClearAndHome(w);
  EXPECT_EQ(w->CursorX, 6);
  EXPECT_EQ(w->CursorY, 2);
  EXPECT_EQ(At(6, 4), 0x00);
  EXPECT_EQ(At(4, 4), 0xFF);  // the border stays
  FreeWindow(w);
  FreeWindow(nullptr);
}

}  // namespace
}  // namespace kw
