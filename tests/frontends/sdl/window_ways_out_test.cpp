// The window frontend's ways out (signals, a destroyed window, a lost
// display) end the run the way 'q' does; its title names the open text; the
// PC's paging keys, the wheel and clicks act like the reader's keys. The real
// kw binary under Xvfb.
#include "frontends/frontend_harness.h"

namespace kw::host::e2e {
namespace {

class WindowRun : public WindowFrontend {
 protected:
  // Starts kw in a window (at `scale`, 0 for the default) and waits until it
  // waits for a key; the window's id in `window_`.
  void Start(int scale = 2) {
    std::vector<std::string> env = {"DISPLAY=" + display_, "KW_FRONTEND_VRAM=" + drive_.VramPath(),
                                    "SDL_VIDEODRIVER=x11", "ASAN_OPTIONS=detect_leaks=0"};
    if (scale > 0) env.push_back("KW_SCALE=" + std::to_string(scale));
    kw_.pid = Spawn(drive_.Args("--ui=sdl"), env, drive_.Path("output.txt"));
    ASSERT_TRUE(WaitFor([&] { return Exists(drive_.VramPath()); }))
        << ReadAll(drive_.Path("output.txt"));
    std::string id = X("timeout 10 xdotool search --sync --onlyvisible --name '^KW' | head -1");
    window_ = std::strtoul(id.c_str(), nullptr, 10);
    ASSERT_NE(window_, 0u) << "no window named KW";
    X("xdotool windowfocus --sync " + std::to_string(window_));
  }

  // Types `keys` (xdotool's names) and returns the display memory the
  // program then waits with.
  Page Press(const std::string& xdotool_args) {
    std::remove(drive_.VramPath().c_str());
    X("xdotool " + xdotool_args);
    EXPECT_TRUE(WaitFor([&] { return ReadAll(drive_.VramPath()).size() == kVideoBytes; }))
        << xdotool_args;
    return PageOf(ReadAll(drive_.VramPath()));
  }

  void ExpectSavedLikeQ(int seconds = 15) {
    EXPECT_EQ(kw_.Wait(seconds), 0) << ReadAll(drive_.Path("output.txt"));
    EXPECT_TRUE(drive_.HasFileIgnoringCase("BOOK.KWP"));
    EXPECT_TRUE(drive_.HasFileIgnoringCase("KW.SAV"));
  }

  FixtureDrive drive_;
  Child kw_;
  unsigned long window_ = 0;
};

struct WindowSignal {
  int number;
  const char* name;
};
void PrintTo(const WindowSignal& s, std::ostream* os) { *os << s.name; }

class WindowSignalRun : public WindowRun, public ::testing::WithParamInterface<WindowSignal> {};

// A hang-up (the terminal that started KW closed), termination, quit, user
// and pipe signals: the text is closed with its page index saved, status 0.
TEST_P(WindowSignalRun, EndsLikeQ) {
  Start();
  Press("key Return");
  kill(kw_.pid, GetParam().number);
  ExpectSavedLikeQ();
}

INSTANTIATE_TEST_SUITE_P(Signals, WindowSignalRun,
                         ::testing::Values(WindowSignal{SIGHUP, "HUP"}, WindowSignal{SIGTERM, "TERM"},
                                           WindowSignal{SIGQUIT, "QUIT"}, WindowSignal{SIGUSR1, "USR1"},
                                           WindowSignal{SIGPIPE, "PIPE"}),
                         [](const ::testing::TestParamInfo<WindowSignal>& info) {
                           return std::string(info.param.name);
                         });

// Another program destroys the window: the run ends the way 'q' does.
TEST_F(WindowRun, DestroyedWindowEndsLikeQ) {
  Start();
  Press("key Return");
  ASSERT_TRUE(DestroyWindowOf(display_, window_));
  ExpectSavedLikeQ();
}

// The display goes away (the X server ends): the run ends the way 'q' does.
TEST_F(WindowRun, LostDisplayEndsLikeQ) {
  Start();
  Press("key Return");
  kill(xvfb_.pid, SIGTERM);
  ExpectSavedLikeQ();
}

// The title bar: "KW", then the open text's name while it is open, and
// "KW" again once the text is closed (here deleted: KW is back in the file
// selector).
TEST_F(WindowRun, TitleNamesTheOpenText) {
  Start();
  std::string before = X("xdotool getwindowname " + std::to_string(window_));
  EXPECT_EQ(before, "KW\n");
  Press("key Return");
  std::string title;
  EXPECT_TRUE(WaitFor([&] {
    title = X("xdotool getwindowname " + std::to_string(window_));
    return title == "KW - BOOK.TXT\n";
  }, 5)) << title;
  // Delete, the open text chosen, Yes.
  Press("key Delete");
  Press("key Return");
  Press("key Down");
  Press("key Return");
  EXPECT_FALSE(drive_.HasFileIgnoringCase("BOOK.TXT")) << "the text was not deleted";
  EXPECT_TRUE(WaitFor([&] {
    title = X("xdotool getwindowname " + std::to_string(window_));
    return title == "KW\n";
  }, 5)) << title;
}

// Without a scale chosen, the window starts at the largest that fits the
// screen (800 x 600 less room for the title bar: 2).
TEST_F(WindowRun, StartsAtTheScaleThatFits) {
  Start(0);
  std::string geometry = X("xdotool getwindowgeometry " + std::to_string(window_));
  EXPECT_NE(geometry.find("256x480"), std::string::npos) << geometry;
}

// PgDn, PgUp, End and Home, the wheel and a click on either half of the page
// against the reader's keys for the same action.
TEST_F(WindowRun, PagingKeysWheelAndClicksActLikeTheReadersKeys) {
  Start();
  Page first = Press("key Return");
  PagedTo paged = ExpectPagingKeysActLikeTheReadersKeys(
      first,
      {"key Next", "key Left", "key space", "key Prior", "key End", "key plus", "key Home", "key minus"},
      [&](const std::string& key) { return Press(key); });
  const Page& by_pgdn = paged.second;
  const Page& back = paged.first;
  // The wheel: down (button 5) pages forward, up (4) back.
  std::string w = std::to_string(window_);
  EXPECT_TRUE(Press("mousemove --window " + w + " 128 240 click 5") == by_pgdn) << "wheel down";
  EXPECT_TRUE(Press("mousemove --window " + w + " 128 240 click 4") == back) << "wheel up";
  // A click on the right half (page pixel 100 of 128 at scale 2), the left.
  EXPECT_TRUE(Press("mousemove --window " + w + " 200 240 click 1") == by_pgdn) << "right click";
  EXPECT_TRUE(Press("mousemove --window " + w + " 40 240 click 1") == back) << "left click";
}

}  // namespace
}  // namespace kw::host::e2e
