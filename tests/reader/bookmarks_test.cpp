// Bookmarks: the lists that drop and visit them, the position check and the
// list position shared by both lists.
#include "reader/bookmarks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/text_doc.h"
#include "reader/text_view.h"
#include "support/reader_world.h"

namespace kw {
namespace {

using testing::ReaderWorld;
using testing::WordText;

// Six pages of 260 words and a seventh of 140.
constexpr int kWords = 1700;

class BookmarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.host.WriteFile("BOOK.TXT", WordText(kWords));
    view_ = world_.Open("C:\\BOOK.TXT", "BOOK.TXT");
    ASSERT_NE(view_, nullptr);
    doc_ = view_->Doc;
  }
  void TearDown() override { CloseTextView(view_, false); }

  // Runs the page loop over `script`, which must end with 'x'.
  void Run(const std::string& script) {
    world_.host.PushKeys(script);
    ASSERT_EQ(ReadPages(view_), 'x');
  }
  // The list rows as dumped in `name`: row k at byte column 2 + k.
  std::string ListRow(const std::string& name, int k, bool highlighted = false) {
    auto screen = world_.Screen(name);
    return ReaderWorld::Row(screen.data(), 2 + k, 6, 39, highlighted);
  }

  ReaderWorld world_;
  TextView* view_ = nullptr;
  TextDoc* doc_ = nullptr;
};

TEST_F(BookmarkTest, UnsetBookmarksAllListPageOne) {
  Run("." + world_.Dump("list.vrm") + "{Esc}x");
  auto screen = world_.Screen("list.vrm");
  EXPECT_NE(testing::ReadTitleRow(screen.data(), 1, 3, 128).find(" Drop bookmark "),
            std::string::npos);
  for (int n = 0; n < 10; ++n) {
    EXPECT_EQ(ListRow("list.vrm", n, n == 0), "#" + std::to_string(n) + " (Page 1)") << n;
  }
  for (int n = 0; n < 10; ++n) EXPECT_EQ(doc_->Bookmarks[n], 0);
}

TEST_F(BookmarkTest, DropOnFifthPageThenListAndStatusShowIt) {
  Run("    .3x");
  EXPECT_EQ(doc_->CurrentPage, 4);
  EXPECT_EQ(doc_->Bookmarks[3], doc_->PageStarts[4]);
  EXPECT_EQ(LastBookmarkPos, 3);
  std::string status = world_.StatusRow(0);
  EXPECT_EQ(status.substr(status.size() - 6), " BMK:3");
  // The goto list opens on the bookmark chosen last and names its page.
  Run("--=" + world_.Dump("goto.vrm") + "{Enter}x");
  EXPECT_EQ(ListRow("goto.vrm", 3, true), "#3 (Page 5)");
  EXPECT_EQ(ListRow("goto.vrm", 2), "#2 (Page 1)");
  EXPECT_EQ(doc_->CurrentPage, 4);
  EXPECT_EQ(world_.FirstWord(), "w1040");
}

TEST_F(BookmarkTest, DropWithEnterTakesHighlightedAndCancelChangesNothing) {
  Run("  .{Down}{Down}{Enter}x");
  EXPECT_EQ(doc_->Bookmarks[2], doc_->PageStarts[2]);
  EXPECT_EQ(LastBookmarkPos, 2);
  Run(" .{Down}{F9}={Down}{Menu}x");
  EXPECT_EQ(LastBookmarkPos, 2);
  EXPECT_EQ(doc_->Bookmarks[2], doc_->PageStarts[2]);
  EXPECT_EQ(doc_->Bookmarks[3], 0);
  EXPECT_EQ(doc_->CurrentPage, 3);
}

TEST_F(BookmarkTest, BothListsShareTheLastPosition) {
  Run(" .6x");
  EXPECT_EQ(LastBookmarkPos, 6);
  Run("-={Enter}x");  // goes to bookmark 6, on page 2
  EXPECT_EQ(doc_->CurrentPage, 1);
  Run("   .{Enter}x");  // the drop list opens on 6 too
  EXPECT_EQ(doc_->Bookmarks[6], doc_->PageStarts[4]);
}

// GotoBookmark's result: the page gone to, or -1 for a cancelled list,
// which leaves the page as it was.
TEST_F(BookmarkTest, GotoGivesThePageOrMinusOneWhenCancelled) {
  Run("      -x");  // every page known
  doc_->CurrentPage = 2;
  doc_->Bookmarks[0] = doc_->PageStarts[5];
  struct Case {
    const char* keys;
    int16_t result;
    int16_t page;
  } cases[] = {{"{Esc}", -1, 2}, {"{F9}", -1, 2}, {"0", 5, 5}, {"{Menu}", -1, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    world_.host.PushKeys(c.keys);
    EXPECT_EQ(GotoBookmark(doc_), c.result);
    EXPECT_EQ(doc_->CurrentPage, c.page);
  }
}

using Lines = std::vector<std::string>;

const Lines kMismatchLines = {" ", " Bookmark and page ", " positions differ. ",
                              "  correct page pos ? ", " ([Y]es/[N]o) ", " "};
const Lines kDoneLines = {" ", " Eventually do a ", " rescan, and set ", " bookmark anew ",
                          " "};

struct GotoCase {
  const char* name;
  bool on_page5;        // the mark counts from the start of page 5 (index 4)
  int32_t mark;         // else it is this position
  const char* answers;  // keys for the question and the notice
  int page;
  bool asked;
  bool corrected;
};

void PrintTo(const GotoCase& c, std::ostream* os) { *os << c.name; }

class GotoBookmarkTest : public BookmarkTest,
                         public ::testing::WithParamInterface<GotoCase> {};

TEST_P(GotoBookmarkTest, GoesToThePageHoldingTheBookmark) {
  const GotoCase& c = GetParam();
  Run("      -x");  // every page known: starts of pages 1 to 7
  ASSERT_EQ(doc_->PageCount, 7);
  int32_t start4 = doc_->PageStarts[4];
  int32_t mark = c.on_page5 ? start4 + c.mark : c.mark;
  doc_->Bookmarks[5] = mark;
  Run(std::string("=5") + world_.Dump("after.vrm") + c.answers + "x");
  EXPECT_EQ(doc_->CurrentPage, c.page);
  EXPECT_EQ(doc_->PageStarts[4], c.corrected ? mark : start4);
  EXPECT_EQ(doc_->Bookmarks[5], mark);  // going never moves a bookmark
  // The screen at the first key after '5': the question, or the page.
  auto screen = world_.Screen("after.vrm");
  if (c.asked) {
    EXPECT_EQ(testing::ReadBox(screen.data(), 6, 21), kMismatchLines);
    EXPECT_NE(testing::ReadBoxTitle(screen.data(), 6, 21).find("Position mismatch"),
              std::string::npos);
  } else {
    EXPECT_NE(testing::ReadBox(screen.data(), 6, 21), kMismatchLines);
  }
  // The page is shown from its (corrected) start.
  std::string first = c.page == 0 ? "w0000" : c.corrected ? "w1043" : "w1040";
  EXPECT_EQ(world_.FirstWord(), first);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, GotoBookmarkTest,
    ::testing::Values(
        GotoCase{"PageStart", true, 0, "", 4, false, false},
        GotoCase{"Unset", false, 0, "", 0, false, false},
        GotoCase{"InsidePageOne", false, 100, "", 0, false, false},
        GotoCase{"InsideYes", true, 18, "y{Enter}", 4, true, true},
        GotoCase{"InsideNo", true, 18, "n{F10}", 4, true, false},
        GotoCase{"InsideEscIsNo", true, 18, "{Esc}{Esc}", 4, true, false},
        // Upper-case answers are ignored until a lower-case one comes.
        GotoCase{"UpperCaseIgnored", true, 18, "YNy{Enter}", 4, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BookmarkTest, DoneNoticeFollowsEitherAnswer) {
  Run("      -x");
  doc_->Bookmarks[1] = doc_->PageStarts[4] + 18;
  for (const char* answer : {"n", "y"}) {
    Run(std::string("-=1") + answer + world_.Dump("done.vrm") + "a{Space}{F10}x");
    auto screen = world_.Screen("done.vrm");
    EXPECT_EQ(testing::ReadBox(screen.data(), 5, 17), kDoneLines) << answer;
    EXPECT_NE(testing::ReadBoxTitle(screen.data(), 5, 17).find("Done"), std::string::npos);
    EXPECT_EQ(doc_->CurrentPage, 4);
  }
}

TEST_F(BookmarkTest, BookmarkBeyondLastKnownStartGoesToLastKnownPage) {
  Run("  -x");  // pages 1 to 4 known
  ASSERT_EQ(doc_->PageCount, 4);
  int32_t start3 = doc_->PageStarts[3];
  doc_->Bookmarks[8] = start3 + 5000;
  Run("=8n{Enter}x");
  EXPECT_EQ(doc_->CurrentPage, 3);
  EXPECT_EQ(doc_->PageStarts[3], start3);
  // Showing page 4 made page 5 known: the bookmark now lies there.
  ASSERT_EQ(doc_->PageCount, 5);
  Run("-=8y{Enter}x");
  EXPECT_EQ(doc_->CurrentPage, 4);
  EXPECT_EQ(doc_->PageStarts[4], doc_->Bookmarks[8]);
  EXPECT_EQ(doc_->PageStarts[3], start3);
}

TEST_F(BookmarkTest, NegativeBookmarkFromDamagedIndexShowsFirstPage) {
  Run("  x");
  doc_->Bookmarks[4] = -50;
  Run("=4x");
  EXPECT_EQ(doc_->CurrentPage, 0);
  EXPECT_EQ(world_.FirstWord(), "w0000");
}

}  // namespace
}  // namespace kw
