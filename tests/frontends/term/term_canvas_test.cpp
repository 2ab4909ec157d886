// The terminal's picture of the page: braille cells and the output that
// updates a terminal, read back through a small terminal model.
#ifdef KW_HAVE_TERM
#include "frontends/term/term_canvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/palmtop.h"
#include "frontends/frontend_modules.h"

namespace kw::host::term {
namespace {

// Sets page pixel (px, py) in a display memory.
void SetInk(uint8_t* vram, int px, int py) {
  uint8_t* byte = ScreenByte(vram, px, py / 8);
  ASSERT_NE(byte, nullptr);
  *byte |= static_cast<uint8_t>(0x80 >> (py % 8));
}

// A terminal that understands what TermCanvas writes: cursor positioning,
// clearing, SGR (reverse video kept, colours ignored) and UTF-8 characters.
// It counts the characters written, so that tests can see how much was
// redrawn.
struct FakeTerminal {
  int cols, rows;
  std::vector<std::u32string> screen;
  std::vector<std::vector<bool>> reversed;
  int row = 0, col = 0;
  int written = 0;
  bool reverse = false;

  FakeTerminal(int c, int r)
      : cols(c), rows(r), screen(r, std::u32string(c, U' ')), reversed(r, std::vector<bool>(c)) {}

  void Sgr(const std::string& params) {
    size_t pos = 0;
    while (pos <= params.size()) {
      size_t end = params.find(';', pos);
      if (end == std::string::npos) end = params.size();
      std::string n = params.substr(pos, end - pos);
      if (n == "7") reverse = true;
      if (n == "27" || n == "0" || n.empty()) reverse = false;
      if (n == "38" || n == "48") pos = params.find(';', params.find(';', end + 1) + 1);
      else pos = end;
      if (pos == std::string::npos) break;
      ++pos;
    }
  }

  void Feed(const std::string& out) {
    size_t i = 0;
    while (i < out.size()) {
      unsigned char b = static_cast<unsigned char>(out[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, out.size());
        ASSERT_EQ(out[i + 1], '[');
        size_t j = i + 2;
        while (j < out.size() && !(out[j] >= 0x40 && out[j] <= 0x7E)) ++j;
        ASSERT_LT(j, out.size());
        std::string params = out.substr(i + 2, j - i - 2);
        char final = out[j];
        if (final == 'H') {
          int r = 1, c = 1;
          if (!params.empty()) std::sscanf(params.c_str(), "%d;%d", &r, &c);
          row = r - 1;
          col = c - 1;
        } else if (final == 'J') {
          ASSERT_EQ(params, "2");
          for (auto& line : screen) line.assign(static_cast<size_t>(cols), U' ');
        } else {
          ASSERT_EQ(final, 'm') << "unexpected sequence " << params << final;
          Sgr(params);
        }
        i = j + 1;
        continue;
      }
      char32_t ch;
      if (b < 0x80) {
        ch = b;
        i += 1;
      } else {
        ASSERT_EQ(b & 0xF0, 0xE0) << "only 3-byte UTF-8 expected";
        ASSERT_LE(i + 3, out.size());
        ch = ((b & 0x0F) << 12) | ((out[i + 1] & 0x3F) << 6) | (out[i + 2] & 0x3F);
        i += 3;
      }
      ASSERT_TRUE(row >= 0 && row < rows && col >= 0 && col < cols)
          << "write outside the terminal at " << row << "," << col;
      screen[static_cast<size_t>(row)][static_cast<size_t>(col)] = ch;
      reversed[static_cast<size_t>(row)][static_cast<size_t>(col)] = reverse;
      ++col;
      ++written;
    }
  }

  // The dot at page pixel (px, py) as the braille cell at terminal cell
  // (left + px / 2, top + py / 4), 0-based, shows it: 1 raised, 0 not, -1
  // when that cell is no braille.
  int Dot(int left, int top, int px, int py) const {
    char32_t ch = screen[static_cast<size_t>(top + py / 4)][static_cast<size_t>(left + px / 2)];
    if (ch < 0x2800 || ch > 0x28FF) return -1;
    static const int bit[4][2] = {{0, 3}, {1, 4}, {2, 5}, {6, 7}};
    return ((ch - 0x2800) >> bit[py % 4][px % 2]) & 1;
  }
  bool Reversed(int left, int top, int px, int py) const {
    return reversed[static_cast<size_t>(top + py / 4)][static_cast<size_t>(left + px / 2)];
  }
  // Page pixel (px, py) decoded: 1 ink, 0 paper, -1 no braille. A raised dot
  // is ink, except in reverse video, where it is paper.
  int Pixel(int left, int top, int px, int py) const {
    int dot = Dot(left, top, px, py);
    if (dot < 0) return -1;
    return Reversed(left, top, px, py) ? 1 - dot : dot;
  }

  bool ShowsPage(const uint8_t* vram, int left, int top) const {
    for (int py = 0; py < 240; ++py) {
      for (int px = 0; px < 128; ++px) {
        if (Pixel(left, top, px, py) != (PageInk(vram, px, py) ? 1 : 0)) return false;
      }
    }
    return true;
  }

  std::u32string Text() const {
    std::u32string all;
    for (const auto& line : screen) all += line;
    return all;
  }
};

TEST(BrailleCells, DotBitsFollowUnicodeOrder) {
  // Each pixel of cell (5, 7) alone, with the bit it must raise.
  struct Case {
    int dx, dy;
    uint8_t bit;
  };
  const Case cases[] = {{0, 0, 0x01}, {0, 1, 0x02}, {0, 2, 0x04}, {1, 0, 0x08},
                        {1, 1, 0x10}, {1, 2, 0x20}, {0, 3, 0x40}, {1, 3, 0x80}};
  for (const Case& c : cases) {
    uint8_t vram[kVideoBytes] = {};
    SetInk(vram, 5 * 2 + c.dx, 7 * 4 + c.dy);
    EXPECT_EQ(BrailleDots(vram, 5, 7), c.bit) << c.dx << "," << c.dy;
    EXPECT_EQ(BrailleDots(vram, 4, 7), 0);
    EXPECT_EQ(BrailleDots(vram, 5, 6), 0);
  }
  // The page's corners: the physical bottom-left and top-right bytes.
  uint8_t vram[kVideoBytes] = {};
  vram[3810] = 0x80;  // ScreenByte(0, 0), bit 7: page pixel (0, 0)
  vram[29] = 0x01;    // ScreenByte(127, 29), bit 0: page pixel (127, 239)
  EXPECT_EQ(BrailleDots(vram, 0, 0), 0x01);
  EXPECT_EQ(BrailleDots(vram, 63, 59), 0x80);
}

TEST(BrailleCells, Utf8) {
  struct Case {
    uint8_t dots;
    const char* utf8;
  };
  const Case cases[] = {{0x00, "\xE2\xA0\x80"}, {0x01, "\xE2\xA0\x81"}, {0x3F, "\xE2\xA0\xBF"},
                        {0x40, "\xE2\xA1\x80"}, {0xFF, "\xE2\xA3\xBF"}};
  for (const Case& c : cases) {
    std::string out;
    AppendBraille(out, c.dots);
    EXPECT_EQ(out, c.utf8) << int(c.dots);
  }
}

// A display memory with a recognisable pattern: every pixel different from
// its neighbours somewhere, all four page edges inked.
void Pattern(uint8_t* vram) {
  for (int i = 0; i < kVideoBytes; ++i) vram[i] = static_cast<uint8_t>((i * 37 + 11) ^ (i >> 3));
}

TEST(TermCanvas, DrawsWholePageThenOnlyChanges) {
  for (bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour" : "plain");
    // Sizes: exact, wider and taller (the page is centred).
    struct Size {
      int cols, rows, left, top;
    };
    for (Size s : {Size{64, 60, 0, 0}, Size{80, 66, 8, 3}, Size{65, 61, 0, 0}}) {
      SCOPED_TRACE(::testing::Message() << s.cols << "x" << s.rows);
      uint8_t vram[kVideoBytes];
      Pattern(vram);
      TermCanvas canvas(colour);
      FakeTerminal term(s.cols, s.rows);
      term.Feed(canvas.Render(vram, s.cols, s.rows));
      EXPECT_TRUE(term.ShowsPage(vram, s.left, s.top));
      EXPECT_EQ(term.written, 64 * 60);

      // Nothing changed: nothing written.
      EXPECT_EQ(canvas.Render(vram, s.cols, s.rows), "");

      // One pixel changes: one cell is rewritten.
      vram[1000] ^= 0x10;
      term.written = 0;
      term.Feed(canvas.Render(vram, s.cols, s.rows));
      EXPECT_EQ(term.written, 1);
      EXPECT_TRUE(term.ShowsPage(vram, s.left, s.top));

      // After Invalidate (someone cleared the screen) everything again.
      canvas.Invalidate();
      FakeTerminal fresh(s.cols, s.rows);
      fresh.Feed(canvas.Render(vram, s.cols, s.rows));
      EXPECT_TRUE(fresh.ShowsPage(vram, s.left, s.top));
    }
  }
}

// The cells shown differently on two screens of the terminal (another
// pattern, or the same pattern in reverse video).
int CellsThatDiffer(const FakeTerminal& a, const FakeTerminal& b) {
  int n = 0;
  for (int r = 0; r < a.rows; ++r) {
    for (int c = 0; c < a.cols; ++c) {
      if (a.screen[r][c] != b.screen[r][c] || a.reversed[r][c] != b.reversed[r][c]) ++n;
    }
  }
  return n;
}

// A change of screen writes exactly the cells that show differently after
// it: two cells far apart, scattered cells in every row, a page turned
// (other text in the same layout: the status line and the margins stay).
TEST(TermCanvas, WritesOnlyTheCellsThatChanged) {
  struct Case {
    const char* name;
    void (*change)(uint8_t* vram);
  };
  const Case cases[] = {
      {"two cells far apart in one row",
       [](uint8_t* vram) {
         *ScreenByte(vram, 3, 10) ^= 0x01;
         *ScreenByte(vram, 120, 10) ^= 0x01;
       }},
      {"every third cell",
       [](uint8_t* vram) {
         for (int py = 0; py < 240; py += 4)
           for (int px = 0; px < 128; px += 6) *ScreenByte(vram, px, py / 8) ^= 0x80 >> (py % 8);
       }},
      {"a page turned",
       [](uint8_t* vram) {
         // The text's lines (below the status line, within the margins)
         // change, the gaps between words and lines mostly stay blank.
         for (int py = 12; py < 236; ++py) {
           for (int px = 2; px < 126; ++px) {
             bool word = (px / 9 + py / 10) % 3 != 0 && py % 10 < 8;
             uint8_t* byte = ScreenByte(vram, px, py / 8);
             uint8_t bit = static_cast<uint8_t>(0x80 >> (py % 8));
             *byte = static_cast<uint8_t>((*byte & ~bit) |
                                          (word && ((px * 7 + py * 3) % 5 < 2) ? bit : 0));
           }
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t vram[kVideoBytes];
    Pattern(vram);
    // Before: a page of text in the same layout as after, other words.
    for (int py = 12; py < 236; ++py) {
      for (int px = 2; px < 126; ++px) {
        bool word = (px / 7 + py / 10) % 4 != 0 && py % 10 < 8;
        uint8_t* byte = ScreenByte(vram, px, py / 8);
        uint8_t bit = static_cast<uint8_t>(0x80 >> (py % 8));
        *byte = static_cast<uint8_t>((*byte & ~bit) | (word && ((px + py) % 3 == 0) ? bit : 0));
      }
    }
    TermCanvas canvas(true);
    FakeTerminal term(80, 66);
    term.Feed(canvas.Render(vram, 80, 66));
    FakeTerminal before = term;
    c.change(vram);
    term.written = 0;
    term.Feed(canvas.Render(vram, 80, 66));
    EXPECT_TRUE(term.ShowsPage(vram, 8, 3));
    int differ = CellsThatDiffer(before, term);
    EXPECT_GT(differ, 1);
    EXPECT_EQ(term.written, differ);
  }
}

// An inverted band as the status line and a highlighted entry show it:
// light strokes (a "T" and an "H" in 5 x 7 pixels, repeated) on a field of
// ink. Shown as ink dots, it would be a field of dots with holes; reversed,
// the raised dots are the strokes.
TEST(TermCanvas, MostlyInkCellsAreReversedSoInvertedTextReads) {
  static const char* kGlyphs[7] = {"#####.#...#", "..#...#...#", "..#...#####",
                                   "..#...#...#", "..#...#...#", "..#...#...#",
                                   "..#...#...#"};
  uint8_t vram[kVideoBytes] = {};
  auto stroke = [](int px, int py) {  // a light stroke of the band's text
    int gx = px % 12;
    int gy = py - 1;
    return gy >= 0 && gy < 7 && gx < 11 && kGlyphs[gy][gx] == '#';
  };
  for (int py = 0; py < 9; ++py)
    for (int px = 0; px < 128; ++px)
      if (!stroke(px, py)) SetInk(vram, px, py);
  // Below the band, ordinary dark text on light: a few ink pixels.
  for (int px = 0; px < 128; px += 3) SetInk(vram, px, 20);

  for (bool colour : {false, true}) {
    SCOPED_TRACE(colour ? "colour" : "plain");
    TermCanvas canvas(colour);
    FakeTerminal term(64, 60);
    term.Feed(canvas.Render(vram, 64, 60));
    // Decoded with the reversed cells inverted back: exactly the memory.
    EXPECT_TRUE(term.ShowsPage(vram, 0, 0));
    // The band's cells (rows 0..7: two cell rows) are reversed; their raised
    // dots are the strokes, so the text reads as text.
    for (int py = 0; py < 8; ++py) {
      for (int px = 0; px < 128; ++px) {
        ASSERT_TRUE(term.Reversed(0, 0, px, py)) << px << "," << py;
        ASSERT_EQ(term.Dot(0, 0, px, py), stroke(px, py) ? 1 : 0) << px << "," << py;
      }
    }
    // Light cells stay as they are: raised dots are ink.
    for (int px = 0; px < 128; ++px) {
      EXPECT_FALSE(term.Reversed(0, 0, px, 20));
      EXPECT_EQ(term.Dot(0, 0, px, 20), px % 3 == 0 ? 1 : 0);
    }
  }
}

// A cell is reversed when more than half its dots are ink; at half, as the
// cell on its left is.
TEST(BrailleCells, ReversedWhenMostlyInk) {
  for (bool left : {false, true}) {
    EXPECT_FALSE(ShownReversed(0x00, left));
    EXPECT_EQ(ShownReversed(0x0F, left), left);  // 4 of 8
    EXPECT_FALSE(ShownReversed(0x07, left));     // 3 of 8
    EXPECT_TRUE(ShownReversed(0x1F, left));      // 5 of 8
    EXPECT_TRUE(ShownReversed(0xFF, left));
  }
}

TEST(TermCanvas, TooSmallShowsMessageUntilItFits) {
  uint8_t vram[kVideoBytes];
  Pattern(vram);
  TermCanvas canvas(true);
  struct Size {
    int cols, rows;
  };
  for (Size s : {Size{80, 24}, Size{63, 60}, Size{64, 59}, Size{20, 10}}) {
    SCOPED_TRACE(::testing::Message() << s.cols << "x" << s.rows);
    FakeTerminal term(s.cols, s.rows);
    term.Feed(canvas.Render(vram, s.cols, s.rows));
    std::u32string text = term.Text();
    for (char32_t ch : text) EXPECT_TRUE(ch < 0x2800 || ch > 0x28FF) << "braille drawn";
    // The message names the size needed and the size there is.
    std::string ascii;
    for (char32_t ch : text) ascii += static_cast<char>(ch);
    std::string collapsed;
    for (char ch : ascii) {
      if (ch != ' ' || (!collapsed.empty() && collapsed.back() != ' ')) collapsed += ch;
    }
    EXPECT_NE(collapsed.find("64 x 60"), std::string::npos) << collapsed;
    char have[32];
    std::snprintf(have, sizeof have, "%d x %d", s.cols, s.rows);
    EXPECT_NE(collapsed.find(have), std::string::npos) << collapsed;
    // Shown once, not redrawn at every present.
    EXPECT_EQ(canvas.Render(vram, s.cols, s.rows), "");
  }
  // Enlarged: the page comes back whole.
  FakeTerminal term(64, 60);
  term.Feed(canvas.Render(vram, 64, 60));
  EXPECT_TRUE(term.ShowsPage(vram, 0, 0));
}

}  // namespace
}  // namespace kw::host::term
#endif
