// The terminal frontend: keys through libtermkey, the page on the terminal's
// alternate screen while the display is in graphics mode (in real pixels
// where the terminal has a graphics protocol, else in braille cells), the
// plain console before and after it.
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <termkey.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>

#include "frontends/interactive_host.h"
#include "frontends/wake.h"
#include "frontends/frontend_modules.h"
#include "frontends/term/term_canvas.h"
#include "frontends/term/term_graphics.h"
#include "frontends/term/term_keys.h"
#include "frontends/term/term_query.h"

namespace kw::host {

namespace {

using term::Graphics;

constexpr int kIn = STDIN_FILENO;
constexpr int kOut = STDOUT_FILENO;
// How long the terminal has to answer the questions about its graphics.
constexpr int kAnswerTimeoutMs = 500;
// A cell's size when the terminal tells none and a graphics protocol is
// forced.
constexpr int kAssumedCellWidth = 8;
constexpr int kAssumedCellHeight = 16;

// Leaves the alternate screen with colours reset, the cursor shown, the
// mouse reports off, and the cursor keys and the keypad back in their
// normal modes (the key reader may have set their application modes).
constexpr char kLeaveScreen[] =
    "\x1b[0m\x1b[?1000l\x1b[?1l\x1b>\x1b[?25h\x1b[?1049l";
// Enters the alternate screen, hides the cursor, asks for mouse reports (for
// the wheel), clears.
constexpr char kEnterScreen[] = "\x1b[?1049h\x1b[?25l\x1b[?1000h\x1b[0m\x1b[2J";
// Takes kitty's images off the screen.
constexpr char kKittyDelete[] = "\x1b_Ga=d\x1b\\";

// State the signal handlers read or set; plain flags and descriptors only.
volatile sig_atomic_t g_resized = 0;        // SIGWINCH arrived
volatile sig_atomic_t g_continued = 0;      // SIGCONT arrived: the page is drawn anew
volatile sig_atomic_t g_given_back = 0;     // stopped on the page: the terminal is to be taken again
volatile sig_atomic_t g_on_alt_screen = 0;  // the terminal needs restoring
volatile sig_atomic_t g_kitty_images = 0;   // kitty images may be on the screen
volatile sig_atomic_t g_termios_saved = 0;
struct termios g_saved_termios;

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
    if (g_kitty_images) WriteAll(kOut, kKittyDelete, sizeof kKittyDelete - 1);
    WriteAll(kOut, kLeaveScreen, sizeof kLeaveScreen - 1);
    g_on_alt_screen = 0;
  }
  if (g_termios_saved) tcsetattr(kIn, TCSANOW, &g_saved_termios);
}

void OnResize(int) {
  g_resized = 1;
  Wake();
}

// Job control (SIGTSTP: a stop asked for, the key reader having turned the
// suspend key off): the terminal is given back as on every way out, and the
// process stops. The terminal is taken again when it continues.
void OnStop(int) {
  int saved = errno;
  if (g_on_alt_screen) g_given_back = 1;
  RestoreTerminalNow();
  kill(getpid(), SIGSTOP);
  errno = saved;
}

void OnContinue(int) {
  g_continued = 1;
  Wake();
}

// Holds SIGTSTP back while it lives: what the frontend writes to the
// terminal (an escape sequence, a picture) and the modes it sets are never
// cut in the middle by the stop's own output.
class StopsHeld {
 public:
  StopsHeld() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &stop, &before_);
  }
  ~StopsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;

 private:
  sigset_t before_;
};

void InstallHandler(int sig, void (*handler)(int)) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = handler;
  sa.sa_flags = SA_RESTART;
  sigaction(sig, &sa, nullptr);
}

class TerminalHost : public InteractiveHost {
 public:
  TerminalHost(Model model, TermKey* tk, bool is_forced, Graphics forced)
      : InteractiveHost(model),
        tk_(tk),
        braille_(std::getenv("NO_COLOR") == nullptr),
        is_forced_(is_forced),
        forced_(forced) {}

  ~TerminalHost() override {
    RestoreTerminalNow();
    if (tk_ != nullptr) termkey_destroy(tk_);
  }

 protected:
  bool PageVisible() const override { return visible_; }

  void VideoModeChanged() override {
    // What the program printed in text mode goes to the plain console first.
    std::fflush(stdout);
    std::fflush(stderr);
    StopsHeld held;
    if (graphics() && !g_on_alt_screen) {
      if (!asked_) AskTheTerminal();
      if (!termkey_is_started(tk_)) termkey_start(tk_);
      EnterScreen();
      PresentOrEnd();
    } else if (!graphics() && (g_on_alt_screen || g_given_back)) {
      g_given_back = 0;
      if (g_on_alt_screen) {
        if (g_kitty_images) WriteAll(kOut, kKittyDelete, sizeof kKittyDelete - 1);
        WriteAll(kOut, kLeaveScreen, sizeof kLeaveScreen - 1);
        g_on_alt_screen = 0;
      }
      visible_ = true;
      if (termkey_is_started(tk_)) termkey_stop(tk_);
    }
  }

  void BeforeExit() override {
    std::fflush(stdout);
    StopsHeld held;
    if (termkey_is_started(tk_)) termkey_stop(tk_);
    RestoreTerminalNow();
  }

  // Draws what changed in the display memory since the last time.
  void Present() override {
    StopsHeld held;
    if (g_continued) TakeTerminalAgain();
    if (!g_on_alt_screen) return;
    if (g_resized) {
      g_resized = 0;
      braille_.Invalidate();
      if (pixels_) pixels_->Invalidate();
    }
    struct winsize ws;
    std::memset(&ws, 0, sizeof ws);
    int cols = kCellColsFallback;
    int rows = kCellRowsFallback;
    if (ioctl(kOut, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      cols = ws.ws_col;
      rows = ws.ws_row;
    }
    std::string out;
    term::PixelLayout layout;
    if (pixels_) {
      int cell_w = 0;
      int cell_h = 0;
      CellSize(ws, cols, rows, &cell_w, &cell_h);
      layout = term::FitPixels(pixels_->graphics(), cols, rows, cell_w, cell_h);
    }
    if (layout.scale > 0) {
      if (!showing_pixels_) pixels_->Invalidate();
      out = pixels_->Render(vram_, layout);
      showing_pixels_ = true;
      visible_ = true;
    } else {
      if (showing_pixels_) {
        out = pixels_->Clear();
        braille_.Invalidate();
        showing_pixels_ = false;
      }
      out += braille_.Render(vram_, cols, rows);
      visible_ = cols >= term::kCellCols && rows >= term::kCellRows;
    }
    if (!out.empty()) WriteAll(kOut, out.data(), out.size());
  }

  // Waits up to `timeout_ms` (-1: for ever) for input or a signal and moves
  // the keys that came into the buffer.
  void Pump(int timeout_ms) override {
    if (!termkey_is_started(tk_)) {
      StopsHeld held;
      termkey_start(tk_);
    }
    TermKeyKey key;
    TermKeyResult res;
    bool got = false;
    while ((res = termkey_getkey(tk_, &key)) == TERMKEY_RES_KEY) got = Take(key) || got;
    if (res == TERMKEY_RES_EOF) RequestEnd();
    if (got || Ending()) return;
    // An incomplete sequence (a lone Esc, say) is decided after termkey's wait.
    int wait = timeout_ms;
    if (res == TERMKEY_RES_AGAIN) {
      int again = termkey_get_waittime(tk_);
      if (wait < 0 || again < wait) wait = again;
    }
    int wake = WakeDescriptor();
    struct pollfd fds[2] = {{kIn, POLLIN, 0}, {wake, POLLIN, 0}};
    int n = poll(fds, wake >= 0 ? 2 : 1, wait);
    if (n < 0) {
      if (errno != EINTR) RequestEnd();
    } else if (n == 0) {
      if (res == TERMKEY_RES_AGAIN && termkey_getkey_force(tk_, &key) == TERMKEY_RES_KEY) {
        Take(key);
      }
    } else {
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        termkey_advisereadable(tk_);
        while ((res = termkey_getkey(tk_, &key)) == TERMKEY_RES_KEY) Take(key);
        if (res == TERMKEY_RES_EOF) RequestEnd();
      }
      if (wake >= 0 && (fds[1].revents & POLLIN)) DrainWakes();
    }
  }

 private:
  // Goes on the alternate screen, as the page needs it, cleared: the page is
  // drawn whole next.
  void EnterScreen() {
    WriteAll(kOut, kEnterScreen, sizeof kEnterScreen - 1);
    g_on_alt_screen = 1;
    braille_.Invalidate();
    if (pixels_) pixels_->Invalidate();
    showing_pixels_ = false;
  }

  // After a stop (SIGCONT): the terminal is taken again, whether it was
  // given back on the stop or something else changed it meanwhile: the key
  // reader's modes set anew from the terminal's modes as they are now, the
  // alternate screen cleared, and the page drawn whole at the terminal's
  // size now.
  void TakeTerminalAgain() {
    g_continued = 0;
    bool given_back = g_given_back;
    g_given_back = 0;
    if (!graphics() || !(given_back || g_on_alt_screen)) return;
    if (termkey_is_started(tk_)) termkey_stop(tk_);
    termkey_start(tk_);
    EnterScreen();
  }

  // True when the key gave a KeyCode.
  bool Take(const TermKeyKey& key) {
    KeyCode codes[2];
    int n = term::TermKeyCodes(tk_, key, codes);
    for (int i = 0; i < n; ++i) Queue(codes[i]);
    return n > 0;
  }

  // Asks the terminal for its graphics and cell size (once, before the key
  // reader starts, so that the answers are not taken for keys), and keeps
  // what the user typed meanwhile for the key reader.
  void AskTheTerminal() {
    asked_ = true;
    if (is_forced_ && forced_ == Graphics::Braille) return;
    if (!isatty(kIn) || !isatty(kOut)) {
      if (is_forced_) pixels_ = std::make_unique<term::PixelCanvas>(forced_);
      return;
    }
    if (g_termios_saved) {
      struct termios raw = g_saved_termios;
      raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      raw.c_cc[VMIN] = 1;
      raw.c_cc[VTIME] = 0;
      tcsetattr(kIn, TCSANOW, &raw);
    }
    answers_ = term::AskTerminal(kIn, kOut, kAnswerTimeoutMs);
    if (g_termios_saved) tcsetattr(kIn, TCSANOW, &g_saved_termios);
    struct winsize ws;
    if (ioctl(kOut, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      asked_cols_ = ws.ws_col;
      asked_rows_ = ws.ws_row;
    }
    Graphics chosen = term::ChooseGraphics(answers_, is_forced_, forced_);
    if (chosen != Graphics::Braille) {
      pixels_ = std::make_unique<term::PixelCanvas>(chosen);
      g_kitty_images = chosen == Graphics::Kitty;
    }
    if (!answers_.typed.empty()) {
      termkey_push_bytes(tk_, answers_.typed.data(), answers_.typed.size());
    }
  }

  // A cell's size in pixels: from the terminal's own size report, its answer
  // to the question, the text area's size, else an assumed size.
  void CellSize(const struct winsize& ws, int cols, int rows, int* w, int* h) const {
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0) {
      *w = ws.ws_xpixel / cols;
      *h = ws.ws_ypixel / rows;
    } else if (answers_.cell_width > 0 && answers_.cell_height > 0) {
      *w = answers_.cell_width;
      *h = answers_.cell_height;
    } else if (answers_.area_width > 0 && asked_cols_ > 0) {
      *w = answers_.area_width / asked_cols_;
      *h = answers_.area_height / asked_rows_;
    } else {
      *w = kAssumedCellWidth;
      *h = kAssumedCellHeight;
    }
  }

  static constexpr int kCellColsFallback = 80;
  static constexpr int kCellRowsFallback = 24;

  TermKey* tk_;
  term::TermCanvas braille_;
  std::unique_ptr<term::PixelCanvas> pixels_;
  bool is_forced_;
  Graphics forced_;
  bool asked_ = false;
  term::TerminalAnswers answers_;
  int asked_cols_ = 0;
  int asked_rows_ = 0;
  bool showing_pixels_ = false;
  bool visible_ = true;
};

std::unique_ptr<PalmtopHost> MakeTerminalHost(Model model, const char* graphics) {
  const char* choice = graphics;
  if (choice == nullptr || *choice == '\0') choice = std::getenv("KW_TERM_GRAPHICS");
  bool is_forced = false;
  Graphics forced = Graphics::Braille;
  if (!term::ParseGraphicsChoice(choice != nullptr ? choice : "", &is_forced, &forced)) {
    std::fprintf(stderr,
                 "kw: terminal graphics '%s' is none of auto, sixel, kitty, iterm, braille\n",
                 choice);
    return nullptr;
  }
  // The key reader learns the terminal's keys from its terminfo entry.
  const char* term_name = std::getenv("TERM");
  if (term_name == nullptr || *term_name == '\0') {
    std::fprintf(stderr,
                 "kw: TERM is not set, so the terminal's keys are unknown: set it to the "
                 "terminal's name (TERM=xterm-256color, say) or use --ui=sdl\n");
    return nullptr;
  }
  if (tcgetattr(kIn, &g_saved_termios) == 0) g_termios_saved = 1;
  // Not started: the console stays as it is until graphics mode.
  TermKey* tk = termkey_new(kIn, TERMKEY_FLAG_NOSTART | TERMKEY_FLAG_CONVERTKP);
  if (tk == nullptr) {
    std::fprintf(stderr, "kw: cannot read keys from the terminal\n");
    return nullptr;
  }
  InstallEndingSignals(RestoreTerminalNow);
  InstallHandler(SIGWINCH, OnResize);
  InstallHandler(SIGTSTP, OnStop);
  InstallHandler(SIGCONT, OnContinue);
  return std::make_unique<TerminalHost>(model, tk, is_forced, forced);
}

}  // namespace
}  // namespace kw::host

extern "C" kw::host::PalmtopHost* kw_make_terminal_host(kw::host::Model model,
                                                         const char* graphics) {
  return kw::host::MakeTerminalHost(model, graphics).release();
}
