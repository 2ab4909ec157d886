/*
 * Runs the program in a child process and prepares and checks the files it works on. A session
 * parses its key script in the parent, then forks; the child sets up a headless host over the
 * given directory, runs KwMain and hands its return value back as the exit status. Output is
 * captured in temporary files that the parent reads once the child has ended. The remaining
 * functions build a drive in a scratch directory and convert page indexes to and from bytes.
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

// The child's writes moved the file offset it shares with the parent, so reading must first go
// back to the start. A read error ends the loop like the end of the file, keeping what was read so
// far.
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

// The name is removed at once; the file lives on until its last descriptor is closed, so nothing
// is left behind even if a process is killed.
int TempFd() {
  char name[] = "/tmp/kwchild-XXXXXX";
  int fd = ::mkstemp(name);
  if (fd >= 0) ::unlink(name);
  return fd;
}

}  // namespace

// Files, unlike pipes, never fill up and block the child while the parent does nothing but wait
// for it.
ChildResult RunInChild(const std::function<int()>& work, unsigned timeout_s) {
  ChildResult result;
  int out = TempFd();
  int err = TempFd();
  if (out < 0 || err < 0) throw std::runtime_error("cannot make capture files");
  // Text still in the stdio buffers would be copied by the fork and written by both processes.
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // An ignored SIGALRM would stay ignored across the fork, so the default action is restored
  // before the alarm is set; without it a hung child would keep the parent waiting forever.
  if (pid == 0) {
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::signal(SIGALRM, SIG_DFL);
    ::alarm(timeout_s);
    // Stays 99 when work throws: the exception must not unwind into the child's copy of the test
    // runner.
    int status = 99;
    try {
      status = work();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: exception: %s\n", e.what());
    } catch (...) {
      std::fprintf(stderr, "child: unknown exception\n");
    }
    // _exit skips the parent's inherited exit handlers but also the stdio flush, which therefore
    // has to happen here.
    std::fflush(nullptr);
    ::_exit(status);
  }
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) {
    result.exited = true;
    // Only the low eight bits of the status survive, so a return value of -1 arrives as 255.
    result.status = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    result.signal = WTERMSIG(wstatus);
  }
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
  // Parsed before the fork, so that a bad script throws in the test itself and is not mistaken for
  // a result of the program.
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
    // Runs with the host already current, so it can still change the setup before KwMain starts.
    if (in_child) in_child();
    std::string arg0 = exe;
    char* argv[] = {arg0.data(), nullptr};
    int status = KwMain(1, argv);
    std::fflush(nullptr);
    return status;
  }, timeout_s);
}

ScratchDir::ScratchDir() {
  std::string tmpl = (fs::temp_directory_path() / "kwrobust-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Put write and search permission back wherever a test took it away.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The walk reaches a folder before its contents, so the permissions are back before the
    // iterator tries to enter it. Links are left out because chmod follows them and could change a
    // folder outside the scratch directory.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      ::chmod(it->path().c_str(), 0755);
    }
  }
  ::chmod(path_.c_str(), 0755);
  fs::remove_all(path_, ec);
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
  s << f.rdbuf();
  return s.str();
}

std::vector<std::string> ListHostDir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare lists directly. A directory that
  // cannot be opened gives an empty list.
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

std::optional<PageIndexFile> ParsePageIndexFile(std::string_view bytes) {
  std::vector<long> numbers;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find("\r\n", pos);
    if (end == std::string_view::npos) return std::nullopt;  // every line ends in CR LF
    std::string line(bytes.substr(pos, end - pos));
    pos = end + 2;
    if (line.empty()) return std::nullopt;
    size_t i = line[0] == '-' ? 1 : 0;
    // A lone minus sign has no digits and is refused.
    if (i == line.size()) return std::nullopt;
    for (; i < line.size(); ++i) {
      if (line[i] < '0' || line[i] > '9') return std::nullopt;
    }
    numbers.push_back(std::stol(line));
  }
  if (numbers.empty()) return std::nullopt;
  PageIndexFile f;
  f.page_count = static_cast<int>(numbers[0]);
  if (f.page_count < 1 || f.page_count > 1000) return std::nullopt;
  // Besides the starts there are 13 numbers: the page count, the current page, ten bookmarks and
  // the font. With 3 pages that makes 16: starts at 1 to 3, current at 4, bookmarks at 5 to 14,
  // font at 15. The range check above keeps a negative count out of the unsigned sum.
  if (numbers.size() != static_cast<size_t>(f.page_count) + 13) return std::nullopt;
  f.starts.assign(numbers.begin() + 1, numbers.begin() + 1 + f.page_count);
  f.current = static_cast<int>(numbers[static_cast<size_t>(f.page_count) + 1]);
  f.bookmarks.assign(numbers.begin() + f.page_count + 2, numbers.begin() + f.page_count + 12);
  f.font = static_cast<int>(numbers.back());
  return f;
}

// Writes the vectors as they are, without checking them: ParsePageIndexFile accepts the result
// only if starts has page_count entries and bookmarks has ten. Tests can thus also build malformed
// indexes.
std::string PageIndexBytes(const PageIndexFile& index) {
  std::string s = std::to_string(index.page_count) + "\r\n";
  for (long v : index.starts) s += std::to_string(v) + "\r\n";
  s += std::to_string(index.current) + "\r\n";
  for (long v : index.bookmarks) s += std::to_string(v) + "\r\n";
  s += std::to_string(index.font) + "\r\n";
  return s;
}

}  // namespace kw::testing
