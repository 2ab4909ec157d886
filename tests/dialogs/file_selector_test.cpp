#include "dialogs/file_selector.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config.h"
#include "dialog_fixture.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;
using Rows_ = std::vector<std::string>;

class FileSelectorTest : public DialogTest {
 protected:
  void TearDown() override {
    ResetConfigForTesting();
    DialogTest::TearDown();
  }

  void MakeDir(const std::string& rel) { fs::create_directories(host_.HostPath(rel)); }
  void MakeFile(const std::string& rel, uintmax_t size) {
    host_.WriteFile(rel, "");
    fs::resize_file(host_.HostPath(rel), size);
  }

  // The rows of each listing shown, one entry per key read: the window is
  // found on the backdrop, its rows read between its client edges.
  std::vector<Rows_> Listings() {
    std::vector<Rows_> out;
    for (const Screen& s : watch_.screens) {
      Area a = Covered(s.data());
      int count = (a.y1 - a.y0) - 2;  // titled, 8-pixel fonts
      out.push_back(Rows(s.data(), a.y0 + 1, 1, count, a.x0 + 3, a.x1 - 3));
    }
    return out;
  }

  // Sets the default drive and its directory, as a DOS path.
  static void GoTo(const std::string& dos_dir) {
    CurrentHost().SetDrive(dos_dir[0] - 'A');
    ASSERT_EQ(CurrentHost().ChDir(dos_dir.c_str()), 0) << dos_dir;
  }
  static std::string Where() {
    char buf[80];
    if (CurrentHost().GetCurDir(buf, sizeof buf) != 0) return "?";
    return std::string(1, static_cast<char>('A' + CurrentHost().GetDrive())) + "|" + buf;
  }

  // Runs the selector with the backdrop beneath; "" stands for none.
  std::string Select(const char* current, const char* patterns, const std::string& script) {
    FillBackdrop();
    watch_.screens.clear();
    host_.PushKeys(script);
    const char* r = SelectFile(3, 1, "Open", patterns, current);
    EXPECT_EQ(Covered(vram()), Area{}) << "the screen beneath was not put back";
    return r ? r : "";
  }

  // C:\ holds TEXTS and R.TXT; C:\TEXTS holds BOOKS, OLD, A.TXT, B.TXT and
  // NOTE.DOC; C:\TEXTS\BOOKS holds C.TXT; A:\ holds F.TXT.
  void MakeTree() {
    MakeFile("R.TXT", 10);
    MakeDir("TEXTS/BOOKS");
    MakeDir("TEXTS/OLD");
    MakeFile("TEXTS/A.TXT", 1500);
    MakeFile("TEXTS/B.TXT", 0);
    MakeFile("TEXTS/NOTE.DOC", 5000);
    MakeFile("TEXTS/BOOKS/C.TXT", 3000);
    std::ofstream(host_.HostPathA("F.TXT")) << "f";
  }
};

TEST_F(FileSelectorTest, ListsDirectoriesFilesAndDrives) {
  MakeTree();
  EXPECT_EQ(Select("C:\\TEXTS\\X.TXT", "*.txt", "{Esc}"), "");
  EXPECT_EQ(Listings(), (std::vector<Rows_>{{
                            "*<..>",
                            "<BOOKS>",
                            "<OLD>",
                            "A.TXT        [  1K]",
                            "B.TXT        [  0K]",
                            "[A:]",
                            "[C:]",
                        }}));
  // The root has no parent entry.
  EXPECT_EQ(Select(nullptr, "*.txt", "{Esc}"), "");
  EXPECT_EQ(Listings(),
            (std::vector<Rows_>{{"*<TEXTS>", "R.TXT        [  1K]", "[A:]", "[C:]"}}));
  // Several patterns list their matches in pattern order; no pattern, no
  // files.
  EXPECT_EQ(Select("C:\\TEXTS\\X", "*.doc;;b*.*;", "{Esc}"), "");
  EXPECT_EQ(Listings()[0],
            (Rows_{"*<..>", "<BOOKS>", "<OLD>", "NOTE.DOC     [  4K]", "B.TXT        [  0K]",
                   "[A:]", "[C:]"}));
  EXPECT_EQ(Select("C:\\TEXTS\\X", "", "{Esc}"), "");
  EXPECT_EQ(Listings()[0], (Rows_{"*<..>", "<BOOKS>", "<OLD>", "[A:]", "[C:]"}));
}

TEST_F(FileSelectorTest, SizesInKiB) {
  const struct {
    const char* name;
    uintmax_t size;
    const char* label;
  } cases[] = {
      {"S0.TXT", 0, "S0.TXT       [  0K]"},
      {"S1.TXT", 1, "S1.TXT       [  1K]"},
      {"S2.TXT", 1023, "S2.TXT       [  1K]"},
      {"S3.TXT", 1024, "S3.TXT       [  1K]"},
      {"S4.TXT", 2047, "S4.TXT       [  1K]"},
      {"S5.TXT", 2048, "S5.TXT       [  2K]"},
      {"S6.TXT", 1048576, "S6.TXT       [1024K]"},
      // 32 MiB and more: the true size, not a number wrapped at 16 bits.
      {"S7.TXT", 33554432, "S7.TXT       [32768K]"},
      {"S8.TXT", 67109888, "S8.TXT       [65537K]"},
      {"LONGNAME.TXT", 999, "LONGNAME.TXT [  1K]"},
  };
  for (const auto& c : cases) MakeFile(c.name, c.size);
  EXPECT_EQ(Select(nullptr, "*.txt", "{Esc}"), "");
  Rows_ expected = {"*" + std::string(cases[9].label)};  // sorted: LONGNAME first
  for (int i = 0; i < 9; ++i) expected.push_back(cases[i].label);
  expected.push_back("[A:]");
  expected.push_back("[C:]");
  EXPECT_EQ(Listings()[0], expected);
}

struct ChoiceCase {
  const char* name;
  const char* cwd;      // default drive and directory before the call
  const char* current;  // starting file, or none
  const char* script;
  const char* result;  // "" for none
  const char* first_listing_top = nullptr;  // first row of the first listing, when checked
};

TEST_F(FileSelectorTest, ChoicesAndTheDirectoryPutBack) {
  MakeTree();
  const ChoiceCase cases[] = {
      {"RootFile", "C:\\", nullptr, "{Down}{Enter}", "C:\\R.TXT"},
      {"Preselected", "C:\\", "C:\\TEXTS\\A.TXT", "{Enter}", "C:\\TEXTS\\A.TXT"},
      {"NextFile", "C:\\", "C:\\TEXTS\\A.TXT", "{Down}{F10}", "C:\\TEXTS\\B.TXT"},
      {"IntoSubdirectory", "C:\\", "C:\\TEXTS\\A.TXT", "{Up}{Up}{Enter}{Down}{Enter}",
       "C:\\TEXTS\\BOOKS\\C.TXT"},
      {"UpToParent", "C:\\", "C:\\TEXTS\\BOOKS\\C.TXT", "{Up}{Enter}{Down}{Down}{Down}{Enter}",
       "C:\\TEXTS\\A.TXT"},
      {"ParentOfSubdirToRoot", "C:\\TEXTS", nullptr, "{Enter}{Down}{Enter}", "C:\\R.TXT"},
      {"DriveA", "C:\\", nullptr, "a{Enter}", "A:\\F.TXT"},
      {"DriveAUpperCase", "C:\\", nullptr, "A{Enter}", "A:\\F.TXT"},
      {"DriveAThenC", "C:\\", nullptr, "ac{Down}{Enter}", "C:\\R.TXT"},
      {"RelativeStart", "C:\\", "TEXTS\\B.TXT", "{Enter}", "C:\\TEXTS\\B.TXT"},
      {"NameOnly", "C:\\", "R.TXT", "{Enter}", "C:\\R.TXT"},
      {"RootFileFromSubdir", "C:\\TEXTS", "C:\\R.TXT", "{Enter}", "C:\\R.TXT", "<TEXTS>"},
      // The start path changes A:'s directory only; C:\ is listed, and the
      // name is not found there.
      {"StartOnA", "C:\\", "A:\\F.TXT", "{Esc}", "", "*<TEXTS>"},
      {"FromDriveA", "A:\\", nullptr, "c{Down}{Enter}", "C:\\R.TXT"},
      {"CancelEsc", "C:\\", "C:\\TEXTS\\A.TXT", "{Esc}", ""},
      {"CancelF9", "C:\\TEXTS", "C:\\TEXTS\\BOOKS\\C.TXT", "{F9}", ""},
      {"CancelMenuAfterBrowsing", "C:\\", nullptr, "{Enter}{Up}{Enter}a{Menu}", ""},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    GoTo(c.cwd);
    std::string before = Where();
    std::string result = Select(c.current, "*.txt", c.script);
    EXPECT_EQ(result, c.result);
    if (c.first_listing_top != nullptr) {
      ASSERT_GE(Listings().size(), 1u);
      EXPECT_EQ(Listings()[0][0], c.first_listing_top);
    }
    EXPECT_EQ(Where(), before);
  }
}

TEST_F(FileSelectorTest, PreselectionIgnoresCaseAndTheLaterEntryDecides) {
  MakeFile("TEXTS/A.TXT", 1);
  MakeFile("TEXTS/BOOK.TXT", 1);
  MakeFile("TEXTS/C.TXT", 1);
  EXPECT_EQ(Select("C:\\texts\\book.txt", "*.txt", "{Enter}"), "C:\\TEXTS\\BOOK.TXT");
  EXPECT_EQ(Listings()[0], (Rows_{"<..>", "A.TXT        [  1K]", "*BOOK.TXT     [  1K]",
                                  "C.TXT        [  1K]", "[A:]", "[C:]"}));
  // BOOK.TXT matches both patterns: the second entry is highlighted.
  EXPECT_EQ(Select("C:\\TEXTS\\Book.Txt", "*.txt;b*.*", "{Enter}"), "C:\\TEXTS\\BOOK.TXT");
  EXPECT_EQ(Listings()[0],
            (Rows_{"<..>", "A.TXT        [  1K]", "BOOK.TXT     [  1K]", "C.TXT        [  1K]",
                   "*BOOK.TXT     [  1K]", "[A:]", "[C:]"}));
  // After a move, the same name is looked for in the new directory.
  MakeFile("TEXTS/OTHER/BOOK.TXT", 1);
  MakeFile("TEXTS/OTHER/AAA.TXT", 1);
  EXPECT_EQ(Select("C:\\TEXTS\\BOOK.TXT", "*.txt", "{Up}{Up}{Enter}{Enter}"),
            "C:\\TEXTS\\OTHER\\BOOK.TXT");
  ASSERT_EQ(Listings().size(), 4u);
  EXPECT_EQ(Listings()[3], (Rows_{"<..>", "AAA.TXT      [  1K]", "*BOOK.TXT     [  1K]",
                                  "[A:]", "[C:]"}));
}

TEST_F(FileSelectorTest, LargeDirectoryListsEveryEntry) {
  for (int i = 100; i < 200; ++i) MakeFile("MANY/F" + std::to_string(i) + ".TXT", 1);
  // 1 parent + 100 files + 2 drives = 103 entries; F199.TXT is entry 100.
  EXPECT_EQ(Select("C:\\MANY\\F100.TXT", "*.txt", "{Up}{Up}{Up}{Up}{Enter}"),
            "C:\\MANY\\F199.TXT");
  std::vector<Rows_> listings = Listings();
  ASSERT_EQ(listings.size(), 5u);
  EXPECT_EQ(listings[0][1], "*F100.TXT     [  1K]");
  Rows_ wrapped = listings[2];  // Up from the first entry: the end of the list
  ASSERT_EQ(wrapped.size(), 20u);
  EXPECT_EQ(wrapped[17], "F199.TXT     [  1K]");
  EXPECT_EQ(wrapped[18], "[A:]");
  EXPECT_EQ(wrapped[19], "*[C:]");
  EXPECT_EQ(listings[4][17], "*F199.TXT     [  1K]");
  // The drives stay reachable by their hotkeys.
  EXPECT_EQ(Select("C:\\MANY\\F100.TXT", "*.txt", "a{Esc}"), "");
  EXPECT_EQ(Listings().size(), 2u);
}

TEST_F(FileSelectorTest, DriveWithoutMappingStaysWhereItWas) {
  MakeTree();
  std::string error;
  ASSERT_TRUE(host_.drives().Configure({{'C', host_.DriveCDir()}}, "C:\\", &error)) << error;
  EXPECT_EQ(Select(nullptr, "*.txt", "a{Down}{Enter}"), "C:\\R.TXT");
  std::vector<Rows_> listings = Listings();
  ASSERT_EQ(listings.size(), 3u);
  EXPECT_EQ(listings[1], listings[0]);
  EXPECT_EQ(Where(), "C|C:\\");
}

TEST_F(FileSelectorTest, TooLongPatternsAndStartPaths) {
  MakeTree();
  std::string fits = "*.txt" + std::string(74, ';');  // 79 characters
  std::string too_long = fits + ";";
  EXPECT_EQ(Select(nullptr, fits.c_str(), "{Esc}"), "");
  EXPECT_EQ(Listings()[0], (Rows_{"*<TEXTS>", "R.TXT        [  1K]", "[A:]", "[C:]"}));
  EXPECT_EQ(Select(nullptr, too_long.c_str(), "{Esc}"), "");
  EXPECT_EQ(Listings()[0], (Rows_{"*<TEXTS>", "[A:]", "[C:]"}));

  // A start path of 79 characters is used; one of 80 counts as none.
  std::string start = "C:\\TEXTS\\" + std::string(70, 'Q');
  EXPECT_EQ(Select(start.c_str(), "*.txt", "{Esc}"), "");
  EXPECT_EQ(Listings()[0][0], "*<..>");
  start += "Q";
  EXPECT_EQ(Select(start.c_str(), "*.txt", "{Esc}"), "");
  EXPECT_EQ(Listings()[0][0], "*<TEXTS>");
}

TEST_F(FileSelectorTest, ResultLongerThanThePathBufferIsRefused) {
  // A directory path of 67 characters: with a backslash and a name of 11
  // characters the result has 79, with a name of 12 it would have 80.
  std::string host_dir, dos_dir = "C:";
  for (int i = 0; i < 7; ++i) {
    host_dir += "AAAAAAAA/";
    dos_dir += "\\AAAAAAAA";
  }
  host_dir += "B";
  dos_dir += "\\B";
  ASSERT_EQ(dos_dir.size(), 67u);
  MakeFile(host_dir + "/ABCDEFG.TXT", 1);
  MakeFile(host_dir + "/ABCDEFGH.TXT", 1);
  GoTo(dos_dir);
  EXPECT_EQ(Select(nullptr, "*.txt", "{Down}{Enter}"), dos_dir + "\\ABCDEFG.TXT");
  EXPECT_EQ(Select(nullptr, "*.txt", "{Down}{Down}{Enter}{Esc}"), "");
  std::vector<Rows_> listings = Listings();
  ASSERT_EQ(listings.size(), 4u);  // the refused choice shows the listing again
  EXPECT_EQ(listings[3], listings[0]);
  EXPECT_EQ(Where(), "C|" + dos_dir);
}

TEST_F(FileSelectorTest, FileInADirectoryTooDeepForThePathBufferIsRefused) {
  // C: and eight directories of eight characters, then one more: 79
  // characters leave no room for the backslash, 84 are more than the current
  // directory can be given in.
  for (const std::string last : {"ABCD", "ABCDEFGH"}) {
    std::string host_dir, dos_dir = "C:";
    for (int i = 0; i < 8; ++i) {
      host_dir += "AAAAAAA" + std::to_string(i) + "/";
      dos_dir += "\\AAAAAAA" + std::to_string(i);
    }
    host_dir += last + "/";
    dos_dir += "\\" + last;
    SCOPED_TRACE(dos_dir.size());
    MakeFile(host_dir + "A.TXT", 1);
    GoTo(dos_dir);
    EXPECT_EQ(Select(nullptr, "*.txt", "{Down}{Enter}{Esc}"), "");
    std::vector<Rows_> listings = Listings();
    ASSERT_EQ(listings.size(), 3u);  // the refused choice shows the listing again
    ASSERT_GE(listings[1].size(), 2u);
    EXPECT_EQ(listings[1][1], "*A.TXT        [  1K]");
    EXPECT_EQ(listings[2], listings[0]);
  }
}

TEST_F(FileSelectorTest, SelectTextFileUsesTheConfiguredPatterns) {
  MakeTree();
  host_.PushKeys("{Up}{Up}{Up}{Enter}");
  EXPECT_EQ(std::string(SelectTextFile(3, 1, "Open", "C:\\TEXTS\\X")), "C:\\TEXTS\\B.TXT");

  host_.WriteFile("KW.CFG", "[Texts]\r\nTextExt=*.doc\r\n");
  ASSERT_EQ(ReadConfigFile("C:\\KW.CFG"), 0);
  host_.PushKeys("{Up}{Up}{Up}{Enter}");
  EXPECT_EQ(std::string(SelectTextFile(3, 1, "Open", "C:\\TEXTS\\X")), "C:\\TEXTS\\NOTE.DOC");
}

TEST(AppendBackslashTest, Cases) {
  struct Case {
    const char* path;
    int size;
    const char* after;
    int result;
  } cases[] = {
      {"", 80, "", 1},
      {"C:\\", 80, "C:\\", 1},
      {"C:\\TEXTS", 80, "C:\\TEXTS\\", 1},
      {"C:\\TEXTS", 10, "C:\\TEXTS\\", 1},
      {"C:\\TEXTS", 9, "C:\\TEXTS", 0},
  };
  for (const Case& c : cases) {
    char buf[80];
    strcpy(buf, c.path);
    EXPECT_EQ(AppendBackslash(buf, c.size), c.result) << c.path;
    EXPECT_STREQ(buf, c.after);
  }
}

}  // namespace
}  // namespace kw::testing
