/*
 * Reads, replaces, lists and removes host files, working mainly on single names inside a folder
 * held open by descriptor. Replacing a file has a fixed order: WriteAtomicAt checks what stands at
 * the name, writes and flushes a temporary file in the same folder, then renames it over the name,
 * so a reader finds the old content or the new, never a part. WriteFileSafely does the same from a
 * host path by opening its folder first. Steps that pass through Injected can be made to fail by a
 * hook, which exercises the error paths.
 */
#include "host/safe_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/syscall.h>
#endif

namespace kw::host {

namespace {

// Injected asks this hook before a step: 0 lets the step run, any other value becomes errno and
// the step counts as failed without being tried.
std::atomic<FileFaultHook> fault_hook{nullptr};
std::atomic<bool> use_unnamed{true};

// True when the step is to fail (errno set to the injected error).
bool Injected(FileStep step) {
  FileFaultHook hook = fault_hook.load();
  if (!hook) return false;
  int e = hook(step);
  if (e == 0) return false;
  errno = e;
  return true;
}

mode_t Umask() {
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

}  // namespace

std::string RandomLetters(size_t n) {
  static std::mt19937_64 generator;
  static pid_t seeded_for = 0;
  // A forked child inherits the generator's state and would draw the same names as its parent, so
  // a changed process id forces a new seed.
  if (seeded_for != ::getpid()) {
    seeded_for = ::getpid();
    std::random_device device;
    std::seed_seq seed{device(), device(), static_cast<unsigned>(seeded_for),
                       static_cast<unsigned>(std::time(nullptr))};
    generator.seed(seed);
  }
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(kChars[generator() % 36]);
  return s;
}

void SetFileFaultHook(FileFaultHook hook) { fault_hook = hook; }

// Device and inode together identify a file whatever name or link led to it, which is how
// WriteAtomicAt recognizes an input under another name.
FileId IdOf(const struct stat& st) {
  FileId id;
  id.known = true;
  id.dev = st.st_dev;
  id.ino = st.st_ino;
  return id;
}

std::string DescribeResult(FileResult result, int err, size_t max_bytes) {
  switch (result) {
    case FileResult::Ok: return "done";
    case FileResult::Missing: return "not found";
    case FileResult::NotRegular: return "not a regular file";
    case FileResult::Folder: return "a folder";
    case FileResult::TooLarge: return "larger than " + std::to_string(max_bytes) + " bytes";
    case FileResult::Unreadable:
      // ReadRegularAt leaves err at 0 when it refuses a file for its permission bits, so there is
      // no system message to add.
      return err ? std::string("cannot be read: ") + std::strerror(err) : "cannot be read (no read permission)";
    case FileResult::ReadOnly: return "read-only";
    case FileResult::SameAsInput: return "is the input itself";
    case FileResult::Failed: return std::strerror(err);
  }
  return "?";
}

SafeDir::SafeDir(UniqueFd fd, std::string shown)
    : fd_(std::make_shared<UniqueFd>(std::move(fd))), shown_(std::move(shown)) {}

// Links in the path are followed here, unlike in Sub, which goes down through OpenBeneath. On
// failure the result is not ok and errno tells why.
SafeDir SafeDir::AtPath(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return SafeDir();
  return SafeDir(UniqueFd(fd), path);
}

// Builds the path for messages: in "out" the name "a" shows as "out/a", in "/" as "/a", and in "."
// as plain "a".
std::string SafeDir::Shown(const std::string& name) const {
  if (shown_.empty() || shown_ == ".") return name;
  return shown_.back() == '/' ? shown_ + name : shown_ + "/" + name;
}

SafeDir SafeDir::Sub(const std::string& name) const {
  if (!ok()) return SafeDir();
  UniqueFd sub = OpenBeneath(fd(), name, O_RDONLY | O_DIRECTORY);
  if (!sub.ok()) return SafeDir();
  return SafeDir(std::move(sub), Shown(name));
}

// Reads from the descriptor's current position to the end. After TooLarge or Failed, out still
// holds the bytes gathered so far, so its content counts only with Ok.
FileResult ReadBounded(int fd, size_t max_bytes, std::string* out, int* err) {
  out->clear();
  char buf[65536];
  for (;;) {
    if (Injected(FileStep::Read)) {
      *err = errno;
      return FileResult::Failed;
    }
    // One byte more than is left shows a longer file.
    const size_t left = max_bytes - out->size();
    // With max_bytes 10 and 4 bytes held, left is 6 and 7 are asked for; getting all 7 makes 11,
    // which is TooLarge. At left 0 one byte is still asked for, to tell a file of exactly the
    // limit from a longer one.
    ssize_t n = ::read(fd, buf, left < sizeof buf ? left + 1 : sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *err = errno;
      return FileResult::Failed;
    }
    if (n == 0) return FileResult::Ok;
    if (out->size() + static_cast<size_t>(n) > max_bytes) return FileResult::TooLarge;
    out->append(buf, static_cast<size_t>(n));
  }
}

FileResult ReadRegularAt(int dir, const std::string& name, size_t max_bytes, std::string* out,
                         int* err, FileId* id) {
  *err = 0;
  out->clear();
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The type is checked afterwards on the open
  // descriptor, so the file checked is the file read.
  UniqueFd fd = OpenBeneath(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!fd.ok()) {
    *err = errno;
    if (errno == ENOENT) return FileResult::Missing;
    // A link (refused by O_NOFOLLOW or RESOLVE_NO_SYMLINKS), or a name that
    // leads out.
    if (errno == ELOOP || errno == EXDEV || errno == ENXIO) return FileResult::NotRegular;
    if (errno == EACCES) return FileResult::Unreadable;
    return FileResult::Failed;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) {
    *err = errno;
    return FileResult::Failed;
  }
  if (S_ISDIR(st.st_mode)) return FileResult::Folder;
  if (!S_ISREG(st.st_mode)) return FileResult::NotRegular;
  // A file with no read bit at all is refused even when the process has the privilege to open it.
  if ((st.st_mode & (S_IRUSR | S_IRGRP | S_IROTH)) == 0) return FileResult::Unreadable;
  // This spares reading a file known to be too long; ReadBounded still enforces the limit, as the
  // file may grow after this check.
  if (static_cast<unsigned long long>(st.st_size) > max_bytes) return FileResult::TooLarge;
  if (id) *id = IdOf(st);
  FileResult r = ReadBounded(fd.get(), max_bytes, out, err);
  if (r == FileResult::Failed) return FileResult::Unreadable;
  return r;
}

bool WriteAllAndFlush(int fd, std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    if (Injected(FileStep::Write)) return false;
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing sets no error of its own, so one is supplied for the caller to
      // report.
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // Reached for empty data too: nothing is written, but the file is still flushed.
  if (Injected(FileStep::Flush)) return false;
  return FlushToDisk(fd);
}

void UseUnnamedFiles(bool use) { use_unnamed = use; }

UniqueFd CreateUnnamedAt(int dir) {
  if (Injected(FileStep::Create)) return UniqueFd();
  if (!use_unnamed) {
    // WriteAtomicAt takes this error as a sign to use a named temporary file instead.
    errno = EOPNOTSUPP;
    return UniqueFd();
  }
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
  return OpenBeneath(dir, ".", O_TMPFILE | O_RDWR, 0600);
#else
  (void)dir;
  errno = EOPNOTSUPP;
  return UniqueFd();
#endif
}

// Gives the unnamed file a temporary name, not the final one, because linkat cannot replace an
// existing entry; the caller renames it into place afterwards. A name already taken leads to
// another random one, up to 100 tries.
bool NameUnnamedAt(int fd, int dir, std::string_view tag, std::string* name) {
#if defined(AT_EMPTY_PATH) && !defined(__EMSCRIPTEN__)
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string n = std::string(kTempPrefix) + std::string(tag) + RandomLetters(12);
    // AT_EMPTY_PATH needs a privilege; the descriptor's /proc link does not.
    if (::linkat(fd, "", dir, n.c_str(), AT_EMPTY_PATH) == 0 ||
        (errno != EEXIST && ::linkat(AT_FDCWD, proc.c_str(), dir, n.c_str(), AT_SYMLINK_FOLLOW) == 0)) {
      *name = std::move(n);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
#else
  (void)fd;
  (void)dir;
  (void)tag;
  (void)name;
  errno = EOPNOTSUPP;
#endif
  return false;
}

TempFile CreateTempAt(int dir, std::string_view tag, mode_t mode) {
  TempFile t;
  if (Injected(FileStep::Create)) return t;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = std::string(kTempPrefix) + std::string(tag) + RandomLetters(12);
    // O_EXCL makes the open fail if the name exists, so a file found there is never reused or
    // truncated; EEXIST just draws another name.
    UniqueFd fd = OpenBeneath(dir, name, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, mode);
    if (fd.ok()) {
      t.fd = std::move(fd);
      t.name = std::move(name);
      return t;
    }
    if (errno != EEXIST) return t;
  }
  errno = EEXIST;
  return t;
}

void RemoveTempFilesAt(int dir, std::string_view tag) {
  const std::string prefix = std::string(kTempPrefix) + std::string(tag);
  std::vector<FolderEntry> entries;
  if (!ListFolder(dir, &entries)) return;
  bool removed = false;
  for (const FolderEntry& e : entries) {
    // RemoveAt stands before the "or" so that it runs for every match, even once removed is true.
    if (e.type != S_IFDIR && e.name.rfind(prefix, 0) == 0) removed = RemoveAt(dir, e.name) || removed;
  }
  if (removed) FlushFolder(dir);
}

// Tries three ways in turn: a rename that refuses an existing target, a hard link followed by
// removing the old name, and a plain rename after a check. Only errors that mean a way is
// unsupported lead to the next; others, such as EEXIST, are final. The last way has a gap between
// check and rename, hence its need for the lock.
bool RenameNoReplaceAt(int dir, const std::string& from, const std::string& to) {
  if (Injected(FileStep::Rename)) return false;
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && defined(SYS_renameat2)
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (::syscall(SYS_renameat2, dir, from.c_str(), dir, to.c_str(), kNoReplace) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
#endif
  if (::linkat(dir, from.c_str(), dir, to.c_str(), 0) == 0) {
    ::unlinkat(dir, from.c_str(), 0);
    return true;
  }
  if (errno != EMLINK && errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  // No hard links: the caller holds the folder's lock.
  struct stat st;
  if (::fstatat(dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  if (errno != ENOENT) return false;
  return ::renameat(dir, from.c_str(), dir, to.c_str()) == 0;
}

bool FlushFolder(int dir) {
  if (Injected(FileStep::FlushFolder)) return false;
  return FlushToDisk(dir);
}

bool RemoveAt(int dir, const std::string& name) {
  if (Injected(FileStep::Remove)) return false;
  if (::unlinkat(dir, name.c_str(), 0) == 0) return true;
  // These are the errors unlinkat gives for a folder, so the name is tried again as one; that
  // succeeds only if the folder is empty.
  if (errno != EISDIR && errno != EPERM) return false;
  return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0;
}

// A name that is already gone counts as removed, and a link is removed itself, not what it leads
// to. depth bounds the folder levels: with depth 1 a folder of plain files goes, but a folder
// inside it gets depth 0 and makes the result false.
bool RemoveTreeAt(int dir, const std::string& name, int depth) {
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return RemoveAt(dir, name);
  if (depth <= 0) return false;
  UniqueFd sub = OpenBeneath(dir, name, O_RDONLY | O_DIRECTORY);
  if (!sub.ok()) return false;
  std::vector<FolderEntry> entries;
  if (!ListFolder(sub.get(), &entries)) return false;
  bool ok = true;
  for (const FolderEntry& e : entries) {
    // The call stands before "&& ok" so that one failure does not stop the remaining entries from
    // being tried.
    ok = (e.type == S_IFDIR ? RemoveTreeAt(sub.get(), e.name, depth - 1) : RemoveAt(sub.get(), e.name)) && ok;
  }
  return ok && ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0;
}

bool MakeFolderAt(int dir, const std::string& name, mode_t mode) {
  if (Injected(FileStep::MakeFolder)) return false;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  if (::mkdirat(dir, name.c_str(), mode) == 0) return true;
  if (errno != EEXIST) return false;
  struct stat st;
  // A real folder already there is as good as a new one. A link to a folder is not, and errno is
  // set again below because fstatat may have changed it.
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) return true;
  errno = EEXIST;
  return false;
}

// Makes the missing folders from the top down: "a/b/c" goes through "a", "a/b" and "a/b/c".
// Folders made before a failure stay.
bool MakeFolderPath(const std::string& path, mode_t mode) {
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  size_t pos = 0;
  while (pos < path.size()) {
    size_t end = path.find('/', pos + 1);
    if (end == std::string::npos) end = path.size();
    std::string prefix = path.substr(0, end);
    pos = end;
    if (prefix.empty() || prefix == "/") continue;
    struct stat st;
    // stat follows links, so a link to a folder serves as a part of the path.
    if (::stat(prefix.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return false;
      }
      continue;
    }
    if (Injected(FileStep::MakeFolder)) return false;
    if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return true;
}

bool MakeTempFolderAt(int dir, std::string_view prefix, std::string* name, mode_t mode) {
  if (Injected(FileStep::MakeFolder)) return false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string n = std::string(prefix) + RandomLetters(10);
    if (::mkdirat(dir, n.c_str(), mode) == 0) {
      *name = n;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool ListFolder(int dir, std::vector<FolderEntry>* entries, size_t limit) {
  entries->clear();
  // Opening the folder anew gives this listing its own read position, so the caller's descriptor
  // is not moved and a second listing starts at the beginning.
  UniqueFd own = OpenBeneath(dir, ".", O_RDONLY | O_DIRECTORY);
  if (!own.ok()) return false;
  DIR* d = ::fdopendir(own.get());
  if (!d) return false;
  // From here closedir closes the descriptor; if own kept it, it would be closed twice.
  own.Release();
  // readdir returns null both at the end and on an error, and only errno tells them apart. It is
  // cleared again after each entry because fstatat may set it. Stopping at limit leaves it 0, so a
  // shortened list still returns true.
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    if (entries->size() >= limit) break;
    FolderEntry fe;
    fe.name = e->d_name;
    struct stat st;
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) fe.type = st.st_mode & S_IFMT;
    entries->push_back(std::move(fe));
    errno = 0;
  }
  bool ok = errno == 0;
  ::closedir(d);
  return ok;
}

// flock belongs to the open file, not the process, so opening the folder anew makes two locks
// within one process exclude each other too. Closing fd_ in the destructor releases the lock.
FolderLock::FolderLock(int dir) : fd_(OpenBeneath(dir, ".", O_RDONLY | O_DIRECTORY)) {
  if (!fd_.ok()) return;
  int rc;
  do {
    rc = ::flock(fd_.get(), LOCK_EX);
  } while (rc != 0 && errno == EINTR);
}

FolderLock::~FolderLock() = default;

FileResult WriteAtomicAt(int dir, const std::string& name, std::string_view data,
                         const WriteRules& rules, int* err) {
  *err = 0;
  // fchmod ignores the umask, so it is applied here: 0666 under a umask of 022 gives 0644. An
  // existing regular file passes on its own permission bits instead.
  mode_t mode = rules.mode & ~Umask();
  struct stat st;
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return FileResult::Folder;
    if (S_ISREG(st.st_mode)) {
      // The final rename needs write permission on the folder only and would replace a read-only
      // file, so the file's own bit is checked here.
      if ((st.st_mode & S_IWUSR) == 0) return FileResult::ReadOnly;
      mode = st.st_mode & 0777;
    }
    struct stat to;
    // The name may be a link to an input, so both the entry itself and what it leads to are
    // compared.
    const bool leads = ::fstatat(dir, name.c_str(), &to, 0) == 0;
    for (const FileId& input : rules.inputs) {
      if (IdOf(st) == input || (leads && IdOf(to) == input)) return FileResult::SameAsInput;
    }
  } else if (errno != ENOENT) {
    *err = errno;
    return FileResult::Failed;
  }
  // Written unnamed where the system can (a run killed while it writes
  // leaves nothing), named only once whole; else under a temporary name.
  auto unsupported = [](int e) {
    // Some of these can also be real refusals, such as EACCES for a folder closed to writing; the
    // named attempt then fails as well and reports its own error.
    return e == EOPNOTSUPP || e == ENOTSUP || e == EISDIR || e == EINVAL || e == ENOENT || e == EPERM ||
           e == EACCES;
  };
  TempFile t;
  t.fd = CreateUnnamedAt(dir);
  bool ok = t.fd.ok();
  // Kept at once after each step, since later calls such as close or unlinkat may overwrite errno
  // before it is reported.
  int saved = errno;
  if (!ok && !unsupported(saved)) {
    *err = saved;
    return FileResult::Failed;
  }
  if (ok) {
    ok = ::fchmod(t.fd.get(), mode) == 0 && WriteAllAndFlush(t.fd.get(), data);
    saved = errno;
    if (ok && Injected(FileStep::Rename)) {
      ok = false;
      saved = errno;
    }
    if (!ok) {
      *err = saved;
      return FileResult::Failed;
    }
    if (!NameUnnamedAt(t.fd.get(), dir, rules.temp_tag, &t.name)) {
      saved = errno;
      if (!unsupported(saved)) {
        *err = saved;
        return FileResult::Failed;
      }
      t.fd.Reset();  // no way to name it here: written again under a name
    }
  }
  if (!t.fd.ok()) {
    // Starts with 0600, so other users cannot open the file before fchmod gives it the final mode.
    t = CreateTempAt(dir, rules.temp_tag, 0600);
    if (!t.fd.ok()) {
      *err = errno;
      return FileResult::Failed;
    }
    ok = ::fchmod(t.fd.get(), mode) == 0 && WriteAllAndFlush(t.fd.get(), data);
    saved = errno;
    if (ok && Injected(FileStep::Rename)) {
      ok = false;
      saved = errno;
    }
  }
  int fd = t.fd.Release();
  // Some file systems report a failed write only at close, so the file must close cleanly before
  // it may replace the old one.
  if (::close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::renameat(dir, t.name.c_str(), dir, name.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    if (!t.name.empty()) ::unlinkat(dir, t.name.c_str(), 0);
    *err = saved;
    return FileResult::Failed;
  }
  // The new file is in place: a folder that cannot be flushed does not undo
  // it, and the caller must not take it back as if it were not.
  (void)FlushFolder(dir);
  return FileResult::Ok;
}

FileId IdOfPath(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? IdOf(st) : FileId();
}

// "out.txt" gives "." and "out.txt", "/a" gives "/" and "a", and "d/" gives "d" with an empty
// name, which WriteFileSafely rejects as a folder.
void SplitHostPath(const std::string& path, std::string* folder, std::string* name) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    *folder = ".";
    *name = path;
  } else {
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

bool WriteFileSafely(const std::string& path, std::string_view data, const WriteRules& rules,
                     std::string* error) {
  std::string folder, name;
  SplitHostPath(path, &folder, &name);
  if (name.empty() || name == "." || name == "..") {
    *error = path + ": " + DescribeResult(FileResult::Folder, 0);
    return false;
  }
  SafeDir dir = SafeDir::AtPath(folder);
  if (!dir.ok()) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  int err = 0;
  FileResult r = WriteAtomicAt(dir.fd(), name, data, rules, &err);
  if (r != FileResult::Ok) *error = path + ": " + DescribeResult(r, err);
  return r == FileResult::Ok;
}

}  // namespace kw::host
