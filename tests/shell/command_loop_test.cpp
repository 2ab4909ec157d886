// The main command loop: start in the file selector, every command from its
// key and from the main menu, the ways out, and the About box.
#include "shell/command_loop.h"

#include <gtest/gtest.h>

#include "support/run_scope.h"

#include <string>
#include <vector>

#include "fonts/font_table.h"
#include "reader/text_view.h"
#include "robustness/alloc_fault.h"
#include "support/page_index_file.h"
#include "support/reader_world.h"

namespace kw {
namespace {

using testing::PageIndexFile;
using testing::ParsePageIndexFile;
using testing::ReaderWorld;
using testing::WordText;

// The values of a page-index file.
// BOOK.TXT's page-index file as saved; a page count, page and font of -1 when
// there is none.
PageIndexFile SavedIndex(ReaderWorld& world) {
  return ParsePageIndexFile(world.host.ReadFile("BOOK.KWP"))
      .value_or(PageIndexFile{-1, {}, -1, {}, -1});
}

// The root of C: holds one text, BOOK.TXT: six pages of 260 words and one
// of 140. "{Enter}" in the selector opens it.
class CommandLoopTest : public ::testing::Test {
 protected:
  explicit CommandLoopTest(bool two_fonts = true) : world_("SaveStatus=1\r\n", two_fonts) {
    world_.host.WriteFile("BOOK.TXT", WordText(1700));
  }
  void Run(const std::string& script) {
    world_.host.PushKeys(script);
    CommandLoop();
  }
  std::vector<uint8_t> Screen(const std::string& name) { return world_.Screen(name); }
  std::string Row(const std::vector<uint8_t>& s, int y, int x0 = 0, int x1 = 128,
                  bool inv = false) {
    return ReaderWorld::Row(s.data(), y, x0, x1, inv);
  }
  PageIndexFile Saved() { return SavedIndex(world_); }

  ReaderWorld world_;
};

TEST_F(CommandLoopTest, StartsInSelectorAndCancelAsksToQuitWithYesFirst) {
  Run(world_.Dump("start.vrm") + "{Esc}" + world_.Dump("quit.vrm") + "{Enter}");
  auto start = Screen("start.vrm");
  EXPECT_NE(testing::ReadTitleRow(start.data(), 1, 3).find(" Select text "), std::string::npos);
  EXPECT_EQ(ReaderWorld::StatusRow(start.data(), 0), " [No text selected]");
  auto quit = Screen("quit.vrm");
  EXPECT_NE(testing::ReadTitleRow(quit.data(), 1, 3).find("Quit KW ?"), std::string::npos);
  EXPECT_EQ(Row(quit, 2, 6, 27), " No  ");
  // Yes is the marked choice although it stands below No. The marked line is drawn inverted, so
  // its bytes are complemented before reading.
  EXPECT_EQ(Row(quit, 3, 6, 27, true), " Yes ");
  EXPECT_FALSE(world_.host.Exists("KW.SAV"));
}

TEST_F(CommandLoopTest, NoToQuitOpensTheSelectorAgain) {
  Run("{Esc}n" + world_.Dump("again.vrm") + "{F9}y");
  EXPECT_NE(testing::ReadTitleRow(Screen("again.vrm").data(), 1, 3).find(" Select text "), std::string::npos);
}

TEST(CommandLoopQuitTest, EveryWayOutSavesTheOpenText) {
  for (const char* quit : {"q", "{F10}Q", "{F10}q", "{Menu}{Up}{Enter}", "{Esc}{Enter}",
                           "{F9}y", "{Esc}Y", "{F9}{F10}"}) {
    ReaderWorld world;
    world.host.WriteFile("BOOK.TXT", WordText(1700));
    world.host.PushKeys(std::string("{Enter}  ") + quit);
    CommandLoop();
    PageIndexFile index = SavedIndex(world);
    EXPECT_EQ(index.page_count, 4) << quit;
    EXPECT_EQ(index.current, 2) << quit;
    EXPECT_EQ(world.host.ReadFile("KW.SAV"), "C:\\BOOK.TXT\r\n") << quit;
  }
}

TEST_F(CommandLoopTest, NoToQuitShowsThePageAgain) {
  Run("{Enter}  {F9}n" + world_.Dump("f9.vrm") + "{Esc}{Down}{Enter}" + world_.Dump("esc.vrm") +
      "q");
  for (const char* name : {"f9.vrm", "esc.vrm"}) {
    auto s = Screen(name);
    EXPECT_EQ(ReaderWorld::StatusRow(s.data(), 0).substr(0, 10), " PAG: 3/ 4") << name;
    EXPECT_EQ(Row(s, 1, 3, 125).substr(0, 5), "w0520") << name;
  }
  EXPECT_EQ(Saved().current, 2);
}

TEST_F(CommandLoopTest, KeysWithoutCommandRedrawThePage) {
  Run("{Enter} {Enter}5Qz{Tab}" + world_.Dump("same.vrm") + "q");
  auto s = Screen("same.vrm");
  EXPECT_EQ(Row(s, 1, 3, 125).substr(0, 5), "w0260");
  // The digit set its bookmark, which the status line shows.
  std::string status = ReaderWorld::StatusRow(s.data(), 0);
  EXPECT_EQ(status.substr(status.size() - 6), " BMK:5");
  EXPECT_EQ(Saved().bookmarks.at(5), 1586);
}

TEST_F(CommandLoopTest, AboutBox) {
  Run("{Enter}?" + world_.Dump("about.vrm") + "{Esc}" + world_.Dump("back.vrm") + "q");
  auto s = Screen("about.vrm");
  // Seven lines, the widest being the one with [F10] at 17 characters; ReadBox works out the
  // centred box from these two numbers.
  auto lines = testing::ReadBox(s.data(), 7, 17);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], " ");
  EXPECT_EQ(lines[1], " KW Version 1.05");
  EXPECT_NE(lines[2], "");
  EXPECT_NE(lines[3], "");
  EXPECT_EQ(lines[4], " ");
  EXPECT_EQ(lines[5], "     (Hit [F10]) ");
  EXPECT_EQ(lines[6], " ");
  EXPECT_NE(testing::ReadBoxTitle(s.data(), 7, 17).find(" [ About KW ] "), std::string::npos);
  EXPECT_EQ(Row(Screen("back.vrm"), 1, 3, 125).substr(0, 5), "w0000");
}

TEST_F(CommandLoopTest, DeletingTheOpenTextGoesStraightToTheSelector) {
  // The dump directly after y shows that no further key is needed to reach the selector. The quit
  // that follows must not write a page index for the deleted text.
  Run("{Enter} {Del}{Enter}y" + world_.Dump("sel.vrm") + "{Esc}{Enter}");
  EXPECT_FALSE(world_.host.Exists("BOOK.TXT"));
  EXPECT_FALSE(world_.host.Exists("BOOK.KWP"));
  EXPECT_NE(testing::ReadTitleRow(Screen("sel.vrm").data(), 1, 3).find(" Select text "), std::string::npos);
}

TEST_F(CommandLoopTest, FontListCancelledKeepsFontChosenChangesIt) {
  Run("{Enter}\"{Esc}" + world_.Dump("kept.vrm") + "\"{Down}{Enter}" + world_.Dump("new.vrm") +
      "q");
  std::string kept = ReaderWorld::StatusRow(Screen("kept.vrm").data(), 0);
  // The percentage is the end of the page within the 10370 bytes of the text: 1586 is 15.3%, shown
  // as 15.
  EXPECT_EQ(kept, " PAG: 1/ 2 (15%) FNT:0 BMK:0");
  // The page is laid out again in the 16-pixel font: 13 lines of words.
  std::string changed = ReaderWorld::StatusRow(Screen("new.vrm").data(), 0);
  // Thirteen lines end at byte 793, or 7.6%, which shows as 07 because the fraction is dropped.
  EXPECT_EQ(changed, " PAG: 1/ 2 (07%) FNT:1 BMK:0");
  EXPECT_EQ(Saved().font, 1);
  EXPECT_EQ(CurrentTextFont, 1);
}

class OneFontLoopTest : public CommandLoopTest {
 protected:
  OneFontLoopTest() : CommandLoopTest(false) {}
};

TEST_F(OneFontLoopTest, NextFontWithOneFontStaysOnFontZero) {
  // With a single text font the one after font 0 is font 0 again, so neither the page nor its end
  // moves: 3172 of 10370 bytes is 30%.
  Run("{Enter} *" + world_.Dump("star.vrm") + "q");
  auto s = Screen("star.vrm");
  EXPECT_EQ(ReaderWorld::StatusRow(s.data(), 0).substr(0, 22), " PAG: 2/ 3 (30%) FNT:0");
  EXPECT_EQ(Row(s, 1, 3, 125).substr(0, 5), "w0260");
  EXPECT_EQ(Saved().font, 0);
}

TEST(CommandLoopCloseTest, ClosingTheWindowEndsLikeQ) {
  struct Case {
    const char* script;
    bool saved;
  };
  // While reading, inside a dialog, and in the selector with no text open.
  for (const Case& c : {Case{"{Enter}  {0xFFFF}", true}, Case{"{Enter}  {F10}{0xFFFF}", true},
                        Case{"{Enter}  .{0xFFFF}", true}, Case{"{0xFFFF}", false},
                        // Closed during a scan: the page from before the scan.
                        Case{"{Enter}  >{poll}{poll}{ahead}{0xFFFF}", true}}) {
    ReaderWorld world;
    world.host.WriteFile("BOOK.TXT", WordText(1700));
    world.host.PushKeys(c.script);
    try {
      testing::RunEndsWithExit run;
      CommandLoop();
      ADD_FAILURE() << "the loop returned: " << c.script;
    } catch (const testing::HostExit& e) {
      EXPECT_EQ(e.status, 0) << c.script;
    }
    EXPECT_FALSE(world.host.graphics()) << c.script;
    EXPECT_EQ(SavedIndex(world).current, c.saved ? 2 : -1) << c.script;
    EXPECT_EQ(world.host.Exists("KW.SAV"), c.saved) << c.script;
  }
}

// With no memory left for any window, neither the selector nor the question
// can be shown; the loop must end rather than go round them without ever
// reading a key.
TEST(CommandLoopMemoryTest, NoWindowForTheQuestionEndsTheRun) {
  ReaderWorld world;
  world.host.WriteFile("BOOK.TXT", WordText(100));
  world.host.PushKeys("{Esc}n{Esc}n{Esc}n");
  testing::ArmAllocFaults(testing::AllocFaultMode::FailFromOn, 1);
  CommandLoop();
  testing::DisarmAllocFaults();
  EXPECT_GT(testing::NothrowAllocFailures(), 0);
  EXPECT_FALSE(world.host.Exists("KW.SAV"));
}

// Every command of the main menu does what its key does.
struct CommandCase {
  const char* name;
  int position;        // in the menu
  const char* key;     // the direct key, as a script
  const char* follow;  // keys for the command's own dialogs
  int page;            // saved current page afterwards
  int count;           // saved page count
  int font;
  int mark4;  // bookmark 4 as a page index, -1: unset
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class MenuRouteTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(MenuRouteTest, MenuAndKeyGiveTheSameResult) {
  const CommandCase& c = GetParam();
  std::vector<uint8_t> screens[2];
  PageIndexFile saved[2];
  for (int route = 0; route < 2; ++route) {
    ReaderWorld world;
    world.host.WriteFile("BOOK.TXT", WordText(1700));
    std::string command = c.key;
    if (route == 1) {
      command = "{F10}";
      for (int k = 0; k < c.position; ++k) command += "{Down}";
      command += "{Enter}";
    }
    std::string tail = std::string(c.follow) + world.Dump("end.vrm") + "q";
    if (std::string(c.key) == "q") tail = "";
    world.host.PushKeys("{Enter}   " + command + tail);
    CommandLoop();
    if (!tail.empty()) screens[route] = world.Screen("end.vrm");
    saved[route] = SavedIndex(world);
    EXPECT_EQ(saved[route].current, c.page) << route;
    EXPECT_EQ(saved[route].page_count, c.count) << route;
    EXPECT_EQ(saved[route].font, c.font) << route;
    if (saved[route].page_count > 3) {
      long mark = saved[route].bookmarks.at(4);
      EXPECT_EQ(mark, c.mark4 < 0 ? 0 : saved[route].starts.at(c.mark4)) << route;
    }
  }
  EXPECT_EQ(screens[0], screens[1]);
  EXPECT_EQ(saved[0].starts, saved[1].starts);
}

// Three spaces give page 3 and a count of 5. LastPage goes to the last page known so far, 4, and
// showing it finds one more start. The two scans find all 7 pages; FullRescan ends on page 0 while
// ScanToEnd stays on 3.
INSTANTIATE_TEST_SUITE_P(
    Commands, MenuRouteTest,
    ::testing::Values(CommandCase{"NewText", 0, "/", "{Esc}", 3, 5, 0, -1},
                      CommandCase{"DelText", 1, "{Del}", "{Esc}", 3, 5, 0, -1},
                      CommandCase{"SelFont", 2, "\"", "{Down}{Enter}", 3, 5, 1, -1},
                      CommandCase{"NxtFont", 3, "*", "", 3, 5, 1, -1},
                      CommandCase{"FirstPage", 4, "-", "", 0, 5, 0, -1},
                      CommandCase{"LastPage", 5, "+", "", 4, 6, 0, -1},
                      CommandCase{"DropBmk", 6, ".", "4", 3, 5, 0, 3},
                      CommandCase{"GotoBmk", 7, "=", "{Enter}", 0, 5, 0, -1},
                      CommandCase{"FullRescan", 8, "<", "", 0, 7, 0, -1},
                      CommandCase{"ScanToEnd", 9, ">", "", 3, 7, 0, -1},
                      CommandCase{"About", 10, "?", "{Enter}", 3, 5, 0, -1},
                      CommandCase{"Quit", 11, "q", "", 3, 5, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kw
