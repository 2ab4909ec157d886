// kw BOOK...: books imported into the library and opened from the selector.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "books/book_fixtures.h"
#include "launcher/book_journey.h"
#include "support/fixture_font.h"
#include "support/run_kw.h"
#include "tools/tool_test_util.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

// Every file under `root` with its contents.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    files[rel] = e.is_regular_file() ? ReadBytes(e.path().string()) : "<dir>";
  }
  return files;
}

class BooksRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "C/KW");
    WriteBytes(dir_ / "C/KW/KW.cfg", "[Fonts]\r\nFont0=F.FNT\r\nTextFont0=0\r\n[Options]\r\nSaveStatus=1\r\n");
    std::vector<uint8_t> font = BuildFont(CodeFontDesign8());
    WriteBytes(dir_ / "C/KW/F.FNT", std::string(font.begin(), font.end()));
    WriteBytes(dir_ / "book.epub", MakeBookEpub());
  }
  std::vector<std::string> Args(std::vector<std::string> more) {
    std::vector<std::string> a = {"--drive=C:" + dir_ / "C", "--exe=C:\\KW\\KW.EXE"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  TempDir dir_;
};

TEST_F(BooksRunTest, ImportOnlyImportsAndReportsEachBook) {
  WriteBytes(dir_ / "notes.txt", "Some notes.\n");
  RunResult r = RunKw(Args({"--import", dir_ / "book.epub", dir_ / "notes.txt"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, dir_ / "book.epub" + ": C:\\BOOKS\\CAFESTOR.TXT, imported\n" + dir_ / "notes.txt" +
                       ": C:\\BOOKS\\NOTES.TXT, imported\n");
  EXPECT_EQ(ReadBytes(dir_ / "C/BOOKS/CAFESTOR.TXT"), kBookDosText);
  EXPECT_FALSE(FileExists(dir_ / "C/KW/KW.SAV"));  // nothing was read
  r = RunKw(Args({"--import", dir_ / "book.epub"}));
  EXPECT_EQ(r.out, dir_ / "book.epub" + ": C:\\BOOKS\\CAFESTOR.TXT, already in the library\n");

  // What the import did to a text is said on its line.
  std::string run(300, 'x');
  WriteBytes(dir_ / "damaged.txt", "Caf\xC3\xA9 cr\xC3\xA8me na\xC3\xAFve \xC3\xA0 la \x80 mode " + run + "\n");
  r = RunKw(Args({"--import", dir_ / "damaged.txt"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, dir_ / "damaged.txt" +
                       ": C:\\BOOKS\\DAMAGED.TXT, imported; 1 invalid byte of UTF-8 written as '?' (at byte "
                       "offset 26); 1 word longer than a line left whole\n");
}

TEST_F(BooksRunTest, TheBookIsChosenInTheSelectorAndEnterOpensIt) {
  RunResult r = RunKw(Args({"--keys={Enter} q", dir_ / "book.epub"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "C/KW/KW.SAV"), "C:\\BOOKS\\CAFESTOR.TXT\r\n");
  EXPECT_TRUE(FileExists(dir_ / "C/BOOKS/CAFESTOR.KWP"));
}

// A book that cannot be imported: one line naming it and the reason, status
// 2, the reader not started and the library as it was.
TEST_F(BooksRunTest, RefusedBooksLeaveTheLibraryAsItWas) {
  ASSERT_EQ(RunKw(Args({"--import", dir_ / "book.epub"})).status, 0);
  std::string epub = MakeBookEpub();
  std::vector<ZipEntry> locked = BookEntries();
  for (ZipEntry& e : locked) e.encrypted = e.name == "OEBPS/text/ch1.xhtml";
  WriteBytes(dir_ / "damaged.epub", epub.substr(0, epub.size() - 30));
  WriteBytes(dir_ / "locked.epub", MakeZip(locked));
  WriteBytes(dir_ / "paper.pdf", "%PDF-1.7 ...");
  std::string records;
  for (int i = 0; i < 64; ++i) records += "rec" + std::string(1, static_cast<char>(i)) + std::string("\0\0\x02\0", 4);
  WriteBytes(dir_ / "data.bin", records);
  fs::create_directory(dir_ / "folder.epub");
  struct Case {
    std::string file;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {dir_ / "damaged.epub", "damaged EPUB: not a readable zip archive"},
      {dir_ / "locked.epub", "encrypted EPUB (DRM): OEBPS/text/ch1.xhtml is encrypted"},
      {dir_ / "paper.pdf", "unknown format (a PDF document)"},
      {dir_ / "data.bin", "unknown format (a binary file)"},  // no hint naming another tool's options
      {dir_ / "missing.txt", "No such file or directory"},
      {dir_ / "folder.epub", "a folder"},
  };
  auto before = Tree(dir_ / "C");
  for (const Case& c : cases) {
    for (bool import_only : {true, false}) {
      SCOPED_TRACE(c.file + (import_only ? " --import" : ""));
      RunResult r = RunKw(Args({import_only ? "--import" : "--keys=q", c.file}));
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "kw: " + c.file + ": " + c.reason + "\n");
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(Tree(dir_ / "C"), before);
    }
  }
}

// A disk that fills up while a book is written: the one-line refusal, and
// nothing of the book in the books folder (a small file system of its own,
// mounted in a private mount namespace of a child; skipped where that is
// not allowed).
TEST_F(BooksRunTest, AFullDiskLeavesNoHalfBook) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  std::string text;
  while (text.size() < 200000) text += "A line of a book too large for the disk.\n";
  WriteBytes(dir_ / "big.txt", text);
  std::string books = dir_ / "C/BOOKS";
  fs::create_directories(books);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", books.c_str(), "tmpfs", 0, "size=64k") != 0) {
      ::_exit(77);
    }
    RunResult r = RunKw(Args({"--import", dir_ / "big.txt"}));
    bool refused = r.status == 2 && r.err.rfind("kw: " + dir_ / "big.txt" + ": cannot write the book into ", 0) == 0 &&
                   r.err.find("No space left on device\n") != std::string::npos &&
                   r.err.find('\n') == r.err.size() - 1;
    bool empty = fs::is_empty(books);
    ::_exit(refused && empty ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no small file system here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the refusal was not one line, or the books folder is not empty";
}

// Without --drive, C: is the library in the user's data folder, made from
// the default set-up on the first run.
TEST_F(BooksRunTest, TheLibraryIsMadeOnceAndKeepsTheUsersConfiguration) {
  if (!FileExists(std::string(KW_BUILD_DIR) + "/dos/KW/KW.cfg")) GTEST_SKIP() << "no default set-up in this build";
  RunOptions env;
  env.env = {"HOME=" + dir_.path(), "XDG_DATA_HOME"};
  fs::path library = dir_ / ".local/share/kw";
  RunResult r = RunKw({"--import", dir_ / "book.epub"}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(library / "KW/KW.cfg"), ReadBytes(std::string(KW_BUILD_DIR) + "/dos/KW/KW.cfg"));
  EXPECT_TRUE(FileExists(library / "TEXTS/README.TXT"));
  EXPECT_TRUE(FileExists(library / "BOOKS/CAFESTOR.TXT"));
  EXPECT_FALSE(FileExists(library / "KW/KW.SAV"));
  // A user's edited configuration stays; a missing font comes back.
  WriteBytes(library / "KW/KW.cfg", ReadBytes(library / "KW/KW.cfg") + "; mine\r\n");
  fs::remove(library / "KW/TEXT8.FNT");
  fs::remove(library / "TEXTS/STORY.TXT");  // deleted in the reader: stays deleted
  r = RunKw({"--import", dir_ / "book.epub"}, env);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(ReadBytes(library / "KW/KW.cfg").find("; mine"), std::string::npos);
  EXPECT_TRUE(FileExists(library / "KW/TEXT8.FNT"));
  EXPECT_FALSE(FileExists(library / "TEXTS/STORY.TXT"));
}

TEST_F(BooksRunTest, TheNextRunReturnsToTheSamePageWithoutADuplicate) {
  if (!FileExists(std::string(KW_BUILD_DIR) + "/dos/KW/KW.cfg")) GTEST_SKIP() << "no default set-up in this build";
  RunOptions env;
  env.env = {"HOME=" + dir_.path(), "XDG_DATA_HOME"};
  BookJourney(KW_BINARY, dir_.path(), env);
}

// A read-only KW.SAV is kept, also when kw runs as root (the permission bits
// decide); a name from outside in a message is escaped, on one line.
TEST_F(BooksRunTest, AReadOnlyLastTextIsKeptAndNamesInMessagesAreEscaped) {
  fs::create_directory(dir_ / "C/TEXTS");
  WriteBytes(dir_ / "C/TEXTS/OLD.TXT", "An old text.\r\n");
  WriteBytes(dir_ / "C/KW/KW.SAV", "C:\\TEXTS\\OLD.TXT\r\n");
  fs::permissions(dir_ / "C/KW/KW.SAV", fs::perms::owner_read | fs::perms::group_read);
  RunResult r = RunKw(Args({"--keys={Enter} q", dir_ / "book.epub"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir_ / "C/KW/KW.SAV"), "C:\\TEXTS\\OLD.TXT\r\n");
  EXPECT_EQ(ReadBytes(dir_ / "C/BOOKS/CAFESTOR.TXT"), kBookDosText);

  r = RunKw(Args({"--import", dir_ / "no\nsuch\x1b]0;title\x07.epub"}));
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("no\\x0asuch\\x1b]0;title\\x07.epub"), std::string::npos) << r.err;
}

// The temporary file through which a killed launcher wrote KW.SAV is
// removed by the next one; a file of another writer stays.
TEST_F(BooksRunTest, AKilledLaunchersTemporaryFileIsRemovedByTheNext) {
  WriteBytes(dir_ / "C/KW/.kwtmp-sav-k1lled000000", "C:\\BOO");
  WriteBytes(dir_ / "C/KW/.kwtmp-0therwriter0", "not the launcher's");
  RunResult r = RunKw(Args({"--keys={Enter} q", dir_ / "book.epub"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(FileExists(dir_ / "C/KW/.kwtmp-sav-k1lled000000"));
  EXPECT_TRUE(FileExists(dir_ / "C/KW/.kwtmp-0therwriter0"));
  EXPECT_EQ(ReadBytes(dir_ / "C/KW/KW.SAV"), "C:\\BOOKS\\CAFESTOR.TXT\r\n");
}

// What a killed first run left beside the library (its .kw-new-* folder) is
// removed by the next run, whether that run makes the library or finds it.
TEST_F(BooksRunTest, AKilledFirstRunsFolderIsRemovedByTheNextRun) {
  RunOptions env;
  env.env = {"HOME=" + dir_.path(), "XDG_DATA_HOME"};
  const fs::path share = dir_ / ".local/share";
  for (int run = 0; run < 2; ++run) {
    fs::create_directories(share / ".kw-new-k1lled0000/KW");
    WriteBytes(share / ".kw-new-k1lled0000/KW/KW.cfg", "half");
    fs::create_directory_symlink(dir_ / "C", share / ".kw-new-k1lled0000/LINK");
    RunResult r = RunKw({"--import", dir_ / "book.epub"}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(share / ".kw-new-k1lled0000")) << run;
    EXPECT_TRUE(FileExists(share / "kw/BOOKS/CAFESTOR.TXT")) << run;
    EXPECT_TRUE(FileExists(dir_ / "C/KW/KW.cfg"));  // not followed through the link
  }
}

}  // namespace
}  // namespace kw::testing
