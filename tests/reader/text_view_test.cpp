// The reading view: opening a text, the page loop with its keys, and the main
// menu, driven by key scripts and read back from display memory.
#include "reader/text_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/select_list.h"
#include "display/window.h"
#include "fonts/font_table.h"
#include "reader/text_doc.h"
#include "support/reader_world.h"

namespace kw {
namespace {

using testing::ReaderWorld;
using testing::WordText;

// 700 words: two full pages of 260 words and a last page of 180.
constexpr int kWords = 700;

struct PageCase {
  const char* name;
  const char* script;
  KeyCode returned;
  int page;
  int count;
  const char* first_word;
  const char* status;  // first status line
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PageLoopTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(PageLoopTest, KeysMoveOverKnownPages) {
  const PageCase& c = GetParam();
  ReaderWorld world;
  world.host.WriteFile("BOOK.TXT", WordText(kWords));
  TextView* view = world.Open("C:\\BOOK.TXT", "BOOK.TXT");
  ASSERT_NE(view, nullptr);
  world.host.PushKeys(c.script);
  EXPECT_EQ(ReadPages(view), c.returned);
  EXPECT_EQ(view->Doc->CurrentPage, c.page);
  EXPECT_EQ(view->Doc->PageCount, c.count);
  // The screen is the one the last key was read on.
  EXPECT_EQ(world.FirstWord(), c.first_word);
  EXPECT_EQ(world.StatusRow(0), c.status);
  CloseTextView(view, false);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PageLoopTest,
    ::testing::Values(
        // A new text opens on page 1, which records the start of page 2.
        PageCase{"NewTextOpensOnPageOne", "x", 'x', 0, 2, "w0000", " PAG: 1/ 2 (37%) FNT:0 BMK:0"},
        PageCase{"SpaceGoesToNextPage", " x", 'x', 1, 3, "w0260", " PAG: 2/ 3 (74%) FNT:0"},
        PageCase{"RightGoesToNextPage", "{Right}{Right}x", 'x', 2, 3, "w0520",
                 " PAG: 3/ 3 (100%) FNT:0"},
        // On the last page, space and Right change nothing.
        PageCase{"LastPageStaysPut", "   {Right}x", 'x', 2, 3, "w0520", " PAG: 3/ 3 (100%) FNT:0"},
        // Left on page 1 stays there.
        PageCase{"LeftOnPageOneStays", "{Left}x", 'x', 0, 2, "w0000",
                 " PAG: 1/ 2 (37%) FNT:0 BMK:0"},
        PageCase{"LeftGoesToPreviousPage", "  {Left}x", 'x', 1, 3, "w0260",
                 " PAG: 2/ 3 (74%) FNT:0"},
        // '+' goes to the last known page, '-' to the first.
        PageCase{"PlusGoesToLastKnownPage", "+x", 'x', 1, 3, "w0260", " PAG: 2/ 3 (74%) FNT:0"},
        PageCase{"MinusGoesToFirstPage", "  -x", 'x', 0, 3, "w0000",
                 " PAG: 1/ 3 (37%) FNT:0 BMK:0"},
        PageCase{"PlusAfterMinusGoesToLastKnownPage", "  -+x", 'x', 2, 3, "w0520",
                 " PAG: 3/ 3 (100%) FNT:0"},
        // Esc comes back as F9; a cancelled menu as 0.
        PageCase{"EscReturnsF9", " {Esc}", kKeyF9, 1, 3, "w0260", " PAG: 2/ 3 (74%) FNT:0"},
        PageCase{"CancelledMenuReturnsZero", "{F10}{Esc}", 0, 0, 2, "w0000",
                 " PAG: 1/ 2 (37%) FNT:0 BMK:0"},
        // The menu's " First Page" entry acts as '-' and the loop goes on.
        PageCase{"MenuHotKeyGoesToFirstPage", "  {F10}-x", 'x', 0, 3, "w0000",
                 " PAG: 1/ 3 (37%) FNT:0 BMK:0"},
        PageCase{"MenuEntryGoesToFirstPage", "  {Menu}{Down}{Down}{Down}{Down}{Enter}x", 'x', 0, 3,
                 "w0000", " PAG: 1/ 3 (37%) FNT:0 BMK:0"},
        // Upper-case Q is no command while reading: it ends the loop as is.
        PageCase{"UpperCaseQEndsTheLoop", " Q", 'Q', 1, 3, "w0260", " PAG: 2/ 3 (74%) FNT:0"},
        // A digit sets its bookmark and ends the loop.
        PageCase{"DigitSetsBookmarkAndEndsTheLoop", " 7", '7', 1, 3, "w0260",
                 " PAG: 2/ 3 (74%) FNT:0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageLoopTest, DigitSetsBookmarkToPageOnShow) {
  ReaderWorld world;
  world.host.WriteFile("BOOK.TXT", WordText(1500));
  TextView* view = world.Open("C:\\BOOK.TXT", "BOOK.TXT");
  ASSERT_NE(view, nullptr);
  world.host.PushKeys("    3");
  EXPECT_EQ(ReadPages(view), '3');
  EXPECT_EQ(view->Doc->CurrentPage, 4);
  EXPECT_EQ(view->Doc->Bookmarks[3], view->Doc->PageStarts[4]);
  EXPECT_EQ(view->Doc->Bookmarks[2], 0);
  // The loop runs again at once and shows the new bookmark.
  world.host.PushKeys("x");
  EXPECT_EQ(ReadPages(view), 'x');
  EXPECT_EQ(world.StatusRow(0).substr(0, 10), " PAG: 5/ 6");
  EXPECT_EQ(world.StatusRow(0).substr(world.StatusRow(0).size() - 6), " BMK:3");
  EXPECT_EQ(world.FirstWord(), "w1040");
  // A lower-numbered bookmark on the same page is the one shown.
  world.host.PushKeys("1x");
  EXPECT_EQ(ReadPages(view), '1');
  EXPECT_EQ(ReadPages(view), 'x');
  EXPECT_EQ(world.StatusRow(0).substr(world.StatusRow(0).size() - 6), " BMK:1");
  CloseTextView(view, false);
}

TEST(PageLoopTest, PageTableNeverGrowsBeyondItsThousandEntries) {
  ReaderWorld world;
  world.host.WriteFile("BOOK.TXT", WordText(kWords));
  TextView* view = world.Open("C:\\BOOK.TXT", "BOOK.TXT");
  ASSERT_NE(view, nullptr);
  TextDoc* doc = view->Doc;
  // Every page known, the last one (index 999) at a start whose page fills
  // the window; the bookmarks lie right behind the table.
  for (int i = 0; i < kMaxPages; ++i) doc->PageStarts[i] = 0;
  doc->PageCount = kMaxPages;
  doc->CurrentPage = kMaxPages - 1;
  doc->Bookmarks[0] = 4242;
  world.host.PushKeys(" {Right}x");
  EXPECT_EQ(ReadPages(view), 'x');
  EXPECT_EQ(doc->PageCount, kMaxPages);
  EXPECT_EQ(doc->CurrentPage, kMaxPages - 1);
  EXPECT_EQ(doc->Bookmarks[0], 4242);
  EXPECT_EQ(world.StatusRow(0).substr(0, 14), " PAG:1000/1000");
  CloseTextView(view, false);
}

TEST(TextViewTest, FramedWindowBearsFileNameAboveTheStatusLine) {
  ReaderWorld world;
  world.host.WriteFile("BOOK.TXT", WordText(30));
  TextView* view = world.Open("C:\\BOOK.TXT", "BOOK.TXT");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->TextWindow->FrameLeft, 0);
  EXPECT_EQ(view->TextWindow->FrameTop, 0);
  EXPECT_EQ(view->TextWindow->FrameRight, 128);
  EXPECT_EQ(view->TextWindow->FrameBottom, StatusWindow->FrameTop);
  EXPECT_NE(testing::ReadTitleRow(world.host.vram(), 0).find("BOOK.TXT"), std::string::npos);
  world.host.PushKeys("x");
  ReadPages(view);
  EXPECT_EQ(world.TextLine(0), "w0000 w0001 w0002 w0003 w0004 w0005 w0006 w0007 w0008 w0009 ");
  CloseTextView(view, false);
}

TEST(TextViewTest, TextFrameZeroGivesWholeWidthWithoutTitle) {
  ReaderWorld world("SaveStatus=1\r\nTextFrame=0\r\n");
  world.host.WriteFile("BOOK.TXT", WordText(30));
  TextView* view = world.Open("C:\\BOOK.TXT", "BOOK.TXT");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->TextWindow->ClientLeft, 0);
  EXPECT_EQ(view->TextWindow->ClientRight, 128);
  EXPECT_EQ(view->TextWindow->ClientTop, 0);
  world.host.PushKeys("x");
  ReadPages(view);
  // The first line of text is the window's top byte column: no title there.
  EXPECT_EQ(world.Row(0, 0, 128).substr(0, 12), "w0000 w0001 ");
  CloseTextView(view, false);
}

TEST(TextViewTest, MissingTextOpensNothing) {
  ReaderWorld world;
  EXPECT_EQ(world.Open("C:\\NONE.TXT", "NONE.TXT"), nullptr);
}

TEST(TextViewTest, CloseWithSaveWritesPageIndexAndWithoutDoesNot) {
  ReaderWorld world;
  world.host.WriteFile("BOOK.TXT", WordText(kWords));
  TextView* view = world.Open("C:\\BOOK.TXT", "BOOK.TXT");
  ASSERT_NE(view, nullptr);
  world.host.PushKeys(" x");
  ReadPages(view);
  CloseTextView(view, false);
  EXPECT_FALSE(world.host.Exists("BOOK.KWP"));

  view = world.Open("C:\\BOOK.TXT", "BOOK.TXT");
  ASSERT_NE(view, nullptr);
  world.host.PushKeys(" x");
  ReadPages(view);
  CloseTextView(view, true);
  EXPECT_TRUE(world.host.Exists("BOOK.KWP"));
  // Opened again: the same page, with the pages known before.
  view = world.Open("C:\\BOOK.TXT", "BOOK.TXT");
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Doc->CurrentPage, 1);
  EXPECT_EQ(view->Doc->PageCount, 3);
  CloseTextView(view, false);
}

// ---- The main menu -------------------------------------------------------

struct MenuEntry {
  const char* label;
  KeyCode command;
};

// The labels as they must appear, and the command each entry gives.
const MenuEntry kMenu[] = {
    {" New Text ... [/]", '/'},    {" Del Text ... [Del]", 0x5300},
    {" Sel Font ... [\"]", '"'},   {" Nxt Font     [*]", '*'},
    {" First Page   [-]", '-'},    {" Last  Page   [+]", '+'},
    {" Drop Bmk ... [.]", '.'},    {" Goto Bmk ... [=]", '='},
    {" Full rescan  [<]", '<'},    {" Scan to end  [>]", '>'},
    {" About KW ... [?]", '?'},    {" Quit         [Q]", 'q'},
};
constexpr int kMenuSize = 12;

TEST(MainMenuTest, ShowsEveryLabelInOrder) {
  ReaderWorld world;
  world.host.PushKeys("{F10}" + world.Dump("menu.vrm") + "{Esc}");
  EXPECT_EQ(GetCommandKey(), 0);
  auto screen = world.Screen("menu.vrm");
  ASSERT_EQ(screen.size(), 3840u);
  // The list window at x 3, byte column 1, titled " Select ": its rows start
  // at byte column 2, the first one highlighted.
  EXPECT_NE(testing::ReadTitleRow(screen.data(), 1, 3, 128).find(" Select "), std::string::npos);
  for (int k = 0; k < kMenuSize; ++k) {
    EXPECT_EQ(ReaderWorld::Row(screen.data(), 2 + k, 6, 47, k == 0), kMenu[k].label) << k;
  }
}

TEST(MainMenuTest, EveryEntryGivesItsCommandAndIsRemembered) {
  ReaderWorld world;
  for (int k = 0; k < kMenuSize; ++k) {
    LastMenuPos = 0;
    std::string script = "{F10}";
    for (int d = 0; d < k; ++d) script += "{Down}";
    world.host.PushKeys(script + "{Enter}");
    EXPECT_EQ(GetCommandKey(), kMenu[k].command) << k;
    EXPECT_EQ(LastMenuPos, k);
    // The menu opens again on the entry chosen last.
    world.host.PushKeys("{F10}{Enter}");
    EXPECT_EQ(GetCommandKey(), kMenu[k].command) << k;
  }
}

TEST(MainMenuTest, HotkeysChooseTheirEntries) {
  ReaderWorld world;
  for (int k = 0; k < kMenuSize; ++k) {
    KeyCode key = kMenu[k].command;
    std::string script = key == 0x5300 ? "{Del}" : key == '{' ? "{{" : std::string(1, char(key));
    world.host.PushKeys("{Menu}" + script);
    EXPECT_EQ(GetCommandKey(), key) << k;
    EXPECT_EQ(LastMenuPos, k);
  }
  // Inside the menu an upper-case Q quits too.
  world.host.PushKeys("{F10}Q");
  EXPECT_EQ(GetCommandKey(), 'q');
}

TEST(MainMenuTest, CancelledMenuStartsAgainAtTheTop) {
  ReaderWorld world;
  world.host.PushKeys("{F10}{Down}{Down}{Enter}");
  EXPECT_EQ(GetCommandKey(), '"');
  world.host.PushKeys("{F10}{F9}");
  EXPECT_EQ(GetCommandKey(), 0);
  EXPECT_EQ(LastMenuPos, 0);
  world.host.PushKeys("{F10}{Down}{Down}{0xC800}");
  EXPECT_EQ(GetCommandKey(), 0);
  world.host.PushKeys("{F10}{Enter}");
  EXPECT_EQ(GetCommandKey(), '/');
}

TEST(MainMenuTest, KeysOutsideTheMenu) {
  ReaderWorld world;
  world.host.PushKeys("{Esc}{F9}q{Enter}{Del}");
  EXPECT_EQ(GetCommandKey(), kKeyF9);
  EXPECT_EQ(GetCommandKey(), kKeyF9);
  EXPECT_EQ(GetCommandKey(), 'q');
  EXPECT_EQ(GetCommandKey(), kKeyEnter);
  EXPECT_EQ(GetCommandKey(), kKeyDel);
}

}  // namespace
}  // namespace kw
