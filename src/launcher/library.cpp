#include "launcher/library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/safe_files.h"
#include "launcher/frontend.h"

namespace kw::launcher {

namespace fs = std::filesystem;

namespace {

using host::FileResult;
using host::SafeDir;

// Largest file of a set-up copied.
constexpr size_t kMaxSetupFileBytes = 64u << 20;

// Prefix of the folder a first run makes its library in.
constexpr char kNewLibraryPrefix[] = ".kw-new-";

// The reader's state, which a set-up never hands on.
bool IsReaderState(const std::string& file_name) {
  std::string name = file_name;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name == "KW.SAV" || (name.size() > 4 && name.compare(name.size() - 4, 4, ".KWP") == 0) ||
         (name.size() > 4 && name.compare(name.size() - 4, 4, ".KW$") == 0);
}

// What entry `name` of the set-up folder `from` is, links followed (the
// set-up is the installed program's own): 0 when it cannot be seen.
mode_t SetupType(const SafeDir& from, const std::string& name) {
  struct stat st;
  return ::fstatat(from.fd(), name.c_str(), &st, 0) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Reads the set-up's regular file `name` of `from` without blocking.
bool ReadSetupFile(const SafeDir& from, const std::string& name, std::string* data, std::string* error) {
  int fd;
  do {
    fd = ::openat(from.fd(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  host::UniqueFd owned(fd);
  struct stat st;
  int err = fd < 0 ? errno : 0;
  FileResult r = fd < 0                                        ? FileResult::Failed
                 : ::fstat(fd, &st) != 0                       ? FileResult::Failed
                 : !S_ISREG(st.st_mode)                        ? FileResult::NotRegular
                                                               : host::ReadBounded(fd, kMaxSetupFileBytes, data, &err);
  if (r == FileResult::Ok) return true;
  *error = "cannot read the default set-up " + from.Shown(name) + ": " + host::DescribeResult(r, err, kMaxSetupFileBytes);
  return false;
}

// Copies `data` as the new file `name` of `to`: written whole under a
// temporary name first, then named only if the name is still free.
bool CopyInto(const SafeDir& to, const std::string& name, const std::string& data, std::string* error) {
  host::TempFile t = host::CreateTempAt(to.fd(), "setup-");
  bool ok = t.fd.ok();
  if (ok) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ::fchmod(t.fd.get(), 0666 & ~mask) == 0 && host::WriteAllAndFlush(t.fd.get(), data);
    int saved = errno;
    t.fd.Reset();
    errno = saved;
    if (ok && !host::RenameNoReplaceAt(to.fd(), t.name, name) && errno != EEXIST) ok = false;
    saved = errno;
    host::RemoveAt(to.fd(), t.name);  // gone already when it was named
    errno = saved;
  }
  if (!ok) *error = "cannot copy into the library " + to.Shown(name) + ": " + std::strerror(errno);
  return ok;
}

// Copies the files and folders of `from` into `to` that `to` lacks, the
// reader's state left out; never through a link in `to`.
bool CopyMissing(const SafeDir& from, const SafeDir& to, bool recursive, std::string* error, int depth = 16) {
  std::vector<host::FolderEntry> entries;
  if (!host::ListFolder(from.fd(), &entries)) {
    *error = "cannot read the default set-up " + from.shown() + ": " + std::strerror(errno);
    return false;
  }
  for (const host::FolderEntry& e : entries) {
    struct stat st;
    if (IsReaderState(e.name) || ::fstatat(to.fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!recursive || IsReaderState(e.name) || !S_ISDIR(st.st_mode)) continue;
    }
    mode_t type = SetupType(from, e.name);
    if (type == S_IFDIR) {
      if (!recursive || depth <= 0) continue;
      if (!host::MakeFolderAt(to.fd(), e.name)) {
        *error = "cannot make the folder " + to.Shown(e.name) + ": " + std::strerror(errno);
        return false;
      }
      SafeDir sub_from(host::UniqueFd(::openat(from.fd(), e.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                       from.Shown(e.name));
      SafeDir sub_to = to.Sub(e.name);
      if (!sub_from.ok() || !sub_to.ok()) {
        *error = "cannot copy the folder " + from.Shown(e.name) + " into the library";
        return false;
      }
      if (!CopyMissing(sub_from, sub_to, true, error, depth - 1)) return false;
    } else if (type == S_IFREG) {
      std::string data;
      if (!ReadSetupFile(from, e.name, &data, error) || !CopyInto(to, e.name, data, error)) return false;
    }
  }
  return true;
}

// Removes what first runs that were killed left beside the library: their
// folders `.kw-new-*`. Called with the folder locked, so that no first run
// is under way.
void RemoveUnfinished(const SafeDir& parent) {
  std::vector<host::FolderEntry> entries;
  if (!host::ListFolder(parent.fd(), &entries)) return;
  for (const host::FolderEntry& e : entries) {
    if (e.type == S_IFDIR && e.name.rfind(kNewLibraryPrefix, 0) == 0) host::RemoveTreeAt(parent.fd(), e.name);
  }
}

// Makes the library `name` in `parent` whole from `setup` in a folder of its
// own, renamed to `name` in one step.
bool MakeLibrary(const SafeDir& parent, const std::string& name, const std::string& setup, std::string* error) {
  std::string temp;
  if (!host::MakeTempFolderAt(parent.fd(), kNewLibraryPrefix, &temp)) {
    *error = "cannot make the library " + parent.Shown(name) + ": " + std::strerror(errno);
    return false;
  }
  SafeDir made = parent.Sub(temp);
  bool ok = made.ok();
  if (ok && !setup.empty()) {
    SafeDir from = SafeDir::AtPath(setup);
    ok = from.ok() ? CopyMissing(from, made, true, error)
                   : (*error = "cannot read the default set-up " + setup + ": " + std::strerror(errno), false);
  }
  if (ok) {
    ok = host::MakeFolderAt(made.fd(), "KW") && host::MakeFolderAt(made.fd(), kBooksFolder) &&
         ::fchmod(made.fd(), 0755 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }()) == 0 &&
         host::FlushFolder(made.fd());
    if (!ok) *error = "cannot make the library " + parent.Shown(name) + ": " + std::strerror(errno);
  }
  if (ok && !host::RenameNoReplaceAt(parent.fd(), temp, name)) {
    // Another run may have made the library meanwhile: then its own stays.
    struct stat st;
    if (::fstatat(parent.fd(), name.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) {
      *error = "cannot make the library " + parent.Shown(name) + ": " + std::strerror(errno);
      ok = false;
    }
  }
  host::RemoveTreeAt(parent.fd(), temp);
  host::FlushFolder(parent.fd());
  return ok;
}

}  // namespace

std::string LibraryDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/kw";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/kw";
  return {};
}

std::string SetupDir() {
  std::string bin = BinaryDir();
  if (bin.empty()) return {};
  for (const std::string& rel : {std::string(KW_SETUP_DIR_FROM_BIN), std::string("dos")}) {
    fs::path dir = fs::path(bin) / rel;
    std::error_code ec;
    if (fs::is_regular_file(dir / "KW" / "KW.cfg", ec)) return fs::weakly_canonical(dir, ec).string();
  }
  return {};
}

bool PrepareLibrary(const std::string& library, const std::string& setup, std::string* error) {
  std::string parent_path, name;
  host::SplitHostPath(library, &parent_path, &name);
  if (name.empty() || name == "." || name == ".." || !host::MakeFolderPath(parent_path)) {
    *error = "cannot make the library " + library + ": " + std::strerror(errno);
    return false;
  }
  SafeDir parent = SafeDir::AtPath(parent_path);
  if (!parent.ok()) {
    *error = "cannot make the library " + library + ": " + std::strerror(errno);
    return false;
  }
  {
    // First runs one at a time: whatever `.kw-new-*` folder is seen under
    // the lock was left by one that was killed.
    host::FolderLock lock(parent.fd());
    RemoveUnfinished(parent);
    struct stat st;
    if (::fstatat(parent.fd(), name.c_str(), &st, 0) != 0) {
      if (::fstatat(parent.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        *error = "the library " + library + " is not a folder";
        return false;
      }
      if (!MakeLibrary(parent, name, setup, error)) return false;
    } else if (!S_ISDIR(st.st_mode)) {
      *error = "the library " + library + " is not a folder";
      return false;
    }
  }
  // The library is the user's: links in its own path are followed as given.
  SafeDir lib = SafeDir::AtPath(library);
  if (!lib.ok()) {
    *error = "the library " + library + " is not a folder";
    return false;
  }
  if (!setup.empty()) {
    SafeDir from = SafeDir::AtPath(setup + "/KW");
    if (from.ok()) {
      if (!host::MakeFolderAt(lib.fd(), "KW")) {
        *error = "cannot make the folder " + lib.Shown("KW") + ": " + std::strerror(errno);
        return false;
      }
      SafeDir to = lib.Sub("KW");
      if (!to.ok() || !CopyMissing(from, to, false, error)) {
        if (!to.ok()) *error = "the program's folder " + lib.Shown("KW") + " is not a folder";
        return false;
      }
    }
  }
  if (!host::MakeFolderAt(lib.fd(), kBooksFolder)) {
    *error = "cannot make the books folder " + lib.Shown(kBooksFolder);
    return false;
  }
  return true;
}

}  // namespace kw::launcher
