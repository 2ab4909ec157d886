// Page scanning: laying out pages ahead under an abortable notice.
#include "reader/page_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fonts/font_table.h"
#include "reader/status_line.h"
#include "reader/text_doc.h"
#include "reader/text_view.h"
#include "support/reader_world.h"

namespace kw {
namespace {

using testing::ReaderWorld;
using testing::WordText;

const std::vector<std::string> kNoticeLines = {" ", " Hit any key ", " to abort ", " "};

class PageScanTest : public ::testing::Test {
 protected:
  // Opens BOOK.TXT of `words` words and shows its first page.
  void OpenBook(int words) {
    world_.host.WriteFile("BOOK.TXT", WordText(words));
    view_ = world_.Open("C:\\BOOK.TXT", "BOOK.TXT");
    ASSERT_NE(view_, nullptr);
    doc_ = view_->Doc;
  }
  void TearDown() override { CloseTextView(view_, false); }
  void Read(const std::string& script) {
    world_.host.PushKeys(script + "x");
    ASSERT_EQ(ReadPages(view_), 'x');
  }
  // The page starts that reading the text page by page finds.
  std::vector<int32_t> StartsByReading(int words) {
    world_.host.WriteFile("SAME.TXT", WordText(words));
    TextView* other = world_.Open("C:\\SAME.TXT", "SAME.TXT");
    std::vector<int32_t> starts;
    for (;;) {
      world_.host.PushKeys(" x");
      int16_t before = other->Doc->CurrentPage;
      ReadPages(other);
      starts.push_back(other->Doc->PageStarts[before]);
      if (other->Doc->CurrentPage == before) break;
    }
    CloseTextView(other, false);
    return starts;
  }

  ReaderWorld world_;
  TextView* view_ = nullptr;
  TextDoc* doc_ = nullptr;
};

TEST_F(PageScanTest, ThreePagesFromTheFirst) {
  OpenBook(700);
  Read("");
  ScanPages(view_);
  EXPECT_EQ(doc_->PageCount, 3);
  EXPECT_EQ(doc_->CurrentPage, 0);
  // The last status line drawn by the scan is that of the second page; the
  // third, on which the text ends, records nothing and is not shown.
  EXPECT_EQ(world_.StatusRow(0), " PAG: 2/ 3 (74%) FNT:0");
  std::vector<int32_t> expected = StartsByReading(700);
  ASSERT_EQ(expected.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(doc_->PageStarts[i], expected[i]) << i;
  Read("");
  EXPECT_EQ(world_.FirstWord(), "w0000");
}

TEST_F(PageScanTest, NoticeIsShownInvertedAndTheScreenComesBack) {
  OpenBook(1700);
  Read("");
  std::vector<uint8_t> before(world_.host.vram(), world_.host.vram() + 3840);
  world_.host.PushKeys(world_.Dump("scan.vrm") + "{ahead}z");
  ScanPages(view_);
  auto screen = world_.Screen("scan.vrm");
  ASSERT_EQ(screen.size(), 3840u);
  EXPECT_EQ(testing::ReadBox(screen.data(), 4, 13, true), kNoticeLines);
  EXPECT_NE(testing::ReadBoxTitle(screen.data(), 4, 13, true).find(" Scanning "),
            std::string::npos);
  // The text window was not drawn into: apart from the status line every
  // byte is back as it was.
  std::vector<uint8_t> after(world_.host.vram(), world_.host.vram() + 3840);
  for (int x = 0; x < 128; ++x) {
    for (int y = 0; y < 28; ++y) {
      int i = (127 - x) * 30 + y;
      ASSERT_EQ(after[i], before[i]) << x << "," << y;
    }
  }
}

TEST_F(PageScanTest, KeyAbortsAfterThePageInProgressAndIsSwallowed) {
  OpenBook(1700);
  Read("");
  world_.host.PushKeys("{poll}{ahead}z");
  ScanPages(view_);
  // Pages 1 and 2 were laid out: the start of page 3 is known.
  EXPECT_EQ(doc_->PageCount, 3);
  EXPECT_EQ(doc_->CurrentPage, 0);
  EXPECT_EQ(world_.StatusRow(0).substr(0, 10), " PAG: 2/ 3");
  // 'z' was taken: the page loop reads the next key.
  world_.host.PushKeys("x");
  EXPECT_EQ(ReadPages(view_), 'x');
  EXPECT_EQ(world_.FirstWord(), "w0000");
}

TEST_F(PageScanTest, ScanToEndFromSecondPageKeepsThePage) {
  OpenBook(1700);
  Read(" ");
  ScanPages(view_);
  EXPECT_EQ(doc_->CurrentPage, 1);
  EXPECT_EQ(doc_->PageCount, 7);
  Read("");
  EXPECT_EQ(world_.FirstWord(), "w0260");
  Read("+");
  EXPECT_EQ(world_.FirstWord(), "w1560");
  EXPECT_EQ(world_.StatusRow(0), " PAG: 7/ 7 (100%) FNT:0");
}

TEST_F(PageScanTest, ScanOnTheLastPageSetsExactCountAndDrawsNothing) {
  OpenBook(700);
  Read("  ");
  ASSERT_EQ(doc_->CurrentPage, 2);
  // Stale pages from another font: the scan finds the text ends here.
  for (int i = 3; i < 10; ++i) doc_->PageStarts[i] = 4000 + i;
  doc_->PageCount = 10;
  ShowStatus(nullptr);
  std::vector<uint8_t> before(world_.host.vram(), world_.host.vram() + 3840);
  ScanPages(view_);
  EXPECT_EQ(doc_->PageCount, 3);
  EXPECT_EQ(doc_->CurrentPage, 2);
  // Neither the status line nor anything else changed: the notice came and
  // went.
  EXPECT_TRUE(std::equal(before.begin(), before.end(), world_.host.vram()));
  EXPECT_EQ(world_.StatusRow(0), " [No text selected]");
}

TEST_F(PageScanTest, FullRescanLowersCountOnlyWhenFinished) {
  OpenBook(1700);
  // Read in the 16-pixel font: 13 lines a page, 14 pages.
  CurrentTextFont = 1;
  RescanAll(view_);
  ASSERT_EQ(doc_->PageCount, 14);
  Read("    ");
  ASSERT_EQ(doc_->CurrentPage, 4);
  // Back to the 8-pixel font; an aborted rescan keeps the count.
  CurrentTextFont = 0;
  world_.host.PushKeys("{ahead}z");
  RescanAll(view_);
  EXPECT_EQ(doc_->CurrentPage, 0);
  EXPECT_EQ(doc_->PageCount, 14);
  EXPECT_EQ(doc_->PageStarts[1], StartsByReading(1700)[1]);
  // A finished one sets it from the end of the text.
  Read("   ");
  RescanAll(view_);
  EXPECT_EQ(doc_->CurrentPage, 0);
  EXPECT_EQ(doc_->PageCount, 7);
  std::vector<int32_t> expected = StartsByReading(1700);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(doc_->PageStarts[i], expected[i]) << i;
}

TEST_F(PageScanTest, TextOfMoreThanThousandPagesFillsTheTableAndStops) {
  world_.host.WriteFile("LONG.TXT", testing::ParagraphText(40000));
  view_ = world_.Open("C:\\LONG.TXT", "LONG.TXT");
  ASSERT_NE(view_, nullptr);
  doc_ = view_->Doc;
  doc_->Bookmarks[0] = 4242;  // right behind the page table
  Read("  ");
  RescanAll(view_);
  EXPECT_EQ(doc_->PageCount, kMaxPages);
  EXPECT_EQ(doc_->CurrentPage, 0);
  EXPECT_EQ(doc_->Bookmarks[0], 4242);
  EXPECT_EQ(world_.StatusRow(0).substr(0, 14), " PAG:1000/1000");
  // Every start is recorded and ascends up to the last one.
  for (int i = 1; i < kMaxPages; ++i) ASSERT_GT(doc_->PageStarts[i], doc_->PageStarts[i - 1]);
  // The last page of the table can be shown, and nothing goes beyond it.
  Read("+ ");
  EXPECT_EQ(doc_->CurrentPage, kMaxPages - 1);
  EXPECT_EQ(doc_->PageCount, kMaxPages);
  EXPECT_EQ(doc_->Bookmarks[0], 4242);
  // Scanning on from the last page of the table changes nothing either.
  ScanPages(view_);
  EXPECT_EQ(doc_->CurrentPage, kMaxPages - 1);
  EXPECT_EQ(doc_->PageCount, kMaxPages);
  EXPECT_EQ(doc_->Bookmarks[0], 4242);
}

}  // namespace
}  // namespace kw
