// The safe file layer: what it refuses to read or replace, that it never
// writes through a link, that its temporary files are its own, that a
// failure at any step leaves the old file or the whole new one and no
// temporary file; and the one escaping function of the PC side's messages.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "host/dos_drives.h"
#include "host/file_io.h"
#include "host/safe_files.h"
#include "host/shown_text.h"
#include "robustness/robust_support.h"
#include "support/test_host.h"

namespace kw::host {
namespace {

namespace fs = std::filesystem;
using kw::testing::ChildResult;
using kw::testing::ListHostDir;
using kw::testing::ReadHostFile;
using kw::testing::RunInChild;
using kw::testing::TempDir;
using kw::testing::WriteHostFile;

// The old way of replacing a file used the name PATH.tmpPID: a link planted
// there must not lead the write outside, nor may a link under the name
// itself; a read-only file stays, for root too; a tool's input is never its
// output, also through a link or a second hard link.
TEST(SafeWrite, NeverThroughALinkNeverOverAReadOnlyFileOrTheInput) {
  TempDir dir, outside;
  const std::string secret = outside / "SECRET";
  WriteHostFile(secret, "outside");
  const std::string out = dir / "OUT.TXT";
  ASSERT_EQ(::symlink(secret.c_str(), (out + ".tmp" + std::to_string(::getpid())).c_str()), 0);
  std::string error;
  ASSERT_TRUE(kwtools::WriteFileAtomic(out, "new", &error)) << error;
  EXPECT_EQ(ReadHostFile(out).value_or(""), "new");
  EXPECT_EQ(ReadHostFile(secret).value_or(""), "outside");

  // A link under the name is replaced as an entry; what it led to stays.
  const std::string link = dir / "LINK.TXT";
  ASSERT_EQ(::symlink(secret.c_str(), link.c_str()), 0);
  ASSERT_TRUE(kwtools::WriteFileAtomic(link, "replaced", &error)) << error;
  struct stat st;
  ASSERT_EQ(::lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadHostFile(secret).value_or(""), "outside");

  // Refusals: each leaves the entry as it was.
  const std::string input = dir / "IN.TXT";
  WriteHostFile(input, "input");
  const FileId in = IdOfPath(input);
  ASSERT_EQ(::symlink(input.c_str(), (dir / "TOIN.TXT").c_str()), 0);
  ASSERT_EQ(::link(input.c_str(), (dir / "HARD.TXT").c_str()), 0);
  WriteHostFile(dir / "RO.TXT", "read-only");
  ASSERT_EQ(::chmod((dir / "RO.TXT").c_str(), 0444), 0);
  fs::create_directory(dir / "FOLDER");
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {{"IN.TXT", "is the input itself"},
                        {"TOIN.TXT", "is the input itself"},
                        {"HARD.TXT", "is the input itself"},
                        {"RO.TXT", "read-only"},
                        {"FOLDER", "a folder"}};
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(kwtools::WriteFileAtomic(dir / c.name, "overwritten", &error, {in})) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
  EXPECT_EQ(ReadHostFile(input).value_or(""), "input");
  EXPECT_EQ(ReadHostFile(dir / "RO.TXT").value_or(""), "read-only");
  for (const std::string& name : ListHostDir(dir.path())) EXPECT_NE(name.rfind(kTempPrefix, 0), 0u) << name;
}

// Whatever stands under a name, a read is bounded, never waits and never
// goes through a link.
TEST(SafeRead, OnlyARegularFileOfBoundedSizeIsRead) {
  TempDir dir, outside;
  WriteHostFile(outside / "SECRET", "private");
  WriteHostFile(dir / "GOOD", "12345");
  WriteHostFile(dir / "BIG", std::string(100, 'x'));
  WriteHostFile(dir / "NOREAD", "hidden");
  ASSERT_EQ(::chmod((dir / "NOREAD").c_str(), 0), 0);
  ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0644), 0);
  ASSERT_EQ(::symlink((outside / "SECRET").c_str(), (dir / "LINK").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "ZERO").c_str()), 0);
  fs::create_directory(dir / "SUB");
  struct Case {
    const char* name;
    FileResult want;
  };
  const Case cases[] = {{"GOOD", FileResult::Ok},           {"BIG", FileResult::TooLarge},
                        {"NOREAD", FileResult::Unreadable}, {"FIFO", FileResult::NotRegular},
                        {"LINK", FileResult::NotRegular},   {"ZERO", FileResult::NotRegular},
                        {"SUB", FileResult::Folder},        {"NONE", FileResult::Missing}};
  // In a child under a watchdog: an open that waits for a writer would hang.
  ChildResult r = RunInChild(
      [&] {
        SafeDir d = SafeDir::AtPath(dir.path());
        int bad = 0;
        for (const Case& c : cases) {
          std::string data;
          int err = 0;
          FileResult got = ReadRegularAt(d.fd(), c.name, 50, &data, &err);
          if (got != c.want || (got != FileResult::Ok && !data.empty())) {
            std::fprintf(stderr, "%s: %s\n", c.name, DescribeResult(got, err, 50).c_str());
            ++bad;
          }
          if (got == FileResult::Ok && data != "12345") ++bad;
        }
        return bad;
      },
      30);
  EXPECT_TRUE(r.exited && r.status == 0) << r.Describe();
}

// The fault hook: fail the `fail_at`-th call of step `step` with EIO.
FileStep fault_step;
int fault_calls = 0;
int fault_at = 0;
int FailNth(FileStep step) {
  if (step != fault_step) return 0;
  return ++fault_calls == fault_at ? EIO : 0;
}

class FaultScope {
 public:
  FaultScope(FileStep step, int at) {
    fault_step = step;
    fault_calls = 0;
    fault_at = at;
    SetFileFaultHook(FailNth);
  }
  ~FaultScope() { SetFileFaultHook(nullptr); }
};

enum class TempWay { Unnamed, Named };
void PrintTo(TempWay way, std::ostream* os) { *os << (way == TempWay::Unnamed ? "Unnamed" : "Named"); }

// Each test both ways a replace makes its new file: unnamed (O_TMPFILE)
// where the system has it, else under a temporary name.
class SafeWriteWays : public ::testing::TestWithParam<TempWay> {
 protected:
  void SetUp() override { UseUnnamedFiles(GetParam() == TempWay::Unnamed); }
  void TearDown() override { UseUnnamedFiles(true); }
};

// Every step of a replace failing in turn: the old file whole and the
// failure reported, or (once renamed) the new one whole; no temporary file.
TEST_P(SafeWriteWays, AFailureAtAnyStepLeavesTheOldFileOrTheNewOneAndNoTemporaryFile) {
  const FileStep steps[] = {FileStep::Create, FileStep::Write, FileStep::Flush, FileStep::Rename,
                            FileStep::FlushFolder};
  for (FileStep step : steps) {
    TempDir dir;
    WriteHostFile(dir / "KW.SAV", "old");
    SafeDir d = SafeDir::AtPath(dir.path());
    int err = 0;
    FileResult r;
    {
      FaultScope faults(step, 1);
      r = WriteAtomicAt(d.fd(), "KW.SAV", "the new contents", WriteRules(), &err);
    }
    // Once renamed, the new file is there: a folder that cannot be flushed
    // does not undo it.
    const bool replaced = step == FileStep::FlushFolder;
    EXPECT_EQ(r, replaced ? FileResult::Ok : FileResult::Failed) << static_cast<int>(step);
    EXPECT_EQ(err, replaced ? 0 : EIO) << static_cast<int>(step);
    EXPECT_EQ(ReadHostFile(dir / "KW.SAV").value_or("?"), replaced ? "the new contents" : "old")
        << static_cast<int>(step);
    EXPECT_EQ(ListHostDir(dir.path()), std::vector<std::string>{"KW.SAV"}) << static_cast<int>(step);
  }
}

int KillAtWrite(FileStep step) {
  if (step == FileStep::Write) ::kill(::getpid(), SIGKILL);
  return 0;
}

// A tool killed while it writes its output: the old output stays, and where
// the system has unnamed files nothing else is left.
TEST_P(SafeWriteWays, KilledWhileWritingTheOldFileStays) {
  TempDir dir;
  WriteHostFile(dir / "OUT.TXT", "old");
  ChildResult r = RunInChild([&] {
    SetFileFaultHook(KillAtWrite);
    std::string error;
    return kwtools::WriteFileAtomic(dir / "OUT.TXT", std::string(100000, 'n'), &error) ? 0 : 1;
  });
  EXPECT_EQ(r.signal, SIGKILL) << r.Describe();
  EXPECT_EQ(ReadHostFile(dir / "OUT.TXT").value_or("?"), "old");
  SafeDir d = SafeDir::AtPath(dir.path());
  if (GetParam() == TempWay::Unnamed && CreateUnnamedAt(d.fd()).ok()) {
    EXPECT_EQ(ListHostDir(dir.path()), std::vector<std::string>{"OUT.TXT"});
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, SafeWriteWays, ::testing::Values(TempWay::Unnamed, TempWay::Named),
                         [](const ::testing::TestParamInfo<TempWay>& info) {
                           return std::string(info.param == TempWay::Unnamed ? "Unnamed" : "Named");
                         });

// The drives' whole-file services, which the launcher's KW.SAV and the
// library's set-up use: read-only decided by what a link inside the drive
// leads to, the permission bits for root too; nothing read or written
// through a link out of the drive or a pipe.
TEST(DriveFiles, WholeFilesAreReadAndWrittenByTheDrivesRules) {
  kw::testing::TestHost h;
  TempDir outside;
  WriteHostFile(outside / "SECRET", "outside");
  h.WriteFile("KW/RO.SAV", "kept");
  ASSERT_EQ(::chmod(h.HostPath("KW/RO.SAV").c_str(), 0444), 0);
  ASSERT_EQ(::symlink("RO.SAV", h.HostPath("KW/TORO.SAV").c_str()), 0);
  ASSERT_EQ(::symlink((outside / "SECRET").c_str(), h.HostPath("KW/OUT.SAV").c_str()), 0);
  ASSERT_EQ(::mkfifo(h.HostPath("KW/FIFO.SAV").c_str(), 0644), 0);
  h.WriteFile("KW/GOOD.SAV", "old");
  h.MapDrives();
  DosDrives& d = h.drives();
  struct Case {
    const char* path;
    FileResult read, write;
  };
  const Case cases[] = {
      {"C:\\KW\\GOOD.SAV", FileResult::Ok, FileResult::Ok},
      {"C:\\KW\\NEW.SAV", FileResult::Missing, FileResult::Ok},
      {"C:\\KW\\RO.SAV", FileResult::Ok, FileResult::ReadOnly},
      {"C:\\KW\\TORO.SAV", FileResult::Ok, FileResult::ReadOnly},
      {"C:\\KW", FileResult::Folder, FileResult::Folder},
      {"C:\\NO\\X.SAV", FileResult::Missing, FileResult::Missing},
  };
  for (const Case& c : cases) {
    std::string data;
    int err = 0;
    EXPECT_EQ(d.ReadWholeFile(c.path, 100, &data, &err), c.read) << c.path;
    EXPECT_EQ(d.WriteWholeFile(c.path, "new", &err), c.write) << c.path;
  }
  EXPECT_EQ(ReadHostFile(h.HostPath("KW/GOOD.SAV")).value_or(""), "new");
  EXPECT_EQ(ReadHostFile(h.HostPath("KW/RO.SAV")).value_or(""), "kept");
  std::string data;
  int err = 0;
  EXPECT_NE(d.ReadWholeFile("C:\\KW\\OUT.SAV", 100, &data, &err), FileResult::Ok);
  EXPECT_NE(d.ReadWholeFile("C:\\KW\\FIFO.SAV", 100, &data, &err), FileResult::Ok);
  EXPECT_NE(d.WriteWholeFile("C:\\KW\\OUT.SAV", "new", &err), FileResult::Ok);
  EXPECT_NE(d.WriteWholeFile("C:\\KW\\FIFO.SAV", "new", &err), FileResult::Ok);
  struct stat st;
  EXPECT_TRUE(::lstat(h.HostPath("KW/OUT.SAV").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
  EXPECT_TRUE(::lstat(h.HostPath("KW/FIFO.SAV").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_EQ(ReadHostFile(outside / "SECRET").value_or(""), "outside");
}

TEST(OneLine, ControlCharactersAndBadBytesAreEscaped) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"plain C:\\BOOKS\\A.TXT", "plain C:\\BOOKS\\A.TXT"},
      {"two\nlines\r", "two\\x0alines\\x0d"},
      {"\x1b[31mred\x07", "\\x1b[31mred\\x07"},
      {"tab\tdel\x7f", "tab\\x09del\\x7f"},
      {"caf\xC3\xA9 \xE2\x80\x94", "caf\xC3\xA9 \xE2\x80\x94"},  // UTF-8 stays
      {"csi \xC2\x9B" "2J", "csi \\xc2\\x9b2J"},                // C1 control as UTF-8
      {"lone \x9b and \xff", "lone \\x9b and \\xff"},
      {"cut \xE2\x80", "cut \\xe2\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(OneLine(c.in), c.out) << c.in;
  EXPECT_EQ(OneLine(std::string("nul\0byte", 8)), "nul\\x00byte");
}

}  // namespace
}  // namespace kw::host
