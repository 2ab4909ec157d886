// What the end-to-end tests of the frontends share: the real kw binary run
// under tmux (the terminal) or Xvfb (the window), a fixture drive, and the
// decoders that read the page back from a pane or a screenshot.
#pragma once

#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#define KW_TEST_HAVE_XLIB_HEADER 1
#endif

#include "frontends/frontend_modules.h"
#include "support/fixture_font.h"
#include "support/temp_dir.h"

namespace kw_e2e_x11 {

#ifdef KW_TEST_HAVE_XLIB_HEADER
// Xlib's function `name` of type F from the library `lib`; none when missing.
template <typename F>
inline F XFunction(void* lib, const char* name) {
  return reinterpret_cast<F>(dlsym(lib, name));
}

// Runs `act(lib, display)` on a connection of its own to `display`, with
// Xlib loaded at run time; false when Xlib or the display cannot be had,
// else what `act` returns.
template <typename Act>
inline bool WithDisplay(const std::string& display, Act act) {
  void* lib = dlopen("libX11.so.6", RTLD_NOW);
  if (lib == nullptr) return false;
  auto open = XFunction<Display* (*)(const char*)>(lib, "XOpenDisplay");
  auto close = XFunction<int (*)(Display*)>(lib, "XCloseDisplay");
  bool ok = false;
  if (open && close) {
    Display* d = open(display.c_str());
    if (d != nullptr) {
      ok = act(lib, d);
      close(d);
    }
  }
  dlclose(lib);
  return ok;
}
#endif

// Sends the window manager's close request (WM_DELETE_WINDOW), as a click
// on the title bar's close button does.
inline bool RequestWindowClose(const std::string& display, unsigned long window) {
#ifdef KW_TEST_HAVE_XLIB_HEADER
  return WithDisplay(display, [&](void* lib, Display* d) {
    auto atom = XFunction<Atom (*)(Display*, const char*, Bool)>(lib, "XInternAtom");
    auto send = XFunction<Status (*)(Display*, Window, Bool, long, XEvent*)>(lib, "XSendEvent");
    auto flush = XFunction<int (*)(Display*)>(lib, "XFlush");
    if (!atom || !send || !flush) return false;
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = atom(d, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(atom(d, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    bool sent = send(d, window, False, NoEventMask, &ev) != 0;
    flush(d);
    return sent;
  });
#else
  (void)display;
  (void)window;
  return false;
#endif
}

// Destroys the window, as a program that goes wrong might.
inline bool DestroyWindowOf(const std::string& display, unsigned long window) {
#ifdef KW_TEST_HAVE_XLIB_HEADER
  return WithDisplay(display, [&](void* lib, Display* d) {
    auto destroy = XFunction<int (*)(Display*, Window)>(lib, "XDestroyWindow");
    auto sync = XFunction<int (*)(Display*, Bool)>(lib, "XSync");
    if (!destroy || !sync) return false;
    destroy(d, window);
    sync(d, False);
    return true;
  });
#else
  (void)display;
  (void)window;
  return false;
#endif
}

}  // namespace kw_e2e_x11

namespace kw::host::e2e {

using kw_e2e_x11::DestroyWindowOf;
using kw_e2e_x11::RequestWindowClose;

constexpr int kPageW = 128;
constexpr int kPageH = 240;


inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int st = pclose(p);
  if (status != nullptr) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return out;
}

inline bool HaveTool(const char* name) {
  int status = 0;
  Shell(std::string("command -v ") + name + " >/dev/null 2>&1", &status);
  return status == 0;
}

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Polls `ready` every 50 ms for at most `seconds`; true once it holds.
template <typename F>
inline bool WaitFor(F ready, double seconds = 15) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    if (ready()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

using Page = std::vector<int>;  // kPageW * kPageH pixels: 1 ink, 0 paper, -1 unreadable

inline Page PageOf(const std::string& vram) {
  Page page(kPageW * kPageH, -1);
  if (vram.size() != static_cast<size_t>(kVideoBytes)) return page;
  auto* bytes = reinterpret_cast<const uint8_t*>(vram.data());
  for (int py = 0; py < kPageH; ++py)
    for (int px = 0; px < kPageW; ++px) page[py * kPageW + px] = PageInk(bytes, px, py) ? 1 : 0;
  return page;
}

inline int InkCount(const Page& page) {
  int n = 0;
  for (int v : page) n += v == 1;
  return n;
}

// First differing pixel, for the failure message.
inline std::string Difference(const Page& shown, const Page& memory) {
  int count = 0;
  std::string first;
  for (int i = 0; i < kPageW * kPageH; ++i) {
    if (shown[i] != memory[i]) {
      if (count++ == 0) {
        first = "first at page pixel (" + std::to_string(i % kPageW) + ", " +
                std::to_string(i / kPageW) + "): shown " + std::to_string(shown[i]) +
                ", memory " + std::to_string(memory[i]);
      }
    }
  }
  return count == 0 ? "" : std::to_string(count) + " pixels differ, " + first;
}

// Screens after no key, Enter, space, the menu key and Esc: each of the first
// four keys changed the display (the text opened, the next page, the main
// menu), and Esc put the page back as it was before the menu.
inline void ExpectEachKeyActed(const std::vector<Page>& screens) {
  ASSERT_EQ(screens.size(), 5u);
  EXPECT_NE(screens[1], screens[0]) << "Enter did not open the text";
  EXPECT_NE(screens[2], screens[1]) << "space did not turn the page";
  EXPECT_NE(screens[3], screens[2]) << "the menu key did not open the menu";
  EXPECT_EQ(screens[4], screens[2]) << "Esc did not close the menu";
}

// The names a frontend's test gives the keys of ExpectPagingKeys.
struct PagingKeys {
  std::string pgdn, left, space, pgup, end, plus, home, minus;
};
// What the paging keys showed: the page after PgDn (the second) and after
// Left (the first again), for a frontend's further checks.
struct PagedTo {
  Page second, first;
};

// The PC's paging keys against the reader's keys for the same action: PgDn
// pages forward like space, PgUp back like Left, End goes to the last known
// page like '+', Home to the first like '-'. `first` is the page shown
// before; `press(key)` types a key and returns the display memory the
// program then waits with.
template <typename Press>
inline PagedTo ExpectPagingKeysActLikeTheReadersKeys(const Page& first, const PagingKeys& keys,
                                                     Press press) {
  Page by_pgdn = press(keys.pgdn);
  EXPECT_FALSE(by_pgdn == first) << "PgDn did not page forward";
  Page back = press(keys.left);
  EXPECT_TRUE(press(keys.space) == by_pgdn) << "PgDn is not space";
  EXPECT_TRUE(press(keys.pgup) == back) << "PgUp is not Left";
  Page by_end = press(keys.end);
  EXPECT_TRUE(press(keys.plus) == by_end) << "End is not '+'";
  Page by_home = press(keys.home);
  EXPECT_FALSE(by_home == by_end);
  EXPECT_TRUE(press(keys.minus) == by_home) << "Home is not '-'";
  return {by_pgdn, back};
}

// A DOS drive C: in a fresh temporary directory: the program file's
// configuration, the code font and a text of several pages.
struct FixtureDrive {
  kw::testing::TempDir folder{"kw-frontend"};
  std::string dir = folder.path();

  FixtureDrive() {
    std::vector<uint8_t> font = kw::testing::BuildFont(kw::testing::CodeFontDesign8());
    Write("CODE.FNT", std::string(font.begin(), font.end()));
    Write("KW.CFG",
          "[Fonts]\r\nFont0=CODE.FNT\r\nTextFont0=0\r\n[Options]\r\nSaveStatus=1\r\n");
    std::string text;
    for (int i = 0; i < 400; ++i) text += "word" + std::to_string(i) + (i % 7 ? " " : "\r\n");
    Write("BOOK.TXT", text);
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
  }
  std::string Path(const std::string& name) const { return dir + "/" + name; }
  // Files the program wrote: a name of this drive whatever its case.
  bool HasFileIgnoringCase(const std::string& name) const {
    std::string found = Shell("ls " + Quote(dir) + " | grep -i -x " + Quote(name));
    return !found.empty();
  }
  std::string VramPath() const { return dir + "/vram.bin"; }
  std::vector<std::string> Args(const char* ui) const {
    if (*ui == '\0') return {KW_BINARY, "--drive=C:" + dir, "--exe=C:\\KW.EXE"};
    return {KW_BINARY, ui, "--drive=C:" + dir, "--exe=C:\\KW.EXE"};
  }
};

// ---------------------------------------------------------------------------
// Terminal under tmux

class Tmux {
 public:
  explicit Tmux(const std::string& socket) : socket_(socket) {}
  ~Tmux() { Run("kill-server 2>/dev/null"); }
  std::string Run(const std::string& args, int* status = nullptr) const {
    return Shell("tmux -L " + socket_ + " -f /dev/null " + args, status);
  }

 private:
  std::string socket_;
};

// Whether SGR parameters `params` (as in ESC [ params m) leave reverse
// video on, starting from `reverse`.
inline bool SgrReverse(const std::string& params, bool reverse) {
  std::vector<int> n;
  std::stringstream ss(params);
  std::string item;
  while (std::getline(ss, item, ';')) n.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
  if (n.empty()) n.push_back(0);
  for (size_t i = 0; i < n.size(); ++i) {
    if (n[i] == 0 || n[i] == 27) reverse = false;
    if (n[i] == 7) reverse = true;
    if ((n[i] == 38 || n[i] == 48) && i + 1 < n.size()) i += n[i + 1] == 5 ? 2 : 4;
  }
  return reverse;
}

// Decodes a pane of 64 x 60 braille cells, captured with its attributes
// (capture-pane -e), into page pixels: a raised dot is ink, except in a cell
// shown in reverse video, where it is paper. `raised`, when given, gets the
// dots as shown (1 raised), `reversed` whether each pixel's cell is reversed.
inline Page DecodeBraille(const std::string& pane, Page* raised = nullptr, Page* reversed = nullptr) {
  Page page(kPageW * kPageH, -1);
  if (raised != nullptr) raised->assign(kPageW * kPageH, -1);
  if (reversed != nullptr) reversed->assign(kPageW * kPageH, 0);
  std::istringstream lines(pane);
  std::string line;
  static const int bit[4][2] = {{0, 3}, {1, 4}, {2, 5}, {6, 7}};
  bool reverse = false;
  for (int cy = 0; cy < 60 && std::getline(lines, line); ++cy) {
    size_t i = 0;
    for (int cx = 0; cx < 64 && i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        size_t end = line.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
        if (end == std::string::npos) break;
        if (line[end] == 'm') reverse = SgrReverse(line.substr(i + 2, end - i - 2), reverse);
        i = end + 1;
        continue;
      }
      if (i + 2 >= line.size()) break;
      auto b0 = static_cast<unsigned char>(line[i]);
      if (b0 != 0xE2) break;
      char32_t ch = ((b0 & 0x0F) << 12) | ((line[i + 1] & 0x3F) << 6) | (line[i + 2] & 0x3F);
      i += 3;
      if (ch < 0x2800 || ch > 0x28FF) break;
      for (int dy = 0; dy < 4; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          int at = (cy * 4 + dy) * kPageW + cx * 2 + dx;
          int dot = ((ch - 0x2800) >> bit[dy][dx]) & 1;
          page[at] = reverse ? 1 - dot : dot;
          if (raised != nullptr) (*raised)[at] = dot;
          if (reversed != nullptr) (*reversed)[at] = reverse;
        }
      }
      ++cx;
    }
  }
  return page;
}

// Waits until the pane shows exactly the display memory the program last
// presented; returns the difference left at the end ("" when equal).
inline std::string PaneMatchesMemory(const Tmux& tmux, const std::string& vram_path, Page* memory) {
  std::string diff = "no display memory written";
  WaitFor([&] {
    std::string vram = ReadAll(vram_path);
    if (vram.size() != static_cast<size_t>(kVideoBytes)) return false;
    *memory = PageOf(vram);
    diff = Difference(DecodeBraille(tmux.Run("capture-pane -p -e -t kw")), *memory);
    return diff.empty();
  });
  return diff;
}

class TerminalFrontend : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTool("tmux")) GTEST_SKIP() << "tmux is not installed";
  }
};

// The shell command that runs kw on the drive with the frontend `ui`
// ("--ui=term"): `env` goes before the command (NAME=value ... or "env -u
// NAME"), `args` after kw's own. kw's error stream goes to the drive's file
// "stderr.txt", and the shell's status to its file "status" when kw ends.
inline std::string KwCommandLine(const FixtureDrive& drive, const std::string& env = "",
                                 const std::vector<std::string>& args = {},
                                 const char* ui = "--ui=term") {
  std::string command = env + " KW_FRONTEND_VRAM=" + Quote(drive.VramPath()) + " ";
  for (const std::string& arg : drive.Args(ui)) command += Quote(arg) + " ";
  for (const std::string& arg : args) command += Quote(arg) + " ";
  return command + "2>" + Quote(drive.Path("stderr.txt")) + "; echo $? >" + Quote(drive.Path("status"));
}

// Starts kw (KwCommandLine) in a detached tmux session named "kw" whose pane
// is `cols` x `rows`. The shell around it ignores hang-ups, so that it can
// write kw's exit status, and runs `after` once kw ended.
inline void StartInTmux(const Tmux& tmux, const FixtureDrive& drive, const std::string& env = "",
                        const std::vector<std::string>& args = {}, int cols = 64, int rows = 60,
                        const char* ui = "--ui=term", const std::string& after = "") {
  std::string command = "trap '' HUP; " + KwCommandLine(drive, env, args, ui) + after;
  tmux.Run("new-session -d -s kw -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " +
           Quote(command));
}

// The process id of kw, the child of the pane's shell; 0 when none.
inline pid_t KwPidInTmux(const Tmux& tmux) {
  std::string shell_pid = tmux.Run("display-message -p -t kw '#{pane_pid}'");
  shell_pid.erase(shell_pid.find_last_not_of("\n") + 1);
  std::string kw_pid = ReadAll("/proc/" + shell_pid + "/task/" + shell_pid + "/children");
  return static_cast<pid_t>(std::atoi(kw_pid.c_str()));
}

// Window under Xvfb

struct Child {
  pid_t pid = -1;
  ~Child() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Exit status, or -1 when it did not end within `seconds` or died of a signal.
  int Wait(double seconds) {
    int status = 0;
    bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (!ended) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& out_path) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    FILE* out = std::fopen(out_path.c_str(), "w");
    if (out != nullptr) {
      dup2(fileno(out), 1);
      dup2(fileno(out), 2);
    }
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// A screenshot (PPM) cut into scale x scale blocks: a block is ink when dark,
// paper when light, -1 when its pixels are not all one colour (blurred).
inline Page DecodeScreenshot(const std::string& ppm, int scale) {
  Page page(kPageW * kPageH, -1);
  int w = 0, h = 0, max = 0, offset = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &max, &offset) != 3 || max != 255) {
    return page;
  }
  size_t base = static_cast<size_t>(offset) + 1;
  if (w != kPageW * scale || h != kPageH * scale || ppm.size() < base + size_t(w) * h * 3) {
    return page;
  }
  auto pixel = [&](int x, int y) {
    const auto* p = reinterpret_cast<const unsigned char*>(ppm.data()) + base + (size_t(y) * w + x) * 3;
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  for (int py = 0; py < kPageH; ++py) {
    for (int px = 0; px < kPageW; ++px) {
      int c = pixel(px * scale, py * scale);
      bool same = true;
      for (int dy = 0; dy < scale; ++dy)
        for (int dx = 0; dx < scale; ++dx) same = same && pixel(px * scale + dx, py * scale + dy) == c;
      int lum = ((c >> 16) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF)) / 10;
      page[py * kPageW + px] = same ? (lum < 128 ? 1 : 0) : -1;
    }
  }
  return page;
}

class WindowFrontend : public ::testing::Test {
 protected:
  void SetUp() override {
#ifndef KW_HAVE_SDL
    GTEST_SKIP() << "the window frontend is not built";
#endif
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
      if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    // Xvfb picks a free display number and writes it to a file.
    char tmpl[] = "/tmp/kw-xvfb-XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string number_file = tmpl;
    xvfb_.pid = Spawn({"sh", "-c",
                       "exec Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>" +
                           Quote(number_file)},
                      {}, "/dev/null");
    ASSERT_TRUE(WaitFor([&] { return ReadAll(number_file).find('\n') != std::string::npos; }))
        << "Xvfb did not start";
    std::string number = ReadAll(number_file);
    number.erase(number.find('\n'));
    std::remove(number_file.c_str());
    display_ = ":" + number;
  }

  std::string X(const std::string& command) const {
    return Shell("DISPLAY=" + display_ + " " + command);
  }

  Child xvfb_;
  std::string display_;
};

}  // namespace kw::host::e2e
