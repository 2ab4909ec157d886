// The window frontend's ways out (signals, a destroyed window, a lost
// display) end the run the way 'q' does; its title names the open text, in
// both title properties; the PC's paging keys, the wheel and clicks act like
// the reader's keys. The real kw binary under Xvfb.
#include "frontends/frontend_harness.h"

namespace kw::host::e2e {
namespace {

// A property of the window as xprop reads it: its type and its bytes.
struct WindowProperty {
  std::string type;
  std::string bytes;
};

class WindowRun : public WindowFrontend {
 protected:
  // Property `name` of the window (xprop's line NAME(TYPE) = 0x4b, 0x57, ...).
  WindowProperty ReadProperty(const char* name) const {
    std::string line = X("xprop -id " + std::to_string(window_) + " -f " + name + " 8x " + name);
    WindowProperty p;
    size_t open = line.find('('), close = line.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return p;
    p.type = line.substr(open + 1, close - open - 1);
    for (size_t at = line.find("0x", close); at != std::string::npos; at = line.find("0x", at + 2)) {
      p.bytes += static_cast<char>(std::strtoul(line.c_str() + at, nullptr, 16));
    }
    return p;
  }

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

struct TitleCase {
  const char* name;
  const char* file;       // the text's host name, UTF-8
  const char* type;       // WM_NAME's type
  const char* latin1;     // WM_NAME's bytes when its type is STRING
};
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class WindowTitleRun : public WindowRun, public ::testing::WithParamInterface<TitleCase> {};

// A text whose name is not ASCII: _NET_WM_NAME holds the title in UTF-8,
// WM_NAME in Latin-1 where every character has one, else as compound text
// (read back by xprop in a UTF-8 locale).
TEST_P(WindowTitleRun, BothTitlePropertiesHoldTheTitle) {
  const TitleCase& c = GetParam();
  drive_.Write(c.file, ReadAll(drive_.Path("BOOK.TXT")));
  std::remove(drive_.Path("BOOK.TXT").c_str());
  Start();
  Press("key Return");
  std::string title = std::string("KW - ") + c.file;
  WindowProperty net;
  EXPECT_TRUE(WaitFor([&] {
    net = ReadProperty("_NET_WM_NAME");
    return net.bytes == title;
  }, 5)) << net.bytes;
  EXPECT_EQ(net.type, "UTF8_STRING");
  WindowProperty old = ReadProperty("WM_NAME");
  EXPECT_EQ(old.type, c.type);
  if (*c.latin1) {
    EXPECT_EQ(old.bytes, c.latin1);
  }
  std::string decoded = X("LC_ALL=C.UTF-8 xprop -id " + std::to_string(window_) + " WM_NAME");
  EXPECT_EQ(decoded, "WM_NAME(" + std::string(c.type) + ") = \"" + title + "\"\n");
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowTitleRun,
    // Names whose DOS aliases come first in the file selector (ANNA...).
    ::testing::Values(TitleCase{"Latin1", "Anna Kar\xC3\xA9nine.txt", "STRING",
                                "KW - Anna Kar\xE9nine.txt"},
                      TitleCase{"Cyrillic",
                                "Anna \xD0\x9A\xD0\xB0\xD1\x80\xD0\xB5\xD0\xBD\xD0\xB8"
                                "\xD0\xBD\xD0\xB0.txt",
                                "COMPOUND_TEXT", ""}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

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
