// Confinement while the folders change under the reader: a text or a folder
// swapped, again and again, for a symbolic link out of the drive or for a
// pipe, while the drives open, create, replace and remove through it. Nothing
// outside the drive is ever read or written, and no open waits for ever.
// Each race runs both ways the host opens names (openat2 where the kernel
// has it, openat with O_NOFOLLOW otherwise).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "host/host_dir.h"
#include "robustness/robust_support.h"
#include "support/test_host.h"

namespace kw::host {
namespace {

namespace fs = std::filesystem;
using kw::testing::ChildResult;
using kw::testing::ReadHostFile;
using kw::testing::RunInChild;
using kw::testing::TempDir;
using kw::testing::ReadToEnd;
using kw::testing::TestHost;
using kw::testing::WriteHostFile;

// Rounds of each race: a bound on the work, and a deadline, whichever comes
// first, so that a slow machine ends the loop too.
constexpr int kRounds = 3000;
constexpr auto kDeadline = std::chrono::seconds(4);

// Runs `swap` over and over in a thread of its own while `round` runs up to
// kRounds times; stops both at the deadline.
template <typename Swap, typename Round>
void Race(Swap swap, Round round) {
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) swap();
  });
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  for (int i = 0; i < kRounds && std::chrono::steady_clock::now() < end; ++i) round();
  stop = true;
  swapper.join();
}

// Replaces `path` in one step by a symbolic link to `target`.
void SwapInLink(const std::string& target, const std::string& path) {
  const std::string tmp = path + ".lnk";
  ::unlink(tmp.c_str());
  if (::symlink(target.c_str(), tmp.c_str()) == 0) ::rename(tmp.c_str(), path.c_str());
}

// Replaces `path` in one step by a regular file holding `bytes`.
void SwapInFile(const std::string& bytes, const std::string& path) {
  const std::string tmp = path + ".new";
  WriteHostFile(tmp, bytes);
  ::rename(tmp.c_str(), path.c_str());
}

enum class OpenWay { Openat2, PerName };

const char* WayName(OpenWay way) { return way == OpenWay::Openat2 ? "Openat2" : "OpenatPerName"; }
void PrintTo(OpenWay way, std::ostream* os) { *os << WayName(way); }

class DriveRaceTest : public ::testing::TestWithParam<OpenWay> {
 protected:
  void SetUp() override { UseOpenat2(GetParam() == OpenWay::Openat2); }
  void TearDown() override { UseOpenat2(true); }
};

TEST_P(DriveRaceTest, TextSwappedForALinkOutIsNeverReadThroughIt) {
  TestHost h;
  TempDir outside;
  WriteHostFile(outside / "SECRET", "outside the drive");
  h.WriteFile("TEXTS/BOOK.TXT", "inside");
  const std::string book = h.HostPath("TEXTS/BOOK.TXT");
  bool link_next = true;
  int inside = 0;
  int other = 0;
  Race(
      [&] {
        if (link_next) {
          SwapInLink(outside / "SECRET", book);
        } else {
          SwapInFile("inside", book);
        }
        link_next = !link_next;
      },
      [&] {
        DosFile f = h.Open("C:\\TEXTS\\BOOK.TXT", OpenMode::ReadText);
        if (!f) return;
        ++(ReadToEnd(*f) == "inside" ? inside : other);
      });
  EXPECT_EQ(other, 0) << "opens that read something else than the text";
  EXPECT_GT(inside, 0) << "the race never let the text be read";
}

TEST_P(DriveRaceTest, FolderSwappedForALinkOutIsNeverReadOrWrittenThroughIt) {
  TestHost h;
  TempDir outside;
  WriteHostFile(outside / "BOOK.TXT", "outside the drive");
  h.WriteFile("TEXTS/BOOK.TXT", "inside");
  // TEXTS is, by turns, the real folder and a link to the outside folder.
  const std::string texts = h.HostPath("TEXTS");
  const std::string real = h.HostPath("REAL");
  const std::string link = h.HostPath("LINK");
  fs::create_directory_symlink(outside.path(), link);
  int step = 0;
  int other = 0;
  Race(
      [&] {
        switch (step++ % 4) {
          case 0: ::rename(texts.c_str(), real.c_str()); break;
          case 1: ::rename(link.c_str(), texts.c_str()); break;
          case 2: ::rename(texts.c_str(), link.c_str()); break;
          case 3: ::rename(real.c_str(), texts.c_str()); break;
        }
      },
      [&] {
        if (DosFile f = h.Open("C:\\TEXTS\\BOOK.TXT", OpenMode::ReadText)) {
          if (ReadToEnd(*f) != "inside") ++other;
        }
        if (DosFile w = h.Open("C:\\TEXTS\\BOOK.KW$", OpenMode::WriteText)) {
          w->Write("12\n", 3);
          w->Close();
        }
        h.Replace("C:\\TEXTS\\BOOK.KW$", "C:\\TEXTS\\BOOK.KWP");
        h.Remove("C:\\TEXTS\\BOOK.KWP");
      });
  EXPECT_EQ(other, 0) << "opens that read something else than the text";
  // The outside folder holds only what it held.
  EXPECT_EQ(kw::testing::ListHostDir(outside.path()), std::vector<std::string>{"BOOK.TXT"});
  EXPECT_EQ(ReadHostFile(outside / "BOOK.TXT").value_or(""), "outside the drive");
}

TEST_P(DriveRaceTest, TextSwappedForAPipeNeverHangsAnOpen) {
  TestHost h;
  h.WriteFile("TEXTS/BOOK.TXT", "inside");
  const std::string book = h.HostPath("TEXTS/BOOK.TXT");
  const std::string fifo = h.HostPath("TEXTS/FIFO");
  // In a child with a watchdog: an open that waits for a writer would hang.
  ChildResult r = RunInChild(
      [&] {
        bool fifo_next = true;
        int bad = 0;
        Race(
            [&] {
              if (fifo_next) {
                ::unlink(fifo.c_str());
                if (::mkfifo(fifo.c_str(), 0644) == 0) ::rename(fifo.c_str(), book.c_str());
              } else {
                SwapInFile("inside", book);
              }
              fifo_next = !fifo_next;
            },
            [&] {
              if (DosFile f = h.Open("C:\\TEXTS\\BOOK.TXT", OpenMode::ReadText)) {
                if (ReadToEnd(*f) != "inside") ++bad;
              }
              if (DosFile w = h.Open("C:\\TEXTS\\BOOK.TXT", OpenMode::WriteBinary)) {
                w->Write("inside", 6);
                w->Close();
              }
            });
        return bad == 0 ? 0 : 1;
      },
      30);
  EXPECT_TRUE(r.exited && r.status == 0) << r.Describe();
}

INSTANTIATE_TEST_SUITE_P(Ways, DriveRaceTest, ::testing::Values(OpenWay::Openat2, OpenWay::PerName),
                         [](const ::testing::TestParamInfo<OpenWay>& info) {
                           return std::string(WayName(info.param));
                         });

}  // namespace
}  // namespace kw::host
