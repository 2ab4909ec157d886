// The real kw binary in its interactive frontends: the terminal under tmux and
// the window under Xvfb. What each shows is read back (the pane's braille, a
// screenshot of the window) and must equal the display memory of the same
// moment, which the frontends write to KW_FRONTEND_VRAM while they wait for a
// key. Hang-up and closing the window must end the run the way 'q' does.
#include "frontends/frontend_harness.h"

namespace kw::host::e2e {
namespace {

TEST_F(TerminalFrontend, PaneShowsDisplayMemoryAndHangUpQuitsLikeQ) {
  FixtureDrive drive;
  Tmux tmux("kwtest" + std::to_string(getpid()));
  StartInTmux(tmux, drive);
  bool waiting = WaitFor([&] { return Exists(drive.VramPath()) || Exists(drive.Path("status")); });
  ASSERT_TRUE(waiting) << "kw neither waited for a key nor ended";
  // A run that ends before its first key wait is a failed start-up (a crash
  // among them), never a pass.
  ASSERT_TRUE(Exists(drive.VramPath()))
      << "kw ended before it waited for a key (status " << ReadAll(drive.Path("status"))
      << "): " << ReadAll(drive.Path("stderr.txt"));

  // The first screen (the file selector), the text opened with Enter, its
  // next page, the main menu opened with the menu key (F11), and closed.
  std::vector<Page> screens;
  for (const char* key : {"", "Enter", "Space", "F11", "Escape"}) {
    SCOPED_TRACE(std::string("after key ") + key);
    if (*key) {
      std::remove(drive.VramPath().c_str());
      tmux.Run(std::string("send-keys -t kw ") + key);
    }
    Page memory;
    EXPECT_EQ(PaneMatchesMemory(tmux, drive.VramPath(), &memory), "");
    EXPECT_GT(InkCount(memory), 100) << "the page should show something";
    screens.push_back(memory);
  }
  ExpectEachKeyActed(screens);

  // Hang-up: the text is closed with its page index saved, status 0.
  tmux.Run("kill-session -t kw");
  ASSERT_TRUE(WaitFor([&] { return !ReadAll(drive.Path("status")).empty(); }))
      << "kw did not end on hang-up";
  EXPECT_EQ(ReadAll(drive.Path("status")), "0\n") << ReadAll(drive.Path("stderr.txt"));
  EXPECT_TRUE(drive.HasFileIgnoringCase("BOOK.KWP"));
  EXPECT_TRUE(drive.HasFileIgnoringCase("KW.SAV"));
}

TEST_F(TerminalFrontend, ResizeAndTerminationSignalThenConsoleComesBack) {
  FixtureDrive drive;
  Tmux tmux("kwtest" + std::to_string(getpid()) + "t");
  StartInTmux(tmux, drive);
  tmux.Run("set-option -t kw remain-on-exit on");
  ASSERT_TRUE(WaitFor([&] { return Exists(drive.VramPath()) || Exists(drive.Path("status")); }));
  ASSERT_TRUE(Exists(drive.VramPath()))
      << "kw ended before it waited for a key (status " << ReadAll(drive.Path("status"))
      << "): " << ReadAll(drive.Path("stderr.txt"));
  std::string before = tmux.Run("capture-pane -p -t kw");
  EXPECT_NE(before.find("\xE2\xA0"), std::string::npos) << "braille expected:\n" << before;
  EXPECT_EQ(before.find("Loading font"), std::string::npos) << "on the alternate screen";

  std::remove(drive.VramPath().c_str());
  tmux.Run("send-keys -t kw Enter");
  ASSERT_TRUE(WaitFor([&] { return Exists(drive.VramPath()); }));

  // Too small a terminal: a message naming the sizes, until it is enlarged.
  tmux.Run("resize-window -t kw -x 50 -y 30");
  std::string small;
  EXPECT_TRUE(WaitFor([&] {
    small = tmux.Run("capture-pane -p -J -t kw");
    return small.find("this one is 50 x 30") != std::string::npos;
  })) << small;
  EXPECT_EQ(small.find("\xE2\xA0"), std::string::npos) << "no page in a small terminal";
  tmux.Run("resize-window -t kw -x 64 -y 60");
  Page memory;
  EXPECT_EQ(PaneMatchesMemory(tmux, drive.VramPath(), &memory), "");
  // The shell's child is kw: terminate it.
  std::string shell_pid = tmux.Run("display-message -p -t kw '#{pane_pid}'");
  shell_pid.erase(shell_pid.find_last_not_of("\n") + 1);
  std::string kw_pid = ReadAll("/proc/" + shell_pid + "/task/" + shell_pid + "/children");
  ASSERT_FALSE(kw_pid.empty());
  kill(std::atoi(kw_pid.c_str()), SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return !ReadAll(drive.Path("status")).empty(); }));
  EXPECT_EQ(ReadAll(drive.Path("status")), "0\n") << ReadAll(drive.Path("stderr.txt"));
  EXPECT_TRUE(drive.HasFileIgnoringCase("BOOK.KWP"));
  // Back on the plain console: the start-up lines are there, no braille.
  std::string after = tmux.Run("capture-pane -p -S - -t kw");
  EXPECT_NE(after.find("Loading font"), std::string::npos) << after;
  EXPECT_EQ(after.find("\xE2\xA0"), std::string::npos) << after;
}

// ---------------------------------------------------------------------------
TEST_F(WindowFrontend, ScreenshotShowsDisplayMemoryAndClosingQuitsLikeQ) {
  FixtureDrive drive;
  constexpr int kScale = 2;
  Child kw;
  kw.pid = Spawn(drive.Args("--ui=sdl"),
                 {"DISPLAY=" + display_, "KW_SCALE=" + std::to_string(kScale),
                  "KW_FRONTEND_VRAM=" + drive.VramPath(), "SDL_VIDEODRIVER=x11",
                  // Under the sanitizers: the system's display libraries
                  // (D-Bus, Mesa) keep allocations to the end; not ours.
                  "ASAN_OPTIONS=detect_leaks=0"},
                 drive.Path("output.txt"));
  bool waiting = WaitFor([&] {
    return Exists(drive.VramPath()) || waitpid(kw.pid, nullptr, WNOHANG) == kw.pid;
  });
  ASSERT_TRUE(waiting) << "kw neither waited for a key nor ended";
  if (!Exists(drive.VramPath())) {
    kw.pid = -1;
    FAIL() << "kw ended before it waited for a key:\n" << ReadAll(drive.Path("output.txt"));
  }
  std::string id = X("timeout 10 xdotool search --sync --onlyvisible --name '^KW$' | head -1");
  unsigned long window = std::strtoul(id.c_str(), nullptr, 10);
  ASSERT_NE(window, 0u) << "no window named KW";
  std::string geometry = X("xdotool getwindowgeometry " + std::to_string(window));
  EXPECT_NE(geometry.find(std::to_string(kPageW * kScale) + "x" + std::to_string(kPageH * kScale)),
            std::string::npos)
      << geometry;
  X("xdotool windowfocus --sync " + std::to_string(window));

  std::string shot = drive.Path("shot.ppm");
  std::vector<Page> screens;
  for (const char* key : {"", "Return", "space", "F11", "Escape"}) {
    SCOPED_TRACE(std::string("after key ") + key);
    if (*key) {
      std::remove(drive.VramPath().c_str());
      X(std::string("xdotool key ") + key);
    }
    std::string diff = "no display memory written";
    Page memory;
    WaitFor([&] {
      std::string vram = ReadAll(drive.VramPath());
      if (vram.size() != static_cast<size_t>(kVideoBytes)) return false;
      memory = PageOf(vram);
      X("import -depth 8 -window " + std::to_string(window) + " " + Quote(shot));
      diff = Difference(DecodeScreenshot(ReadAll(shot), kScale), memory);
      return diff.empty();
    });
    EXPECT_EQ(diff, "");
    EXPECT_GT(InkCount(memory), 100) << "the page should show something";
    screens.push_back(memory);
  }
  ExpectEachKeyActed(screens);

  // The close button: the text is closed with its page index saved, status 0.
  ASSERT_TRUE(RequestWindowClose(display_, window));
  EXPECT_EQ(kw.Wait(15), 0) << ReadAll(drive.Path("output.txt"));
  EXPECT_TRUE(drive.HasFileIgnoringCase("BOOK.KWP"));
  EXPECT_TRUE(drive.HasFileIgnoringCase("KW.SAV"));
}

}  // namespace
}  // namespace kw::host::e2e
