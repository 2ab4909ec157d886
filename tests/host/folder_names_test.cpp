// The names a folder's entries are shown under, and the folder views the
// drives keep: a name given stays with its file (a later sibling, even one
// really named like an older file's alias, never takes it; a removed one
// moves no other), a view kept shows every change made from outside at once,
// and opening and closing a text reads no folder whole. Each runs with the
// kernel's change reports and with the folders' times alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "config/config.h"
#include "host/dos_drives.h"
#include "host/folder_cache.h"
#include "reader/page_index.h"
#include "reader/text_doc.h"
#include "support/reader_fixture.h"
#include "support/test_host.h"

namespace kw::host {
namespace {

namespace fs = std::filesystem;
using kw::testing::FindAll;
using kw::testing::ReadToEnd;
using kw::testing::TestHost;

enum class Watch { Reports, Times };
const char* WatchName(Watch w) { return w == Watch::Reports ? "ChangeReports" : "FolderTimes"; }
void PrintTo(Watch w, std::ostream* os) { *os << WatchName(w); }

// Birth time of a host file in nanoseconds, 0 when the file system keeps none.
int64_t BirthNs(const std::string& path) {
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0) return 0;
  if ((sx.stx_mask & STATX_BTIME) == 0) return 0;
  return sx.stx_btime.tv_sec * 1000000000ll + sx.stx_btime.tv_nsec;
}

class FolderNamesTest : public ::testing::TestWithParam<Watch> {
 protected:
  void SetUp() override { h_.drives().folders().UseChangeReports(GetParam() == Watch::Reports, 0); }

  // Writes host file `rel` under C: holding its own name, so that a DOS
  // name can be traced back to it, and waits until the clock has moved past
  // its birth, so that the next file comes into the folder later, even as a
  // run that reads the folder afresh sees it. With `look`, the drives look
  // at the folder once it is there.
  void Arrive(const std::string& rel, bool look = true) {
    h_.WriteFile(rel, fs::path(rel).filename().string());
    const int64_t born = BirthNs(h_.HostPath(rel));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
      struct timespec now;
      ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
      if (now.tv_sec * 1000000000ll + now.tv_nsec > born) break;
      if (std::chrono::steady_clock::now() > deadline) break;
    }
    if (look) Names();
  }

  // The host file (by its contents) each DOS name of C:\ stands for.
  std::map<std::string, std::string> Names(Host& host) {
    std::map<std::string, std::string> names;
    DosFindData f;
    std::vector<std::string> found;
    for (int r = host.FindFirst("C:\\*.*", kAttrHidden, f); r == 0; r = host.FindNext(f))
      found.push_back(f.name);
    for (const std::string& dos : found) {
      DosFile file = host.Open(("C:\\" + dos).c_str(), OpenMode::ReadBinary);
      names[dos] = file ? ReadToEnd(*file) : "<cannot be opened>";
    }
    return names;
  }
  std::map<std::string, std::string> Names() { return Names(h_); }

  // The names a run that starts now would show: a drive of its own.
  std::map<std::string, std::string> NamesOfANewRun() {
    TestHost other;
    std::string error;
    EXPECT_TRUE(other.drives().Configure({{'C', h_.DriveCDir()}}, "C:\\", &error)) << error;
    return Names(other);
  }

  TestHost h_;
};

using NameMap = std::map<std::string, std::string>;

TEST_P(FolderNamesTest, AliasesAreValidUniqueAndLeadBackToTheirHostFiles) {
  const std::vector<std::string> arrivals = {
      "War and Peace.txt", "War and Peace 2.txt", "WARAND~1.TXT", "a.txt", "A.TXT",
      "archive.tar.gz",    "\xc3\xa9t\xc3\xa9.txt", "x+y=z.txt",  ".profile",  "README",
      "Makefile.inc",      "verylongname",         "semi;colon", "trailing.", "UPPER.TXT"};
  for (const std::string& name : arrivals) Arrive(name);
  const NameMap names = Names();
  ASSERT_EQ(names.size(), arrivals.size());
  std::set<std::string> files;
  for (const auto& [dos, host] : names) {
    EXPECT_TRUE(IsValidDosName(dos)) << dos;
    files.insert(host);
  }
  EXPECT_EQ(files.size(), arrivals.size()) << "every name opens a file of its own";
  // Each name came when the names before it were given: an alias or a name
  // already given is not taken by one that comes later.
  const NameMap want = {
      {"WARAND~1.TXT", "War and Peace.txt"},
      {"WARAND~2.TXT", "War and Peace 2.txt"},
      {"WARAND~3.TXT", "WARAND~1.TXT"},  // its own name was given before it came
      {"A.TXT", "a.txt"},
      {"A~1.TXT", "A.TXT"},
      {"ARCHIV~1.GZ", "archive.tar.gz"},
      {"README", "README"},
      {"UPPER.TXT", "UPPER.TXT"},
  };
  for (const auto& [dos, host] : want) {
    auto it = names.find(dos);
    ASSERT_NE(it, names.end()) << dos;
    EXPECT_EQ(it->second, host) << dos;
  }
  // The same names when listed again, and in a run that reads the folder
  // afresh: they are given in the order the files came.
  EXPECT_EQ(Names(), names);
  EXPECT_EQ(NamesOfANewRun(), names);
}

TEST_P(FolderNamesTest, AnAliasGivenStaysWhenAFileReallyNamedLikeItArrives) {
  Arrive("War and Peace.txt");
  h_.WriteFile("WARAND~1.KWP", "its page index");
  ASSERT_EQ(Names()["WARAND~1.TXT"], "War and Peace.txt");
  // A file really named like the alias comes later; looked at at once, or
  // only after one more sibling came too.
  Arrive("WARAND~1.TXT", GetParam() == Watch::Reports);
  Arrive("War and Apples.txt");
  const NameMap names = Names();
  EXPECT_EQ(names.at("WARAND~1.TXT"), "War and Peace.txt");
  EXPECT_EQ(names.at("WARAND~2.TXT"), "WARAND~1.TXT");
  EXPECT_EQ(names.at("WARAND~3.TXT"), "War and Apples.txt");
  EXPECT_EQ(NamesOfANewRun(), names);
}

TEST_P(FolderNamesTest, ARemovedFileMovesNoOtherName) {
  for (const char* name : {"chapter one.txt", "chapter two.txt", "chapter three.txt"}) Arrive(name);
  ASSERT_EQ(Names().at("CHAPTE~3.TXT"), "chapter three.txt");
  ASSERT_EQ(h_.Remove("C:\\CHAPTE~1.TXT"), 0);
  fs::remove(h_.HostPath("chapter two.txt"));  // from outside
  Arrive("chapter four.txt");
  const NameMap names = Names();
  EXPECT_EQ(names, (NameMap{{"CHAPTE~3.TXT", "chapter three.txt"}, {"CHAPTE~4.TXT", "chapter four.txt"}}))
      << "an alias once given is not given to another file in the same run";
}

// The cache lets the views of folders visited long ago go; the names given
// in them stay for the whole run: visited again, a folder shows each file
// under the name it had, and an alias once given goes to no other file.
TEST_P(FolderNamesTest, NamesOutliveTheFolderViewsLetGo) {
  fs::create_directory(h_.HostPath("BOOKS"));
  auto books = [&] {
    NameMap names;
    DosFindData f;
    for (int r = h_.FindFirst("C:\\BOOKS\\*.*", 0, f); r == 0; r = h_.FindNext(f)) {
      DosFile file = h_.Open(("C:\\BOOKS\\" + std::string(f.name)).c_str(), OpenMode::ReadBinary);
      names[f.name] = file ? ReadToEnd(*file) : "<cannot be opened>";
    }
    return names;
  };
  for (const char* name : {"chapter one.txt", "chapter two.txt", "chapter three.txt"}) {
    Arrive(std::string("BOOKS/") + name, false);
    books();
  }
  ASSERT_EQ(books().at("CHAPTE~1.TXT"), "chapter one.txt");
  ASSERT_EQ(h_.Remove("C:\\BOOKS\\CHAPTE~1.TXT"), 0);
  // More folders visited than the cache keeps views of.
  for (size_t i = 0; i < FolderCache::kMaxFolders + 10; ++i) {
    const std::string dir = "D" + std::to_string(i);
    fs::create_directory(h_.HostPath(dir));
    h_.WriteFile(dir + "/some long name.txt", "x");
    DosFindData f;
    ASSERT_EQ(h_.FindFirst(("C:\\" + dir + "\\*.*").c_str(), 0, f), 0) << dir;
  }
  Arrive("BOOKS/chapter four.txt", false);
  const NameMap names = books();
  EXPECT_EQ(names, (NameMap{{"CHAPTE~2.TXT", "chapter two.txt"},
                            {"CHAPTE~3.TXT", "chapter three.txt"},
                            {"CHAPTE~4.TXT", "chapter four.txt"}}))
      << "each file keeps its name, and the removed file's alias goes to no other";
}

// Changes made from outside, one right after the other (within one tick of
// the file system's clock, too): each is seen at the next look.
TEST_P(FolderNamesTest, ChangesMadeFromOutsideAreSeenAtOnce) {
  const bool reports = GetParam() == Watch::Reports && h_.drives().folders().ChangeReports();
  auto find = [&](const char* pattern) { return FindAll(h_, pattern, kAttrDirectory); };
  using V = std::vector<std::string>;
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    h_.WriteFile("A.TXT", "a");
    ASSERT_EQ(find("C:\\*.*"), V{"A.TXT 20 1"});
    if (reports) {
      // Sizes and attributes change no folder time: only reports tell them.
      h_.WriteFile("A.TXT", "abc");
      ASSERT_EQ(find("C:\\*.*"), V{"A.TXT 20 3"});
      ::chmod(h_.HostPath("A.TXT").c_str(), 0444);
      ASSERT_EQ(find("C:\\*.*"), V{"A.TXT 21 3"});
      ::chmod(h_.HostPath("A.TXT").c_str(), 0644);
    }
    fs::rename(h_.HostPath("A.TXT"), h_.HostPath("long name.txt"));
    V renamed = find("C:\\*.*");
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].substr(0, 4), "LONG");
    EXPECT_EQ(renamed[0].substr(renamed[0].find(' ')), reports ? " 20 3" : " 20 1");
    fs::remove(h_.HostPath("long name.txt"));
    fs::create_directory(h_.HostPath("A.TXT"));
    ASSERT_EQ(find("C:\\*.*"), V{"A.TXT 10 0"});
    ASSERT_EQ(h_.Open("C:\\A.TXT", OpenMode::ReadText), nullptr);
    fs::remove(h_.HostPath("A.TXT"));
    ASSERT_EQ(find("C:\\*.*"), V{});
  }
}

// Change reports lost: when the kernel's queue overflows, every folder is
// read whole at its next look; when they are lost without a word (a network
// file system changed from another machine), the folder's times tell. Either
// way the change is seen and the names given stay with their files.
TEST_P(FolderNamesTest, LostChangeReportsAreMadeGoodAndMoveNoName) {
  if (GetParam() == Watch::Times) GTEST_SKIP() << "no reports to lose";
  if (!h_.drives().folders().ChangeReports()) GTEST_SKIP() << "no change reports here";
  for (const char* name : {"chapter one.txt", "chapter two.txt"}) Arrive(name);
  ASSERT_EQ(Names().at("CHAPTE~2.TXT"), "chapter two.txt");

  // More reports than the kernel queues: two a rename.
  long queued = 16384;
  if (std::FILE* f = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    if (std::fscanf(f, "%ld", &queued) != 1) queued = 16384;
    std::fclose(f);
  }
  h_.WriteFile("x", "scratch");
  for (long i = 0; i <= queued / 2 + 10; ++i)
    fs::rename(h_.HostPath(i % 2 ? "y" : "x"), h_.HostPath(i % 2 ? "x" : "y"));
  fs::remove(h_.HostPath("chapter one.txt"));
  Arrive("chapter three.txt", false);
  const size_t reads = h_.drives().folders().whole_reads();
  NameMap names = Names();
  EXPECT_GT(h_.drives().folders().whole_reads(), reads) << "the overflow has the folder read whole";
  EXPECT_EQ(names.count("CHAPTE~1.TXT"), 0u);
  EXPECT_EQ(names.at("CHAPTE~2.TXT"), "chapter two.txt");
  EXPECT_EQ(names.at("CHAPTE~3.TXT"), "chapter three.txt");

  // Lost without a word: the folder's times move, and are seen.
  Arrive("chapter four.txt", false);
  h_.drives().folders().LoseReportsForTests();
  names = Names();
  EXPECT_EQ(names.at("CHAPTE~2.TXT"), "chapter two.txt");
  EXPECT_EQ(names.at("CHAPTE~4.TXT"), "chapter four.txt");
}

// Opening a text, reading its page index, and saving it on closing, in a
// folder of many files: after the first look, no folder is read whole again.
TEST_P(FolderNamesTest, OpeningAndClosingATextReadsNoFolderWhole) {
  if (GetParam() == Watch::Times) GTEST_SKIP() << "a folder's times tell only that it changed";
  if (!h_.drives().folders().ChangeReports()) GTEST_SKIP() << "no change reports here";
  fs::create_directories(h_.HostPath("MANY"));
  fs::create_directories(h_.HostPath("KW"));
  for (int i = 0; i < 3000; ++i) {
    char name[40];
    std::snprintf(name, sizeof name, "MANY/chapter %04d.txt", i);
    std::FILE* f = std::fopen(h_.HostPath(name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  h_.WriteFile("MANY/STORY.TXT", "Some words of the story.\r\n");
  AddConfigEntry("Options", db_strdup("SaveStatus"), db_strdup("1"), 1);
  std::strcpy(ProgramDir, "C:\\KW\\");
  auto read_and_close = [&] {
    kw::testing::DocPtr doc(OpenTextDoc("C:\\MANY\\STORY.TXT"));
    ASSERT_NE(doc, nullptr);
    LoadPageIndex(doc.get());
    doc->CurrentPage = 0;
    SavePageIndex(doc.get());
  };
  read_and_close();
  const size_t reads = h_.drives().folders().whole_reads();
  for (int i = 0; i < 5; ++i) read_and_close();
  EXPECT_EQ(h_.drives().folders().whole_reads(), reads);
  EXPECT_EQ(h_.ReadFile("MANY/STORY.KWP").substr(0, 6), "1\r\n0\r\n");
  ResetConfigForTesting();
  ProgramDir[0] = '\0';
}

INSTANTIATE_TEST_SUITE_P(Watches, FolderNamesTest, ::testing::Values(Watch::Reports, Watch::Times),
                         [](const ::testing::TestParamInfo<Watch>& info) {
                           return std::string(WatchName(info.param));
                         });

}  // namespace
}  // namespace kw::host
