// The open and delete commands: the file selector, closing with save, and
// deleting a text with its page-index file.
#include "reader/open_delete.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "display/window.h"
#include "reader/text_doc.h"
#include "reader/text_view.h"
#include "support/reader_world.h"

namespace kw {
namespace {

using testing::ReaderWorld;
using testing::WordText;

class OpenDeleteTest : public ::testing::Test {
 protected:
  explicit OpenDeleteTest(const std::string& extra = "") : world_("SaveStatus=1\r\n", true, extra) {
    world_.host.WriteFile("TEXTS/A.TXT", WordText(700));
    world_.host.WriteFile("TEXTS/B.TXT", WordText(300, 5000));
    world_.host.WriteFile("TEXTS/B.KWP", "2\r\n0\r\n1586\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n");
    world_.host.WriteFile("TEXTS/NOTES.DOC", "keep");
  }
  void TearDown() override { CloseTextView(view_, false); }
  // Opens A.TXT and shows its second page.
  void OpenA(const char* path = "C:\\TEXTS\\A.TXT") {
    view_ = world_.Open(path, "A.TXT");
    ASSERT_NE(view_, nullptr);
    world_.host.PushKeys(" x");
    ASSERT_EQ(ReadPages(view_), 'x');
  }
  std::vector<uint8_t> Vram() { return {world_.host.vram(), world_.host.vram() + 3840}; }

  ReaderWorld world_;
  TextView* view_ = nullptr;
};

TEST_F(OpenDeleteTest, CancelledOpenKeepsTheViewAndWritesNothing) {
  OpenA();
  TextView* before = view_;
  world_.host.PushKeys("{Esc}");
  view_ = OpenTextCommand(view_);
  EXPECT_EQ(view_, before);
  EXPECT_EQ(view_->Doc->CurrentPage, 1);
  EXPECT_FALSE(world_.host.Exists("TEXTS/A.KWP"));
  EXPECT_FALSE(world_.host.Exists("KW.SAV"));
}

TEST_F(OpenDeleteTest, OpeningAnotherSavesTheOldOne) {
  OpenA();
  // The selector starts on the open text: Down is the next file.
  world_.host.PushKeys(world_.Dump("sel.vrm") + "{Down}{Enter}");
  view_ = OpenTextCommand(view_);
  ASSERT_NE(view_, nullptr);
  EXPECT_STREQ(view_->Doc->Path, "C:\\TEXTS\\B.TXT");
  auto sel = world_.Screen("sel.vrm");
  EXPECT_NE(testing::ReadTitleRow(sel.data(), 1, 3, 128).find(" Select text "), std::string::npos);
  // The old text was closed with its page index saved.
  EXPECT_EQ(world_.host.ReadFile("KW.SAV"), "C:\\TEXTS\\A.TXT\r\n");
  std::string kwp = world_.host.ReadFile("TEXTS/A.KWP");
  EXPECT_EQ(kwp.substr(0, 21), "3\r\n0\r\n1586\r\n3172\r\n1\r\n");
  // B's own page index was read: page 2 of 2, text font 0.
  EXPECT_EQ(view_->Doc->CurrentPage, 1);
  EXPECT_EQ(view_->Doc->PageCount, 2);
  // Its window covers the page above the status line, titled by name.
  EXPECT_EQ(view_->TextWindow->FrameTop, 0);
  EXPECT_EQ(view_->TextWindow->FrameLeft, 0);
  EXPECT_EQ(view_->TextWindow->FrameRight, 128);
  EXPECT_EQ(view_->TextWindow->FrameBottom, StatusWindow->FrameTop);
  EXPECT_NE(testing::ReadTitleRow(world_.host.vram(), 0).find("B.TXT"), std::string::npos);
}

TEST_F(OpenDeleteTest, OpeningTheSameTextReturnsToItsPage) {
  OpenA();
  world_.host.PushKeys(" x");
  ReadPages(view_);
  ASSERT_EQ(view_->Doc->CurrentPage, 2);
  world_.host.PushKeys("{Enter}");
  view_ = OpenTextCommand(view_);
  ASSERT_NE(view_, nullptr);
  EXPECT_EQ(view_->Doc->CurrentPage, 2);
  EXPECT_EQ(view_->Doc->PageCount, 3);
}

TEST_F(OpenDeleteTest, WithoutViewTheSelectorStartsAtTheLastText) {
  world_.host.WriteFile("KW.SAV", "C:\\TEXTS\\B.TXT\r\n");
  world_.host.PushKeys("{Enter}");
  view_ = OpenTextCommand(nullptr);
  ASSERT_NE(view_, nullptr);
  EXPECT_STREQ(view_->Doc->Path, "C:\\TEXTS\\B.TXT");
}

TEST_F(OpenDeleteTest, WithoutLastTextTheSelectorStartsInTheCurrentDirectory) {
  world_.host.WriteFile("ROOT.TXT", WordText(20));
  // The root of C: lists <TEXTS> first, then ROOT.TXT.
  world_.host.PushKeys("{Down}{Enter}");
  view_ = OpenTextCommand(nullptr);
  ASSERT_NE(view_, nullptr);
  EXPECT_STREQ(view_->Doc->Path, "C:\\ROOT.TXT");
}

TEST_F(OpenDeleteTest, CancelledOpenWithoutViewGivesNone) {
  world_.host.PushKeys("{F9}");
  EXPECT_EQ(OpenTextCommand(nullptr), nullptr);
}

TEST_F(OpenDeleteTest, DeletingAnotherTextKeepsTheViewInvertedOnlyWhileAsking) {
  OpenA();
  auto before = Vram();
  world_.host.PushKeys("{Down}{Enter}" + world_.Dump("ask.vrm") + "y");
  TextView* same = view_;
  view_ = DeleteTextCommand(view_);
  EXPECT_EQ(view_, same);
  EXPECT_FALSE(world_.host.Exists("TEXTS/B.TXT"));
  EXPECT_FALSE(world_.host.Exists("TEXTS/B.KWP"));
  EXPECT_TRUE(world_.host.Exists("TEXTS/A.TXT"));
  EXPECT_TRUE(world_.host.Exists("TEXTS/NOTES.DOC"));
  EXPECT_FALSE(world_.host.Exists("TEXTS/A.KWP"));  // the open text was not closed
  // During the question the text window below the question is inverted.
  auto ask = world_.Screen("ask.vrm");
  ASSERT_EQ(ask.size(), 3840u);
  for (int x = 0; x < 128; ++x) {
    for (int y = 8; y < 28; ++y) {
      int i = (127 - x) * 30 + y;
      ASSERT_EQ(ask[i], static_cast<uint8_t>(~before[i])) << x << "," << y;
    }
  }
  // The question, No highlighted.
  EXPECT_NE(testing::ReadTitleRow(ask.data(), 1, 3, 128).find("Sure delete file ?"), std::string::npos);
  EXPECT_EQ(ReaderWorld::Row(ask.data(), 2, 6, 45, true), " No  ");
  EXPECT_EQ(ReaderWorld::Row(ask.data(), 3, 6, 45), " Yes ");
  // Afterwards the window is as before.
  auto after = Vram();
  for (int i = 0; i < 3840; ++i) {
    if (i % 30 < 28) {
      ASSERT_EQ(after[i], before[i]) << i;
    }
  }
}

TEST_F(OpenDeleteTest, DeletingTheOpenTextClosesItFirst) {
  OpenA();
  world_.host.PushKeys("{Enter}y");
  view_ = DeleteTextCommand(view_);
  EXPECT_EQ(view_, nullptr);
  EXPECT_FALSE(world_.host.Exists("TEXTS/A.TXT"));
  EXPECT_FALSE(world_.host.Exists("TEXTS/A.KWP"));
  EXPECT_TRUE(world_.host.Exists("TEXTS/B.TXT"));
  EXPECT_TRUE(world_.host.Exists("TEXTS/B.KWP"));
  // Closing it named it as the last text.
  EXPECT_EQ(world_.host.ReadFile("KW.SAV"), "C:\\TEXTS\\A.TXT\r\n");
}

// A read-only file (no write permission for its owner, whoever runs the
// reader) is passed over silently: the text stays, and so does a read-only
// page index; the command goes on as after any other deletion.
TEST_F(OpenDeleteTest, ReadOnlyFilesArePassedOverSilently) {
  struct Case {
    const char* what;
    bool text_read_only;
    bool index_read_only;
  } const cases[] = {
      {"a read-only text", true, false},
      {"a read-only page index", false, true},
      {"both read-only", true, true},
  };
  OpenA();
  const std::string index = world_.host.ReadFile("TEXTS/B.KWP");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    world_.host.WriteFile("TEXTS/B.TXT", WordText(300, 5000));
    world_.host.WriteFile("TEXTS/B.KWP", index);
    ::chmod(world_.host.HostPath("TEXTS/B.TXT").c_str(), c.text_read_only ? 0444 : 0644);
    ::chmod(world_.host.HostPath("TEXTS/B.KWP").c_str(), c.index_read_only ? 0444 : 0644);
    world_.host.PushKeys("{Down}{Enter}y");
    TextView* same = view_;
    view_ = DeleteTextCommand(view_);
    EXPECT_EQ(view_, same);
    EXPECT_EQ(world_.host.Exists("TEXTS/B.TXT"), c.text_read_only);
    EXPECT_EQ(world_.host.Exists("TEXTS/B.KWP"), c.index_read_only);
    ::chmod(world_.host.HostPath("TEXTS/B.TXT").c_str(), 0644);
    ::chmod(world_.host.HostPath("TEXTS/B.KWP").c_str(), 0644);
  }
}

TEST_F(OpenDeleteTest, OpenTextMatchesWhateverTheCase) {
  OpenA("c:\\texts\\a.txt");
  world_.host.PushKeys("{Enter}y");
  view_ = DeleteTextCommand(view_);
  EXPECT_EQ(view_, nullptr);
  EXPECT_FALSE(world_.host.Exists("TEXTS/A.TXT"));
  EXPECT_FALSE(world_.host.Exists("TEXTS/A.KWP"));
}

TEST_F(OpenDeleteTest, NoOrCancelDeletesNothing) {
  OpenA();
  auto before = Vram();
  // Enter alone answers the No that is highlighted first; then a cancelled
  // question, then a cancelled selector.
  for (const char* script : {"{Down}{Enter}{Enter}", "{Down}{Enter}{Esc}",
                             "{Down}{Enter}n", "{Esc}"}) {
    world_.host.PushKeys(script);
    TextView* same = view_;
    view_ = DeleteTextCommand(view_);
    EXPECT_EQ(view_, same) << script;
    EXPECT_TRUE(world_.host.Exists("TEXTS/B.TXT")) << script;
    EXPECT_TRUE(world_.host.Exists("TEXTS/B.KWP")) << script;
    auto after = Vram();
    for (int i = 0; i < 3840; ++i) {
      if (i % 30 < 28) {
        ASSERT_EQ(after[i], before[i]) << script << " " << i;
      }
    }
  }
}

class OpenDeleteReadmeTest : public OpenDeleteTest {
 protected:
  OpenDeleteReadmeTest() : OpenDeleteTest("[Texts]\r\nTextExt=*.TXT;README\r\n") {}
};

TEST_F(OpenDeleteReadmeTest, TextWithoutExtensionLosesItsKwpToo) {
  world_.host.WriteFile("TEXTS/README", WordText(10));
  world_.host.WriteFile("TEXTS/README.KWP", "1\r\n0\r\n");
  OpenA();
  // <..>, A.TXT, B.TXT, README
  world_.host.PushKeys("{Down}{Down}{Enter}y");
  view_ = DeleteTextCommand(view_);
  ASSERT_NE(view_, nullptr);
  EXPECT_FALSE(world_.host.Exists("TEXTS/README"));
  EXPECT_FALSE(world_.host.Exists("TEXTS/README.KWP"));
  EXPECT_TRUE(world_.host.Exists("TEXTS/B.KWP"));
}

}  // namespace
}  // namespace kw
