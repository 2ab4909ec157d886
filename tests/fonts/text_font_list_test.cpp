#include "fonts/text_font_list.h"

#include <string>
#include <vector>

#include "config/config.h"
#include "dialogs/dialog_fixture.h"

namespace kw::testing {
namespace {

class TextFontListTest : public DialogTest {
 protected:
  void TearDown() override {
    ResetConfigForTesting();
    DialogTest::TearDown();
  }
  // Reads a configuration made of `lines` and fills TextFonts[i] for every
  // index in `text_fonts` (with the menu font: only their presence counts).
  void Configure(const std::string& lines, const std::vector<int>& text_fonts) {
    host_.WriteFile("KW.CFG", lines);
    ASSERT_EQ(ReadConfigFile("C:\\KW.CFG"), 0);
    for (int i : text_fonts) TextFonts[i] = MenuFont;
  }
  // The list's rows at the first key: titled window at (3, 1) and 41 pixels
  // wide (its title is the widest text), client x 6..41, 8-pixel fonts.
  std::vector<std::string> FirstRows(int count) {
    return Rows(watch_.screens.at(0).data(), 2, 1, count, 6, 41);
  }
};

const char kTwoFonts[] =
    "[Fonts]\r\nFont0=small.fnt\r\nFont1=big.fnt\r\nTextFont0=0\r\nTextFont1=1\r\n";

TEST_F(TextFontListTest, ShowsFileNamesAndChoosesTheFont) {
  struct Case {
    int16_t current;
    const char* script;
    int16_t result;
    int16_t current_after;
    std::vector<std::string> rows;
  } cases[] = {
      {1, "{Up}{Enter}", 0, 0, {"small.fnt", "*big.fnt"}},
      {0, "{Down}{F10}", 1, 1, {"*small.fnt", "big.fnt"}},
      {1, "{Enter}", 1, 1, {"small.fnt", "*big.fnt"}},
      {1, "{Esc}", -1, 1, {"small.fnt", "*big.fnt"}},
      {0, "{Menu}", -1, 0, {"*small.fnt", "big.fnt"}},
  };
  Configure(kTwoFonts, {0, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    watch_.screens.clear();
    FillBackdrop();
    CurrentTextFont = c.current;
    host_.PushKeys(c.script);
    EXPECT_EQ(ChooseTextFont(), c.result);
    EXPECT_EQ(CurrentTextFont, c.current_after);
    EXPECT_EQ(FirstRows(2), c.rows);
    // The window's frame starts at x 3, byte column 1, under its title:
    // "Select text font" is 32 pixels, wider than the labels, so w = 41.
    Area a = Covered(watch_.screens[0].data());
    EXPECT_EQ(a, (Area{3, 44, 1, 5}));
    int tx = (3 + 44 - 32) / 2;
    EXPECT_EQ(ReadCodeText(watch_.screens[0].data(), 1, tx, tx + 32), "Select text font");
    EXPECT_EQ(Covered(vram()), Area{});
  }
}

TEST_F(TextFontListTest, SelectTextFontChangesNothing) {
  Configure(kTwoFonts, {0, 1});
  CurrentTextFont = 0;
  host_.PushKeys("{Down}{Enter}");
  EXPECT_EQ(SelectTextFont(), 1);
  EXPECT_EQ(CurrentTextFont, 0);
}

TEST_F(TextFontListTest, EndsAtTheFirstGap) {
  // Text fonts 0, 1 and 3: the list has two entries; the current font 3 is
  // not among them, so the first entry is highlighted.
  Configure(
      "[Fonts]\r\nFont0=a.fnt\r\nFont1=b.fnt\r\nFont2=c.fnt\r\n"
      "TextFont0=0\r\nTextFont1=1\r\nTextFont3=2\r\n",
      {0, 1, 3});
  CurrentTextFont = 3;
  host_.PushKeys("{Up}{Enter}");
  EXPECT_EQ(ChooseTextFont(), 1);  // Up from entry 0 wraps to the last, 1
  EXPECT_EQ(FirstRows(2), (std::vector<std::string>{"*a.fnt", "b.fnt"}));
  EXPECT_EQ(CurrentTextFont, 1);
}

TEST_F(TextFontListTest, MissingFileKeyShowsErr) {
  Configure("[Fonts]\r\nFont0=a.fnt\r\nTextFont0=0\r\nTextFont1=7\r\n", {0, 1});
  CurrentTextFont = 0;
  host_.PushKeys("{Esc}");
  EXPECT_EQ(ChooseTextFont(), -1);
  EXPECT_EQ(FirstRows(2), (std::vector<std::string>{"*a.fnt", "ERR"}));
}

TEST_F(TextFontListTest, ThirtyTwoFontsScrollInTwentyRows) {
  std::string config = "[Fonts]\r\n";
  std::vector<int> all;
  for (int i = 0; i < 32; ++i) {
    config += "Font" + std::to_string(i) + "=f" + std::to_string(i + 10) + ".fnt\r\n";
    config += "TextFont" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
    all.push_back(i);
  }
  Configure(config, all);
  FillBackdrop();
  CurrentTextFont = 0;
  host_.PushKeys("{Up}{Enter}");
  EXPECT_EQ(ChooseTextFont(), 31);
  EXPECT_EQ(CurrentTextFont, 31);
  ASSERT_EQ(watch_.screens.size(), 2u);
  std::vector<std::string> rows = Rows(watch_.screens[1].data(), 2, 1, 20, 6, 41);
  EXPECT_EQ(rows.front(), "f22.fnt");
  EXPECT_EQ(rows.back(), "*f41.fnt");
  EXPECT_EQ(Covered(watch_.screens[0].data()).y1, 1 + 22);
}

}  // namespace
}  // namespace kw::testing
