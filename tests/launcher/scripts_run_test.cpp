// kw BOOK in the default set-up, for a book of each script that the DOS code
// pages hold: the book is written in its code page, opens in the text fonts
// of that code page's set-up, and the first page is the page kwfont preview
// draws of the same words in the font KW opened, before and after '*'.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "convert/codepage.h"
#include "support/letters.h"
#include "support/run_kw.h"
#include "tools/tool_test_util.h"

namespace {

using namespace kw::tool_testing;
using kw::testing::Utf8Letters;
namespace fs = std::filesystem;

#ifdef KW_DEFAULT_DRIVE
const std::string kDrive = KW_DEFAULT_DRIVE;
#else
const std::string kDrive;
#endif

struct Script {
  const char* name;      // the book's file name (and so its name in the library)
  const char* world;     // a text of data/world, or none
  const char* text;      // else the text itself
  const char* codepage;  // the code page it is written in
  CodePage cp;
};

const Script kScripts[] = {
    {"RUSSIAN.TXT", "RUSSIAN.TXT", nullptr, "cp866", CodePage::Cp866},
    {"UKRAINE.TXT", nullptr,
     "Гей, хлопці, вставаймо! Жовтий ґедзь їсть щавель, а в яру ще ходить єнот. Юнак Ігор "
     "читав книжку біля річки, поки сонце сідало за пагорби, і пісня лунала над селом.\n",
     "cp1125", CodePage::Cp1125},
    {"GREEK.TXT", "GREEK.TXT", nullptr, "cp737", CodePage::Cp737},
    {"CZECH.TXT", "CZECH.TXT", nullptr, "cp852", CodePage::Cp852},
    {"POLISH.TXT", nullptr,
     "Zażółć gęślą jaźń. Pchnąć w tę łódź jeża lub ośm skrzyń fig. Stary człowiek siedział "
     "przy oknie i patrzył, jak śnieg pokrywa ogród, a dzieci lepiły bałwana.\n",
     "cp852", CodePage::Cp852},
    {"MAGYAR.TXT", nullptr,
     "Árvíztűrő tükörfúrógép. Egy hűtlen vejét fülöncsípő, dühös mexikói úr Wesselényinél "
     "mázol Quitóban. A kőszívű ember fiai hosszú útra indultak.\n",
     "cp852", CodePage::Cp852},
    {"TURKISH.TXT", nullptr,
     "Pijamalı hasta yağız şoföre çabucak güvendi. İstanbul'un eski sokaklarında yürürken "
     "Ayşe, çocukluğunun geçtiği evi gördü ve gözleri doldu.\n",
     "cp857", CodePage::Cp857},
    {"BALTIC.TXT", nullptr,
     "Įlinkdama fechtuotojo špaga sublykčiojusi pragręžė apvalų arbūzą. Glāžšķūņa rūķīši "
     "dzērumā čiepj Baha koncertflīģeļu vākus. Põdur Zagrebi tšellomängija-följetonist Ciqo.\n",
     "cp775", CodePage::Cp775},
    {"FRENCH.TXT", nullptr,
     "Voix ambiguë d'un coeur qui, au zéphyr, préfère les jattes de kiwis. Ça, c'est l'été à "
     "Noël: où est passée la forêt? Straße, ¿Qué? £5, ½ æble.\n",
     "cp437", CodePage::Cp437},
};

void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

// The letters of a DOS text in code page `cp`.
std::u32string DosLetters(const std::string& dos, CodePage cp) {
  std::string utf8;
  for (char c : dos) {
    char32_t u = CodeToUnicode(cp, static_cast<unsigned char>(c), false);
    if (u < 0x80) {
      utf8 += static_cast<char>(u);
    } else if (u < 0x800) {
      utf8 += {static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
    } else {
      utf8 += {static_cast<char>(0xE0 | (u >> 12)), static_cast<char>(0x80 | ((u >> 6) & 0x3F)),
               static_cast<char>(0x80 | (u & 0x3F))};
    }
  }
  return Utf8Letters(utf8);
}

// The display memory without the status line (the last two byte columns of
// each row), which counts the fonts of the reader's list.
std::string WithoutStatus(const std::string& vram) {
  std::string s;
  for (size_t i = 0; i < vram.size(); ++i) {
    if (i % 30 < 28) s += vram[i];
  }
  return s;
}

class ScriptRunTest : public ::testing::TestWithParam<Script> {};

TEST_P(ScriptRunTest, OpensInItsOwnLettersAndTheFontKeysKeepThem) {
  const Script& s = GetParam();
  if (kDrive.empty()) GTEST_SKIP() << "no default set-up in this build";
  TempDir dir;
  fs::create_directories(dir / "C");
  fs::copy(kDrive + "/KW", dir / "C/KW", fs::copy_options::recursive);
  const std::string book = dir / s.name;
  if (s.world) {
    fs::copy_file(std::string(KW_SOURCE_DIR) + "/data/world/" + s.world, book);
  } else {
    WriteBytes(book, s.text);
  }
  auto r = kw::testing::RunKw({"--ui=headless", "--drive=C:" + dir / "C", "--exe=C:\\KW\\KW.EXE",
                               "--keys={Enter}{vram:" + dir / "a.vram" + "}*{vram:" + dir / "b.vram" + "}q", book});
  ASSERT_EQ(r.status, 0) << r.err;
  // Its letters are its own in the library, and no character was lost.
  std::string dos = ReadBytes(dir / ("C/BOOKS/" + std::string(s.name)));
  EXPECT_EQ(DosLetters(dos, s.cp), Utf8Letters(ReadBytes(book)));
  EXPECT_EQ(r.err.find("not in"), std::string::npos) << r.err;

  // The fonts of its code page's set-up; the status line in its TEXT8.
  const bool latin = s.cp == CodePage::Cp437;
  const std::string fonts = latin ? "KW/" : "KW/CP" + std::string(s.codepage + 2) + "/";
  const std::string dos_fonts = latin ? "C:\\KW\\" : "C:\\KW\\CP" + std::string(s.codepage + 2) + "\\";
  EXPECT_NE(r.out.find("Loading font " + dos_fonts + "SERIF16.FNT"), std::string::npos) << r.out;
  const std::string menu = dir / "C/KW/MENU8.FNT", status = dir / ("C/" + fonts + "TEXT8.FNT");
  struct Step {
    const char* font;
    const char* vram;
  };
  for (Step step : {Step{"SERIF16.FNT", "a.vram"}, Step{"TEXT16.FNT", "b.vram"}}) {
    r = RunProgram(KWFONT_BINARY, {"preview", dir / ("C/" + fonts + step.font), "--file", book, "--codepage",
                                   s.codepage, "--png", dir / "p.png", "--vram", dir / "p.vram", "--title-font", menu,
                                   "--status-font", status});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string shown = ReadBytes(dir / step.vram), preview = ReadBytes(dir / "p.vram");
    ASSERT_EQ(shown.size(), 3840u) << step.font;
    if (step.vram == std::string("a.vram")) {
      EXPECT_EQ(shown, preview) << step.font;
    } else {
      EXPECT_EQ(WithoutStatus(shown), WithoutStatus(preview)) << step.font;
      EXPECT_NE(WithoutStatus(shown), WithoutStatus(ReadBytes(dir / "a.vram"))) << "'*' changed nothing";
    }
  }

  // kw again without a book: the set-up of the last text read, which opens
  // where it was left, in the font chosen last.
  r = kw::testing::RunKw({"--ui=headless", "--drive=C:" + dir / "C", "--keys={Enter}{vram:" + dir / "c.vram" + "}q"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Loading font " + dos_fonts + "SERIF16.FNT"), std::string::npos) << r.out;
  EXPECT_EQ(WithoutStatus(ReadBytes(dir / "c.vram")), WithoutStatus(ReadBytes(dir / "b.vram")));
}

INSTANTIATE_TEST_SUITE_P(Books, ScriptRunTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<Script>& info) {
                           std::string name = info.param.name;
                           return name.substr(0, name.find('.'));
                         });

// What the code page cannot hold is counted and named; a book in a
// right-to-left script is refused, the library left as it was.
TEST(ScriptRun, LossesAreNamedAndRightToLeftBooksRefused) {
  if (kDrive.empty()) GTEST_SKIP() << "no default set-up in this build";
  TempDir dir;
  fs::create_directories(dir / "C");
  fs::copy(kDrive + "/KW", dir / "C/KW", fs::copy_options::recursive);
  const std::vector<std::string> base = {"--drive=C:" + dir / "C", "--exe=C:\\KW\\KW.EXE", "--import"};
  WriteBytes(dir / "snow.txt", "A snowman \xE2\x98\x83, a \xE2\x80\x9Cquote\xE2\x80\x9D, caf\xC3\xA9 and a "
                               "heart \xE2\x9D\xA4\xEF\xB8\x8F and \xE2\x98\x83 again, o\xCC\x81 and a\xCC\xA3.\n");
  std::vector<std::string> args = base;
  args.push_back(dir / "snow.txt");
  auto r = kw::testing::RunKw(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // ☃ twice and ❤ once; the quotes, the variation selector and the marks are
  // no loss (ó composed, the dot below dropped after its a).
  EXPECT_EQ(r.out, dir / "snow.txt" + ": C:\\BOOKS\\SNOW.TXT, imported; 3 characters not in cp437: \xE2\x98\x83 2 "
                                      "\xE2\x9D\xA4\n");
  std::string dos = ReadBytes(dir / "C/BOOKS/SNOW.TXT");
  EXPECT_NE(dos.find("caf\x82"), std::string::npos);
  EXPECT_NE(dos.find("\xA2 and a."), std::string::npos) << dos;

  for (const char* rtl : {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D, \xD7\x96\xD7\x94 "
                          "\xD7\xA1\xD7\xA4\xD7\xA8.\n",
                          "\xD8\xA7\xD9\x84\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85 "
                          "\xD9\x8A\xD8\xA7 \xD8\xB5\xD8\xAF\xD9\x8A\xD9\x82\xD9\x8A.\n"}) {
    WriteBytes(dir / "rtl.txt", rtl);
    args = base;
    args.push_back(dir / "rtl.txt");
    r = kw::testing::RunKw(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("right-to-left script"), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(dir / "C/BOOKS/RTL.TXT"));
  }
}

}  // namespace
