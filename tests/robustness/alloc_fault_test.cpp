// Allocation failures: the program run with its k-th heap allocation failing,
// for every k up to the number of allocations a run makes, alone (FailOne)
// and with memory exhausted from there on (FailFromOn). Every run ends the
// way start-up and the reader are meant to fail: a start-up message and
// exit status 255 while the program starts, otherwise the program goes on
// without the window or text it could not make. Never a crash, and never a
// page index or last-text file lost or damaged.
#include "robustness/alloc_fault.h"

#include <gtest/gtest.h>

#include <new>
#include <set>
#include <string>

#include "dialogs/select_list.h"
#include "fonts/font_table.h"
#include "robustness/robust_support.h"
#include "support/reader_fixture.h"
#include "support/test_host.h"

namespace kw::testing {
namespace {

TEST(AllocFaultHookTest, FailsExactlyTheChosenNothrowAllocation) {
  ArmAllocFaults(AllocFaultMode::FailOne, 2);
  int* a = new (std::nothrow) int(1);
  int* b = new (std::nothrow) int(2);
  char* c = new (std::nothrow) char[16];
  std::string thrown(100, 'x');  // throwing new: neither counted nor failed
  DisarmAllocFaults();
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(NothrowAllocCount(), 3);
  EXPECT_EQ(NothrowAllocFailures(), 1);
  delete a;
  delete[] c;

  ArmAllocFaults(AllocFaultMode::FailFromOn, 2);
  a = new (std::nothrow) int(1);
  b = new (std::nothrow) int(2);
  c = new (std::nothrow) char[16];
  DisarmAllocFaults();
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(NothrowAllocFailures(), 2);
  delete a;
  // Disarmed: nothing is counted any more.
  int* d = new (std::nothrow) int(4);
  EXPECT_EQ(NothrowAllocCount(), 3);
  delete d;
}

// A list whose window cannot be made still takes its keys, unseen: the
// question waits for its answer instead of counting as cancelled at once
// (which had the command loop ask "Quit KW ?" forever without a key).
TEST(AllocFaultTest, ListWithoutAWindowStillTakesItsKeys) {
  TestHost host;
  TestFont font(host, CodeFontDesign8());
  ASSERT_NE(font.get(), nullptr);
  MenuFont = TitleFont = font.get();
  struct Case {
    const char* keys;
    int16_t want;
  } const cases[] = {
      {"{Enter}", 1},          // the entry it opened on: Yes
      {"{Up}{Enter}", 0},      // moved to No
      {"x{Down}{F10}", 0},     // an unknown key is passed over; Down wraps to No
      {"{Esc}", -1},           // cancelled
      {"n", 0},                // a hotkey
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    host.PushKeys(c.keys);
    ArmAllocFaults(AllocFaultMode::FailFromOn, 1);
    int16_t got = RunList(3, 1, "Quit KW ?", YesNoItems, 1);
    long failures = NothrowAllocFailures();
    DisarmAllocFaults();
    EXPECT_GE(failures, 1) << "the window was made after all";
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(host.ItemsLeft(), 0u);
  }
  MenuFont = TitleFont = nullptr;
}

// What a failed start may write on the error stream, each on its own.
bool IsStartupFailureMessage(const std::string& err) {
  static const std::set<std::string> kMessages = {
      "Insufficient memory",
      "out of mem in db_strdup\n",
      "out of mem in AddConfigEntry\n",
      "Font initialization failed, code = 1.\n",
      "Font initialization failed, code = 2.\n",
      "Font initialization failed, code = 3.\n",
      "Font initialization failed, code = 4.\n",
      // No memory for the status window, after the display was switched.
      "Fatal error: Insufficient memory\n",
  };
  return kMessages.count(err) == 1;
}

// Only the font loader's progress lines come before a failed start.
bool OnlyProgressLines(const std::string& out) {
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    if (end == std::string::npos) return false;
    if (out.compare(pos, 13, "Loading font ") != 0 || out.compare(end - 4, 4, " ...") != 0) {
      return false;
    }
    pos = end + 1;
  }
  return true;
}

// A run of the program under allocation faults, on a drive laid out afresh
// with a page index and last-text file from an earlier run.
class AllocFaultSession {
 public:
  AllocFaultSession() { Reset(); }

  void Reset() {
    LayOutReaderDrive(dir_.path());
    WriteHostFile(dir_ / "TEXTS/STORY.KWP", kOldIndex);
    WriteHostFile(dir_ / "KW.SAV", kOldSav);
  }

  ChildResult Run(AllocFaultMode mode, long k, const std::string& script) {
    Reset();
    // A run takes milliseconds; one still going after 20 seconds hangs.
    ChildResult r =
        RunKwSession(dir_.path(), script, [mode, k] { ArmAllocFaults(mode, k); }, 20);
    DisarmAllocFaults();
    return r;
  }

  // Checks what every run must leave behind, whatever failed.
  void CheckFilesWhole(const ChildResult& r) const {
    std::optional<std::string> index = ReadHostFile(dir_ / "TEXTS/STORY.KWP");
    ASSERT_TRUE(index.has_value()) << "the page index is gone";
    if (*index != kOldIndex) {
      std::optional<PageIndexFile> now = ParsePageIndexFile(*index);
      ASSERT_TRUE(now.has_value()) << "damaged page index: " << *index;
      // Written from what was loaded: nothing the reader had is forgotten.
      EXPECT_GE(now->page_count, 2) << *index;
      EXPECT_EQ(now->bookmarks[9], 1000) << "the old page index was lost: " << *index;
    }
    std::optional<std::string> sav = ReadHostFile(dir_ / "KW.SAV");
    ASSERT_TRUE(sav.has_value()) << "KW.SAV is gone";
    EXPECT_TRUE(*sav == kOldSav || *sav == "C:\\TEXTS\\STORY.TXT\r\n" ||
                *sav == "C:\\TEXTS\\SHORT.TXT\r\n")
        << "KW.SAV: " << *sav;
    if (r.exited && r.status == 255) {
      EXPECT_EQ(*index, kOldIndex) << "a failed start wrote the page index";
      EXPECT_EQ(*sav, kOldSav) << "a failed start wrote KW.SAV";
    }
    // Nothing but the texts and their page indexes in the texts' folder.
    for (const std::string& name : ListHostDir(dir_ / "TEXTS")) {
      EXPECT_TRUE(name == "STORY.TXT" || name == "SHORT.TXT" || name == "STORY.KWP" ||
                  name == "SHORT.KWP")
          << "stray file " << name;
    }
  }

  const TempDir& dir() const { return dir_; }

  // Two known pages, page 2 current, bookmark 9 set on it: a run that opens
  // the story never drops below two pages and never touches bookmark 9.
  static constexpr const char* kOldIndex =
      "2\r\n0\r\n1000\r\n1\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1000\r\n0\r\n";
  static constexpr const char* kOldSav = "C:\\TEXTS\\STORY.TXT\r\n";

 private:
  TempDir dir_;
};

// Every k up to the run's own allocation count, in both modes. Returns the
// error-stream texts of the failed starts that were seen.
void RunEveryFailure(AllocFaultSession& session, const std::string& script,
                     std::set<std::string>& messages) {
  ChildResult clean = session.Run(AllocFaultMode::Off, 0, script);
  EXPECT_TRUE(clean.exited && clean.status == 0) << clean.Describe();
  const long total = NothrowAllocCount();
  EXPECT_GT(total, 0);
  for (AllocFaultMode mode : {AllocFaultMode::FailOne, AllocFaultMode::FailFromOn}) {
    for (long k = 1; k <= total; ++k) {
      SCOPED_TRACE((mode == AllocFaultMode::FailOne ? "allocation " : "allocations from ") +
                   std::to_string(k) + " of " + std::to_string(total) + " failing");
      ChildResult r = session.Run(mode, k, script);
      EXPECT_GE(NothrowAllocFailures(), 1) << "the failure was never injected";
      // One hang or crash is enough to show the fault; stop there.
      ASSERT_TRUE(r.exited) << r.Describe();
      if (r.status == 255) {
        EXPECT_TRUE(IsStartupFailureMessage(r.err)) << r.Describe();
        EXPECT_TRUE(OnlyProgressLines(r.out)) << r.Describe();
        messages.insert(r.err);
      } else {
        // Otherwise the program went on without what it could not make and
        // quit normally: every script ends in Esc, Enter pairs that get out
        // of any state, so the keys never run out first (status 3).
        EXPECT_EQ(r.status, 0) << r.Describe();
      }
      session.CheckFilesWhole(r);
    }
  }
}

TEST(AllocFaultTest, StartupFailsWithItsOwnMessageWhereverMemoryRunsOut) {
  AllocFaultSession session;
  // Cancel the file selector, then say Yes to the question whether to quit.
  std::set<std::string> seen;
  RunEveryFailure(session, "{Esc}{Enter}{Esc}{Enter}", seen);
  if (HasFatalFailure()) return;
  // Each start-up allocation site was reached and reported in its own words.
  EXPECT_EQ(seen.count("out of mem in db_strdup\n"), 1u);
  EXPECT_EQ(seen.count("out of mem in AddConfigEntry\n"), 1u);
  EXPECT_EQ(seen.count("Insufficient memory"), 1u);
  EXPECT_EQ(seen.count("Font initialization failed, code = 1.\n"), 1u);
}

// A whole reading session: open the story from the selector, page, set
// bookmarks, go to one, switch fonts, scan (aborted by a key), rescan, the
// About box, the main menu, open the short text, quit. Then, whatever state
// a failure left, Esc and Enter until the program has quit.
constexpr const char* kSessionScript =
    "{Enter}  {Right}{Left}3.{Down}{Enter}=3*\"{Enter}>{poll}{ahead}x<?{Enter}"
    "{F10}{Down}{Down}{Down}{Down}{Enter}/{Up}{Enter}q"
    "{Esc}{Enter}{Esc}{Enter}{Esc}{Enter}{Esc}{Enter}{Esc}{Enter}{Esc}{Enter}";

TEST(AllocFaultTest, ReadingSessionSurvivesEveryAllocationFailure) {
  AllocFaultSession session;
  ChildResult clean = session.Run(AllocFaultMode::Off, 0, kSessionScript);
  ASSERT_TRUE(clean.exited && clean.status == 0) << clean.Describe();
  // The clean run did what the script says: both texts saved, the short one
  // named last.
  EXPECT_EQ(ReadHostFile(session.dir() / "KW.SAV"), "C:\\TEXTS\\SHORT.TXT\r\n");
  std::optional<std::string> story = ReadHostFile(session.dir() / "TEXTS/STORY.KWP");
  ASSERT_TRUE(story.has_value());
  std::optional<PageIndexFile> index = ParsePageIndexFile(*story);
  ASSERT_TRUE(index.has_value()) << *story;
  EXPECT_GT(index->page_count, 2);
  EXPECT_EQ(index->bookmarks[9], 1000);
  EXPECT_TRUE(ReadHostFile(session.dir() / "TEXTS/SHORT.KWP").has_value());

  std::set<std::string> seen;
  RunEveryFailure(session, kSessionScript, seen);
}

}  // namespace
}  // namespace kw::testing
