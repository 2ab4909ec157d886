// Disk faults while a text's page index and the last-text file are saved:
// a medium that refuses new files, writes that fail at any byte (a full
// disk), a replace that fails, the process killed at any byte of a write,
// a real read-only directory and a real full file system. Every time, the old
// files stay whole and load as before, or the new ones are whole.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "config/config.h"
#include "fonts/font_table.h"
#include "reader/page_index.h"
#include "reader/text_doc.h"
#include "robustness/faulty_host.h"
#include "robustness/robust_support.h"
#include "support/reader_fixture.h"
#include "support/test_host.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

const char kOldSav[] = "C:\\TEXTS\\OLD.TXT\r\n";
const char kNewSav[] = "C:\\TEXTS\\STORY.TXT\r\n";

PageIndexFile OldIndex() {
  PageIndexFile f;
  f.page_count = 3;
  f.starts = {0, 410, 820};
  f.current = 2;
  f.bookmarks = {0, 410, 0, 0, 0, 0, 0, 0, 0, 820};
  f.font = 1;
  return f;
}

// The page index the tests save: 700 pages, so several kilobytes.
PageIndexFile NewIndex() {
  PageIndexFile f;
  f.page_count = 700;
  for (int i = 0; i < 700; ++i) f.starts.push_back(i * 53L);
  f.current = 650;
  f.bookmarks = {0, 53, 106, 159, 70000, 0, 0, 0, 0, 36000};
  f.font = 0;
  return f;
}

// The program's state for saving: SaveStatus 1, ProgramDir C:\KW\, two text
// fonts, the text C:\TEXTS\STORY.TXT with an old page index and KW.SAV.
class SaveFixture {
 public:
  SaveFixture() : font_(host_, CodeFontDesign8()) {
    TextFonts[0] = font_.get();
    TextFonts[1] = font_.get();
    CurrentTextFont = 0;
    AddConfigEntry("Options", db_strdup("SaveStatus"), db_strdup("1"), 1);
    std::strcpy(ProgramDir, "C:\\KW\\");
    host_.WriteFile("TEXTS/STORY.TXT", std::string(40000, 'w'));
    host_.WriteFile("TEXTS/STORY.KWP", PageIndexBytes(OldIndex()));
    host_.WriteFile("KW/KW.SAV", kOldSav);
    SetCurrentHost(&faulty_);
  }
  ~SaveFixture() {
    SetCurrentHost(&host_);
    ResetFontTablesForTesting();
    ResetConfigForTesting();
    ProgramDir[0] = '\0';
  }

  // Saves the new page index (or `n`) through the faulty host.
  void Save(const MediumFaults& faults, const PageIndexFile& n = NewIndex()) {
    faulty_.faults = faults;
    DocPtr doc(OpenTextDoc("C:\\TEXTS\\STORY.TXT"));
    ASSERT_NE(doc, nullptr);
    doc->PageCount = static_cast<int16_t>(n.page_count);
    for (int i = 0; i < n.page_count; ++i) doc->PageStarts[i] = static_cast<int32_t>(n.starts[i]);
    doc->CurrentPage = static_cast<int16_t>(n.current);
    for (int i = 0; i < kBookmarks; ++i) doc->Bookmarks[i] = static_cast<int32_t>(n.bookmarks[i]);
    CurrentTextFont = static_cast<int16_t>(n.font);
    SavePageIndex(doc.get());
    faulty_.faults = MediumFaults();
  }

  // Which of the two versions each file now holds; fails on anything else.
  enum class Version { Old, New, Damaged, Missing };
  Version IndexVersion() const {
    std::optional<std::string> bytes = ReadHostFile(host_.HostPath("TEXTS/STORY.KWP"));
    if (!bytes) return Version::Missing;
    if (*bytes == PageIndexBytes(OldIndex())) return Version::Old;
    if (*bytes == PageIndexBytes(NewIndex())) return Version::New;
    return Version::Damaged;
  }
  Version SavVersion() const {
    std::optional<std::string> bytes = ReadHostFile(host_.HostPath("KW/KW.SAV"));
    if (!bytes) return Version::Missing;
    if (*bytes == kOldSav) return Version::Old;
    if (*bytes == kNewSav) return Version::New;
    return Version::Damaged;
  }

  // The index loads as the version on disk, and KW.SAV names its text.
  void ExpectLoadsAs(Version index, Version sav) {
    SetCurrentHost(&host_);
    DocPtr doc(OpenTextDoc("C:\\TEXTS\\STORY.TXT"));
    ASSERT_NE(doc, nullptr);
    CurrentTextFont = 1 - (index == Version::Old ? OldIndex().font : NewIndex().font);
    LoadPageIndex(doc.get());
    const PageIndexFile want = index == Version::Old ? OldIndex() : NewIndex();
    EXPECT_EQ(doc->PageCount, want.page_count);
    EXPECT_EQ(doc->CurrentPage, want.current);
    EXPECT_EQ(doc->PageStarts[want.page_count - 1], want.starts.back());
    EXPECT_EQ(doc->Bookmarks[4], want.bookmarks[4]);
    EXPECT_EQ(CurrentTextFont, want.font);
    const char* last = ReadLastText();
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last, sav == Version::Old ? "C:\\TEXTS\\OLD.TXT" : "C:\\TEXTS\\STORY.TXT");
    SetCurrentHost(&faulty_);
  }

  // Temporary files left in the two folders.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> left;
    for (const char* dir : {"TEXTS", "KW"}) {
      for (const std::string& name : ListHostDir(host_.HostPath(dir))) {
        if (name != "STORY.TXT" && name != "STORY.KWP" && name != "KW.SAV") left.push_back(name);
      }
    }
    return left;
  }
  // The bytes of leftover `name`, in either folder.
  std::string LeftoverBytes(const std::string& name) const {
    for (const char* dir : {"TEXTS/", "KW/"}) {
      if (std::optional<std::string> b = ReadHostFile(host_.HostPath(dir + name))) return *b;
    }
    return "<none>";
  }

  TestHost host_;
  FaultyHost faulty_{host_};
  TestFont font_;
};

constexpr size_t kSavBytes = sizeof kNewSav - 1;

// Byte counts at which a write stops: every byte of the first lines, then
// every 97th, every byte around the end of the index, every byte of KW.SAV.
std::vector<long> StopPoints() {
  const long index = static_cast<long>(PageIndexBytes(NewIndex()).size());
  std::vector<long> points;
  for (long b = 0; b < 64; ++b) points.push_back(b);
  for (long b = 64; b < index - 64; b += 97) points.push_back(b);
  for (long b = index - 64; b <= index + static_cast<long>(kSavBytes); ++b) points.push_back(b);
  return points;
}

TEST(DiskFaultTest, WritesFailingAtAnyByteLeaveTheOldFilesOrWholeNewOnes) {
  const long index = static_cast<long>(PageIndexBytes(NewIndex()).size());
  for (long budget : StopPoints()) {
    SCOPED_TRACE("the disk fills after " + std::to_string(budget) + " bytes");
    SaveFixture f;
    MediumFaults faults;
    faults.write_budget = budget;
    f.Save(faults);
    using V = SaveFixture::Version;
    // KW.SAV is written only after the index is in place.
    const V want_index = budget >= index ? V::New : V::Old;
    const V want_sav = budget >= index + static_cast<long>(kSavBytes) ? V::New : V::Old;
    ASSERT_EQ(f.IndexVersion(), want_index);
    ASSERT_EQ(f.SavVersion(), want_sav);
    EXPECT_EQ(f.Leftovers(), std::vector<std::string>()) << "a failed write leaves its temporary file";
    if (budget % 5 == 0) f.ExpectLoadsAs(want_index, want_sav);
  }
}

TEST(DiskFaultTest, KilledAtAnyByteOfTheSaveTheFilesAreStillWhole) {
  using V = SaveFixture::Version;
  for (long kill : StopPoints()) {
    SCOPED_TRACE("killed after " + std::to_string(kill) + " bytes");
    SaveFixture f;
    ChildResult r = RunInChild([&f, kill] {
      MediumFaults faults;
      faults.kill_after = kill;
      f.Save(faults);
      return 0;
    });
    const long index = static_cast<long>(PageIndexBytes(NewIndex()).size());
    const bool finished = kill >= index + static_cast<long>(kSavBytes);
    if (!finished) {
      ASSERT_EQ(r.signal, SIGKILL) << r.Describe();
    }
    V index_now = f.IndexVersion();
    V sav_now = f.SavVersion();
    ASSERT_TRUE(index_now == V::Old || index_now == V::New);
    ASSERT_TRUE(sav_now == V::Old || sav_now == V::New);
    EXPECT_EQ(index_now, kill >= index ? V::New : V::Old);
    if (kill % 7 == 0) f.ExpectLoadsAs(index_now, sav_now);
    // The killed save may leave its temporary file; the next save goes
    // through without ever writing into it, and leaves nothing of its own.
    const std::vector<std::string> stale = f.Leftovers();
    EXPECT_LE(stale.size(), 1u);
    std::vector<std::string> stale_bytes;
    for (const std::string& name : stale) stale_bytes.push_back(f.LeftoverBytes(name));
    f.Save(MediumFaults());
    EXPECT_EQ(f.IndexVersion(), V::New);
    EXPECT_EQ(f.SavVersion(), V::New);
    EXPECT_EQ(f.Leftovers(), stale);
    for (size_t i = 0; i < stale.size(); ++i) EXPECT_EQ(f.LeftoverBytes(stale[i]), stale_bytes[i]);
  }
}

// Two readers closing the same text at the same moment: each saves through
// a temporary file of its own, so the page index is always one of the two
// whole versions, never a mix, and neither leaves a file behind. The race
// runs a bounded number of rounds (or until a deadline), half of them with
// the host's buffered streams, half with unbuffered writes that interleave
// byte by byte.
TEST(DiskFaultTest, TwoReadersClosingTheSameTextAtOnceNeverShareATemporaryFile) {
  PageIndexFile mine = NewIndex();
  PageIndexFile theirs = OldIndex();
  theirs.current = 1;
  const std::string mine_bytes = PageIndexBytes(mine);
  const std::string theirs_bytes = PageIndexBytes(theirs);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int rounds = 0;
  for (; rounds < 60 && std::chrono::steady_clock::now() < deadline; ++rounds) {
    SCOPED_TRACE("round " + std::to_string(rounds));
    SaveFixture f;
    const bool buffered = rounds % 2 == 0;
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    pid_t readers[2];
    for (int k = 0; k < 2; ++k) {
      readers[k] = ::fork();
      ASSERT_GE(readers[k], 0);
      if (readers[k] == 0) {
        ::close(start[1]);
        char go;
        (void)::read(start[0], &go, 1);  // both start when the pipe closes
        if (buffered) SetCurrentHost(&f.host_);
        f.Save(MediumFaults(), k == 0 ? mine : theirs);
        ::_exit(0);
      }
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t p : readers) {
      int status = 0;
      ASSERT_EQ(::waitpid(p, &status, 0), p);
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::optional<std::string> index = ReadHostFile(f.host_.HostPath("TEXTS/STORY.KWP"));
    ASSERT_TRUE(index == mine_bytes || index == theirs_bytes)
        << (buffered ? "buffered" : "unbuffered") << ": a page index that is neither save";
    ASSERT_EQ(f.SavVersion(), SaveFixture::Version::New);
    ASSERT_EQ(f.Leftovers(), std::vector<std::string>());
  }
  EXPECT_GT(rounds, 0);
}

struct FaultCase {
  const char* name;
  MediumFaults faults;
  bool leftovers_allowed;  // the temporary file cannot be removed either
};

TEST(DiskFaultTest, RefusedFilesAndFailedReplacesKeepTheOldFiles) {
  MediumFaults refuse;
  refuse.refuse_create = true;
  MediumFaults no_replace;
  no_replace.fail_replace = true;
  MediumFaults nothing_works = no_replace;
  nothing_works.fail_remove = true;
  const FaultCase cases[] = {
      {"no file can be created (write-protected medium)", refuse, false},
      {"the new file cannot replace the old one", no_replace, false},
      {"neither replace nor remove works", nothing_works, true},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    SaveFixture f;
    f.Save(c.faults);
    EXPECT_EQ(f.IndexVersion(), SaveFixture::Version::Old);
    EXPECT_EQ(f.SavVersion(), SaveFixture::Version::Old);
    if (!c.leftovers_allowed) {
      EXPECT_EQ(f.Leftovers(), std::vector<std::string>());
    }
    f.ExpectLoadsAs(SaveFixture::Version::Old, SaveFixture::Version::Old);
  }
}

// --- Real media -----------------------------------------------------------

// Child exit status that means: this machine cannot make the medium.
constexpr int kCannotMount = 77;

bool PrivateMounts() {
  if (geteuid() != 0) return false;
  if (::unshare(CLONE_NEWNS) != 0) return false;
  return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Makes host directory `dir` read-only: a read-only bind mount in a private
// mount namespace as root, a mode without write permission otherwise.
bool MakeReadOnly(const std::string& dir) {
  if (geteuid() != 0) return ::chmod(dir.c_str(), 0555) == 0;
  return ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
         ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// What the child found, as lines on its error stream.
#define CHILD_EXPECT(cond)                                       \
  do {                                                           \
    if (!(cond)) {                                               \
      std::fprintf(stderr, "line %d: %s\n", __LINE__, #cond);    \
      failed = true;                                             \
    }                                                            \
  } while (0)

TEST(DiskFaultTest, ReadOnlyDirectoriesKeepTheOldFiles) {
  using V = SaveFixture::Version;
  struct Case {
    const char* dir;
    V index, sav;
  } const cases[] = {
      {"TEXTS", V::Old, V::Old},  // the text's folder: nothing is written
      {"KW", V::New, V::Old},     // the program's folder: only KW.SAV stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("read-only ") + c.dir);
    SaveFixture f;
    ChildResult r = RunInChild([&]() -> int {
      if (geteuid() == 0 && !PrivateMounts()) return kCannotMount;
      if (!MakeReadOnly(f.host_.HostPath(c.dir))) return kCannotMount;
      f.host_.MapDrives();
      SetCurrentHost(&f.host_);
      f.Save(MediumFaults());
      bool failed = false;
      CHILD_EXPECT(f.IndexVersion() == c.index);
      CHILD_EXPECT(f.SavVersion() == c.sav);
      CHILD_EXPECT(f.Leftovers().empty());
      return failed ? 1 : 0;
    });
    if (r.exited && r.status == kCannotMount) GTEST_SKIP() << "no read-only medium here";
    EXPECT_TRUE(r.exited && r.status == 0) << r.Describe();
    ::chmod(f.host_.HostPath(c.dir).c_str(), 0755);
  }
}

TEST(DiskFaultTest, FullFileSystemKeepsTheOldFiles) {
  // A small file system over the texts' folder, filled up but for `room`
  // bytes; the new index needs more than that.
  for (long room : {0L, 4096L}) {
    SCOPED_TRACE("room left: " + std::to_string(room));
    SaveFixture f;
    ChildResult r = RunInChild([&]() -> int {
      if (!PrivateMounts()) return kCannotMount;
      const std::string dir = f.host_.HostPath("TEXTS");
      if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) return kCannotMount;
      f.host_.WriteFile("TEXTS/STORY.TXT", std::string(4000, 'w'));
      f.host_.WriteFile("TEXTS/STORY.KWP", PageIndexBytes(OldIndex()));
      // Fill the rest, a page at a time, then give `room` back.
      {
        FILE* fill = std::fopen((dir + "/FILL").c_str(), "wb");
        if (fill == nullptr) return kCannotMount;
        std::vector<char> page(4096, 'f');
        std::setvbuf(fill, nullptr, _IONBF, 0);
        while (std::fwrite(page.data(), 1, page.size(), fill) == page.size()) {
        }
        std::fclose(fill);
        if (room > 0) ::truncate((dir + "/FILL").c_str(), static_cast<off_t>(fs::file_size(dir + "/FILL")) - room);
      }
      f.host_.MapDrives();
      SetCurrentHost(&f.host_);
      f.Save(MediumFaults());
      bool failed = false;
      CHILD_EXPECT(f.IndexVersion() == SaveFixture::Version::Old);
      CHILD_EXPECT(f.SavVersion() == SaveFixture::Version::Old);
      CHILD_EXPECT(!fs::exists(dir + "/STORY.KW$"));
      // With room made, the same save goes through.
      fs::remove(dir + "/FILL");
      f.Save(MediumFaults());
      CHILD_EXPECT(f.IndexVersion() == SaveFixture::Version::New);
      CHILD_EXPECT(f.SavVersion() == SaveFixture::Version::New);
      return failed ? 1 : 0;
    });
    if (r.exited && r.status == kCannotMount) GTEST_SKIP() << "no small file system here";
    EXPECT_TRUE(r.exited && r.status == 0) << r.Describe();
  }
}

}  // namespace
}  // namespace kw::testing
