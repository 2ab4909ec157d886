// A Russian, a Czech and a Greek text, each in the DOS code page made for it
// and read in KW with a font that kwfont made for that code page from a font
// of the machine: every letter survives the conversion, has a glyph in the
// font, and the reader shows the page (the same page kwfont preview draws).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/codepage.h"
#include "kwfont/kw_font.h"
#include "support/letters.h"
#include "support/run_kw.h"
#include "tools/tool_test_util.h"

namespace {

using namespace kw::tool_testing;
using kw::testing::Utf8Letters;

struct World {
  const char* text;      // in data/world
  const char* font;      // a font of the machine
  const char* codepage;
  CodePage cp;
};

const World kWorlds[] = {
    {"RUSSIAN.TXT", "/usr/share/fonts/X11/misc/ter-u16n_koi8-r.pcf.gz", "cp866", CodePage::Cp866},
    {"CZECH.TXT", "/usr/share/fonts/X11/misc/ter-u16n_iso-8859-2.pcf.gz", "cp852", CodePage::Cp852},
    {"GREEK.TXT", "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf", "cp737", CodePage::Cp737},
};

void PrintTo(const World& w, std::ostream* os) { *os << w.text; }

class WorldTextTest : public ::testing::TestWithParam<World> {};

TEST_P(WorldTextTest, ReadsInKwWithItsOwnLetters) {
  const World& w = GetParam();
  if (!FileExists(w.font)) GTEST_SKIP() << w.font << " missing";
  TempDir dir;
  std::filesystem::create_directories(dir / "KW");
  std::filesystem::create_directories(dir / "TEXTS");
  const std::string source = std::string(KW_SOURCE_DIR) + "/data/world/" + w.text;
  auto r = RunProgram(KWFONT_BINARY, {"convert", w.font, dir / "KW/TEXT.FNT", "--codepage", w.codepage, "-q",
                                      "--no-warnings"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunProgram(KWFONT_BINARY, {"convert", "/usr/share/consolefonts/spleen-5x8.psfu.gz", dir / "KW/UI.FNT", "-q",
                                 "--no-warnings", "--fixed"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunProgram(KWTEXT_BINARY, {source, dir / ("TEXTS/" + std::string(w.text)), "--codepage", w.codepage});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(", 0 could not be mapped"), std::string::npos) << r.out;

  // Every letter is still the same letter, in the code page, and the font
  // draws it.
  std::string dos = ReadBytes(dir / ("TEXTS/" + std::string(w.text)));
  std::string font_bytes = ReadBytes(dir / "KW/TEXT.FNT");
  KwFont font;
  std::string error;
  ASSERT_TRUE(ParseKwFont(std::vector<uint8_t>(font_bytes.begin(), font_bytes.end()), &font, &error)) << error;
  std::string back;
  for (char c : dos) {
    unsigned char code = static_cast<unsigned char>(c);
    char32_t u = CodeToUnicode(w.cp, code, false);
    if (u == '\r' || u == '\n') continue;
    const auto* glyph = font.Glyph(code);
    ASSERT_NE(glyph, nullptr) << "code " << int{code};
    bool ink = false;
    for (uint16_t column : *glyph) ink = ink || column != 0;
    if (u != ' ') {
      EXPECT_TRUE(ink) << w.text << ": code " << int{code} << " draws nothing";
    }
    // UTF-8 of u, to compare letters.
    if (u < 0x80) back += static_cast<char>(u);
    else if (u < 0x800) back += {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
    else back += {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
                  static_cast<char>(0x80 | (u & 0x3F))};
  }
  std::u32string letters = Utf8Letters(ReadBytes(source));
  EXPECT_GT(letters.size(), 500u);
  EXPECT_EQ(Utf8Letters(back), letters);

  // The reader shows it: the same display as the preview of the same page.
  WriteBytes(dir / "KW/KW.cfg", "[Fonts]\r\nFont0=UI.FNT\r\nFont1=TEXT.FNT\r\nMenuFont=0\r\nTitleFont=0\r\n"
                                "StatusFont=0\r\nTextFont0=1\r\n");
  r = kw::testing::RunKw({"--ui=headless", "--drive=C:" + dir.path(), "--exe=C:\\KW\\KW.EXE", "--cwd=C:\\TEXTS",
                          "--keys={Down}{Enter}{vram:" + (dir / "kw.vram") + "}{png:" + (dir / "kw.png") + "}q"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = RunProgram(KWFONT_BINARY, {"preview", dir / "KW/TEXT.FNT", "--file", source, "--codepage", w.codepage,
                                 "--png", dir / "p.png", "--vram", dir / "p.vram", "--title-font", dir / "KW/UI.FNT",
                                 "--status-font", dir / "KW/UI.FNT"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "p.vram"), ReadBytes(dir / "kw.vram"));
}

INSTANTIATE_TEST_SUITE_P(Texts, WorldTextTest, ::testing::ValuesIn(kWorlds),
                         [](const ::testing::TestParamInfo<World>& info) {
                           std::string name = info.param.text;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
