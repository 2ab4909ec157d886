/*
 * Keeps one process-wide pipe: Wake puts a byte in, poll sees the read end turn readable, and
 * DrainWakes empties it.
 */
#include "frontends/wake.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kw::host {

namespace {
int g_wake_pipe[2] = {-1, -1};
bool g_opened = false;
}  // namespace

bool OpenWakeDescriptor() {
  if (g_opened) return g_wake_pipe[0] >= 0;
  g_opened = true;
  if (pipe(g_wake_pipe) != 0) {
    g_wake_pipe[0] = g_wake_pipe[1] = -1;
    return false;
  }
  for (int fd : g_wake_pipe) {
    // Both ends are non-blocking: a full pipe cannot stall Wake inside a signal handler, and the
    // drain loop ends once the pipe is empty.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return true;
}

void Wake() {
  if (g_wake_pipe[1] < 0) return;
  int saved = errno;
  char c = 0;
  ssize_t ignored = write(g_wake_pipe[1], &c, 1);
  (void)ignored;
  errno = saved;
}

int WakeDescriptor() { return g_wake_pipe[0]; }

void DrainWakes() {
  if (g_wake_pipe[0] < 0) return;
  char drain[64];
  while (read(g_wake_pipe[0], drain, sizeof drain) > 0) {
  }
}

}  // namespace kw::host
