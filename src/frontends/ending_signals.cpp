#include "frontends/ending_signals.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>

#include "frontends/wake.h"

namespace kw::host {

namespace {

volatile sig_atomic_t g_ending_signal = 0;
void (*volatile g_restore)() = nullptr;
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
  signal(sig, SIG_DFL);
  raise(sig);
}

void RestoreAtExit() {
  void (*restore)() = g_restore;
  if (restore != nullptr) restore();
}

}  // namespace

bool EndingSignalArrived() { return g_ending_signal != 0; }

void InstallEndingSignals(void (*restore)()) {
  g_restore = restore;
  if (g_installed) return;
  g_installed = true;
  OpenWakeDescriptor();
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnEndingSignal;
  for (int sig : kEndingSignals) sigaction(sig, &sa, nullptr);
  sa.sa_handler = OnCrashSignal;
  sa.sa_flags = SA_RESETHAND;
  for (int sig : kCrashSignals) sigaction(sig, &sa, nullptr);
  std::atexit(RestoreAtExit);
}

}  // namespace kw::host
