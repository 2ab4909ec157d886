#include "reader/page_index.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "fonts/font_table.h"
#include "reader/text_doc.h"
#include "support/fixture_font.h"
#include "support/reader_fixture.h"
#include "support/test_host.h"

namespace kw {
namespace {

using testing::CodeFontDesign8;
using testing::DocPtr;
using testing::TestFont;
using testing::TestHost;

std::string Lines(std::initializer_list<long> values) {
  std::string out;
  for (long v : values) out += std::to_string(v) + "\r\n";
  return out;
}

// The lines of an index file for one page and the given font.
std::string OnePageIndex(const std::string& font_line) {
  return Lines({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + font_line;
}

TEST(PageIndexPathTest, ReplacesTheFileNamesExtension) {
  struct Case {
    const char* text;
    const char* index;
  };
  const Case cases[] = {
      {"C:\\TEXTS\\STORY.TXT", "C:\\TEXTS\\STORY.KWP"},
      {"C:\\TEXTS\\README", "C:\\TEXTS\\README.KWP"},
      {"C:\\TEXTS\\A.B.C", "C:\\TEXTS\\A.B.KWP"},
      // A '.' in a directory name is not the file's extension.
      {"C:\\OLD.TXT\\README", "C:\\OLD.TXT\\README.KWP"},
      {"C:\\OLD.TXT\\README.DOC", "C:\\OLD.TXT\\README.KWP"},
      {"C:README", "C:README.KWP"},
      {"STORY.", "STORY.KWP"},
  };
  for (const Case& c : cases) {
    const char* got = PageIndexPath(c.text);
    ASSERT_NE(got, nullptr) << c.text;
    EXPECT_STREQ(got, c.index) << c.text;
  }
  EXPECT_EQ(PageIndexPath(nullptr), nullptr);
  // A stem of 75 characters and ".KWP" fit 79; a stem of 76 does not, and the
  // path is refused rather than cut.
  std::string path = "C:\\" + std::string(70, 'D') + "\\A.TXT";
  ASSERT_EQ(path.size(), 79u);
  ASSERT_NE(PageIndexPath(path.c_str()), nullptr);
  EXPECT_EQ(std::string(PageIndexPath(path.c_str())), path.substr(0, 75) + ".KWP");
  std::string longer = "C:\\" + std::string(71, 'D') + "\\A";
  ASSERT_EQ(longer.size() + 4, 80u);
  EXPECT_EQ(PageIndexPath(longer.c_str()), nullptr);
}

class PageIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(font_.get(), nullptr);
    for (int i = 0; i < 4; ++i) TextFonts[i] = font_.get();
    CurrentTextFont = 0;
    std::filesystem::create_directories(host_.HostPath("KW"));
    std::strcpy(ProgramDir, "C:\\KW\\");
    host_.WriteFile("TEXTS/STORY.TXT", std::string(3000, 'x'));
  }
  void TearDown() override {
    ResetFontTablesForTesting();
    ResetConfigForTesting();
    ProgramDir[0] = '\0';
  }

  void SaveStatus(const char* value) {
    AddConfigEntry("Options", db_strdup("SaveStatus"), db_strdup(value), 1);
  }
  DocPtr Story() { return DocPtr(OpenTextDoc("C:\\TEXTS\\STORY.TXT")); }
  bool Exists(const std::string& rel) { return std::filesystem::exists(host_.HostPath(rel)); }
  // The names in folder `rel` of C:, sorted: what a save left there.
  std::vector<std::string> Files(const std::string& rel) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(host_.HostPath(rel)))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // The reader's fields, to compare a doc with what it was.
  static std::string State(const TextDoc* d) {
    std::string s = std::to_string(d->PageCount) + "/" + std::to_string(d->CurrentPage) + ":";
    for (int i = 0; i < 4; ++i) s += std::to_string(d->PageStarts[i]) + ",";
    for (int32_t b : d->Bookmarks) s += std::to_string(b) + ",";
    return s;
  }

  TestHost host_;
  TestFont font_{host_, CodeFontDesign8()};
};

TEST_F(PageIndexTest, SavesTheIndexAndTheLastText) {
  SaveStatus("1");
  auto doc = Story();
  ASSERT_NE(doc, nullptr);
  doc->PageCount = 3;
  doc->PageStarts[1] = 702;
  doc->PageStarts[2] = 1391;
  doc->CurrentPage = 1;
  doc->Bookmarks[0] = 1391;
  CurrentTextFont = 2;
  SavePageIndex(doc.get());
  EXPECT_EQ(host_.ReadFile("TEXTS/STORY.KWP"),
            Lines({3, 0, 702, 1391, 1, 1391, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(host_.ReadFile("KW/KW.SAV"), "C:\\TEXTS\\STORY.TXT\r\n");
  using V = std::vector<std::string>;
  EXPECT_EQ(Files("TEXTS"), (V{"STORY.KWP", "STORY.TXT"})) << "no temporary file is left";
  EXPECT_EQ(Files("KW"), V{"KW.SAV"});
}

TEST_F(PageIndexTest, OnePageTextGivesFourteenLines) {
  SaveStatus("1");
  auto doc = Story();
  SavePageIndex(doc.get());
  EXPECT_EQ(host_.ReadFile("TEXTS/STORY.KWP"), OnePageIndex("0\r\n"));
}

TEST_F(PageIndexTest, LoadGivesBackWhatWasSaved) {
  SaveStatus("1");
  {
    auto doc = Story();
    doc->PageCount = 5;
    for (int i = 1; i < 5; ++i) doc->PageStarts[i] = 600 * i;
    doc->CurrentPage = 3;
    doc->Bookmarks[4] = 70000;
    doc->Bookmarks[9] = 1200;
    CurrentTextFont = 1;
    SavePageIndex(doc.get());
  }
  EXPECT_NE(host_.ReadFile("TEXTS/STORY.KWP").find("\r\n70000\r\n"), std::string::npos);
  CurrentTextFont = 0;
  auto doc = Story();
  doc->PageStarts[7] = 4242;  // beyond the loaded pages: not touched
  LoadPageIndex(doc.get());
  EXPECT_EQ(doc->PageCount, 5);
  EXPECT_EQ(doc->CurrentPage, 3);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(doc->PageStarts[i], 600 * i);
  EXPECT_EQ(doc->PageStarts[7], 4242);
  EXPECT_EQ(doc->Bookmarks[4], 70000);
  EXPECT_EQ(doc->Bookmarks[9], 1200);
  EXPECT_EQ(doc->Bookmarks[0], 0);
  EXPECT_EQ(CurrentTextFont, 1);
  EXPECT_EQ(SeekPage(doc.get(), doc->CurrentPage), 1);
}

TEST_F(PageIndexTest, SaveStatusOffWritesNothingButLoadStillReads) {
  std::string old = Lines({2, 0, 1500, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3});
  host_.WriteFile("TEXTS/STORY.KWP", old);
  for (const char* value : {static_cast<const char*>("0"), static_cast<const char*>(nullptr)}) {
    ResetConfigForTesting();
    if (value) SaveStatus(value);
    auto doc = Story();
    LoadPageIndex(doc.get());
    EXPECT_EQ(doc->PageCount, 2);
    EXPECT_EQ(doc->CurrentPage, 1);
    EXPECT_EQ(CurrentTextFont, 3);
    doc->CurrentPage = 0;
    SavePageIndex(doc.get());
    EXPECT_EQ(host_.ReadFile("TEXTS/STORY.KWP"), old);
    EXPECT_FALSE(Exists("KW/KW.SAV"));
  }
}

TEST_F(PageIndexTest, FontNumberOutsideTheTableGivesFontZero) {
  for (const char* line : {"5\r\n", "32\r\n", "-1\r\n", "\r\n", "x\r\n", "65568\r\n"}) {
    host_.WriteFile("TEXTS/STORY.KWP", OnePageIndex(line));
    CurrentTextFont = 2;
    auto doc = Story();
    LoadPageIndex(doc.get());
    EXPECT_EQ(CurrentTextFont, 0) << line;
  }
  // A font line without a line end is still read.
  host_.WriteFile("TEXTS/STORY.KWP", OnePageIndex("3"));
  auto doc = Story();
  LoadPageIndex(doc.get());
  EXPECT_EQ(CurrentTextFont, 3);
}

TEST_F(PageIndexTest, NumbersAreReadAsTheyAlwaysWere) {
  // Blanks before a number, a sign, and text after the digits.
  host_.WriteFile("TEXTS/STORY.KWP",
                  " +2\r\n0\r\n\t1500 bytes\r\n1\r\n" + Lines({0, 0, 0, 0, 0, 0, 0, 0, 0}) +
                      "  77x\r\n2\r\n");
  auto doc = Story();
  LoadPageIndex(doc.get());
  EXPECT_EQ(doc->PageCount, 2);
  EXPECT_EQ(doc->PageStarts[1], 1500);
  EXPECT_EQ(doc->CurrentPage, 1);
  EXPECT_EQ(doc->Bookmarks[9], 77);
  EXPECT_EQ(CurrentTextFont, 2);
}

// Every blank before a number is skipped, on each kind of line. A carriage
// return never reaches the number reader (text mode drops it) nor does a line
// feed (it ends the line); they are in the table all the same.
TEST_F(PageIndexTest, EveryBlankBeforeANumberIsSkipped) {
  for (const std::string blank : {" ", "\t", "\v", "\f", "\r", " \t\v\f\r "}) {
    SCOPED_TRACE(::testing::PrintToString(blank));
    host_.WriteFile("TEXTS/STORY.KWP", blank + "2\r\n0\r\n" + blank + "1500\r\n" + blank +
                                           "1\r\n" + Lines({0, 0, 0, 0, 0, 0, 0, 0, 0}) + blank +
                                           "77\r\n" + blank + "3\r\n");
    CurrentTextFont = 0;
    auto doc = Story();
    LoadPageIndex(doc.get());
    EXPECT_EQ(doc->PageCount, 2);
    EXPECT_EQ(doc->PageStarts[1], 1500);
    EXPECT_EQ(doc->CurrentPage, 1);
    EXPECT_EQ(doc->Bookmarks[9], 77);
    EXPECT_EQ(CurrentTextFont, 3);
  }
}

// A file that ends early or holds values outside a TextDoc's limits is
// ignored as a whole: the doc stays as opened and the text font unchanged.
TEST_F(PageIndexTest, BadFilesAreIgnoredAsAWhole) {
  const std::string ten_zeros = Lines({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"no pages", Lines({0, 0}) + ten_zeros + "1\r\n"},
      {"negative page count", Lines({-3, 0, 0}) + ten_zeros + "1\r\n"},
      {"too many pages", Lines({1001, 0, 0}) + ten_zeros + "1\r\n"},
      {"page count wraps below 1", Lines({65536, 0, 0}) + ten_zeros + "1\r\n"},
      {"current page wraps negative", Lines({2, 0, 500, 65535}) + ten_zeros + "1\r\n"},
      {"ends in the page starts", Lines({3, 0, 500})},
      {"ends before the bookmarks", Lines({2, 0, 500, 1})},
      {"ends in the bookmarks", Lines({2, 0, 500, 1, 0, 0, 0})},
      {"no font line", Lines({2, 0, 500, 1}) + ten_zeros},
      {"first page not at 0", Lines({2, 10, 500, 1}) + ten_zeros + "1\r\n"},
      {"negative page start", Lines({2, 0, -500, 1}) + ten_zeros + "1\r\n"},
      {"current page too large", Lines({2, 0, 500, 2}) + ten_zeros + "1\r\n"},
      {"negative current page", Lines({2, 0, 500, -1}) + ten_zeros + "1\r\n"},
      {"negative bookmark", Lines({2, 0, 500, 1, 0, 0, -7, 0, 0, 0, 0, 0, 0, 0, 1})},
      {"overlong line", Lines({2, 0}) + std::string(100, '5') + "\r\n1\r\n" + ten_zeros + "1\r\n"},
      // Read as two lines, the file would hold a valid table.
      {"overlong line of two valid parts",
       Lines({3, 0}) + std::string(79, ' ') + "500\r\n" + Lines({1}) + ten_zeros + "1\r\n"},
  };
  for (const Case& c : cases) {
    host_.WriteFile("TEXTS/STORY.KWP", c.bytes);
    CurrentTextFont = 1;
    auto doc = Story();
    doc->PageStarts[1] = 999;
    std::string before = State(doc.get());
    LoadPageIndex(doc.get());
    EXPECT_EQ(State(doc.get()), before) << c.name;
    EXPECT_EQ(CurrentTextFont, 1) << c.name;
  }
}

// The page count, the current page and the font are 16-bit fields: a number
// is taken in 32 bits and its low 16 bits are what the field holds, and the
// limits apply to that.
TEST_F(PageIndexTest, ShortFieldsKeepTheLowSixteenBits) {
  const std::string nine_zeros = Lines({0, 0, 0, 0, 0, 0, 0, 0, 0});
  struct Case {
    const char* name;
    std::string bytes;
    int16_t page_count;
    int16_t current_page;
    int16_t font;
  };
  const Case cases[] = {
      {"page count 65537 is 1", Lines({65537, 0, 0, 0}) + nine_zeros + "1\r\n", 1, 0, 1},
      {"current page 65537 is 1", Lines({2, 0, 500, 65537, 0}) + nine_zeros + "0\r\n", 2, 1, 0},
      {"font 65538 is 2", Lines({1, 0, 0, 0}) + nine_zeros + "65538\r\n", 1, 0, 2},
      {"font -65533 is 3", Lines({1, 0, 0, 0}) + nine_zeros + "-65533\r\n", 1, 0, 3},
  };
  for (const Case& c : cases) {
    host_.WriteFile("TEXTS/STORY.KWP", c.bytes);
    CurrentTextFont = 0;
    auto doc = Story();
    LoadPageIndex(doc.get());
    EXPECT_EQ(doc->PageCount, c.page_count) << c.name;
    EXPECT_EQ(doc->CurrentPage, c.current_page) << c.name;
    EXPECT_EQ(CurrentTextFont, c.font) << c.name;
  }
}

TEST_F(PageIndexTest, TheLargestTableIsAccepted) {
  std::string bytes = "1000\r\n";
  for (int i = 0; i < 1000; ++i) bytes += std::to_string(i * 10) + "\r\n";
  bytes += "999\r\n" + Lines({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) + "0\r\n";
  host_.WriteFile("TEXTS/STORY.KWP", bytes);
  auto doc = Story();
  LoadPageIndex(doc.get());
  EXPECT_EQ(doc->PageCount, 1000);
  EXPECT_EQ(doc->CurrentPage, 999);
  EXPECT_EQ(doc->PageStarts[999], 9990);
  SaveStatus("1");
  SavePageIndex(doc.get());
  EXPECT_EQ(host_.ReadFile("TEXTS/STORY.KWP"), bytes);
}

TEST_F(PageIndexTest, DirectoryWithADotKeepsItsOwnIndex) {
  SaveStatus("1");
  host_.WriteFile("OLD.TXT/README", "words\r\n");
  host_.WriteFile("OLD.TXT.DIR", "");  // unrelated
  DocPtr doc(OpenTextDoc("C:\\OLD.TXT\\README"));
  ASSERT_NE(doc, nullptr);
  doc->CurrentPage = 0;
  SavePageIndex(doc.get());
  EXPECT_EQ(host_.ReadFile("OLD.TXT/README.KWP"), OnePageIndex("0\r\n"));
  EXPECT_FALSE(Exists("OLD.KWP"));
}

TEST_F(PageIndexTest, FailedSaveLeavesTheOldFilesAsTheyWere) {
  SaveStatus("1");
  const std::string old_index = OnePageIndex("2\r\n");
  host_.WriteFile("KW/KW.SAV", "C:\\OTHER.TXT\r\n");

  // The index cannot replace the old name (a directory stands there).
  std::filesystem::create_directories(host_.HostPath("TEXTS/STORY.KWP"));
  {
    auto doc = Story();
    doc->CurrentPage = 0;
    SavePageIndex(doc.get());
  }
  EXPECT_TRUE(std::filesystem::is_directory(host_.HostPath("TEXTS/STORY.KWP")));
  EXPECT_EQ(Files("TEXTS"), (std::vector<std::string>{"STORY.KWP", "STORY.TXT"}));
  EXPECT_EQ(host_.ReadFile("KW/KW.SAV"), "C:\\OTHER.TXT\r\n") << "not written after a failure";
  std::filesystem::remove(host_.HostPath("TEXTS/STORY.KWP"));

  // Writes that fail: a file size limit refuses the bytes, as a full disk
  // would, and the loss shows when the file is closed.
  host_.WriteFile("TEXTS/STORY.KWP", old_index);
  {
    auto doc = Story();
    doc->PageCount = 2;
    doc->PageStarts[1] = 100;
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_limit;
    small.rlim_cur = 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    SavePageIndex(doc.get());
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
  }
  EXPECT_EQ(host_.ReadFile("TEXTS/STORY.KWP"), old_index);
  EXPECT_EQ(Files("TEXTS"), (std::vector<std::string>{"STORY.KWP", "STORY.TXT"}))
      << "the temporary file is removed";
  EXPECT_EQ(host_.ReadFile("KW/KW.SAV"), "C:\\OTHER.TXT\r\n");

  // A text in a directory that is gone: nothing can be created.
  TextDoc* lost = new TextDoc();
  std::strcpy(lost->Path, "C:\\GONE\\STORY.TXT");
  lost->PageCount = 1;
  SavePageIndex(lost);
  delete lost;
  EXPECT_EQ(host_.ReadFile("KW/KW.SAV"), "C:\\OTHER.TXT\r\n");
}

// The temporary name of a file being saved is never the text itself: a text
// named like the temporary file of its page index or of KW.SAV stays whole.
TEST_F(PageIndexTest, SavingNeverWritesOverATextNamedLikeTheTemporaryFile) {
  SaveStatus("1");
  const std::string words = "words of the text\r\n";
  for (const char* rel : {"TEXTS/STORY.KW$", "KW/KW.KW$"}) {
    host_.WriteFile(rel, words);
    std::string dos = std::string("c:\\") + rel;
    for (char& ch : dos) {
      if (ch == '/') ch = '\\';
    }
    DocPtr doc(OpenTextDoc(dos.c_str()));
    ASSERT_NE(doc, nullptr) << rel;
    doc->CurrentPage = 0;
    SavePageIndex(doc.get());
    EXPECT_EQ(host_.ReadFile(rel), words) << rel;
    std::string index = std::string(rel).substr(0, std::strlen(rel) - 4) + ".KWP";
    EXPECT_EQ(host_.ReadFile(index), OnePageIndex("0\r\n")) << rel;
    EXPECT_EQ(host_.ReadFile("KW/KW.SAV"), dos + "\r\n") << rel;
  }
}

// Saving writes only files of its own making: a file of the user's beside
// the page index, whatever its name (the names the temporary files once had
// included) and whatever it is (a file, a link to another text, a second
// name of another text, the leftover of a run that was killed), is never
// written into, moved or removed.
TEST_F(PageIndexTest, SavingNeverWritesIntoAFileOfTheUsers) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    const char* rel;  // the user's entry
    int kind;         // 0 a file of its own, 1 a link to OTHER.TXT, 2 a hard link to it
  } const cases[] = {
      {"a file named like the index's old temporary file", "TEXTS/STORY.KW$", 0},
      {"a file named like KW.SAV's old temporary file", "KW/KW.KW$", 0},
      {"a symbolic link to another text", "TEXTS/STORY.KW$", 1},
      {"a hard link to another text", "TEXTS/STORY.KW$", 2},
      {"a second name of another text in the program's folder", "KW/KW.KW$", 2},
  };
  const std::string words = "the user's own words\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SaveStatus("1");
    host_.WriteFile("TEXTS/OTHER.TXT", words);
    if (c.kind == 0) host_.WriteFile(c.rel, words);
    if (c.kind == 1) fs::create_symlink(host_.HostPath("TEXTS/OTHER.TXT"), host_.HostPath(c.rel));
    if (c.kind == 2) fs::create_hard_link(host_.HostPath("TEXTS/OTHER.TXT"), host_.HostPath(c.rel));
    const std::vector<std::string> texts_before = Files("TEXTS");
    const std::vector<std::string> kw_before = Files("KW");
    for (int round = 0; round < 2; ++round) {
      auto doc = Story();
      ASSERT_NE(doc, nullptr);
      doc->CurrentPage = 0;
      SavePageIndex(doc.get());
    }
    EXPECT_EQ(host_.ReadFile("TEXTS/STORY.KWP"), OnePageIndex("0\r\n"));
    EXPECT_EQ(host_.ReadFile("KW/KW.SAV"), "C:\\TEXTS\\STORY.TXT\r\n");
    EXPECT_EQ(host_.ReadFile(c.rel), words);
    EXPECT_EQ(host_.ReadFile("TEXTS/OTHER.TXT"), words);
    // Each folder holds what it held, and the saved file.
    auto with = [](std::vector<std::string> names, const std::string& name) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      std::sort(names.begin(), names.end());
      return names;
    };
    const std::vector<std::string> texts_want = with(texts_before, "STORY.KWP");
    const std::vector<std::string> kw_want = with(kw_before, "KW.SAV");
    EXPECT_EQ(Files("TEXTS"), texts_want);
    EXPECT_EQ(Files("KW"), kw_want);
    for (const char* rel : {"TEXTS/STORY.KWP", "TEXTS/OTHER.TXT", "KW/KW.SAV", c.rel}) {
      fs::remove(host_.HostPath(rel));
    }
    ResetConfigForTesting();
  }
}

// DOS's read-only attribute is honoured whoever runs the reader (the owner's
// write permission decides, so that even root keeps such a file): a
// read-only page index is not replaced, and the save ends there, KW.SAV
// keeping its old contents; a read-only KW.SAV is not replaced.
TEST_F(PageIndexTest, ReadOnlyFilesAreNotReplaced) {
  struct Case {
    const char* what;
    const char* read_only;
    bool index_saved;
  } const cases[] = {
      {"a read-only page index", "TEXTS/STORY.KWP", false},
      {"a read-only KW.SAV", "KW/KW.SAV", true},
  };
  const std::string old_index = OnePageIndex("2\r\n");
  const std::string old_sav = "C:\\OTHER.TXT\r\n";
  SaveStatus("1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.WriteFile("TEXTS/STORY.KWP", old_index);
    host_.WriteFile("KW/KW.SAV", old_sav);
    ASSERT_EQ(::chmod(host_.HostPath(c.read_only).c_str(), 0444), 0);
    {
      auto doc = Story();
      ASSERT_NE(doc, nullptr);
      doc->PageCount = 2;
      doc->PageStarts[1] = 100;
      SavePageIndex(doc.get());
    }
    EXPECT_EQ(host_.ReadFile("TEXTS/STORY.KWP") != old_index, c.index_saved);
    EXPECT_EQ(host_.ReadFile("KW/KW.SAV"), old_sav);
    EXPECT_EQ(Files("TEXTS"), (std::vector<std::string>{"STORY.KWP", "STORY.TXT"}));
    EXPECT_EQ(Files("KW"), std::vector<std::string>{"KW.SAV"});
    ::chmod(host_.HostPath(c.read_only).c_str(), 0644);
  }
}

TEST_F(PageIndexTest, LastTextFileFailureKeepsTheIndex) {
  SaveStatus("1");
  std::strcpy(ProgramDir, "C:\\NOKW\\");
  auto doc = Story();
  SavePageIndex(doc.get());
  EXPECT_EQ(host_.ReadFile("TEXTS/STORY.KWP"), OnePageIndex("0\r\n"));
  EXPECT_FALSE(Exists("NOKW"));
}

TEST_F(PageIndexTest, PathsThatDoNotFitAreNeitherSavedNorLoaded) {
  SaveStatus("1");
  // A text path of 76 characters without extension: its index path would
  // need 80.
  std::string path = "C:\\" + std::string(73, 'D');
  ASSERT_EQ(path.size(), 76u);
  TextDoc* doc = new TextDoc();
  std::strcpy(doc->Path, path.c_str());
  doc->PageCount = 1;
  EXPECT_EQ(PageIndexPath(doc->Path), nullptr);
  SavePageIndex(doc);
  EXPECT_FALSE(Exists("KW/KW.SAV")) << "nothing is saved";
  LoadPageIndex(doc);  // nothing to load, nothing cut
  EXPECT_EQ(doc->PageCount, 1);
  delete doc;

  // A program directory too long for "KW.SAV": the index is still written.
  std::string program_dir = "C:\\" + std::string(70, 'P') + "\\";
  ASSERT_EQ(program_dir.size() + 6, 80u);
  std::strcpy(ProgramDir, program_dir.c_str());
  auto story = Story();
  SavePageIndex(story.get());
  EXPECT_EQ(host_.ReadFile("TEXTS/STORY.KWP"), OnePageIndex("0\r\n"));
  EXPECT_EQ(ReadLastText(), nullptr);
}

TEST_F(PageIndexTest, ReadLastText) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* path;  // none: no last text
  };
  const std::string p79 = "C:\\" + std::string(72, 'X') + ".TXT";
  const Case cases[] = {
      {"with line end", "C:\\TEXTS\\STORY.TXT\r\n", "C:\\TEXTS\\STORY.TXT"},
      {"without line end", "C:\\TEXTS\\STORY.TXT", "C:\\TEXTS\\STORY.TXT"},
      {"first line only", "C:\\A.TXT\r\nC:\\B.TXT\r\n", "C:\\A.TXT"},
      {"empty file", "", nullptr},
      {"empty line", "\r\n", nullptr},
      {"79 characters", p79 + "\r\n", p79.c_str()},
      {"79 characters, no line end", p79, p79.c_str()},
      {"80 characters are not cut", p79 + "Y\r\n", nullptr},
  };
  ASSERT_EQ(p79.size(), 79u);
  EXPECT_EQ(ReadLastText(), nullptr) << "no file";
  for (const Case& c : cases) {
    host_.WriteFile("KW/KW.SAV", c.bytes);
    const char* got = ReadLastText();
    if (c.path == nullptr) {
      EXPECT_EQ(got, nullptr) << c.name;
    } else {
      ASSERT_NE(got, nullptr) << c.name;
      EXPECT_STREQ(got, c.path) << c.name;
    }
  }
}

}  // namespace
}  // namespace kw
