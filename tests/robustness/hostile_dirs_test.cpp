// Hostile folders and names under the whole program: 10,000 files in one
// folder, names that are no DOS names (spaces, non-ASCII bytes, many dots,
// colliding aliases), symbolic-link loops, unreadable files and folders, and
// paths at and beyond the 80-character buffers. The reader keeps working:
// it lists, opens what it can, passes over what it cannot, and quits
// normally with its page indexes saved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dos_drives.h"
#include "robustness/robust_support.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

// The reader's drive with extra texts; KW.SAV names `last` when given.
class HostileDrive {
 public:
  explicit HostileDrive(const std::string& last = "") {
    LayOutReaderDrive(dir_.path());
    fs::remove_all(dir_ / "TEXTS");
    if (!last.empty()) WriteHostFile(dir_ / "KW.SAV", last + "\r\n");
  }
  void Text(const std::string& rel, const std::string& bytes = "Some words.\r\n") {
    WriteHostFile(dir_ / rel, bytes);
  }
  ChildResult Run(const std::string& script) { return RunKwSession(dir_.path(), script); }
  std::optional<std::string> Read(const std::string& rel) const { return ReadHostFile(dir_ / rel); }
  std::string Sav() const { return Read("KW.SAV").value_or("<none>"); }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};

bool Exited0(const ChildResult& r) { return r.exited && r.status == 0; }

TEST(HostileDirsTest, TenThousandFilesInOneFolder) {
  struct Case {
    const char* what;
    const char* format;  // host name of file i
  } const cases[] = {
      {"DOS names", "F%05d.TXT"},
      {"long names that all need an alias", "chapter %05d of the book.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostileDrive drive;
    fs::create_directories(drive.dir() / "MANY");
    for (int i = 0; i < 10000; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, c.format, i);
      std::FILE* f = std::fopen((drive.dir() / ("MANY/" + std::string(name))).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fprintf(f, "Text number %d.\r\n", i);
      std::fclose(f);
    }
    std::vector<host::DosDirEntry> list = host::ListDosDirectory(drive.dir() / "MANY");
    ASSERT_EQ(list.size(), 10000u);
    const std::string last = list.back().dos_name;
    // Into MANY, Up from the first entry wraps to [C:], once more to [A:],
    // once more to the last file: it opens, pages, and is saved on quit.
    ChildResult r = drive.Run("{Enter}{Up}{Up}{Up}{Enter}  q");
    ASSERT_TRUE(Exited0(r)) << r.Describe();
    EXPECT_EQ(drive.Sav(), "C:\\MANY\\" + last + "\r\n");
    std::string index = last.substr(0, last.find('.')) + ".KWP";
    EXPECT_TRUE(drive.Read("MANY/" + index).has_value()) << index;
    // Started again, the selector opens on that file in its folder.
    r = drive.Run("{Enter}q");
    ASSERT_TRUE(Exited0(r)) << r.Describe();
    EXPECT_EQ(drive.Sav(), "C:\\MANY\\" + last + "\r\n");
  }
}

TEST(HostileDirsTest, NamesThatAreNoDosNamesCanBeReadAndKeepTheirIndexes) {
  const std::vector<std::string> names = {
      "War and Peace.txt",  "War and Peace 2.txt", "WARAND~1.TXT",      "a.b.c.d.txt",
      "...hidden.txt",      "\xc3\xa9t\xc3\xa9.txt", "\xff\xfe.txt",     "back\\slash.txt",
      "star*and?.txt",      "new\nline.txt",       "semi;colon.txt",    "  spaces  .txt",
      "UPPER.TXT",          "upper.txt",           std::string(200, 'n') + ".txt"};
  HostileDrive drive;
  for (size_t i = 0; i < names.size(); ++i) {
    drive.Text("TEXTS/" + names[i], "Text " + std::to_string(i) + " with words.\r\n");
  }
  std::vector<host::DosDirEntry> list = host::ListDosDirectory(drive.dir() / "TEXTS");
  for (const host::DosDirEntry& e : list) {
    if (e.attrib & kAttrHidden) continue;  // not listed by the selector
    SCOPED_TRACE(e.host_name + " as " + e.dos_name);
    // Each text, chosen in the selector by its place among the listed files
    // (after "<..>"), opens and is saved under its DOS name.
    int place = 1;
    for (const host::DosDirEntry& other : list) {
      if (&other == &e) break;
      if (!(other.attrib & kAttrHidden)) ++place;
    }
    std::string keys = "{Enter}";  // into TEXTS
    for (int i = 0; i < place; ++i) keys += "{Down}";
    ChildResult r = drive.Run(keys + "{Enter} q");
    ASSERT_TRUE(Exited0(r)) << r.Describe();
    ASSERT_EQ(drive.Sav(), "C:\\TEXTS\\" + e.dos_name + "\r\n");
    std::string stem = e.dos_name.substr(0, e.dos_name.find('.'));
    EXPECT_TRUE(drive.Read("TEXTS/" + stem + ".KWP").has_value());
    fs::remove(drive.dir() / "KW.SAV");
  }
}

TEST(HostileDirsTest, SymbolicLinkLoopsAndLinksOutOfTheDrive) {
  HostileDrive drive;
  drive.Text("TEXTS/BOOK.TXT");
  fs::create_directory_symlink(".", drive.dir() / "TEXTS/LOOP");  // TEXTS\LOOP\LOOP\...
  fs::create_symlink("SELF", drive.dir() / "TEXTS/SELF");
  fs::create_symlink("PING", drive.dir() / "TEXTS/PONG.TXT");
  fs::create_symlink("PONG.TXT", drive.dir() / "TEXTS/PING");
  fs::create_directory_symlink("/", drive.dir() / "TEXTS/ROOT");
  fs::create_symlink("/etc/passwd", drive.dir() / "TEXTS/PASSWD.TXT");
  // Into TEXTS; the list there is <..>, <LOOP>, BOOK.TXT, [A:], [C:]. Down
  // into LOOP forty times: its path passes 80 characters on the way; then
  // the book in the deepest folder, then out through [C:].
  std::string keys = "{Enter}";
  for (int i = 0; i < 40; ++i) keys += "{Down}{Enter}";
  keys += "{Down}{Enter}";  // BOOK.TXT, wherever it could still be reached
  keys += "{Esc}{Enter}{Esc}{Enter}{Esc}{Enter}";
  ChildResult r = drive.Run(keys);
  EXPECT_TRUE(r.exited && (r.status == 0 || r.status == 3)) << r.Describe();
  // Nothing outside the drive was read or written.
  std::string sav = drive.Sav();
  EXPECT_EQ(sav.find("ROOT"), std::string::npos) << sav;
  EXPECT_EQ(sav.find("PASSWD"), std::string::npos) << sav;
  EXPECT_LE(sav.size(), 81u) << sav;  // 79 characters and the line end
}

// Runs `work` as an ordinary user in a child, so that permissions count.
ChildResult AsOrdinaryUser(const TempDir& dir, const std::function<int()>& work) {
  return RunInChild([&]() -> int {
    if (geteuid() == 0) {
      for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        if (e.is_directory() && !e.is_symlink() && (e.status().permissions() & fs::perms::owner_exec) != fs::perms::none) {
          ::chmod(e.path().c_str(), 0777);
        }
      }
      ::chmod(dir.path().c_str(), 0777);
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 77;
    }
    return work();
  });
}

TEST(HostileDirsTest, UnreadableTextsAndFoldersArePassedOver) {
  HostileDrive drive("C:\\TEXTS\\OPEN.TXT");
  drive.Text("TEXTS/OPEN.TXT");
  drive.Text("TEXTS/LOCKED.TXT");
  drive.Text("TEXTS/SECRET/INSIDE.TXT");
  ::chmod((drive.dir() / "TEXTS/LOCKED.TXT").c_str(), 0);
  ::chmod((drive.dir() / "TEXTS/SECRET").c_str(), 0);
  // The list: <..>, <SECRET>, LOCKED.TXT, OPEN.TXT (highlighted), [A:], [C:].
  // LOCKED.TXT does not open: No to quitting. Into SECRET, which lists
  // nothing but its way back; back, and OPEN.TXT opens.
  const std::string keys = "{Up}{Enter}n{Up}{Up}{Enter}{Enter}{Enter} q";
  ChildResult r = AsOrdinaryUser(drive.dir(), [&] {
    ChildResult inner = RunKwSession(drive.dir().path(), keys);
    std::fputs(inner.Describe().c_str(), stderr);
    return inner.exited ? inner.status : 99;
  });
  if (r.exited && r.status == 77) GTEST_SKIP() << "cannot become an ordinary user";
  EXPECT_TRUE(Exited0(r)) << r.Describe();
  EXPECT_EQ(drive.Sav(), "C:\\TEXTS\\OPEN.TXT\r\n");
  EXPECT_TRUE(drive.Read("TEXTS/OPEN.KWP").has_value());
  EXPECT_FALSE(fs::exists(drive.dir() / "TEXTS/LOCKED.KWP"));
}

// A page index that exists but cannot be read is still the reader's: a
// session that could not load it must not save a fresh one over it.
TEST(HostileDirsTest, UnreadablePageIndexIsNotReplaced) {
  HostileDrive drive("C:\\TEXTS\\STORY.TXT");
  drive.Text("TEXTS/STORY.TXT", StoryText());
  const std::string old_index = "3\r\n0\r\n700\r\n1400\r\n2\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1400\r\n0\r\n";
  drive.Text("TEXTS/STORY.KWP", old_index);
  ::chmod((drive.dir() / "TEXTS/STORY.KWP").c_str(), 0);
  ChildResult r = AsOrdinaryUser(drive.dir(), [&] {
    ChildResult inner = RunKwSession(drive.dir().path(), "{Enter}  q");
    return inner.exited ? inner.status : 99;
  });
  if (r.exited && r.status == 77) GTEST_SKIP() << "cannot become an ordinary user";
  EXPECT_TRUE(Exited0(r)) << r.Describe();
  ::chmod((drive.dir() / "TEXTS/STORY.KWP").c_str(), 0644);
  EXPECT_EQ(drive.Read("TEXTS/STORY.KWP"), old_index);
}

// A text under an alias keeps its page index under that alias. When a new
// name that sorts before it arrives in the folder, the aliases move on by
// one, and the index is then found by the other text.
TEST(HostileDirsTest, PageIndexStaysWithItsTextWhenASiblingArrives) {
  // A sibling that sorts first, and one really named like the book's alias.
  for (const char* sibling : {"War and Apples.txt", "WARAND~1.TXT"}) {
    SCOPED_TRACE(sibling);
    HostileDrive drive;
    drive.Text("TEXTS/War and Peace.txt", StoryText());
    // Into TEXTS, the book (after "<..>"), three pages on, bookmark 9, quit.
    ChildResult r = drive.Run("{Enter}{Down}{Enter}   9q");
    ASSERT_TRUE(Exited0(r)) << r.Describe();
    ASSERT_EQ(drive.Sav(), "C:\\TEXTS\\WARAND~1.TXT\r\n");
    const std::optional<std::string> index = drive.Read("TEXTS/WARAND~1.KWP");
    ASSERT_TRUE(index.has_value());
    drive.Text(std::string("TEXTS/") + sibling, StoryText());
    // The selector starts on the name KW.SAV holds: Enter opens that text
    // again, which must be the one read, on its page, its index its own.
    r = drive.Run("{Enter}q");
    ASSERT_TRUE(Exited0(r)) << r.Describe();
    std::vector<host::DosDirEntry> list = host::ListDosDirectory(drive.dir() / "TEXTS");
    std::string peace;
    for (const host::DosDirEntry& e : list) {
      if (e.host_name == "War and Peace.txt") peace = e.dos_name;
    }
    EXPECT_EQ(peace, "WARAND~1.TXT");
    EXPECT_EQ(drive.Sav(), "C:\\TEXTS\\" + peace + "\r\n");
    EXPECT_EQ(drive.Read("TEXTS/WARAND~1.KWP"), index) << "the book came back to its page";
  }
}

// A DOS path of exactly `length` characters, C:\ then folders then `name`,
// and the host path of its folder relative to the drive ("A/BB/").
struct DeepPath {
  std::string dos;
  std::string folder;
};
DeepPath MakeDeepPath(size_t length, const std::string& name) {
  DeepPath p{"C:", ""};
  size_t room = length - 2 - 1 - name.size();  // "C:", "\" and the name
  while (room > 0) {
    size_t n = room > 9 ? 9 : room;  // "\" and up to 8 characters
    if (room - n == 1) --n;          // never leave a folder of no name
    std::string folder(n - 1, static_cast<char>('A' + p.folder.size() % 26));
    p.dos += "\\" + folder;
    p.folder += folder + "/";
    room -= n;
  }
  p.dos += "\\" + name;
  return p;
}

TEST(HostileDirsTest, PathsAtAndBeyondTheEightyCharacterBuffers) {
  // Text paths of 77 to 82 characters: up to 79 the text opens and its index
  // is saved (as long as the text's path); beyond, it cannot be opened and
  // nothing is written.
  for (size_t length = 77; length <= 82; ++length) {
    SCOPED_TRACE("a text path of " + std::to_string(length) + " characters");
    DeepPath text = MakeDeepPath(length, "B.TXT");
    ASSERT_EQ(text.dos.size(), length);
    HostileDrive drive(text.dos);
    drive.Text(text.folder + "B.TXT", StoryText());
    // The selector starts in B.TXT's folder with it highlighted, if it can.
    ChildResult r = drive.Run("{Enter}  q{Esc}{Enter}{Esc}{Enter}");
    EXPECT_TRUE(r.exited && (r.status == 0 || r.status == 3)) << r.Describe();
    if (length <= 79) {
      EXPECT_TRUE(Exited0(r)) << r.Describe();
      EXPECT_EQ(drive.Sav(), text.dos + "\r\n");
      EXPECT_TRUE(drive.Read(text.folder + "B.KWP").has_value());
    } else {
      EXPECT_FALSE(drive.Read(text.folder + "B.KWP").has_value());
      EXPECT_EQ(drive.Sav(), text.dos + "\r\n") << "KW.SAV was rewritten";
    }
  }
}

TEST(HostileDirsTest, ProgramFolderAtTheEdgeOfThePathBuffers) {
  // The configuration path (and KW.SAV's, as long) of 79 characters still
  // fits: the program starts, reads a text and names it in its own folder's
  // KW.SAV. One more character and there is no configuration to read.
  for (size_t length : {79u, 80u}) {
    SCOPED_TRACE("a configuration path of " + std::to_string(length) + " characters");
    DeepPath program = MakeDeepPath(length, "KW.EXE");
    HostileDrive drive;
    WriteHostFile(drive.dir() / (program.folder + "KW.CFG"),
                  *drive.Read("KW.CFG") + "[Fonts]\r\nFontdir=C:\\\r\n");
    fs::remove(drive.dir() / "KW.CFG");
    drive.Text("BOOK.TXT", StoryText());
    // C:\ lists <folder>, BOOK.TXT, [A:], [C:].
    ChildResult r = RunKwSession(drive.dir().path(), "{Down}{Enter} q", {}, 60, program.dos);
    if (length <= 79) {
      EXPECT_TRUE(Exited0(r)) << r.Describe();
      EXPECT_EQ(drive.Read(program.folder + "KW.SAV"), "C:\\BOOK.TXT\r\n");
      EXPECT_TRUE(drive.Read("BOOK.KWP").has_value());
    } else {
      EXPECT_TRUE(r.exited && r.status == 255) << r.Describe();
      EXPECT_EQ(r.err, "Font initialization failed, code = 1.\n");
    }
  }
}


TEST(HostileDirsTest, LastTextFileOfAnyShapeStartsTheSelector) {
  // KW.SAV is the program's own file, but anything may stand in it.
  const std::string cases[] = {
      "",
      "\r\n",
      "A:\\BOOK.TXT\r\n",                  // a drive that is not there
      "Z:\\NOPE\\BOOK.TXT\r\n",
      "C:\\TEXTS\\GONE.TXT\r\n",          // a text deleted since
      "C:\\TEXTS\\STORY.TXT",              // no line end
      "C:\\TEXTS\\STORY.TXT\\..\\..\r\n",
      "..\\..\\..\\etc\\passwd\r\n",
      "TEXTS\\STORY.TXT\r\n",               // relative
      "C:\\TEXTS\\\r\n",                   // a folder
      "C:" + std::string(120, '\\') + "\r\n",
      std::string(200, 'x') + "\r\n",
      std::string("\x00\xff\x1a\x01*?<>|\r\n", 12),
      "C:\\TEXTS\\*.*\r\n",
  };
  for (const std::string& sav : cases) {
    SCOPED_TRACE(::testing::PrintToString(sav));
    HostileDrive drive;
    drive.Text("TEXTS/STORY.TXT", StoryText());
    WriteHostFile(drive.dir() / "KW.SAV", sav);
    // Cancel the selector, Yes to quitting.
    ChildResult r = drive.Run("{Esc}{Enter}");
    EXPECT_TRUE(Exited0(r)) << r.Describe();
    EXPECT_EQ(drive.Read("KW.SAV"), sav) << "nothing was read, nothing is written";
  }
}

TEST(HostileDirsTest, TextsTooLargeForThirtyTwoBitPositions) {
  HostileDrive drive("C:\\TEXTS\\HUGE.TXT");
  drive.Text("TEXTS/EDGE.TXT");
  drive.Text("TEXTS/HUGE.TXT");
  // Sparse files: 2^31 - 1 bytes still has 32-bit positions, 3 GiB has not.
  fs::resize_file(drive.dir() / "TEXTS/EDGE.TXT", 0x7FFFFFFFull);
  fs::resize_file(drive.dir() / "TEXTS/HUGE.TXT", 3ull << 30);
  // HUGE.TXT does not open: No to quitting; EDGE.TXT (above it) opens, two
  // pages, quit.
  ChildResult r = drive.Run("{Enter}n{Up}{Enter}  q");
  ASSERT_TRUE(Exited0(r)) << r.Describe();
  EXPECT_EQ(drive.Sav(), "C:\\TEXTS\\EDGE.TXT\r\n");
  EXPECT_FALSE(drive.Read("TEXTS/HUGE.KWP").has_value());
  std::optional<std::string> index = drive.Read("TEXTS/EDGE.KWP");
  ASSERT_TRUE(index.has_value());
  std::optional<PageIndexFile> parsed = ParsePageIndexFile(*index);
  ASSERT_TRUE(parsed.has_value()) << *index;
  for (long start : parsed->starts) EXPECT_GE(start, 0);
}

}  // namespace
}  // namespace kw::testing
