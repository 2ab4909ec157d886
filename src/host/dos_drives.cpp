#include "host/dos_drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>

namespace kw::host {
namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Upper(c);
  return r;
}

// Characters DOS accepts in a file name besides letters and digits.
bool IsDosNameChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

std::string RealPath(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return {};
  std::string s(r);
  std::free(r);
  return s;
}

bool InsideRoot(const std::string& real, const std::string& root) {
  if (real == root) return true;
  if (root == "/") return !real.empty() && real[0] == '/';
  return real.size() > root.size() && real.compare(0, root.size(), root) == 0 &&
         real[root.size()] == '/';
}

std::string JoinHost(const std::string& dir, const std::string& name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// The usual alias form for a name that is not a DOS name: up to six
// characters of the name (fewer when the number is long), '~', a number, and
// up to three characters of the last extension.
std::string AliasStem(const std::string& host_name, std::string* ext_out) {
  size_t start = 0;
  while (start < host_name.size() && host_name[start] == '.') ++start;
  std::string rest = host_name.substr(start);
  size_t dot = rest.rfind('.');
  std::string base = dot == std::string::npos ? rest : rest.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
  auto clean = [](const std::string& s, size_t limit) {
    std::string out;
    for (unsigned char c : s) {
      if (out.size() >= limit) break;
      if (c == ' ' || c == '.') continue;
      out.push_back(IsDosNameChar(c) ? Upper(static_cast<char>(c)) : '_');
    }
    return out;
  };
  std::string b = clean(base, 8);
  if (b.empty()) b = "_";
  *ext_out = clean(ext, 3);
  return b;
}

struct HostEntry {
  std::string name;
  uint8_t attrib;
  uint32_t size;
  // When the entry came into the folder: its birth time where the file
  // system keeps one, then its inode number. Aliases are numbered in this
  // order, so that a name arriving later never takes an older entry's alias
  // (and with it the page index saved under that alias).
  uint64_t born_ns;
  uint64_t inode;
};

// Birth time in nanoseconds, or 0 when the file system does not keep one.
uint64_t BirthTime(const std::string& path) {
#ifndef STATX_BTIME
  // No statx (the web build's C library): the inode number orders them.
  (void)path;
  return 0;
#else
  struct statx sx;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0) return 0;
  if ((sx.stx_mask & STATX_BTIME) == 0) return 0;
  return static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1000000000ull + sx.stx_btime.tv_nsec;
#endif
}

}  // namespace

bool IsValidDosName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  size_t dot = name.find('.');
  std::string_view base = std::string_view(name).substr(0, dot);
  std::string_view ext;
  if (dot != std::string::npos) {
    ext = std::string_view(name).substr(dot + 1);
    if (ext.empty() || ext.size() > 3) return false;
  }
  if (base.empty() || base.size() > 8) return false;
  for (unsigned char c : base)
    if (!IsDosNameChar(c)) return false;
  for (unsigned char c : ext)
    if (!IsDosNameChar(c)) return false;
  return true;
}

namespace {
// The eleven-character blank-padded form of a name or pattern, as DOS keeps
// it in a file control block; '*' becomes a run of '?'.
void ToFcb(const char* s, char out[11]) {
  std::memset(out, ' ', 11);
  if (std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0) {
    std::memcpy(out, s, std::strlen(s));
    return;
  }
  int i = 0;
  const char* p = s;
  for (; *p && *p != '.'; ++p) {
    if (*p == '*') {
      while (i < 8) out[i++] = '?';
    } else if (i < 8) {
      out[i++] = Upper(*p);
    }
  }
  if (*p == '.') {
    ++p;
    i = 8;
    for (; *p && *p != '.'; ++p) {
      if (*p == '*') {
        while (i < 11) out[i++] = '?';
      } else if (i < 11) {
        out[i++] = Upper(*p);
      }
    }
  }
}
}  // namespace

bool MatchDosPattern(const char* pattern, const char* name) {
  char p[11];
  char n[11];
  ToFcb(pattern, p);
  ToFcb(name, n);
  for (int i = 0; i < 11; ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

std::vector<DosDirEntry> ListDosDirectory(const std::string& host_dir,
                                          const std::string& real_root) {
  std::vector<DosDirEntry> result;
  std::string root = real_root.empty() ? RealPath(host_dir) : real_root;
  if (root.empty()) return result;
  DIR* dir = ::opendir(host_dir.c_str());
  if (!dir) return result;
  std::vector<HostEntry> hosts;
  while (dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    std::string full = JoinHost(host_dir, name);
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      // A link is seen as its target, and only when that stays inside the
      // drive: nothing outside the mapped directory can be reached.
      std::string real = RealPath(full);
      if (real.empty() || !InsideRoot(real, root)) continue;
      if (::stat(real.c_str(), &st) != 0) continue;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;  // no devices or pipes
    HostEntry e;
    e.born_ns = BirthTime(full);
    e.inode = static_cast<uint64_t>(st.st_ino);
    e.name = std::move(name);
    e.attrib = 0;
    if (S_ISDIR(st.st_mode)) {
      e.attrib |= kAttrDirectory;
      e.size = 0;
    } else {
      e.attrib |= kAttrArchive;
      uint64_t size = static_cast<uint64_t>(st.st_size);
      e.size = size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
    }
    if (e.name[0] == '.') e.attrib |= kAttrHidden;
    if ((st.st_mode & S_IWUSR) == 0) e.attrib |= kAttrReadOnly;
    hosts.push_back(std::move(e));
  }
  ::closedir(dir);
  std::sort(hosts.begin(), hosts.end(),
            [](const HostEntry& a, const HostEntry& b) { return a.name < b.name; });

  // Real names first (the first host name in byte order keeps a shared DOS
  // name), then aliases for the rest, never colliding with a real name.
  std::set<std::string> taken;
  std::vector<std::string> dos(hosts.size());
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (!IsValidDosName(hosts[i].name)) continue;
    std::string up = UpperAscii(hosts[i].name);
    if (taken.insert(up).second) dos[i] = std::move(up);
  }
  // For each alias prefix (the stem cut to leave room for "~n") and
  // extension, every number below next_free[...] is taken already, so a
  // search starts there: a folder of many like names is aliased in one pass
  // instead of in quadratic time, with the very names a search from 1 gives.
  std::map<std::string, unsigned long> next_free;
  std::vector<size_t> by_age;
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (dos[i].empty()) by_age.push_back(i);
  }
  std::stable_sort(by_age.begin(), by_age.end(), [&hosts](size_t a, size_t b) {
    if (hosts[a].born_ns != hosts[b].born_ns) return hosts[a].born_ns < hosts[b].born_ns;
    return hosts[a].inode < hosts[b].inode;
  });
  for (size_t i : by_age) {
    std::string ext;
    std::string stem = AliasStem(hosts[i].name, &ext);
    for (unsigned long n = 1;;) {
      std::string num = "~" + std::to_string(n);
      std::string candidate = stem.substr(0, std::min(stem.size(), 8 - std::min<size_t>(num.size(), 7)));
      unsigned long& free_from = next_free[candidate + "." + ext];
      if (n < free_from) {
        n = free_from;
        continue;
      }
      candidate += num;
      if (!ext.empty()) candidate += "." + ext;
      if (taken.insert(candidate).second) {
        dos[i] = std::move(candidate);
        free_from = n + 1;
        break;
      }
      ++n;
    }
  }
  result.reserve(hosts.size());
  for (size_t i = 0; i < hosts.size(); ++i) {
    DosDirEntry e;
    e.dos_name = std::move(dos[i]);
    e.host_name = std::move(hosts[i].name);
    e.attrib = hosts[i].attrib;
    e.size = hosts[i].size;
    result.push_back(std::move(e));
  }
  std::sort(result.begin(), result.end(),
            [](const DosDirEntry& a, const DosDirEntry& b) { return a.dos_name < b.dos_name; });
  return result;
}

// ---------------------------------------------------------------------------
// Streams

namespace {

constexpr size_t kStreamBuffer = 64 * 1024;
constexpr char kCtrlZ = 0x1A;

class HostStream final : public DosStream {
 public:
  HostStream(int fd, OpenMode mode) : fd_(fd), mode_(mode) {}
  ~HostStream() override { Close(); }

  // Gives the stream its file, once the stream and its buffer exist.
  void Attach(int fd) { fd_ = fd; }

  // The buffer is the host's own memory, not the program's: like the rest
  // of the host it comes from the throwing allocator.
  void Init() { buf_.reset(new char[kStreamBuffer]); }

  // Copies at most `room` bytes from the file to `out`; with `to_line_end`
  // it stops after the first '\n'. In text mode carriage returns are dropped
  // and a Ctrl-Z ends the file. Returns the number of bytes stored.
  size_t CopyOut(char* out, size_t room, bool to_line_end) {
    const bool text = mode_ == OpenMode::ReadText;
    size_t n = 0;
    while (n < room) {
      if (idx_ == len_ && !Fill()) break;
      if (ctrl_z_) break;
      const char* p = buf_.get() + idx_;
      size_t k = std::min(len_ - idx_, room - n);
      const char* nl =
          to_line_end ? static_cast<const char*>(std::memchr(p, '\n', k)) : nullptr;
      size_t seg = nl ? static_cast<size_t>(nl - p) + 1 : k;
      const char* cr = nullptr;
      const char* z = nullptr;
      if (text) {
        z = static_cast<const char*>(std::memchr(p, kCtrlZ, seg));
        if (z) seg = static_cast<size_t>(z - p);
        cr = static_cast<const char*>(std::memchr(p, '\r', seg));
        if (cr) seg = static_cast<size_t>(cr - p);
      }
      std::memcpy(out + n, p, seg);
      n += seg;
      idx_ += seg;
      if (cr) {
        ++idx_;  // the carriage return is dropped
        continue;
      }
      if (z) {
        ctrl_z_ = true;
        break;
      }
      if (nl) break;
    }
    return n;
  }

  int ReadLine(char* out, int size) override {
    if (!reading() || fd_ < 0 || size <= 0 || !out) return 0;
    const size_t max = static_cast<size_t>(size) - 1;
    size_t n = 0;
    const bool text = mode_ == OpenMode::ReadText;
    // The common case of a text, in one go: the whole line lies in the
    // buffer, fits, ends in LF or CR LF, has no other CR and no Ctrl-Z before
    // its end. The same result as the general loop below, which takes every
    // other case (and starts afresh, as nothing has been changed here).
    if (text && !ctrl_z_ && idx_ < len_) {
      const char* p = buf_.get() + idx_;
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::min(len_ - idx_, max)));
      if (nl && idx_ + static_cast<size_t>(nl - p) < zpos_) {
        size_t i = static_cast<size_t>(nl - p);  // the line end's offset
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', i));
        if (cr == nullptr || cr == nl - 1) {
          size_t kept = cr ? i - 1 : i;  // characters before the line end
          std::memcpy(out, p, kept);
          out[kept] = '\n';
          out[kept + 1] = '\0';
          idx_ += i + 1;
          return static_cast<int>(kept + 1);
        }
      }
    }
    n = CopyOut(out, max, true);
    if (n == 0) return 0;
    out[n] = '\0';
    return static_cast<int>(n);
  }

  size_t Read(void* dst, size_t size) override {
    if (!reading() || fd_ < 0 || !dst) return 0;
    return CopyOut(static_cast<char*>(dst), size, false);
  }

  bool Write(const void* src, size_t size) override {
    if (reading() || fd_ < 0 || (!src && size)) return false;
    const char* p = static_cast<const char*>(src);
    if (mode_ == OpenMode::WriteBinary) {
      Put(p, size);
    } else {
      while (size > 0) {
        const char* nl = static_cast<const char*>(std::memchr(p, '\n', size));
        size_t seg = nl ? static_cast<size_t>(nl - p) : size;
        Put(p, seg);
        if (!nl) break;
        Put("\r\n", 2);
        p += seg + 1;
        size -= seg + 1;
      }
    }
    return !failed_;
  }

  bool Seek(int64_t offset, SeekFrom from) override {
    if (fd_ < 0) return false;
    int64_t base = 0;
    if (from == SeekFrom::Current) {
      base = Tell();
    } else if (from == SeekFrom::End) {
      if (!reading() && !Flush()) return false;
      struct stat st;
      if (::fstat(fd_, &st) != 0) return false;
      base = st.st_size;
    }
    int64_t target = base + offset;
    if (target < 0) return false;
    if (reading()) {
      ctrl_z_ = false;
      eof_ = false;
      if (target >= pos_ && target <= pos_ + static_cast<int64_t>(len_)) {
        idx_ = static_cast<size_t>(target - pos_);
        return true;
      }
      if (::lseek(fd_, target, SEEK_SET) < 0) return false;
      pos_ = target;
      idx_ = len_ = 0;
      return true;
    }
    if (!Flush()) return false;
    if (::lseek(fd_, target, SEEK_SET) < 0) return false;
    pos_ = target;
    return true;
  }

  int64_t Tell() override {
    if (fd_ < 0) return -1;
    return pos_ + static_cast<int64_t>(reading() ? idx_ : len_);
  }

  int Close() override {
    if (fd_ < 0) return 0;
    if (!reading()) Flush();
    if (::close(fd_) != 0 && !reading()) failed_ = true;
    fd_ = -1;
    return failed_ ? -1 : 0;
  }

 private:
  bool reading() const { return mode_ == OpenMode::ReadText || mode_ == OpenMode::ReadBinary; }

  // Reading: moves past the buffered bytes and reads the next block.
  bool Fill() {
    if (eof_) return false;
    pos_ += static_cast<int64_t>(len_);
    idx_ = len_ = 0;
    ssize_t r;
    do {
      r = ::read(fd_, buf_.get(), kStreamBuffer);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) {
      eof_ = true;
      return false;
    }
    len_ = static_cast<size_t>(r);
    const void* z = std::memchr(buf_.get(), kCtrlZ, len_);
    zpos_ = z ? static_cast<size_t>(static_cast<const char*>(z) - buf_.get()) : len_;
    return true;
  }

  // Writing: appends to the buffer, flushing it when full.
  void Put(const char* p, size_t n) {
    while (n > 0) {
      if (len_ == kStreamBuffer && !Flush()) return;
      size_t k = std::min(n, kStreamBuffer - len_);
      std::memcpy(buf_.get() + len_, p, k);
      len_ += k;
      p += k;
      n -= k;
    }
  }

  bool Flush() {
    size_t done = 0;
    while (done < len_) {
      ssize_t w = ::write(fd_, buf_.get() + done, len_ - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        failed_ = true;
        break;
      }
      done += static_cast<size_t>(w);
    }
    pos_ += static_cast<int64_t>(done);
    len_ = 0;
    return !failed_;
  }

  int fd_;
  OpenMode mode_;
  std::unique_ptr<char[]> buf_;
  int64_t pos_ = 0;  // file offset of buf_[0]
  size_t len_ = 0;   // bytes held in buf_
  size_t idx_ = 0;   // reading: next unconsumed byte in buf_
  size_t zpos_ = 0;  // reading: first Ctrl-Z in buf_, or len_ when none
  bool eof_ = false;
  bool ctrl_z_ = false;
  bool failed_ = false;
};

// A DOS path taken apart: drive index, whether it starts at the root, and
// its components (empty ones dropped).
struct SplitPath {
  int drive = -1;
  bool rooted = false;
  std::vector<std::string> parts;
};

SplitPath Split(const char* path, int default_drive) {
  SplitPath s;
  s.drive = default_drive;
  const char* p = path;
  if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
    s.drive = Upper(p[0]) - 'A';
    p += 2;
  }
  if (*p == '\\' || *p == '/') s.rooted = true;
  std::string cur;
  for (;; ++p) {
    if (*p == '\\' || *p == '/' || *p == '\0') {
      if (!cur.empty()) s.parts.push_back(cur);
      cur.clear();
      if (*p == '\0') break;
    } else {
      cur.push_back(*p);
    }
  }
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Drives

bool DosDrives::Configure(const std::vector<DriveMapping>& drives, const std::string& cwd,
                          std::string* error) {
  auto fail = [&](const std::string& msg) {
    if (error) *error = msg;
    return false;
  };
  for (Drive& d : drives_) d = Drive();
  found_.clear();
  found_next_ = 0;
  for (const DriveMapping& m : drives) {
    char letter = Upper(m.letter);
    if (letter < 'A' || letter > 'Z') return fail(std::string("bad drive letter '") + m.letter + "'");
    std::string real = RealPath(m.host_dir);
    struct stat st;
    if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return fail("drive " + std::string(1, letter) + ": directory not found: " + m.host_dir);
    Drive& d = drives_[letter - 'A'];
    d.mapped = true;
    d.host_root = real;
    d.cwd.clear();
  }
  default_drive_ = -1;
  if (drives_[2].mapped) {
    default_drive_ = 2;
  } else {
    for (int i = 0; i < 26; ++i) {
      if (drives_[i].mapped) {
        default_drive_ = i;
        break;
      }
    }
  }
  if (default_drive_ < 0) return fail("no drive is mapped");
  if (cwd.empty()) return true;
  SplitPath s = Split(cwd.c_str(), default_drive_);
  if (s.drive < 0 || s.drive >= 26 || !drives_[s.drive].mapped)
    return fail("--cwd names a drive that is not mapped: " + cwd);
  int saved = default_drive_;
  default_drive_ = s.drive;
  if (ChDir(cwd.c_str()) != 0) {
    default_drive_ = saved;
    return fail("--cwd is not a directory: " + cwd);
  }
  return true;
}

std::string DosDrives::HostRoot(char letter) const {
  int i = Upper(letter) - 'A';
  if (i < 0 || i >= 26 || !drives_[i].mapped) return {};
  return drives_[i].host_root;
}

DosDrives::Resolved DosDrives::ResolvePath(const char* dos_path, bool must_exist) const {
  Resolved r;
  if (!dos_path || !*dos_path) return r;
  if (default_drive_ < 0) return r;
  SplitPath s = Split(dos_path, default_drive_);
  if (s.drive < 0 || s.drive >= 26 || !drives_[s.drive].mapped) return r;
  const Drive& d = drives_[s.drive];
  // "." and ".." are taken lexically, never above the drive root.
  std::vector<std::string> parts = s.rooted ? std::vector<std::string>() : d.cwd;
  for (std::string& p : s.parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    // A name made only of dots (besides . and ..) names nothing.
    if (p.find_first_not_of('.') == std::string::npos) return r;
    // DOS ignores trailing dots of a name ("BOOK." is BOOK).
    while (!p.empty() && p.back() == '.') p.pop_back();
    parts.push_back(std::move(p));
  }
  std::string host = d.host_root;
  r.drive = s.drive;
  r.is_dir = true;
  r.exists = true;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!r.is_dir) return Resolved();
    std::string want = UpperAscii(parts[i]);
    std::vector<DosDirEntry> entries = ListDosDirectory(host, d.host_root);
    auto it = std::lower_bound(entries.begin(), entries.end(), want,
                               [](const DosDirEntry& e, const std::string& w) { return e.dos_name < w; });
    bool last = i + 1 == parts.size();
    if (it == entries.end() || it->dos_name != want) {
      if (!last || must_exist || !IsValidDosName(parts[i])) return Resolved();
      r.exists = false;
      r.is_dir = false;
      host = JoinHost(host, parts[i]);
      r.dos.push_back(want);
      break;
    }
    host = JoinHost(host, it->host_name);
    r.is_dir = (it->attrib & kAttrDirectory) != 0;
    r.dos.push_back(it->dos_name);
  }
  r.ok = true;
  r.host = std::move(host);
  return r;
}

std::string DosDrives::Resolve(const char* dos_path, bool must_exist) const {
  Resolved r = ResolvePath(dos_path, must_exist);
  return r.ok ? r.host : std::string();
}

std::string DosDrives::DosPathOf(const std::string& host_path) const {
  std::string real = RealPath(host_path);
  if (real.empty()) return {};
  for (int i = 0; i < 26; ++i) {
    const Drive& d = drives_[i];
    if (!d.mapped || !InsideRoot(real, d.host_root)) continue;
    std::string rest = real.substr(d.host_root.size());
    std::string dos = std::string(1, static_cast<char>('A' + i)) + ":";
    std::string host = d.host_root;
    bool ok = true;
    size_t pos = 0;
    while (pos < rest.size()) {
      if (rest[pos] == '/') {
        ++pos;
        continue;
      }
      size_t end = rest.find('/', pos);
      if (end == std::string::npos) end = rest.size();
      std::string name = rest.substr(pos, end - pos);
      pos = end;
      std::vector<DosDirEntry> entries = ListDosDirectory(host, d.host_root);
      auto it = std::find_if(entries.begin(), entries.end(),
                             [&](const DosDirEntry& e) { return e.host_name == name; });
      if (it == entries.end()) {
        ok = false;
        break;
      }
      dos += "\\" + it->dos_name;
      host = JoinHost(host, name);
    }
    if (!ok) continue;
    if (dos.size() == 2) dos += "\\";
    return dos;
  }
  return {};
}

DosFile DosDrives::Open(const char* path, OpenMode mode) {
  bool write = mode == OpenMode::WriteText || mode == OpenMode::WriteBinary;
  Resolved r = ResolvePath(path, !write);
  if (!r.ok || r.dos.empty() || (r.exists && r.is_dir)) return nullptr;
  // The stream and its buffer come first, before any file is created or
  // truncated.
  auto stream = std::make_unique<HostStream>(-1, mode);
  stream->Init();
  int flags = O_CLOEXEC;
  if (!write) {
    flags |= O_RDONLY;
  } else if (r.exists) {
    flags |= O_WRONLY | O_TRUNC;
  } else {
    // A new name: never follow whatever hidden entry (a link leading out of
    // the drive, say) might already carry it.
    flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
  }
  int fd;
  do {
    fd = ::open(r.host.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  stream->Attach(fd);
  return stream;
}

int DosDrives::Remove(const char* path) {
  Resolved r = ResolvePath(path, true);
  if (!r.ok || r.dos.empty() || r.is_dir) return -1;
  return ::unlink(r.host.c_str()) == 0 ? 0 : -1;
}

int DosDrives::Replace(const char* from, const char* to) {
  Resolved f = ResolvePath(from, true);
  if (!f.ok || f.dos.empty() || f.is_dir) return -1;
  Resolved t = ResolvePath(to, false);
  if (!t.ok || t.dos.empty() || (t.exists && t.is_dir)) return -1;
  return ::rename(f.host.c_str(), t.host.c_str()) == 0 ? 0 : -1;
}

int DosDrives::GetDrive() const { return default_drive_; }

void DosDrives::SetDrive(int drive) {
  if (drive >= 0 && drive < 26 && drives_[drive].mapped) default_drive_ = drive;
}

int DosDrives::GetCurDir(char* buf, int size) const {
  if (!buf || size <= 0 || default_drive_ < 0) return -1;
  std::string s = std::string(1, static_cast<char>('A' + default_drive_)) + ":\\";
  const Drive& d = drives_[default_drive_];
  for (size_t i = 0; i < d.cwd.size(); ++i) {
    if (i) s += "\\";
    s += d.cwd[i];
  }
  if (s.size() + 1 > static_cast<size_t>(size)) return -1;
  std::memcpy(buf, s.c_str(), s.size() + 1);
  return 0;
}

int DosDrives::ChDir(const char* path) {
  Resolved r = ResolvePath(path, true);
  if (!r.ok || !r.is_dir) return -1;
  drives_[r.drive].cwd = std::move(r.dos);
  return 0;
}

int DosDrives::FindFirst(const char* pattern, uint8_t attrib, DosFindData& out) {
  found_.clear();
  found_next_ = 0;
  if (!pattern) return -1;
  std::string pat(pattern);
  size_t cut = pat.find_last_of("\\/");
  std::string dir_part;
  std::string name_part;
  if (cut != std::string::npos) {
    dir_part = pat.substr(0, cut + 1);
    name_part = pat.substr(cut + 1);
  } else if (pat.size() >= 2 && pat[1] == ':') {
    dir_part = pat.substr(0, 2);
    name_part = pat.substr(2);
  } else {
    name_part = pat;
  }
  if (name_part.empty()) return -1;
  // A bare "C:" names the current directory of that drive.
  if (dir_part.empty() || (dir_part.size() == 2 && dir_part[1] == ':')) dir_part += ".";
  Resolved r = ResolvePath(dir_part.c_str(), true);
  if (!r.ok || !r.is_dir) return -1;
  const uint8_t special = kAttrHidden | kAttrSystem | kAttrDirectory;
  auto add = [&](const std::string& name, uint8_t a, uint32_t size) {
    if ((a & special & ~attrib) != 0) return;
    if (!MatchDosPattern(name_part.c_str(), name.c_str())) return;
    DosFindData f;
    const size_t len = std::min(name.size(), sizeof f.name - 1);
    std::memcpy(f.name, name.data(), len);
    f.name[len] = 0;
    f.attrib = a;
    f.size = size;
    found_.push_back(f);
  };
  if (!r.dos.empty()) {
    add(".", kAttrDirectory, 0);
    add("..", kAttrDirectory, 0);
  }
  for (const DosDirEntry& e : ListDosDirectory(r.host, drives_[r.drive].host_root))
    add(e.dos_name, e.attrib, e.size);
  return FindNext(out);
}

int DosDrives::FindNext(DosFindData& out) {
  if (found_next_ >= found_.size()) return -1;
  out = found_[found_next_++];
  return 0;
}

}  // namespace kw::host
