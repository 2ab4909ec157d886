#include "dialogs/message_box.h"

#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "display/window.h"

namespace kw::testing {
namespace {

class MessageBoxTest : public DialogTest {
 protected:
  // The lines shown in an open box: one per line pitch of the menu font.
  std::vector<std::string> Lines(const Window* box, int count) {
    return Rows(vram(), box->ClientTop, MenuFont->Height, count, box->ClientLeft,
                box->ClientRight);
  }
};

struct BoxCase {
  const char* name;
  std::string text;
  int menu_height;
  int title_height;
  std::vector<std::string> lines;
  int x, y, w, h;
};

// The code font is two pixels a character, so a line of k characters is 2k
// pixels wide and w = 2k + 9.
const std::vector<BoxCase>& BoxCases() {
  static const std::vector<BoxCase> cases = {
      {"AbortNotice8", " | Hit any key | to abort | ", 1, 1,
       {" ", " Hit any key ", " to abort ", " "}, 64 - 35 / 2, 12, 35, 6},
      {"AbortNotice16", " | Hit any key | to abort | ", 2, 2,
       {" ", " Hit any key ", " to abort ", " "}, 64 - 35 / 2, 10, 35, 11},
      {"Widest50", std::string(25, 'a') + "|b", 1, 1, {std::string(25, 'a'), "b"}, 35, 13, 59, 4},
      {"Widest52", "b|" + std::string(25, 'a') + "!", 1, 1,
       {"b", std::string(25, 'a') + "!"}, 34, 13, 61, 4},
      {"DoubleSeparators", "one||two|||three", 1, 1, {"one", "two", "three"}, 64 - 19 / 2, 13,
       19, 5},
      {"NoSeparator", "single", 1, 1, {"single"}, 64 - 21 / 2, 14, 21, 3},
      {"Empty", "", 1, 1, {}, 60, 14, 9, 2},
      {"OnlySeparators", "|||", 2, 2, {}, 60, 14, 9, 3},
  };
  return cases;
}

TEST_F(MessageBoxTest, SizesPositionsAndLines) {
  for (const BoxCase& c : BoxCases()) {
    SCOPED_TRACE(c.name);
    UseFonts(c.menu_height, c.title_height);
    FillBackdrop();
    Window* box = OpenMessageBox(c.text.c_str(), "T");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->FrameLeft, c.x);
    EXPECT_EQ(box->FrameTop, c.y);
    EXPECT_EQ(box->FrameRight - box->FrameLeft, c.w);
    EXPECT_EQ(box->FrameBottom - box->FrameTop, c.h);
    EXPECT_EQ(Covered(vram()), (Area{c.x, c.x + c.w, c.y, c.y + c.h}));
    EXPECT_EQ(Lines(box, static_cast<int>(c.lines.size())), c.lines);
    FreeWindow(box);
    EXPECT_EQ(Covered(vram()), Area{});
  }
}

TEST_F(MessageBoxTest, WidthFollowsA50And51PixelLine) {
  // The same rule with odd widths the code font cannot make: a font whose
  // glyph 'w' is 50 columns and 'v' 51 columns wide.
  FontDesign design;
  design.stride = 52;
  design.first = 'v';
  design.last = 'w';
  design.glyphs = {Glyph{std::vector<uint16_t>(51, 1)}, Glyph{std::vector<uint16_t>(50, 1)}};
  FontPtr wide = MakeFont(design);
  ASSERT_NE(wide, nullptr);
  MenuFont = wide.get();
  for (auto [text, w, x] : {std::tuple{"w", 59, 35}, std::tuple{"v", 60, 34}}) {
    Window* box = OpenMessageBox(text, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->FrameRight - box->FrameLeft, w) << text;
    EXPECT_EQ(box->FrameLeft, x) << text;
    FreeWindow(box);
  }
}

TEST_F(MessageBoxTest, ShowsAtMostTwentyLines) {
  std::string text;
  for (int i = 0; i < 25; ++i) text += "L" + std::to_string(i + 10) + "|";
  Window* box = OpenMessageBox(text.c_str(), nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->FrameBottom - box->FrameTop, 22);
  std::vector<std::string> lines = Lines(box, 20);
  EXPECT_EQ(lines.front(), "L10");
  EXPECT_EQ(lines.back(), "L29");
  FreeWindow(box);
}

TEST_F(MessageBoxTest, TitleDefaultsAndDoesNotWidenTheBox) {
  Window* box = OpenMessageBox("a|bcdefghijklmnopq", nullptr);
  ASSERT_NE(box, nullptr);
  int tx = (box->FrameLeft + box->FrameRight - 18) / 2;
  EXPECT_EQ(ReadCodeText(vram(), box->FrameTop, tx, tx + 18), "[Message]");
  FreeWindow(box);

  box = OpenMessageBox("ab", "A much wider title");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->FrameRight - box->FrameLeft, 13);
  FreeWindow(box);
}

TEST_F(MessageBoxTest, TextBeyondTheWorkAreaIsCut) {
  // 300 + 1 + 209 characters, then a separator at the 511th and a third line
  // behind it: only the first 511 characters count.
  std::string text = std::string(300, 'a') + "|" + std::string(209, 'b') + "|cc";
  Window* box = OpenMessageBox(text.c_str(), nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->FrameBottom - box->FrameTop, 4);  // two lines
  FreeWindow(box);

  std::string long_line(600, 'x');
  box = OpenMessageBox(long_line.c_str(), nullptr);
  ASSERT_NE(box, nullptr);
  FreeWindow(box);
}

TEST_F(MessageBoxTest, StaysWithinTheDisplay) {
  // A line of 140 pixels: the box is narrowed to the display's width.
  Window* box = OpenMessageBox(std::string(70, 'w').c_str(), nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->FrameLeft, 0);
  EXPECT_EQ(box->FrameRight, 128);
  FreeWindow(box);

  // Twenty lines in a 16-pixel font would need 43 byte columns: the box shows
  // the 13 lines that fit in 29.
  UseFonts(2, 2);
  FillBackdrop();
  std::string text;
  for (int i = 0; i < 20; ++i) text += "L" + std::to_string(i + 10) + "|";
  box = OpenMessageBox(text.c_str(), nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->FrameTop, 1);
  EXPECT_EQ(box->FrameBottom, 30);
  std::vector<std::string> lines = Lines(box, 13);
  EXPECT_EQ(lines.front(), "L10");
  EXPECT_EQ(lines.back(), "L22");
  FreeWindow(box);
  EXPECT_EQ(Covered(vram()), Area{});
}

struct KeyCase {
  std::vector<KeyCode> keys;  // empty: the default keys
  const char* script;
  int16_t result;
};

TEST_F(MessageBoxTest, KeyListWalk) {
  const KeyCase cases[] = {
      {{}, "{F10}", 0},
      {{}, "{Enter}", 1},
      {{}, "{Esc}", -1},
      {{}, "{F9}", -1},
      {{}, "x{Down}{0x0D00}{Enter}", 1},  // other keys are ignored
      {{'n', 'y'}, "y", 1},
      {{'n', 'y'}, "n", 0},
      {{'n', 'y'}, "YN{Enter}y", 1},  // no case folding; Enter is not listed
      {{'n', 'y'}, "{Esc}", -1},
      {{'a', 'b', 'a'}, "a", 2},       // a key listed twice: its last position
      {{'x', kKeyEsc}, "{Esc}", 1},   // a listed Esc gives its position
      {{kKeyF9, 'x'}, "{F9}", 0},
      {{0x4400}, "{0x0044}{F10}", 0},  // all 16 bits count
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.script);
    FillBackdrop();
    host_.PushKeys(c.script);
    std::vector<KeyCode> keys = c.keys;
    keys.push_back(0);
    EXPECT_EQ(MessageBox("Question", "T", c.keys.empty() ? nullptr : keys.data()), c.result);
    EXPECT_EQ(Covered(vram()), Area{});
  }
}

TEST_F(MessageBoxTest, WaitsWithTheBoxUpAndPutsTheScreenBack) {
  // A varied picture beneath, so that a byte put back in the wrong place shows.
  for (int i = 0; i < kVideoBytes; ++i) vram()[i] = static_cast<uint8_t>(i * 7 + 3);
  Screen before;
  std::memcpy(before.data(), vram(), kVideoBytes);
  host_.PushKeys("zz{Enter}");
  EXPECT_EQ(MessageBox("first|second", "Box", nullptr), 1);
  ASSERT_EQ(watch_.screens.size(), 3u);
  // Every wait shows the same box, not redrawn or changed by ignored keys.
  EXPECT_EQ(watch_.screens[0], watch_.screens[2]);
  EXPECT_NE(watch_.screens[0], before);
  Screen after;
  std::memcpy(after.data(), vram(), kVideoBytes);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace kw::testing
