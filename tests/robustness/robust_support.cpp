/*
 * Runs work in a forked child and reports how it ended and what it printed, so that a crash, hang
 * or exit in the program under test cannot take the test process with it. A program session is one
 * such piece of work: the key script is parsed in the parent, then the child builds a headless
 * host, makes it current and calls the program's main. The file helpers set up the drive before a
 * session and read back what it left on disk, which is how parent and child share results beyond
 * status and output.
 */
#include "robustness/robust_support.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/headless.h"
#include "host/key_script.h"
#include "shell/startup.h"
#include "support/fixture_font.h"

namespace kw::testing {

namespace fs = std::filesystem;

std::string ChildResult::Describe() const {
  std::string s = exited ? "exit status " + std::to_string(status)
                         : "killed by signal " + std::to_string(signal);
  return s + "; stdout: \"" + out + "\"; stderr: \"" + err + "\"";
}

namespace {

// The descriptor shares its file offset with the child's copies, so after the child has written it
// stands at the end; without the rewind nothing would be read.
std::string Slurp(int fd) {
  std::string s;
  ::lseek(fd, 0, SEEK_SET);
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    s.append(buf, static_cast<size_t>(n));
  }
  return s;
}

// Unlinked at once, the file lives only as long as its descriptors, so a killed child or a
// throwing test leaves nothing in /tmp.
int TempFd() {
  char name[] = "/tmp/kwchild-XXXXXX";
  int fd = ::mkstemp(name);
  if (fd >= 0) ::unlink(name);
  return fd;
}

}  // namespace

ChildResult RunInChild(const std::function<int()>& work, unsigned timeout_s) {
  ChildResult result;
  int out = TempFd();
  int err = TempFd();
  if (out < 0 || err < 0) throw std::runtime_error("cannot make capture files");
  // Text still buffered here would be copied by the fork and flushed a second time, into the
  // child's capture file.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(timeout_s);
    // Stays 99 when the work throws.
    int status = 99;
    try {
      status = work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: exception: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "child: unknown exception\n");
    }
    // _exit does not flush stdio, so it is done by hand; it also skips the exit handlers and
    // static destructors inherited from the test process.
    std::fflush(nullptr);
    ::_exit(status);
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) {
    result.exited = true;
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.signal = WTERMSIG(wstatus);
  }
  // Read only after the child has ended; a file, unlike a pipe, cannot fill up and block it
  // meanwhile.
  result.out = Slurp(out);
  result.err = Slurp(err);
  ::close(out);
  ::close(err);
  return result;
}

ChildResult RunKwSession(const std::string& c_dir, const std::string& script,
                         const std::function<void()>& in_child, unsigned timeout_s,
                         const std::string& exe) {
  std::vector<host::ScriptItem> items;
  std::string error;
  // Parsed before the fork, so that a bad script throws in the test itself instead of ending as
  // child status 99.
  if (!host::ParseKeyScript(script, &items, &error)) {
    throw std::invalid_argument("bad key script: " + error);
  }
  return RunInChild([&]() -> int {
    host::HeadlessHost host(host::Model::Hp100, items);
    std::string drive_error;
    if (!host.drives().Configure({{'C', c_dir}}, "C:\\", &drive_error)) {
      std::fprintf(stderr, "child: %s\n", drive_error.c_str());
      return 98;
    }
    SetCurrentHost(&host);
    if (in_child) in_child();
    // argv needs writable characters, hence the copy of the const string.
    std::string arg0 = exe;
    char* argv[] = {arg0.data(), nullptr};
    int status = KwMain(1, argv);
    std::fflush(nullptr);
    return status;
  }, timeout_s);
}

void WriteHostFile(const std::string& path, std::string_view bytes) {
  fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::optional<std::string> ReadHostFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream s;
  // An empty file sets only the failbit of s, so the result is an empty string, not nullopt.
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> ListHostDir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened sets ec and gives an empty list.
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string StoryText() {
  std::string t;
  for (int i = 0; i < 240; ++i) {
    t += "Line " + std::to_string(i) + " of the story: a few plain words to fill the page.\r\n";
    if (i % 12 == 11) t += "\r\n";
  }
  return t;
}

void LayOutReaderDrive(const std::string& root) {
  auto image = [](const FontDesign& design) {
    std::vector<uint8_t> bytes = BuildFont(design);
    return std::string(bytes.begin(), bytes.end());
  };
  WriteHostFile(root + "/FONT8.FNT", image(CodeFontDesign8()));
  WriteHostFile(root + "/FONT16.FNT", image(CodeFontDesign16()));
  WriteHostFile(root + "/KW.CFG",
                "[Fonts]\r\nFont0=FONT8.FNT\r\nFont1=FONT16.FNT\r\nMenuFont=0\r\nTitleFont=0\r\n"
                "StatusFont=0\r\nTextFont0=0\r\nTextFont1=1\r\n"
                "[Texts]\r\nTextExt=*.TXT\r\n[Options]\r\nSaveStatus=1\r\n");
  WriteHostFile(root + "/TEXTS/STORY.TXT", StoryText());
  WriteHostFile(root + "/TEXTS/SHORT.TXT", "A short text.\r\n");
}

}  // namespace kw::testing
