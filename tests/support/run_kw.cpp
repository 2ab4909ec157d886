/*
 * Starts a child with its standard streams on pipes, feeds it input and collects both outputs in
 * one poll loop, then reaps it and turns the wait status into one number. The argument and
 * environment arrays are built before the fork, so the child only rewires descriptors, changes
 * directory and execs.
 */
#include "support/run_kw.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace kw::testing {
namespace {

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::vector<std::string> MergedEnvironment(const std::vector<std::string>& changes) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  for (const std::string& c : changes) {
    size_t eq = c.find('=');
    std::string name = c.substr(0, eq);
    // The '=' must follow the name directly, so changing PATH leaves PATHEXT alone. A change
    // without '=' only erases, as substr up to npos takes the whole string as the name.
    std::erase_if(env, [&](const std::string& e) {
      return e.compare(0, name.size(), name) == 0 && e.size() > name.size() && e[name.size()] == '=';
    });
    if (eq != std::string::npos) env.push_back(c);
  }
  return env;
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  RunResult result;
  int in[2], out[2], err[2];
  // Close-on-exec drops the child's copies of the pipe ends, while the duplicates that dup2 puts
  // on 0, 1 and 2 stay open. Without it the child would hold in[1] itself and never see its input
  // end.
  if (::pipe2(in, O_CLOEXEC) != 0) return result;
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  if (::pipe2(err, O_CLOEXEC) != 0) return result;

  std::vector<std::string> env = MergedEnvironment(options.env);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_s;
  argv_s.push_back(program);
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) _exit(126);
    ::execve(program.c_str(), argv.data(), envp.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  int fds[3] = {in[1], out[0], err[0]};
  size_t written = 0;
  if (options.input.empty()) CloseFd(fds[0]);
  ::signal(SIGPIPE, SIG_IGN);
  while (fds[1] >= 0 || fds[2] >= 0) {
    pollfd p[3];
    int n = 0;
    // Maps a poll slot back to its stream: once the input is closed, slot 0 is standard output and
    // which[0] is 1.
    int which[3];
    if (fds[0] >= 0) { p[n] = {fds[0], POLLOUT, 0}; which[n++] = 0; }
    if (fds[1] >= 0) { p[n] = {fds[1], POLLIN, 0}; which[n++] = 1; }
    if (fds[2] >= 0) { p[n] = {fds[2], POLLIN, 0}; which[n++] = 2; }
    if (::poll(p, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (!p[i].revents) continue;
      int w = which[i];
      if (w == 0) {
        ssize_t k = ::write(fds[0], options.input.data() + written, options.input.size() - written);
        if (k > 0) written += static_cast<size_t>(k);
        // With SIGPIPE ignored, a child that has closed its input makes the write fail; that ends
        // the feeding, while its output is still collected.
        if (k < 0 || written == options.input.size()) CloseFd(fds[0]);
      } else {
        char buf[65536];
        ssize_t k = ::read(fds[w], buf, sizeof buf);
        if (k > 0) {
          (w == 1 ? result.out : result.err).append(buf, static_cast<size_t>(k));
        } else if (k == 0 || errno != EINTR) {
          CloseFd(fds[w]);
        }
      }
    }
  }
  CloseFd(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  return result;
}

RunResult RunKw(const std::vector<std::string>& args, const RunOptions& options) {
  return RunProgram(KW_BINARY, args, options);
}

}  // namespace kw::testing
