// Every way out of the terminal frontend saves like 'q' and gives the
// terminal back; keys are not acted on unseen; Esc before a quick key is
// kept; the PC's paging keys page. The real kw binary under tmux.
#include <fcntl.h>
#include <termios.h>

#include "frontends/frontend_harness.h"

namespace kw::host::e2e {
namespace {

struct Signal {
  int number;
  const char* name;
  int status;  // the shell's status of kw afterwards
};

void PrintTo(const Signal& s, std::ostream* os) { *os << s.name; }

// Starts kw in a pane that stays after kw ends (the shell sleeps), opens
// the text with Enter and waits until it is shown.
bool StartAndOpenText(const Tmux& tmux, const FixtureDrive& drive, Page* opened) {
  StartInTmux(tmux, drive, "", {}, 64, 60, "--ui=term", "; sleep 60");
  if (!WaitFor([&] { return Exists(drive.VramPath()); })) return false;
  std::remove(drive.VramPath().c_str());
  tmux.Run("send-keys -t kw Enter");
  return PaneMatchesMemory(tmux, drive.VramPath(), opened).empty();
}

// The pane's terminal modes as kw left them: "alternate screen, cursor
// shown, cursor-key application mode, keypad application mode, mouse
// reports", and whether the terminal echoes and reads lines.
std::string PaneModes(const Tmux& tmux) {
  std::string modes = tmux.Run(
      "display-message -p -t kw "
      "'alt=#{alternate_on} cursor=#{cursor_flag} cursorkeys=#{keypad_cursor_flag} "
      "keypad=#{keypad_flag} mouse=#{mouse_any_flag}'");
  modes.erase(modes.find_last_not_of("\n") + 1);
  std::string tty = tmux.Run("display-message -p -t kw '#{pane_tty}'");
  tty.erase(tty.find_last_not_of("\n") + 1);
  int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY);
  struct termios t;
  if (fd >= 0 && tcgetattr(fd, &t) == 0) {
    modes += std::string(" echo=") + ((t.c_lflag & ECHO) ? "1" : "0") +
             " lines=" + ((t.c_lflag & ICANON) ? "1" : "0");
  }
  if (fd >= 0) close(fd);
  return modes;
}

constexpr char kGivenBack[] = "alt=0 cursor=1 cursorkeys=0 keypad=0 mouse=0 echo=1 lines=1";

class TerminalWayOut : public TerminalFrontend, public ::testing::WithParamInterface<Signal> {};

// Quit, user, pipe and timer signals end the run the way 'q' does (the page
// index saved, status 0); a crash dies of its signal. Either way the
// terminal is given back: main screen, cursor shown, cursor keys and keypad
// in their normal modes, no mouse reports, echo and line input on.
TEST_P(TerminalWayOut, SavesLikeQAndGivesTheTerminalBack) {
  const Signal& sig = GetParam();
  FixtureDrive drive;
  Tmux tmux("kwsig" + std::to_string(getpid()) + sig.name);
  Page opened;
  ASSERT_TRUE(StartAndOpenText(tmux, drive, &opened)) << ReadAll(drive.Path("stderr.txt"));
  pid_t kw = KwPidInTmux(tmux);
  ASSERT_GT(kw, 0);
  kill(kw, sig.number);
  ASSERT_TRUE(WaitFor([&] { return !ReadAll(drive.Path("status")).empty(); }))
      << "kw did not end on " << sig.name;
  EXPECT_EQ(ReadAll(drive.Path("status")), std::to_string(sig.status) + "\n")
      << ReadAll(drive.Path("stderr.txt"));
  if (sig.status == 0) {
    EXPECT_TRUE(drive.HasFileIgnoringCase("BOOK.KWP"));
    EXPECT_TRUE(drive.HasFileIgnoringCase("KW.SAV"));
  }
  EXPECT_EQ(PaneModes(tmux), kGivenBack);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminalWayOut,
    ::testing::Values(Signal{SIGQUIT, "QUIT", 0}, Signal{SIGUSR1, "USR1", 0},
                      Signal{SIGUSR2, "USR2", 0}, Signal{SIGPIPE, "PIPE", 0},
                      Signal{SIGALRM, "ALRM", 0}, Signal{SIGINT, "INT", 0},
                      Signal{SIGSEGV, "SEGV", 128 + SIGSEGV}, Signal{SIGABRT, "ABRT", 128 + SIGABRT}),
    [](const ::testing::TestParamInfo<Signal>& info) { return std::string(info.param.name); });

// The state letter of process `pid` in /proc ('T' when stopped); '?' when
// it is gone.
char ProcessState(pid_t pid) {
  std::string stat = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

// Job control, as a user at a shell meets it: a stop (SIGTSTP) gives the
// terminal back as every way out does, so that the shell's screen and line
// input are there, and stops the process; `fg` (SIGCONT) makes KW take the
// terminal again in the modes it had and draw the whole page anew (leaving
// the alternate screen lost what was on it), and keys act.
TEST_F(TerminalFrontend, StopGivesTheTerminalBackAndFgTakesItAgain) {
  FixtureDrive drive;
  Tmux tmux("kwstop" + std::to_string(getpid()));
  // An interactive shell with job control that reads lines as the terminal
  // gives them (no line editor of its own).
  tmux.Run("new-session -d -s kw -x 64 -y 60 \"env PS1='shell> ' sh -i\"");
  auto pane_has = [&](const std::string& text) {
    return tmux.Run("capture-pane -p -t kw").find(text) != std::string::npos;
  };
  ASSERT_TRUE(WaitFor([&] { return pane_has("shell>"); })) << "no shell";
  tmux.Run("send-keys -t kw -l " + Quote(KwCommandLine(drive)));
  tmux.Run("send-keys -t kw Enter");
  ASSERT_TRUE(WaitFor([&] { return Exists(drive.VramPath()); })) << ReadAll(drive.Path("stderr.txt"));
  std::remove(drive.VramPath().c_str());
  tmux.Run("send-keys -t kw Enter");
  Page opened;
  ASSERT_EQ(PaneMatchesMemory(tmux, drive.VramPath(), &opened), "");
  pid_t kw = KwPidInTmux(tmux);
  ASSERT_GT(kw, 0);
  std::string taken = PaneModes(tmux);
  // Continued at the end whatever happens, so that no stopped kw is left.
  struct ContinueAtEnd {
    pid_t pid;
    ~ContinueAtEnd() { kill(pid, SIGCONT); }
  } continue_at_end{kw};

  kill(kw, SIGTSTP);
  ASSERT_TRUE(WaitFor([&] { return ProcessState(kw) == 'T' && pane_has("Stopped"); }, 5))
      << "kw did not stop:\n" << tmux.Run("capture-pane -p -t kw");
  EXPECT_EQ(PaneModes(tmux), kGivenBack);
  std::string main_screen = tmux.Run("capture-pane -p -t kw");
  EXPECT_EQ(main_screen.find("\xE2\xA0"), std::string::npos)
      << "the page is still shown while stopped:\n" << main_screen.substr(0, 400);

  tmux.Run("send-keys -t kw -l fg");
  tmux.Run("send-keys -t kw Enter");
  Page shown;
  EXPECT_EQ(PaneMatchesMemory(tmux, drive.VramPath(), &shown), "") << "the page was not drawn again";
  EXPECT_TRUE(shown == opened);
  EXPECT_EQ(PaneModes(tmux), taken);
  std::remove(drive.VramPath().c_str());
  tmux.Run("send-keys -t kw Space");
  Page turned;
  EXPECT_TRUE(WaitFor([&] {
    return PaneMatchesMemory(tmux, drive.VramPath(), &turned).empty() && turned != opened;
  })) << "space did not turn the page after the stop";
}

// Esc and Enter typed in quick succession arrive together, as Alt+Enter
// would: both keys count, so the quit question opens and Enter answers Yes.
TEST_F(TerminalFrontend, EscThenQuickEnterGivesBothKeys) {
  FixtureDrive drive;
  Tmux tmux("kwesc" + std::to_string(getpid()));
  Page opened;
  ASSERT_TRUE(StartAndOpenText(tmux, drive, &opened));
  tmux.Run("send-keys -t kw Escape Enter");
  ASSERT_TRUE(WaitFor([&] { return !ReadAll(drive.Path("status")).empty(); }, 5))
      << "Esc and Enter did not quit";
  EXPECT_EQ(ReadAll(drive.Path("status")), "0\n");
  EXPECT_TRUE(drive.HasFileIgnoringCase("BOOK.KWP"));
}

// PgDn pages forward like space, PgUp back like Left, End goes to the last
// known page like '+', Home to the first like '-'.
TEST_F(TerminalFrontend, PagingKeysActLikeTheReadersKeys) {
  FixtureDrive drive;
  Tmux tmux("kwpage" + std::to_string(getpid()));
  Page first;
  ASSERT_TRUE(StartAndOpenText(tmux, drive, &first));
  auto press = [&](const std::string& key) {
    SCOPED_TRACE(key);
    std::remove(drive.VramPath().c_str());
    tmux.Run("send-keys -t kw " + key);
    Page memory;
    EXPECT_EQ(PaneMatchesMemory(tmux, drive.VramPath(), &memory), "");
    return memory;
  };
  // Each PC key against the reader's key for the same action.
  ExpectPagingKeysActLikeTheReadersKeys(
      first, {"NPage", "Left", "Space", "PPage", "End", "+", "Home", "-"}, press);
}

// The status line is light text on ink. In the pane its cells are in
// reverse video, so the raised dots are the text's strokes (the paper
// pixels), not a field of ink dots: the status text reads as text.
TEST_F(TerminalFrontend, InvertedStatusLineReadsAsText) {
  FixtureDrive drive;
  Tmux tmux("kwstatus" + std::to_string(getpid()));
  Page memory;
  ASSERT_TRUE(StartAndOpenText(tmux, drive, &memory));
  Page raised, reversed;
  Page shown = DecodeBraille(tmux.Run("capture-pane -p -e -t kw"), &raised, &reversed);
  ASSERT_EQ(Difference(shown, memory), "");
  int bands = 0;
  for (int band = 0; band < kPageH / 4; ++band) {
    int ink = 0;
    for (int i = band * 4 * kPageW; i < (band + 1) * 4 * kPageW; ++i) ink += memory[i];
    if (ink * 4 < 3 * 4 * kPageW) continue;  // not an inverted band (3/4 ink or more)
    ++bands;
    int strokes = 0, dots = 0, reversed_pixels = 0;
    for (int i = band * 4 * kPageW; i < (band + 1) * 4 * kPageW; ++i) {
      strokes += memory[i] == 0;
      dots += raised[i] == 1;
      reversed_pixels += reversed[i];
    }
    SCOPED_TRACE(::testing::Message() << "cell row " << band);
    EXPECT_GT(reversed_pixels * 10, 9 * 4 * kPageW) << "the band is not in reverse video";
    EXPECT_EQ(dots, strokes) << "the raised dots are not the text's strokes";
  }
  EXPECT_GE(bands, 2) << "no inverted status line found";
}

// While the terminal is too small to show the page, a key is held: the page
// does not turn unseen. It turns once the terminal is large enough again.
TEST_F(TerminalFrontend, KeyWhileTooSmallIsHeldUntilThePageShows) {
  FixtureDrive drive;
  Tmux tmux("kwsmall" + std::to_string(getpid()));
  Page opened;
  ASSERT_TRUE(StartAndOpenText(tmux, drive, &opened));
  tmux.Run("resize-window -t kw -x 50 -y 30");
  std::string small;
  ASSERT_TRUE(WaitFor([&] {
    small = tmux.Run("capture-pane -p -J -t kw");
    return small.find("this one is 50 x 30") != std::string::npos;
  })) << small;
  EXPECT_NE(small.find("Keys typed now wait"), std::string::npos) << small;
  std::remove(drive.VramPath().c_str());
  tmux.Run("send-keys -t kw Space");
  // Given to the program, the key would turn the page and the program would
  // wait for the next key, writing the display memory.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  EXPECT_FALSE(Exists(drive.VramPath())) << "the key was acted on unseen";
  tmux.Run("resize-window -t kw -x 64 -y 60");
  Page turned;
  EXPECT_TRUE(WaitFor([&] {
    return PaneMatchesMemory(tmux, drive.VramPath(), &turned).empty() && turned != opened;
  })) << "the held key did not turn the page once it showed";
}

// Without TERM the keys cannot be known: a clear message and status 2.
TEST(TerminalStart, WithoutTermItSaysSoAndEndsWithStatusTwo) {
  FixtureDrive drive;
  std::string command = "env -u TERM";
  for (const std::string& arg : drive.Args("--ui=term")) command += " " + Quote(arg);
  int status = 0;
  std::string out = Shell(command + " </dev/null 2>&1", &status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("TERM is not set"), std::string::npos) << out;
}

#ifdef KW_HAVE_SDL
// A display that cannot be opened: the window frontend says so and ends with
// status 2; without --ui, KW uses the terminal instead.
TEST(WindowStart, GoneDisplayEndsWithStatusTwo) {
  FixtureDrive drive;
  // Under the sanitizers: the system's display libraries (D-Bus) keep
  // allocations to the end; not ours.
  std::string command = "DISPLAY=:97 WAYLAND_DISPLAY= ASAN_OPTIONS=detect_leaks=0 timeout 20";
  for (const std::string& arg : drive.Args("--ui=sdl")) command += " " + Quote(arg);
  int status = 0;
  std::string out = Shell(command + " </dev/null 2>&1", &status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("cannot open a window"), std::string::npos) << out;
}

TEST_F(TerminalFrontend, GoneDisplayDefaultChoiceIsTheTerminal) {
  FixtureDrive drive;
  Tmux tmux("kwnodisp" + std::to_string(getpid()));
  StartInTmux(tmux, drive, "DISPLAY=:97 WAYLAND_DISPLAY= ASAN_OPTIONS=detect_leaks=0", {}, 64, 60,
              "");
  Page memory;
  EXPECT_EQ(PaneMatchesMemory(tmux, drive.VramPath(), &memory), "")
      << ReadAll(drive.Path("stderr.txt"));
}
#endif

}  // namespace
}  // namespace kw::host::e2e
