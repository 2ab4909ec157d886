// The terminal frontend: keys through libtermkey, the page in braille cells on
// the terminal's alternate screen while the display is in graphics mode, the
// plain console before and after it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <termkey.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "frontends/frontends.h"
#include "frontends/term/term_canvas.h"
#include "frontends/term/term_keys.h"

namespace kw::host {

namespace {

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
constexpr size_t kKeyBuffer = 16;

// Leaves the alternate screen with the cursor shown and colours reset.
constexpr char kLeaveScreen[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
// Enters the alternate screen, hides the cursor, clears.
constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";

// State the signal handlers read or set; plain flags and descriptors only.
volatile sig_atomic_t g_quit_signal = 0;    // SIGHUP, SIGTERM or SIGINT arrived
volatile sig_atomic_t g_resized = 0;        // SIGWINCH arrived
volatile sig_atomic_t g_on_alt_screen = 0;  // the terminal needs restoring
volatile sig_atomic_t g_termios_saved = 0;
struct termios g_saved_termios;
int g_wake_pipe[2] = {-1, -1};

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Puts the terminal back as it was before graphics mode; safe in a signal
// handler (only write and tcsetattr).
void RestoreTerminalNow() {
  if (g_on_alt_screen) {
    WriteAll(kOut, kLeaveScreen, sizeof kLeaveScreen - 1);
    g_on_alt_screen = 0;
  }
  if (g_termios_saved) tcsetattr(kIn, TCSANOW, &g_saved_termios);
}

void Wake() {
  if (g_wake_pipe[1] >= 0) {
    int saved = errno;
    char c = 0;
    ssize_t ignored = write(g_wake_pipe[1], &c, 1);
    (void)ignored;
    errno = saved;
  }
}

void OnQuitSignal(int) {
  g_quit_signal = 1;
  Wake();
}

void OnResize(int) {
  g_resized = 1;
  Wake();
}

// A crash: put the terminal back, then die of the same signal.
void OnFatalSignal(int sig) {
  RestoreTerminalNow();
  signal(sig, SIG_DFL);
  raise(sig);
}

void RestoreAtExit() { RestoreTerminalNow(); }

void InstallHandlers() {
  if (g_wake_pipe[0] < 0 && pipe(g_wake_pipe) == 0) {
    for (int fd : g_wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnQuitSignal;
  sigaction(SIGHUP, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnResize;
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, nullptr);
  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
  std::atexit(RestoreAtExit);
}

class TerminalHost : public PalmtopHost {
 public:
  TerminalHost(Model model, TermKey* tk)
      : PalmtopHost(model), tk_(tk), canvas_(std::getenv("NO_COLOR") == nullptr) {}

  ~TerminalHost() override {
    RestoreTerminalNow();
    if (tk_ != nullptr) termkey_destroy(tk_);
  }

 protected:
  uint16_t WaitKey() override {
    Present();
    WriteVramForTests(vram_);
    for (;;) {
      if (g_quit_signal) Quit();
      if (!keys_.empty()) {
        uint16_t key = keys_.front();
        keys_.pop_front();
        return key;
      }
      ReadKeys(-1);
    }
  }

  bool PollKey() override {
    Present();
    if (!g_quit_signal && keys_.empty()) ReadKeys(0);
    return g_quit_signal || !keys_.empty();
  }

  uint16_t WaitingKey() override { return keys_.empty() ? 0 : keys_.front(); }

  void VideoModeChanged() override {
    // What the program printed in text mode goes to the plain console first.
    std::fflush(stdout);
    std::fflush(stderr);
    if (graphics() && !g_on_alt_screen) {
      if (!termkey_is_started(tk_)) termkey_start(tk_);
      WriteAll(kOut, kEnterScreen, sizeof kEnterScreen - 1);
      g_on_alt_screen = 1;
      canvas_.Invalidate();
      Present();
    } else if (!graphics() && g_on_alt_screen) {
      WriteAll(kOut, kLeaveScreen, sizeof kLeaveScreen - 1);
      g_on_alt_screen = 0;
      if (termkey_is_started(tk_)) termkey_stop(tk_);
    }
  }

  void BeforeExit() override {
    std::fflush(stdout);
    if (termkey_is_started(tk_)) termkey_stop(tk_);
    RestoreTerminalNow();
  }

 private:
  // Draws what changed in the display memory since the last time.
  void Present() {
    if (!g_on_alt_screen) return;
    if (g_resized) {
      g_resized = 0;
      canvas_.Invalidate();
    }
    struct winsize ws;
    int cols = kCellColsFallback;
    int rows = kCellRowsFallback;
    if (ioctl(kOut, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      cols = ws.ws_col;
      rows = ws.ws_row;
    }
    std::string out = canvas_.Render(vram_, cols, rows);
    if (!out.empty()) WriteAll(kOut, out.data(), out.size());
  }

  // Waits up to `timeout_ms` (-1: for ever) for input or a signal and moves
  // the keys that came into the queue.
  void ReadKeys(int timeout_ms) {
    if (!termkey_is_started(tk_)) termkey_start(tk_);
    TermKeyKey key;
    TermKeyResult res;
    while ((res = termkey_getkey(tk_, &key)) == TERMKEY_RES_KEY) Queue(key);
    if (res == TERMKEY_RES_EOF) HangUp();
    if (!keys_.empty()) return;
    // An incomplete sequence (a lone Esc, say) is decided after termkey's wait.
    int wait = timeout_ms;
    if (res == TERMKEY_RES_AGAIN) {
      int again = termkey_get_waittime(tk_);
      if (wait < 0 || again < wait) wait = again;
    }
    struct pollfd fds[2] = {{kIn, POLLIN, 0}, {g_wake_pipe[0], POLLIN, 0}};
    int n = poll(fds, g_wake_pipe[0] >= 0 ? 2 : 1, wait);
    if (n < 0) {
      if (errno != EINTR) HangUp();
    } else if (n == 0) {
      if (res == TERMKEY_RES_AGAIN && termkey_getkey_force(tk_, &key) == TERMKEY_RES_KEY) {
        Queue(key);
      }
    } else {
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        termkey_advisereadable(tk_);
        while ((res = termkey_getkey(tk_, &key)) == TERMKEY_RES_KEY) Queue(key);
        if (res == TERMKEY_RES_EOF) HangUp();
      }
      if (fds[1].revents & POLLIN) {
        char drain[64];
        while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
        }
      }
    }
    if (g_resized) Present();
  }

  void Queue(const TermKeyKey& key) {
    KeyCode code = term::TermKeyCode(key);
    if (code != 0) Queue(code);
  }

  // Like the palmtop's keyboard buffer, at most kKeyBuffer keys wait; keys
  // typed (or repeated) beyond that while the program is busy are dropped,
  // so that a held key does not page on long after it was let go.
  void Queue(KeyCode code) {
    if (keys_.size() < kKeyBuffer) keys_.push_back(code);
  }

  // The terminal went away: end the run as a hang-up does.
  void HangUp() {
    g_quit_signal = 1;
  }

  // Ends the run the way 'q' does: the program's quit handler closes the text
  // (saving its page index) and exits; without one (still starting) exit 0.
  [[noreturn]] void Quit() {
    if (!quitting_) {
      quitting_ = true;
      RequestQuit();
    }
    Exit(0);
    std::exit(0);  // Exit does not return; this keeps the compiler sure of it
  }

  static constexpr int kCellColsFallback = 80;
  static constexpr int kCellRowsFallback = 24;

  TermKey* tk_;
  term::TermCanvas canvas_;
  std::deque<uint16_t> keys_;
  bool quitting_ = false;
};

std::unique_ptr<PalmtopHost> MakeTerminalHost(Model model) {
  if (tcgetattr(kIn, &g_saved_termios) == 0) g_termios_saved = 1;
  // Not started: the console stays as it is until graphics mode.
  TermKey* tk = termkey_new(kIn, TERMKEY_FLAG_NOSTART | TERMKEY_FLAG_CONVERTKP);
  if (tk == nullptr) {
    std::fprintf(stderr, "kw: cannot read keys from the terminal\n");
    return nullptr;
  }
  InstallHandlers();
  return std::make_unique<TerminalHost>(model, tk);
}

}  // namespace
}  // namespace kw::host

extern "C" kw::host::PalmtopHost* kw_make_terminal_host(kw::host::Model model) {
  return kw::host::MakeTerminalHost(model).release();
}
