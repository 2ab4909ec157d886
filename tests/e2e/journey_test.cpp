// User journeys through the real binary, headless: start, browse, open, read,
// bookmarks, fonts, scanning, deleting, quitting, and coming back. Screens
// are checked from display-memory dumps, the state from the files on the
// drive afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/fixture_font.h"
#include "support/page_index_file.h"
#include "support/reader_world.h"
#include "support/run_kw.h"
#include "support/temp_dir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using testing::RunKw;
using testing::RunResult;
using testing::WordText;

using Screen = std::vector<uint8_t>;

std::string Row(const Screen& s, int y, int x0 = 0, int x1 = 128, bool inverted = false) {
  return testing::ReadCodeText(s.data(), y, x0, x1, inverted);
}
std::string Status(const Screen& s) { return Row(s, 28, 0, 128, true); }
std::string FirstLine(const Screen& s) { return Row(s, 1, 3, 125); }
// A row of a list window at x 3: its text up to the window's right border.
std::string ListRow(const Screen& s, int y, bool highlighted = false) {
  std::string row = Row(s, y, 6, 128, highlighted);
  return row.substr(0, row.find('\xFF'));
}
std::string Title(const Screen& s, int y) { return testing::ReadTitleRow(s.data(), y); }

class JourneyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drive_ = root_ / "C";
    fs::create_directories(drive_ / "KW");
    fs::create_directories(drive_ / "TEXTS");
    fs::create_directories(root_ / "dumps");
    auto f8 = testing::BuildFont(testing::CodeFontDesign8(32, 126));
    auto f16 = testing::BuildFont(testing::CodeFontDesign16(32, 126));
    Write("KW/CODE8.FNT", std::string(f8.begin(), f8.end()));
    Write("KW/CODE16.FNT", std::string(f16.begin(), f16.end()));
    Write("KW/KW.cfg",
          "[Fonts]\r\nFont0=CODE8.FNT\r\nFont1=CODE16.FNT\r\nTextFont0=0\r\nTextFont1=1\r\n"
          "[Options]\r\nSaveStatus=1\r\n");
    // BOOK: six pages of 260 words and one of 140 in the 8-pixel font.
    Write("TEXTS/BOOK.TXT", WordText(1700));
    Write("TEXTS/OTHER.TXT", WordText(700, 5000));
    Write("TEXTS/SPARE.TXT", WordText(50, 8000));
  }
  void Write(const std::string& rel, const std::string& bytes) {
    std::ofstream f(drive_ / rel, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string Read(const std::string& rel) {
    std::ifstream f(drive_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool Exists(const std::string& rel) { return fs::exists(drive_ / rel); }
  // The script item that dumps the display memory as `name`.
  std::string Dump(const std::string& name) {
    return "{vram:" + (root_ / "dumps" / name).string() + "}";
  }
  Screen Dumped(const std::string& name) {
    std::ifstream f(root_ / "dumps" / name, std::ios::binary);
    return Screen(std::istreambuf_iterator<char>(f), {});
  }
  RunResult Run(const std::string& keys) {
    return RunKw({"--ui=headless", "--drive=C:" + drive_.string(), "--exe=C:\\KW\\KW.EXE",
                  "--keys=" + keys});
  }

  testing::TempDir folder_{"kwjourney"};
  fs::path root_ = folder_.path();
  fs::path drive_;
};

TEST_F(JourneyTest, ReadMarkChangeFontScanDeleteAndComeBack) {
  // First run: the selector comes up at once, in the root of C:
  // (<KW>, <TEXTS>, [A:], [C:]); into TEXTS, open BOOK.TXT.
  std::string keys = Dump("start") + "{Down}{Enter}" + Dump("texts") + "{Down}{Enter}" +
                     Dump("page1") +
                     // Read to page 3, bookmark 7 there; back to page 2 and
                     // drop bookmark 2 from the list.
                     "  " + Dump("page3") + "7{Left}.2" +
                     // Visit bookmark 7 from the list.
                     "=7" + Dump("mark7") +
                     // Next font, and back to font 0 from the list.
                     "*" + Dump("font1") + "\"{Up}{Enter}" + Dump("font0") +
                     // Scan to the end, then delete OTHER.TXT.
                     ">" + Dump("scanned") + "{Del}{Down}{Enter}" + Dump("sure") + "y" +
                     Dump("deleted") + "q";
  RunResult r = Run(keys);
  ASSERT_EQ(r.status, 0) << r.err;

  Screen start = Dumped("start");
  EXPECT_NE(Title(start, 1).find(" Select text "), std::string::npos);
  EXPECT_EQ(Status(start), " [No text selected]");
  EXPECT_EQ(ListRow(start, 2, true), "<KW>");
  EXPECT_EQ(ListRow(start, 3), "<TEXTS>");
  Screen texts = Dumped("texts");
  EXPECT_EQ(ListRow(texts, 3), "BOOK.TXT     [ 10K]");

  Screen page1 = Dumped("page1");
  EXPECT_NE(Title(page1, 0).find("BOOK.TXT"), std::string::npos);
  EXPECT_EQ(FirstLine(page1), "w0000 w0001 w0002 w0003 w0004 w0005 w0006 w0007 w0008 w0009 ");
  EXPECT_EQ(Status(page1), " PAG: 1/ 2 (15%) FNT:0 BMK:0");
  EXPECT_EQ(Row(page1, 29, 0, 128, true).substr(0, 9), " KW V1.05");

  EXPECT_EQ(FirstLine(Dumped("page3")).substr(0, 5), "w0520");
  Screen mark7 = Dumped("mark7");
  EXPECT_EQ(FirstLine(mark7).substr(0, 5), "w0520");
  EXPECT_EQ(Status(mark7), " PAG: 3/ 4 (45%) FNT:0 BMK:7");
  EXPECT_EQ(Status(Dumped("font1")).substr(0, 22), " PAG: 3/ 4 (38%) FNT:1");
  EXPECT_EQ(Status(Dumped("font0")).substr(0, 22), " PAG: 3/ 4 (45%) FNT:0");
  // The scan learnt all seven pages and stayed on page 3.
  Screen scanned = Dumped("scanned");
  EXPECT_EQ(Status(scanned), " PAG: 3/ 7 (45%) FNT:0 BMK:7");
  EXPECT_EQ(FirstLine(scanned).substr(0, 5), "w0520");
  EXPECT_NE(Title(Dumped("sure"), 1).find("Sure delete file ?"), std::string::npos);
  EXPECT_EQ(FirstLine(Dumped("deleted")).substr(0, 5), "w0520");

  EXPECT_FALSE(Exists("TEXTS/OTHER.TXT"));
  EXPECT_TRUE(Exists("TEXTS/BOOK.TXT"));
  EXPECT_TRUE(Exists("TEXTS/SPARE.TXT"));
  EXPECT_EQ(Read("KW/KW.SAV"), "C:\\TEXTS\\BOOK.TXT\r\n");
  std::optional<testing::PageIndexFile> kwp =
      testing::ParsePageIndexFile(Read("TEXTS/BOOK.KWP"));
  ASSERT_TRUE(kwp.has_value());
  EXPECT_EQ(kwp->page_count, 7);
  EXPECT_EQ(kwp->starts, (std::vector<long>{0, 1586, 3172, 4758, 6344, 7930, 9516}));
  EXPECT_EQ(kwp->current, 2);
  EXPECT_EQ(kwp->bookmarks.at(2), 1586);  // page 2
  EXPECT_EQ(kwp->bookmarks.at(7), 3172);  // page 3
  EXPECT_EQ(kwp->font, 0);

  // Second run: the selector starts at the last text; the same page,
  // bookmarks and page count come back. Switch to font 1 and quit.
  r = Run(Dump("again_sel") + "{Enter}" + Dump("again") + "=" + Dump("list") + "{Esc}*q");
  ASSERT_EQ(r.status, 0) << r.err;
  Screen again_sel = Dumped("again_sel");
  EXPECT_EQ(ListRow(again_sel, 3, true), "BOOK.TXT     [ 10K]");
  Screen again = Dumped("again");
  EXPECT_EQ(Status(again), " PAG: 3/ 7 (45%) FNT:0 BMK:7");
  EXPECT_EQ(FirstLine(again).substr(0, 5), "w0520");
  Screen list = Dumped("list");
  EXPECT_EQ(ListRow(list, 2 + 2), "#2 (Page 2)");
  EXPECT_EQ(ListRow(list, 2 + 7), "#7 (Page 3)");
  std::optional<testing::PageIndexFile> saved =
      testing::ParsePageIndexFile(Read("TEXTS/BOOK.KWP"));
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->font, 1);

  // Third run: the font comes back with the text.
  r = Run("{Enter}" + Dump("third") + "q");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Status(Dumped("third")).substr(0, 22), " PAG: 3/ 7 (38%) FNT:1");
}

TEST_F(JourneyTest, DeletingTheOpenTextReturnsToTheSelector) {
  RunResult r = Run("{Down}{Enter}{Down}{Enter} {Del}" + Dump("del_sel") + "{Enter}" + Dump("sure") +
                    "y" + Dump("after") + "{Esc}" + Dump("quit") + "{Enter}");
  ASSERT_EQ(r.status, 0) << r.err;
  // The delete selector starts on the open text.
  EXPECT_NE(Title(Dumped("del_sel"), 1).find(" Text to delete ? "), std::string::npos);
  EXPECT_EQ(ListRow(Dumped("del_sel"), 3, true), "BOOK.TXT     [ 10K]");
  // No is highlighted first.
  EXPECT_EQ(ListRow(Dumped("sure"), 2, true), " No  ");
  // Right after, the selector: BOOK.TXT is no longer listed.
  Screen after = Dumped("after");
  EXPECT_NE(Title(after, 1).find(" Select text "), std::string::npos);
  EXPECT_EQ(ListRow(after, 3), "OTHER.TXT    [  4K]");
  EXPECT_NE(Title(Dumped("quit"), 1).find("Quit KW ?"), std::string::npos);
  EXPECT_FALSE(Exists("TEXTS/BOOK.TXT"));
  EXPECT_FALSE(Exists("TEXTS/BOOK.KWP"));
  EXPECT_TRUE(Exists("TEXTS/OTHER.TXT"));
  // Closing it named it as the last text, though it is gone.
  EXPECT_EQ(Read("KW/KW.SAV"), "C:\\TEXTS\\BOOK.TXT\r\n");
}

TEST_F(JourneyTest, CancelThenQuitWritesNothing) {
  RunResult r = Run("{Esc}n" + Dump("back") + "{Esc}{Enter}");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(Title(Dumped("back"), 1).find(" Select text "), std::string::npos);
  EXPECT_FALSE(Exists("KW/KW.SAV"));
  EXPECT_FALSE(Exists("TEXTS/BOOK.KWP"));
}

TEST_F(JourneyTest, FullRescanAfterFontChangeAndMenuQuit) {
  // Read in font 1 (14 pages of 13 lines), scan, switch to font 0 and
  // rescan from the menu: the page count drops to 7; quit from the menu.
  std::string rescan = "{F10}";
  for (int k = 0; k < 8; ++k) rescan += "{Down}";
  RunResult r = Run("{Down}{Enter}{Down}{Enter}*>" + Dump("f1") + "  *" + rescan + "{Enter}" +
                    Dump("f0") + "{F10}Q");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Status(Dumped("f1")).substr(0, 10), " PAG: 1/14");
  Screen f0 = Dumped("f0");
  EXPECT_EQ(Status(f0).substr(0, 10), " PAG: 1/ 7");
  EXPECT_EQ(FirstLine(f0).substr(0, 5), "w0000");
  std::optional<testing::PageIndexFile> kwp =
      testing::ParsePageIndexFile(Read("TEXTS/BOOK.KWP"));
  ASSERT_TRUE(kwp.has_value());
  EXPECT_EQ(kwp->page_count, 7);
  EXPECT_EQ(kwp->current, 0);
}

}  // namespace
}  // namespace kw
