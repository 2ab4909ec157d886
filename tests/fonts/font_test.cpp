/*
 * Exercises bitmap fonts from raw image to pixels: which byte images load, what the header reader
 * and writer do with them, and how text is measured, drawn, highlighted, cleared and advanced by a
 * line. Drawing tests build a font from a small design, put a window record over a guarded display
 * and compare display bytes, where x counts pixels and y counts rows of eight pixels. Loader tests
 * start from one well-formed 580-byte image and damage copies of it, so a case differs from the
 * good image only where it says. The same images feed both the accept-or-refuse test and the one
 * that checks the exact fault bits.
 */
#include "fonts/font.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "display/palmtop.h"
#include "display/window.h"
#include "fonts/font_format.h"
#include "support/display_fixture.h"
#include "support/fixture_font.h"

namespace kw {
namespace {

using testing::BuildFont;
using testing::CodeFontDesign16;
using testing::CodeFontDesign8;
using testing::FontPtr;
using testing::FontDesign;
using testing::Glyph;
using testing::GuardedDisplay;
using testing::MakeFont;

// A plain window record over the test display (no drawing at creation).
Window MakeWindow(uint8_t* video, int left, int top, int right, int bottom) {
  // Fields not set below stay zero through the value initialisation. Frame and client rectangle
  // coincide, so no border shifts the expected coordinates.
  Window w{};
  w.Video = video;
  w.FrameLeft = w.ClientLeft = static_cast<int16_t>(left);
  w.FrameRight = w.ClientRight = static_cast<int16_t>(right);
  w.FrameTop = w.ClientTop = static_cast<int16_t>(top);
  w.FrameBottom = w.ClientBottom = static_cast<int16_t>(bottom);
  w.CursorX = w.ClientLeft;
  w.CursorY = w.ClientTop;
  return w;
}

// Gives each test its own display. At() reads the byte holding eight vertically stacked pixels at
// pixel column x and byte row y; the display is 128 columns by 30 such rows.
class FontDrawTest : public ::testing::Test {
 protected:
  uint8_t At(int x, int y) { return *ScreenByte(display_.video(), x, y); }
  GuardedDisplay display_;
};

TEST_F(FontDrawTest, EightPixelGlyphsAreStoredAsWholeBytes) {
  FontDesign design;
  // A stride of 4 leaves room for three columns, because the column count takes the first place of
  // an entry.
  design.stride = 4;
  design.first = 'A';
  design.last = 'C';
  design.glyphs = {Glyph{{0x81, 0x42, 0x24}}, Glyph{{}}, Glyph{{0xF0}}};
  FontPtr font = MakeFont(design);
  ASSERT_NE(font, nullptr);
  // Filling with 0x5A makes a stray write visible: no glyph column used here has that value, nor
  // is it blank.
  display_.Fill(0x5A);
  // The text starts at x 10, 'A' adds 3 columns and 'C' adds 1, hence the 14 expected below.
  Window w = MakeWindow(display_.video(), 0, 0, 128, 30);
  // '@' and 'D' lie outside A..C and 'B' has no columns: none moves x.
  EXPECT_EQ(DrawText(font.get(), "@AB DC", &w, 10, 3), 14);
  EXPECT_EQ(At(9, 3), 0x5A);
  EXPECT_EQ(At(10, 3), 0x81);
  EXPECT_EQ(At(11, 3), 0x42);
  EXPECT_EQ(At(12, 3), 0x24);
  EXPECT_EQ(At(13, 3), 0xF0);
  EXPECT_EQ(At(14, 3), 0x5A);
  EXPECT_EQ(At(10, 2), 0x5A);
  EXPECT_EQ(At(10, 4), 0x5A);
  EXPECT_EQ(w.CursorX, 0);  // the cursor is the caller's business
}

TEST_F(FontDrawTest, SixteenPixelGlyphsStoreLowByteAboveHighByte) {
  FontDesign design;
  design.stride = 3;
  design.height = 2;
  design.first = 'A';
  design.last = 'A';
  // With height 2 a column is a 16-bit word: 0x1234 puts 0x34 in byte row 7 and 0x12 in row 8.
  design.glyphs = {Glyph{{0x1234, 0xABCD}}};
  FontPtr font = MakeFont(design);
  ASSERT_NE(font, nullptr);
  Window w = MakeWindow(display_.video(), 0, 0, 128, 30);
  EXPECT_EQ(DrawText(font.get(), "A", &w, 5, 7), 7);
  EXPECT_EQ(At(5, 7), 0x34);
  EXPECT_EQ(At(5, 8), 0x12);
  EXPECT_EQ(At(6, 7), 0xCD);
  EXPECT_EQ(At(6, 8), 0xAB);
  // On the last byte column the lower half falls outside and is dropped.
  EXPECT_EQ(DrawText(font.get(), "A", &w, 20, 29), 22);
  EXPECT_EQ(At(20, 29), 0x34);
  EXPECT_TRUE(display_.GuardsIntact());
}

TEST_F(FontDrawTest, HighCodesAreUnsignedAndDrawn) {
  FontPtr font = MakeFont(CodeFontDesign8(1, 255));
  ASSERT_NE(font, nullptr);
  Window w = MakeWindow(display_.video(), 0, 0, 128, 30);
  // Where plain char is signed these three codes are negative, so they must be converted to 128,
  // 228 and 255 before they index anything. At two columns a character they end at x 6.
  const char text[] = {'\x80', '\xE4', '\xFF', 0};
  EXPECT_EQ(DrawText(font.get(), text, &w, 0, 0), 6);
  EXPECT_EQ(testing::ReadCodeText(display_.video(), 0, 0, 128), std::string(text));
  EXPECT_EQ(TextWidth(font.get(), text), 6);
}

TEST_F(FontDrawTest, ClippedAtClientRightOnly) {
  FontPtr font = MakeFont(CodeFontDesign8());
  ASSERT_NE(font, nullptr);
  display_.Fill(0x5A);
  // The client area is columns 10 to 19, since ClientRight is exclusive. From x 12 there is room
  // for four two-column characters, 'a' to 'd', with 'd' at 18 and its blank column at 19.
  Window w = MakeWindow(display_.video(), 10, 0, 20, 30);
  // Crossing the right edge: exactly ClientRight comes back; nothing beyond.
  EXPECT_EQ(DrawText(font.get(), "abcdefgh", &w, 12, 1), 20);
  EXPECT_EQ(At(18, 1), 'd');
  EXPECT_EQ(At(19, 1), 0x00);
  EXPECT_EQ(At(20, 1), 0x5A);
  // Started at or past the edge: nothing drawn, x unchanged.
  EXPECT_EQ(DrawText(font.get(), "abc", &w, 20, 2), 20);
  EXPECT_EQ(DrawText(font.get(), "abc", &w, 25, 2), 25);
  EXPECT_EQ(At(20, 2), 0x5A);
  // Not clipped on the left: columns left of ClientLeft are drawn.
  EXPECT_EQ(DrawText(font.get(), "a", &w, 5, 3), 7);
  EXPECT_EQ(At(5, 3), 'a');
  // Left of the display nothing is written, but x still counts.
  Window wide = MakeWindow(display_.video(), -50, 0, 128, 30);
  // From x -3, 'a' covers -3 and -2, 'b' covers -1 and 0, and 'c' covers 1 and 2, so the result is
  // 3 although only three columns are visible.
  EXPECT_EQ(DrawText(font.get(), "abc", &wide, -3, 4), 3);
  EXPECT_EQ(At(0, 4), 0x00);  // the blank column of 'b'
  EXPECT_EQ(At(1, 4), 'c');
  // Below the display (a 16-pixel font on byte column 29) nothing spills.
  FontPtr tall = MakeFont(CodeFontDesign16());
  ASSERT_NE(tall, nullptr);
  // This client area is larger than the display in both directions, so clipping to ClientRight
  // alone would not keep the writes inside video memory.
  Window all = MakeWindow(display_.video(), 0, 0, 500, 40);
  DrawText(tall.get(), "a long line of text that runs off the display on the right", &all, 100, 29);
  DrawText(tall.get(), "abc", &all, 0, 35);
  EXPECT_TRUE(display_.GuardsIntact());
}

TEST(FontMeasureTest, ProportionalAndFixedWidths) {
  FontDesign prop;
  prop.stride = 4;
  prop.first = 'a';
  prop.last = 'c';
  prop.glyphs = {Glyph{{1}}, Glyph{{1, 2, 3}}, Glyph{{}}};
  FontPtr p = MakeFont(prop);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(TextWidth(p.get(), "abcab"), 1 + 3 + 0 + 1 + 3);
  EXPECT_EQ(TextWidth(p.get(), "aXz "), 1);  // codes outside a..c count 0
  EXPECT_EQ(TextWidth(p.get(), ""), 0);
  // Widths is indexed by the character code itself, not by its distance from FirstChar, and codes
  // without an entry hold 0.
  EXPECT_EQ(p->Widths['b'], 3);
  EXPECT_EQ(p->Widths['X'], 0);

  FontDesign fixed = prop;
  fixed.fixed = 1;
  FontPtr f = MakeFont(fixed);
  ASSERT_NE(f, nullptr);
  // Every byte counts Stride - 1, glyph or not.
  EXPECT_EQ(TextWidth(f.get(), "aXz "), 4 * 3);
  EXPECT_EQ(f->Widths[1], 3);
  EXPECT_EQ(f->Widths[255], 3);
  // Code 0 ends a string, and its width stays 0 even in a fixed-width font.
  EXPECT_EQ(f->Widths[0], 0);
}

TEST(FontMeasureTest, WidthSaturatesAt32767) {
  FontDesign wide;
  wide.stride = 1001;  // 1000 pixels a character (a word count: 16 pixels)
  wide.height = 2;
  wide.first = 'a';
  wide.last = 'a';
  wide.glyphs = {Glyph{std::vector<uint16_t>(1000, 0xFF)}};
  FontPtr prop = MakeFont(wide);
  ASSERT_NE(prop, nullptr);
  std::string text(40, 'a');  // 40000 pixels
  // Three characters stay below the limit and give the exact sum; forty would give 40000, more
  // than a signed 16-bit number holds, and must stop at 32767 instead of wrapping negative.
  EXPECT_EQ(TextWidth(prop.get(), "aaa"), 3000);
  EXPECT_EQ(TextWidth(prop.get(), text.c_str()), 32767);
  wide.fixed = 1;
  FontPtr fixed = MakeFont(wide);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(TextWidth(fixed.get(), text.c_str()), 32767);
}

TEST_F(FontDrawTest, HighlightLineInvertsOneRowAndTwiceRestores) {
  for (bool tall : {false, true}) {
    SCOPED_TRACE(tall ? "16-pixel" : "8-pixel");
    FontPtr font = MakeFont(tall ? CodeFontDesign16() : CodeFontDesign8());
    ASSERT_NE(font, nullptr);
    display_.Fill(-1);
    auto before = display_.Snapshot();
    Window w = MakeWindow(display_.video(), 6, 2, 60, 10);
    HighlightLine(font.get(), 1, &w);
    int yr = tall ? 4 : 3;
    for (int x = 0; x < 128; ++x) {
      for (int y = 0; y < 30; ++y) {
        uint8_t* p = ScreenByte(display_.video(), x, y);
        // The snapshot is laid out like video memory, so the pointer's offset finds the old byte
        // without the test knowing how x and y map to addresses.
        uint8_t old = before[p - display_.video()];
        bool row = x >= 6 && x < 60 && (y == yr || (tall && y == yr + 1));
        ASSERT_EQ(*p, row ? static_cast<uint8_t>(~old) : old) << x << "," << y;
      }
    }
    // Inverting the same bytes again must bring back the earlier contents exactly, which is how a
    // highlight can be removed without redrawing the text.
    HighlightLine(font.get(), 1, &w);
    EXPECT_EQ(display_.Snapshot(), before);
  }
}

TEST_F(FontDrawTest, ClearToLineEndBlanksToTheClientEdge) {
  FontPtr small = MakeFont(CodeFontDesign8());
  FontPtr tall = MakeFont(CodeFontDesign16());
  ASSERT_NE(small, nullptr);
  ASSERT_NE(tall, nullptr);
  display_.Fill(0x5A);
  Window w = MakeWindow(display_.video(), 6, 2, 60, 10);
  // The font only decides how many byte rows are blanked: row 3 alone for the small one, rows 6
  // and 7 for the tall one.
  ClearToLineEnd(small.get(), 50, 3, &w);
  ClearToLineEnd(tall.get(), 55, 6, &w);
  ClearToLineEnd(small.get(), 60, 8, &w);  // at ClientRight: nothing
  for (int x = 0; x < 128; ++x) {
    EXPECT_EQ(At(x, 3), x >= 50 && x < 60 ? 0 : 0x5A) << x;
    EXPECT_EQ(At(x, 6), x >= 55 && x < 60 ? 0 : 0x5A) << x;
    EXPECT_EQ(At(x, 7), x >= 55 && x < 60 ? 0 : 0x5A) << x;
    EXPECT_EQ(At(x, 8), 0x5A) << x;
  }
}

TEST(LineFeedTest, MovesOnlyWhenTheNextLineFitsWhole) {
  FontPtr small = MakeFont(CodeFontDesign8());
  FontPtr tall = MakeFont(CodeFontDesign16());
  ASSERT_NE(small, nullptr);
  ASSERT_NE(tall, nullptr);
  // Only the cursor is checked here, so a plain zeroed buffer does instead of the guarded display.
  uint8_t video[kVideoBytes] = {};
  Window w = MakeWindow(video, 4, 0, 40, 2);
  w.CursorX = 30;
  EXPECT_EQ(LineFeed(small.get(), &w), 1);
  EXPECT_EQ(w.CursorY, 1);
  EXPECT_EQ(w.CursorX, 4);
  w.CursorX = 30;
  // The next line would occupy row 2, which is already ClientBottom. The refusal returns 0 and
  // leaves the cursor wholly alone, CursorX included.
  EXPECT_EQ(LineFeed(small.get(), &w), 0);
  EXPECT_EQ(w.CursorY, 1);
  EXPECT_EQ(w.CursorX, 30);

  Window t = MakeWindow(video, 0, 3, 40, 8);  // room for two 16-pixel lines
  // The cursor goes from 3 to 5, and that line ends at 7. Another step would need rows 7 and 8,
  // ending at 9, past the bottom of 8.
  EXPECT_EQ(LineFeed(tall.get(), &t), 1);
  EXPECT_EQ(t.CursorY, 5);
  EXPECT_EQ(LineFeed(tall.get(), &t), 0);
  EXPECT_EQ(t.CursorY, 5);
}

// --- Which files the loader takes ---------------------------------------

FontDesign Example8() {
  // The size is 10 header bytes plus 95 entries of 6 bytes each.
  FontDesign design;  // Stride 6, Height 1, 32..126: 580 bytes
  for (int c = 32; c <= 126; ++c) design.glyphs.push_back(Glyph{{0x3C, 0x42, 0x3C}});
  return design;
}

std::vector<uint8_t> Image(const FontDesign& design) { return BuildFont(design); }

// Overwrites two bytes in place, low byte first; the image must already reach offset + 1. Negative
// values come out in two's complement, so -6 is stored as FA FF.
void Put16(std::vector<uint8_t>& image, size_t offset, int value) {
  image[offset] = static_cast<uint8_t>(value & 0xFF);
  image[offset + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// One loader input with its expected verdict. The name becomes part of a googletest test name, so
// it must be unique and use only letters, digits and underscores.
struct ImageCase {
  const char* name;
  std::vector<uint8_t> image;
  bool accepted;
};

std::vector<ImageCase> ImageCases() {
  std::vector<ImageCase> cases;
  std::vector<uint8_t> good = Image(Example8());
  cases.push_back({"example_580_bytes", good, true});
  {
    auto img = good;
    img.pop_back();
    cases.push_back({"one_byte_short", img, false});
  }
  {
    auto img = good;
    img.insert(img.end(), 100, 0xEE);
    cases.push_back({"longer_than_needed", img, true});
  }
  cases.push_back({"empty", {}, false});
  // Nine bytes, one short of the 10-byte header.
  cases.push_back({"header_cut", std::vector<uint8_t>(good.begin(), good.begin() + 9), false});
  {
    auto img = good;
    Put16(img, 0, 0);
    cases.push_back({"stride_0", img, false});
  }
  {
    auto img = good;
    Put16(img, 0, -6);
    cases.push_back({"stride_negative", img, false});
  }
  {
    auto img = good;
    Put16(img, 2, 0);
    cases.push_back({"height_0", img, false});
  }
  {
    auto img = good;
    Put16(img, 2, 3);
    cases.push_back({"height_3", img, false});
  }
  {
    auto img = good;
    // Offset 4 holds FirstChar, so the range becomes 127 to 126 and no entries are required.
    Put16(img, 4, 127);  // no entries: the file is longer than it needs
    cases.push_back({"last_below_first", img, true});
    cases.push_back({"last_below_first_header_only", std::vector<uint8_t>(img.begin(), img.begin() + 10), true});
  }
  {
    auto img = good;
    // LastChar 127 asks for 96 entries, 586 bytes, while the image still has 580.
    Put16(img, 6, 127);  // one entry more than the file holds
    cases.push_back({"last_beyond_data", img, false});
  }
  {
    auto img = good;
    // The entry of code c starts at 10 + (c - 32) * 6, which is 208 for 'A', and its first byte is
    // the column count. That byte uses up one of the 6, so 5 is the highest valid count.
    img[10 + (65 - 32) * 6] = 6;  // 'A' claims 6 columns in a stride of 6
    cases.push_back({"column_count_over_stride", img, false});
  }
  {
    auto img = good;
    img[10 + (65 - 32) * 6] = 5;
    cases.push_back({"column_count_at_stride_minus_1", img, true});
  }
  {
    // A 16-pixel font: Stride 9, 32..126, 1720 bytes.
    FontDesign tall = Example8();
    tall.stride = 9;
    tall.height = 2;
    auto img = Image(tall);
    // Entries take 9 * 2 = 18 bytes, so 10 + 95 * 18 = 1720. Tying the verdict to the size makes
    // the case fail if the builder produces any other length.
    cases.push_back({"example_16_pixel_1720_bytes", img, img.size() == 1720});
    auto short_img = img;
    short_img.pop_back();
    cases.push_back({"16_pixel_one_byte_short", short_img, false});
    auto over = img;
    // The low byte of this count is 0 and only the high byte is set, so a check that read a single
    // byte would wrongly take the font.
    Put16(over, 10 + (65 - 32) * 18, 0x0100);  // column count 256 as a word
    cases.push_back({"16_pixel_column_count_over_stride", over, false});
  }
  {
    // Entry of code 0 can never be drawn; its column count does not matter.
    FontDesign design = testing::CodeFontDesign8(0, 10);
    auto img = Image(design);
    img[10] = 200;
    cases.push_back({"undrawable_code_0_ignored", img, true});
  }
  {
    auto img = good;
    // The bytes after the entries are mere padding; this case and the next pin the size limit from
    // both sides.
    img.resize(65525, 0);
    cases.push_back({"65525_bytes", img, true});
    img.push_back(0);
    cases.push_back({"65526_bytes", img, false});
  }
  return cases;
}

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ImageCase. Without it a failure would print the image's bytes instead of the case name.
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class FontImageTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(FontImageTest, AcceptsOnlyFontsThatMatchTheirHeader) {
  const ImageCase& c = GetParam();
  Font* font = FontFromImage(c.image.data(), c.image.size());
  EXPECT_EQ(font != nullptr, c.accepted);
  if (font != nullptr) {
    EXPECT_EQ(font->Glyphs, font->Image + 10);
    EXPECT_EQ(font->ImageSize, c.image.size());
    // Accepted strides are positive, so joining the two bytes without sign extension gives the
    // same number as the signed field.
    EXPECT_EQ(font->Stride, c.image[0] | (c.image[1] << 8));
  }
  // Refused images reach this call too, with a null font.
  FreeFont(font);
}

INSTANTIATE_TEST_SUITE_P(Images, FontImageTest, ::testing::ValuesIn(ImageCases()),
                         [](const ::testing::TestParamInfo<ImageCase>& info) {
                           return std::string(info.param.name);
                         });

// What CheckFontImage finds, one bit a fault: the tools report each by name.
TEST(FontCheckTest, EachFaultHasItsOwnBit) {
  const std::vector<uint8_t> good = Image(Example8());
  // Works on a fresh copy with one header field replaced, leaving the shared image untouched for
  // the other rows.
  auto with = [&good](size_t offset, int value) {
    auto img = good;
    Put16(img, offset, value);
    return img;
  };
  auto wide = good;
  wide[10 + (65 - 32) * 6] = 6;  // 'A' claims 6 columns in a stride of 6
  auto large = good;
  large.resize(65526, 0);
  // The faults are the complete expected mask, compared for equality, so an extra bit fails as
  // much as a missing one.
  struct Case {
    const char* name;
    std::vector<uint8_t> image;
    uint16_t faults;
  } cases[] = {
      {"good", good, 0},
      {"empty", {}, kFontEmpty | kFontShortHeader},
      {"header_cut", std::vector<uint8_t>(good.begin(), good.begin() + 9), kFontShortHeader},
      {"stride_0", with(0, 0), kFontBadStride},
      {"height_3", with(2, 3), kFontBadHeight},
      {"stride_0_height_3", with(0, 0), kFontBadStride | kFontBadHeight},
      {"one_byte_short", std::vector<uint8_t>(good.begin(), good.end() - 1), kFontShortEntries},
      {"wide_glyph", wide, kFontWideGlyph},
      {"too_large", large, kFontTooLarge},
  };
  // Adds the second fault to the row "stride_0_height_3", since the helper changes one field only.
  // The index is that row's position: inserting a row above it means changing the 5.
  Put16(cases[5].image, 2, 3);
  const uint16_t all[] = {kFontEmpty,     kFontTooLarge,     kFontShortHeader, kFontBadStride,
                          kFontBadHeight, kFontShortEntries, kFontWideGlyph};
  uint16_t seen = 0;
  for (uint16_t bit : all) {
    EXPECT_EQ(std::popcount(bit), 1) << bit;
    // The bits seen so far are gathered in one mask, so two faults sharing a bit are caught here.
    EXPECT_EQ(seen & bit, 0) << bit;
    seen = static_cast<uint16_t>(seen | bit);
  }
  for (const Case& c : cases) {
    EXPECT_EQ(CheckFontImage(c.image.data(), c.image.size()).Faults, c.faults) << c.name;
  }
}

// The header's five numbers are stored little-endian, low byte first, and
// read back as they were, over the whole 16-bit range.
TEST(FontHeaderTest, WritesAndReadsFiveLittleEndianNumbers) {
  // The first row has ten different bytes, so swapped bytes or fields show up; the others add
  // negative numbers and both ends of the 16-bit range.
  const FontFileHeader cases[] = {
      {0x0102, 0x0304, 0x0506, 0x0708, 0x090A},
      {300, 2, -1, 0x7FFF, -32768},
      {-2, 1, 0x00FF, 0x0100, 0},
  };
  for (const FontFileHeader& h : cases) {
    SCOPED_TRACE(h.Stride);
    // One byte more than the header, kept as a marker to show that the writer stops in time.
    uint8_t bytes[kFontHeaderBytes + 1];
    std::memset(bytes, 0xEE, sizeof bytes);
    WriteFontHeader(h, bytes);
    const int16_t fields[] = {h.Stride, h.Height, h.FirstChar, h.LastChar, h.FixedWidth};
    for (size_t i = 0; i < 5; ++i) {
      // The unsigned form keeps the shift from dragging the sign along: -2 becomes 0xFFFE, whose
      // high byte is 0xFF, while shifting the signed value would give -1.
      const uint16_t v = static_cast<uint16_t>(fields[i]);
      EXPECT_EQ(bytes[2 * i], v & 0xFF) << i;
      EXPECT_EQ(bytes[2 * i + 1], v >> 8) << i;
    }
    EXPECT_EQ(bytes[kFontHeaderBytes], 0xEE);  // nothing past the header
    const FontFileHeader back = ReadFontHeader(bytes);
    EXPECT_EQ(back.Stride, h.Stride);
    EXPECT_EQ(back.Height, h.Height);
    EXPECT_EQ(back.FirstChar, h.FirstChar);
    EXPECT_EQ(back.LastChar, h.LastChar);
    EXPECT_EQ(back.FixedWidth, h.FixedWidth);
  }
}

// LastChar below FirstChar: a header and no entries. The font loads, draws
// nothing, measures 0 (Stride - 1 a character when fixed-width) and never
// reads past its 10 bytes (the sanitizer builds check).
TEST_F(FontDrawTest, FontWithoutEntriesDrawsAndMeasuresNothing) {
  for (int16_t fixed : {0, 1}) {
    for (int16_t height : {1, 2}) {
      // Exactly the header and nothing more, so any read of an entry would leave the buffer.
      std::vector<uint8_t> img(10, 0);
      Put16(img, 0, 6);
      Put16(img, 2, height);
      Put16(img, 4, 200);
      Put16(img, 6, 32);
      Put16(img, 8, fixed);
      Font* font = FontFromImage(img.data(), img.size());
      ASSERT_NE(font, nullptr);
      const char text[] = "Hello \x82\xFF";
      display_.Fill(-1);
      auto before = display_.Snapshot();
      Window w = MakeWindow(display_.video(), 0, 0, 128, 30);
      // x stays at 5 even for the fixed-width font, although the same eight bytes measure 8 * 5 =
      // 40 below.
      EXPECT_EQ(DrawText(font, text, &w, 5, 3), 5);
      EXPECT_EQ(display_.Snapshot(), before);
      EXPECT_EQ(TextWidth(font, text), fixed ? 8 * 5 : 0);
      const uint32_t* widths = TextWidthTableOf(font);
      ASSERT_NE(widths, nullptr);
      for (int c = 1; c < 256; ++c) EXPECT_EQ(widths[c], fixed ? 5 : 0) << c;
      FreeFont(font);
    }
  }
}

}  // namespace
}  // namespace kw
