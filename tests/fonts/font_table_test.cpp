/*
 * Checks how the configuration turns into loaded font slots, menu, title and status roles, and the
 * list of text fonts the reader steps through. The tests write font and configuration files to a
 * test drive, parse the configuration, run the loader with standard output captured, and then look
 * at the global tables. Those tables and the parsed configuration outlive a test, so the table
 * fixtures reset them before and after. The configuration has to be read before loading, since the
 * loader works from the parsed settings. The last group calls the single-file loader directly and
 * frees its own fonts.
 */
#include "fonts/font_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/config.h"
#include "fonts/font.h"
#include "support/fixture_font.h"
#include "support/test_host.h"

namespace kw {
namespace {

using testing::BuildFont;
using testing::CodeFontDesign8;
using testing::TestHost;

// Files built with different strides can be recognised after loading by the Stride of the font in
// a slot.
std::string FontFile(int16_t stride = 3) {
  testing::FontDesign design = CodeFontDesign8();
  design.stride = stride;  // tells the fonts apart: Stride - 1 columns at most
  auto image = BuildFont(design);
  return std::string(image.begin(), image.end());
}

class FontTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetConfigForTesting();
    ResetFontTablesForTesting();
    // The trailing backslash matters: this is the default font directory, and A.FNT is expected to
    // load as C:\KW\A.FNT.
    std::strcpy(ProgramDir, "C:\\KW\\");
  }
  void TearDown() override {
    ResetFontTablesForTesting();
    ResetConfigForTesting();
    // ProgramDir is global too, so it is emptied to keep the path from reaching later tests.
    ProgramDir[0] = '\0';
  }
  // The test drive's root stands for C:\, so both paths name the same file. Call this before
  // loading anything.
  void Configure(const std::string& text) {
    host_.WriteFile("KW/KW.CFG", text);
    ReadConfigFile("C:\\KW\\KW.CFG");
  }
  // LoadFonts with its standard output.
  int16_t Load(std::string* out) {
    ::testing::internal::CaptureStdout();
    // The code is held in a local so the capture can be closed before returning; googletest allows
    // only one standard output capture at a time.
    int16_t code = LoadFonts();
    *out = ::testing::internal::GetCapturedStdout();
    return code;
  }
  TestHost host_;
};

// With no MenuFont key the menu role falls back to slot 0, which is empty here, so the result is
// 1. A valid DefFont does not help, and no progress line is printed because no slot names a file.
TEST_F(FontTableTest, NoFontsSectionLoadsNothingAndFailsOnTheMenuFont) {
  Configure("[Texts]\nDefFont=0\n");
  std::string out;
  EXPECT_EQ(Load(&out), 1);
  EXPECT_EQ(out, "");
}

struct CodeCase {
  const char* name;
  const char* fonts;  // lines of the [Fonts] section
  // 0 is success; 1 to 4 stand for the menu, title, status and first text font, in the order they
  // are checked.
  int16_t code;
};

void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class FontCodeTest : public FontTableTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(FontCodeTest, ReportsTheFirstMissingRole) {
  host_.WriteFile("KW/A.FNT", FontFile());
  // Two bytes are too few for a font, so a slot naming this file stays empty just like one whose
  // file is missing.
  host_.WriteFile("KW/BAD.FNT", "xx");
  Configure(std::string("[Fonts]\n") + GetParam().fonts);
  std::string out;
  EXPECT_EQ(Load(&out), GetParam().code);
}

// Slots run from 0 to 31, so 32 is the first number out of range. Numbers are cut to 16 bits:
// 65537 - 65536 = 1, and slot 1 is empty, which gives 3. A negative menu number counts as not set
// and falls back to slot 0. Text font 0 has no such fallback, so Font0 alone still ends in 4. The
// last case lacks both a menu font and a text font, and reports the menu.
INSTANTIATE_TEST_SUITE_P(
    Codes, FontCodeTest,
    ::testing::Values(
        CodeCase{"font0_alone", "Font0=A.FNT\n", 4},
        CodeCase{"font0_and_text0", "Font0=A.FNT\nTextFont0=0\n", 0},
        CodeCase{"menu_names_empty_slot", "Font0=A.FNT\nMenuFont=1\nTextFont0=0\n", 1},
        CodeCase{"menu_out_of_range", "Font0=A.FNT\nMenuFont=32\nTextFont0=0\n", 1},
        CodeCase{"menu_slot_file_missing", "Font0=NONE.FNT\nTextFont0=0\n", 1},
        CodeCase{"menu_slot_file_bad", "Font0=BAD.FNT\nTextFont0=0\n", 1},
        CodeCase{"title_names_empty_slot", "Font0=A.FNT\nTitleFont=5\nTextFont0=0\n", 2},
        CodeCase{"title_out_of_range", "Font0=A.FNT\nTitleFont=32\nTextFont0=0\n", 2},
        CodeCase{"status_names_empty_slot", "Font0=A.FNT\nStatusFont=31\nTextFont0=0\n", 3},
        CodeCase{"status_out_of_range", "Font0=A.FNT\nStatusFont=32\nTextFont0=0\n", 3},
        CodeCase{"status_wraps_to_empty", "Font0=A.FNT\nStatusFont=65537\nTextFont0=0\n", 3},
        CodeCase{"negative_menu_is_default_0", "Font0=A.FNT\nMenuFont=-1\nTextFont0=0\n", 0},
        CodeCase{"text0_not_a_number", "Font0=A.FNT\nTextFont0=x\n", 4},
        CodeCase{"text0_names_empty_slot", "Font0=A.FNT\nTextFont0=3\n", 4},
        CodeCase{"text0_out_of_range", "Font0=A.FNT\nTextFont0=32\n", 4},
        CodeCase{"menu_checked_before_text0", "Font1=A.FNT\nMenuFont=2\n", 1}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

// Roles hold pointers into the slot table, not fonts of their own: one file is loaded once and
// shared. Freeing a slot would therefore leave each role that uses it dangling.
TEST_F(FontTableTest, OneFontServesEveryRole) {
  host_.WriteFile("KW/A.FNT", FontFile());
  Configure("[Fonts]\nFont0=A.FNT\nTextFont0=0\n");
  std::string out;
  ASSERT_EQ(Load(&out), 0);
  EXPECT_EQ(out, "Loading font C:\\KW\\A.FNT ...\n");
  ASSERT_NE(FontSlots[0], nullptr);
  EXPECT_EQ(MenuFont, FontSlots[0]);
  EXPECT_EQ(TitleFont, FontSlots[0]);
  EXPECT_EQ(StatusFont, FontSlots[0]);
  EXPECT_EQ(TextFonts[0], FontSlots[0]);
  for (int n = 1; n < kFontSlots; ++n) EXPECT_EQ(TextFonts[n], nullptr) << n;
  EXPECT_EQ(CurrentTextFont, 0);
}

// The configuration lists slots 7, 2, 0, 5, but loading goes 0, 2, 5, 7. Slot 5 fails without
// failing the whole load, because no required role depends on it. Text entries that are negative,
// not a number, out of range or aimed at the failed slot just stay null.
TEST_F(FontTableTest, LoadsEveryNamedSlotInSlotOrderAndAssignsRoles) {
  host_.WriteFile("KW/A.FNT", FontFile(3));
  host_.WriteFile("KW/B.FNT", FontFile(4));
  host_.WriteFile("KW/C.FNT", FontFile(5));
  Configure(
      "[Fonts]\nFont7=C.FNT\nFont2=B.FNT\nFont0=A.FNT\nFont5=MISSING.FNT\n"
      "MenuFont=2\nTitleFont=7\nStatusFont=0\n"
      "TextFont0=7\nTextFont1=2\nTextFont2=-1\nTextFont3=x\nTextFont4=0\nTextFont5=5\n"
      "TextFont6=32\n");
  std::string out;
  ASSERT_EQ(Load(&out), 0);
  EXPECT_EQ(out,
            "Loading font C:\\KW\\A.FNT ...\n"
            "Loading font C:\\KW\\B.FNT ...\n"
            "Loading font C:\\KW\\MISSING.FNT ...\n"
            "Loading font C:\\KW\\C.FNT ...\n");
  EXPECT_EQ(FontSlots[5], nullptr);
  ASSERT_NE(FontSlots[2], nullptr);
  // Stride 4 identifies B.FNT, proving that the slot got its own file.
  EXPECT_EQ(FontSlots[2]->Stride, 4);
  EXPECT_EQ(MenuFont, FontSlots[2]);
  EXPECT_EQ(TitleFont, FontSlots[7]);
  EXPECT_EQ(StatusFont, FontSlots[0]);
  EXPECT_EQ(TextFonts[0], FontSlots[7]);
  EXPECT_EQ(TextFonts[1], FontSlots[2]);
  EXPECT_EQ(TextFonts[2], nullptr);
  EXPECT_EQ(TextFonts[3], nullptr);
  EXPECT_EQ(TextFonts[4], FontSlots[0]);
  EXPECT_EQ(TextFonts[5], nullptr);
  EXPECT_EQ(TextFonts[6], nullptr);  // past the last slot
}

struct PathCase {
  const char* name;
  // A null pointer leaves the key out, while an empty string writes "Fontdir=" with no value; the
  // two give different paths.
  const char* fontdir;  // none: no Fontdir key (ProgramDir C:\KW\ applies)
  std::string file;
  std::string expected;  // the path loaded; empty: no file tried
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class FontPathTest : public FontTableTest, public ::testing::WithParamInterface<PathCase> {};

// No font file is written, so each load fails; only the path in the progress line is compared.
// Calling LoadFontSlots directly skips the role checks, which would fail here.
TEST_P(FontPathTest, BuildsThePathFromFontdir) {
  const PathCase& c = GetParam();
  std::string config = "[Fonts]\n";
  if (c.fontdir) config += std::string("Fontdir=") + c.fontdir + "\n";
  config += "Font1=" + c.file + "\n";
  Configure(config);
  ::testing::internal::CaptureStdout();
  LoadFontSlots(ProgramDir);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, c.expected.empty() ? "" : "Loading font " + c.expected + " ...\n");
}

// 3 characters of "C:\" plus 67 make 70. The path cases keep a pointer into this string, so it
// must live as long as they do.
const std::string kDir70 = "C:\\" + std::string(67, 'D');  // 70 characters

// A backslash is added only when Fontdir lacks one, and an empty Fontdir gives the bare file name.
// The limit is 79 characters: 70 + 1 for the backslash + 8 for "1234.FNT" is 79 and is tried,
// while "12345.FNT" makes 80 and is dropped without a progress line.
INSTANTIATE_TEST_SUITE_P(
    Paths, FontPathTest,
    ::testing::Values(
        PathCase{"fontdir_without_backslash", "C:\\FONTS", "small.fnt", "C:\\FONTS\\small.fnt"},
        PathCase{"fontdir_with_backslash", "C:\\FONTS\\", "small.fnt", "C:\\FONTS\\small.fnt"},
        PathCase{"empty_fontdir", "", "small.fnt", "small.fnt"},
        PathCase{"program_dir_default", nullptr, "small.fnt", "C:\\KW\\small.fnt"},
        PathCase{"exactly_79", kDir70.c_str(), "1234.FNT", kDir70 + "\\1234.FNT"},
        PathCase{"80_refused", kDir70.c_str(), "12345.FNT", ""}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST_F(FontTableTest, FontsLoadFromTheConfiguredDirectory) {
  host_.WriteFile("FONTS/SMALL.FNT", FontFile(4));
  Configure("[Fonts]\nFontdir=C:\\FONTS\nFont1=small.fnt\n");
  ::testing::internal::CaptureStdout();
  LoadFontSlots(ProgramDir);
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(FontSlots[1], nullptr);
  EXPECT_EQ(FontSlots[1]->Stride, 4);
}

// Text fonts 0, 1, 3 and 31 configured.
class TextFontStepTest : public FontTableTest {
 protected:
  // Entry 2 is left out on purpose, to make a gap between 1 and 3. The extra text lands after the
  // [Fonts] lines, so it must open its own section.
  int16_t LoadWith(const std::string& texts) {
    host_.WriteFile("KW/A.FNT", FontFile());
    Configure("[Fonts]\nFont0=A.FNT\nTextFont0=0\nTextFont1=0\nTextFont3=0\nTextFont31=0\n" +
              texts);
    std::string out;
    return Load(&out);
  }
};

// Entry 2 is empty, so the step from 1 goes back to 0 instead of skipping ahead; entries 3 and 31
// cannot be reached by stepping from 0.
TEST_F(TextFontStepTest, NextTextFontStopsAtTheFirstGap) {
  ASSERT_EQ(LoadWith(""), 0);
  EXPECT_EQ(CurrentTextFont, 0);
  NextTextFont();
  EXPECT_EQ(CurrentTextFont, 1);
  NextTextFont();
  EXPECT_EQ(CurrentTextFont, 0);
}

// DefFont can start beyond the gap. The next step finds entry 4 empty and returns to 0.
TEST_F(TextFontStepTest, DefFontPicksAnyConfiguredEntry) {
  ASSERT_EQ(LoadWith("[Texts]\nDefFont=3\n"), 0);
  EXPECT_EQ(CurrentTextFont, 3);
  NextTextFont();
  EXPECT_EQ(CurrentTextFont, 0);
}

// Entry 31 is the last one, so the step must wrap without looking at an entry 32.
TEST_F(TextFontStepTest, NextFromTheLastEntryWrapsToZero) {
  ASSERT_EQ(LoadWith("[Texts]\nDefFont=31\n"), 0);
  EXPECT_EQ(CurrentTextFont, 31);
  NextTextFont();
  EXPECT_EQ(CurrentTextFont, 0);
}

// A bad DefFont is no load error: the result stays 0 and the reader starts on entry 0. The
// exception is 65539, which is cut to 16 bits: 65539 - 65536 = 3, a configured entry.
TEST_F(TextFontStepTest, DefFontOnAnEmptyOrInvalidEntryGivesZero) {
  for (const char* def : {"2", "32", "-1", "x", "65539"}) {
    SCOPED_TRACE(def);
    // The loop runs inside one test, so SetUp does not clear the tables between values; without
    // these resets a value could see the previous one's state.
    ResetFontTablesForTesting();
    ResetConfigForTesting();
    ASSERT_EQ(LoadWith(std::string("[Texts]\nDefFont=") + def + "\n"), 0);
    EXPECT_EQ(CurrentTextFont, def == std::string("65539") ? 3 : 0);
  }
}

// --- Loading one file -------------------------------------------------------

class LoadFontTest : public ::testing::Test {
 protected:
  // The font returned belongs to the caller, who releases it with FreeFont; it is in no slot, so
  // resetting the tables would not free it.
  Font* Load(const char* path, std::string* out) {
    ::testing::internal::CaptureStdout();
    Font* font = LoadFont(path);
    *out = ::testing::internal::GetCapturedStdout();
    return font;
  }
  TestHost host_;
};

TEST_F(LoadFontTest, PrintsItsLineFirstEvenWhenTheFileIsMissing) {
  std::string out;
  EXPECT_EQ(Load("C:\\NONE.FNT", &out), nullptr);
  EXPECT_EQ(out, "Loading font C:\\NONE.FNT ...\n");
}

TEST_F(LoadFontTest, ReadsTheFileWithoutTranslation) {
  // Glyph bytes that text mode would change: CR, LF and Ctrl-Z.
  testing::FontDesign design;
  design.stride = 4;
  design.first = 'A';
  design.last = 'A';
  design.glyphs = {testing::Glyph{{13, 10, 26}}};
  auto image = BuildFont(design);
  host_.WriteFile("F.FNT", std::string(image.begin(), image.end()));
  std::string out;
  Font* font = Load("C:\\F.FNT", &out);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->ImageSize, image.size());
  EXPECT_EQ(std::vector<uint8_t>(font->Image, font->Image + font->ImageSize), image);
  // Two glyphs of three columns each give 6, with no extra space between them.
  EXPECT_EQ(TextWidth(font, "AA"), 6);
  FreeFont(font);
}

// 65525 bytes is the largest file accepted, and one byte more is refused. Zeros after the font
// data do no harm, as the padded file still loads, but a file one byte short of its data is
// refused.
TEST_F(LoadFontTest, RefusesEmptyOversizedAndMalformedFiles) {
  auto image = BuildFont(CodeFontDesign8());
  std::string good(image.begin(), image.end());
  std::string padded = good + std::string(65525 - good.size(), '\0');
  host_.WriteFile("EMPTY.FNT", "");
  host_.WriteFile("MAX.FNT", padded);
  host_.WriteFile("OVER.FNT", padded + '\0');
  host_.WriteFile("SHORT.FNT", good.substr(0, good.size() - 1));
  std::string out;
  EXPECT_EQ(Load("C:\\EMPTY.FNT", &out), nullptr);
  EXPECT_EQ(out, "Loading font C:\\EMPTY.FNT ...\n");
  EXPECT_EQ(Load("C:\\OVER.FNT", &out), nullptr);
  EXPECT_EQ(Load("C:\\SHORT.FNT", &out), nullptr);
  Font* max = Load("C:\\MAX.FNT", &out);
  EXPECT_NE(max, nullptr);
  FreeFont(max);
}

}  // namespace
}  // namespace kw
