#include "frontends/frontend_host.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <strings.h>
#include <utility>

#include "host/picture.h"

namespace kw::host {

bool KeyBuffer::Push(KeyCode code) {
  if (code == 0 || count_ == kCapacity) return false;
  // The slot wraps round the ring: with first_ 14 and count_ 3 the key goes to (14 + 3) % 16 = 1.
  keys_[(first_ + count_) % kCapacity] = code;
  ++count_;
  return true;
}

KeyCode KeyBuffer::Pop() {
  if (count_ == 0) return 0;
  KeyCode code = keys_[first_];
  first_ = (first_ + 1) % kCapacity;
  --count_;
  return code;
}

std::string NamePart(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool IsTextName(const char* dos_path) {
  if (dos_path == nullptr || *dos_path == '\0') return false;
  std::string name = NamePart(dos_path);
  size_t dot = name.rfind('.');
  // A name without a dot counts as a text; a path that ends in a separator leaves an empty name
  // and does not.
  if (dot == std::string::npos) return !name.empty();
  const char* ext = name.c_str() + dot + 1;
  for (const char* own : {"CFG", "KWP", "SAV", "FNT"}) {
    if (strcasecmp(ext, own) == 0) return false;
  }
  // A name that is only an extension, such as ".TXT", has its dot at 0 and is no text; "BOOK.TXT"
  // has it at 4.
  return dot > 0;
}

// ---------------------------------------------------------------------------
// Signals

namespace {

volatile sig_atomic_t g_ending_signal = 0;
void (*volatile g_restore)() = nullptr;
int g_wake_pipe[2] = {-1, -1};
bool g_installed = false;

// Signals whose default action ends the process and that a user or the
// system sends to end a run: each ends it the way 'q' does.
constexpr int kEndingSignals[] = {SIGHUP,  SIGTERM, SIGINT,    SIGQUIT, SIGUSR1, SIGUSR2,
                                  SIGPIPE, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};
// A crash or a limit: the terminal is put back and the process dies of it.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,
                                 SIGABRT, SIGSYS, SIGTRAP, SIGXCPU, SIGXFSZ};

void OnEndingSignal(int) {
  g_ending_signal = 1;
  Wake();
}

void OnCrashSignal(int sig) {
  void (*restore)() = g_restore;
  if (restore != nullptr) restore();
  // The signal stays blocked while its handler runs, so the raised one arrives on return and takes
  // the default action.
  signal(sig, SIG_DFL);
  raise(sig);
}

void RestoreAtExit() {
  void (*restore)() = g_restore;
  if (restore != nullptr) restore();
}

}  // namespace

void Wake() {
  if (g_wake_pipe[1] < 0) return;
  // A handler can run between a failed call and its errno check, so the interrupted code must find
  // errno unchanged.
  int saved = errno;
  char c = 0;
  // A full pipe makes this fail at once, but then the read end is readable already and no wake is
  // lost.
  ssize_t ignored = write(g_wake_pipe[1], &c, 1);
  (void)ignored;
  errno = saved;
}

bool EndingSignalArrived() { return g_ending_signal != 0; }

int WakeDescriptor() { return g_wake_pipe[0]; }

void DrainWakes() {
  if (g_wake_pipe[0] < 0) return;
  char drain[64];
  // Ends because the read end is non-blocking: an empty pipe gives -1 instead of waiting.
  while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
  }
}

void InstallEndingSignals(void (*restore)()) {
  g_restore = restore;
  if (g_installed) return;
  g_installed = true;
  if (pipe(g_wake_pipe) == 0) {
    for (int fd : g_wake_pipe) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  } else {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  // sa_flags is still 0 here, without SA_RESTART, so a blocking read is interrupted rather than
  // resumed.
  sa.sa_handler = OnEndingSignal;
  for (int sig : kEndingSignals) sigaction(sig, &sa, nullptr);
  sa.sa_handler = OnCrashSignal;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : kCrashSignals) sigaction(sig, &sa, nullptr);
  std::atexit(RestoreAtExit);
}

// ---------------------------------------------------------------------------
// The common host

// The open text's stream as the program sees it: every call goes to the
// stream itself; closing it, or letting it go, marks the text closed.
class FrontendHost::WatchedStream final : public DosStream {
 public:
  WatchedStream(DosFile stream, std::shared_ptr<OpenText> text)
      : stream_(std::move(stream)), text_(std::move(text)) {}
  ~WatchedStream() override { text_->open = false; }

  int ReadLine(char* buf, int size) override { return stream_->ReadLine(buf, size); }
  int ReadLineAt(char* buf, int size, int64_t* start, bool* plain) override {
    return stream_->ReadLineAt(buf, size, start, plain);
  }
  size_t Buffered(const char** bytes, int64_t* start) override {
    return stream_->Buffered(bytes, start);
  }
  void Skip(size_t n) override { stream_->Skip(n); }
  size_t Read(void* buf, size_t size) override { return stream_->Read(buf, size); }
  bool Write(const void* buf, size_t size) override { return stream_->Write(buf, size); }
  bool Seek(int64_t offset, SeekFrom from) override { return stream_->Seek(offset, from); }
  int64_t Tell() override { return stream_->Tell(); }
  int Close() override {
    text_->open = false;
    return stream_->Close();
  }

 private:
  DosFile stream_;
  std::shared_ptr<OpenText> text_;
};

DosFile FrontendHost::Open(const char* path, OpenMode mode) {
  DosFile file = PalmtopHost::Open(path, mode);
  if (!file || mode != OpenMode::ReadText || !IsTextName(path)) return file;
  std::string host_path = drives().Resolve(path, true);
  // Each open gets its own record, so an earlier text's stream that closes later cannot clear the
  // new name.
  open_text_ = std::make_shared<OpenText>();
  open_text_->host_name = NamePart(host_path.empty() ? std::string(path) : host_path);
  return std::make_unique<WatchedStream>(std::move(file), open_text_);
}

const std::string& FrontendHost::open_text_host_name() const {
  static const std::string kNone;
  return open_text_ && open_text_->open ? open_text_->host_name : kNone;
}

void FrontendHost::Queue(KeyCode code) { keys_.Push(code); }

uint16_t FrontendHost::WaitKey() {
  bool written = false;
  for (;;) {
    PresentOrEnd();
    if (Ending()) Quit();
    if (PageVisible()) {
      if (!written) {
        WriteVramForTests(vram_);
        written = true;
      }
      if (!keys_.empty()) return keys_.Pop();
    }
    Pump(-1);
  }
}

bool FrontendHost::PollKey() {
  PresentOrEnd();
  if (!Ending() && (keys_.empty() || !PageVisible())) {
    Pump(0);
    PresentOrEnd();
  }
  return Ending() || (PageVisible() && !keys_.empty());
}

uint16_t FrontendHost::WaitingKey() { return PageVisible() ? keys_.Front() : 0; }

void FrontendHost::PresentOrEnd() {
  // A picture of the page that cannot be had (a terminal or window far
  // larger than a screen, memory exhausted) must not lose the reader's
  // place: the run ends as for 'q', the text closed with its index saved.
  try {
    Present();
  } catch (const std::bad_alloc&) {
    RequestEnd();
  }
}

void FrontendHost::Quit() {
  // If the quit request leads back here through another key wait, the flag skips it and goes on to
  // Exit.
  if (!quitting_) {
    quitting_ = true;
    RequestQuit();
  }
  Exit(0);
  std::exit(0);  // Exit does not return; this keeps the compiler sure of it
}

void WriteVramForTests(const uint8_t* vram) {
  const char* path = std::getenv("KW_FRONTEND_VRAM");
  if (path == nullptr || *path == '\0') return;
  WriteVram(vram, path);  // whole or not at all: a reader never sees half
}

}  // namespace kw::host
