#include "books/library_setup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "books/library_config.h"

namespace kwimport {

namespace {

using kw::host::FileResult;
using kw::host::SafeDir;


// Largest file of a set-up copied.
constexpr size_t kMaxSetupFileBytes = 64u << 20;

// The tag of the temporary files a copy of the set-up makes.
constexpr char kSetupTempTag[] = "setup-";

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
  kw::host::UniqueFd owned(fd);
  struct stat st;
  int err = fd < 0 ? errno : 0;
  FileResult r = fd < 0                                        ? FileResult::Failed
                 : ::fstat(fd, &st) != 0                       ? FileResult::Failed
                 : !S_ISREG(st.st_mode)                        ? FileResult::NotRegular
                                                               : kw::host::ReadBounded(fd, kMaxSetupFileBytes, data, &err);
  if (r == FileResult::Ok) return true;
  *error = "cannot read the default set-up " + from.Shown(name) + ": " + kw::host::DescribeResult(r, err, kMaxSetupFileBytes);
  return false;
}

// Copies `data` as the new file `name` of `to`: written whole under a
// temporary name first, then named only if the name is still free.
bool CopyInto(const SafeDir& to, const std::string& name, const std::string& data, std::string* error) {
  kw::host::TempFile t = kw::host::CreateTempAt(to.fd(), kSetupTempTag);
  bool ok = t.fd.ok();
  if (ok) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ::fchmod(t.fd.get(), 0666 & ~mask) == 0 && kw::host::WriteAllAndFlush(t.fd.get(), data);
    int saved = errno;
    t.fd.Reset();
    errno = saved;
    if (ok && !kw::host::RenameNoReplaceAt(to.fd(), t.name, name) && errno != EEXIST) ok = false;
    saved = errno;
    kw::host::RemoveAt(to.fd(), t.name);  // gone already when it was named
    errno = saved;
  }
  if (!ok) *error = "cannot copy into the library " + to.Shown(name) + ": " + std::strerror(errno);
  return ok;
}

// Copies the files and folders of `from` into `to` that `to` lacks, the
// reader's state left out; never through a link in `to`.
bool CopyMissing(const SafeDir& from, const SafeDir& to, bool recursive, std::string* error, int depth = 16) {
  // What a killed copy left here (the caller holds the lock all copies take).
  kw::host::RemoveTempFilesAt(to.fd(), kSetupTempTag);
  std::vector<kw::host::FolderEntry> entries;
  if (!kw::host::ListFolder(from.fd(), &entries)) {
    *error = "cannot read the default set-up " + from.shown() + ": " + std::strerror(errno);
    return false;
  }
  for (const kw::host::FolderEntry& e : entries) {
    struct stat st;
    if (IsReaderState(e.name) || ::fstatat(to.fd(), e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      if (!recursive || IsReaderState(e.name) || !S_ISDIR(st.st_mode)) continue;
    }
    mode_t type = SetupType(from, e.name);
    if (type == S_IFDIR) {
      if (!recursive || depth <= 0) continue;
      if (!kw::host::MakeFolderAt(to.fd(), e.name)) {
        *error = "cannot make the folder " + to.Shown(e.name) + ": " + std::strerror(errno);
        return false;
      }
      SafeDir sub_from(kw::host::UniqueFd(::openat(from.fd(), e.name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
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
  std::vector<kw::host::FolderEntry> entries;
  if (!kw::host::ListFolder(parent.fd(), &entries)) return;
  for (const kw::host::FolderEntry& e : entries) {
    if (e.type == S_IFDIR && e.name.rfind(kNewLibraryPrefix, 0) == 0) kw::host::RemoveTreeAt(parent.fd(), e.name);
  }
}

// Makes the library `name` in `parent` whole from `setup` in a folder of its
// own, renamed to `name` in one step.
bool MakeLibrary(const SafeDir& parent, const std::string& name, const std::string& setup, std::string* error) {
  std::string temp;
  if (!kw::host::MakeTempFolderAt(parent.fd(), kNewLibraryPrefix, &temp)) {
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
    ok = kw::host::MakeFolderAt(made.fd(), "KW") && kw::host::MakeFolderAt(made.fd(), kBooksFolderName) &&
         ::fchmod(made.fd(), 0755 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }()) == 0 &&
         kw::host::FlushFolder(made.fd());
    if (!ok) *error = "cannot make the library " + parent.Shown(name) + ": " + std::strerror(errno);
  }
  if (ok && !kw::host::RenameNoReplaceAt(parent.fd(), temp, name)) {
    // Another run may have made the library meanwhile: then its own stays.
    struct stat st;
    if (::fstatat(parent.fd(), name.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode)) {
      *error = "cannot make the library " + parent.Shown(name) + ": " + std::strerror(errno);
      ok = false;
    }
  }
  kw::host::RemoveTreeAt(parent.fd(), temp);
  kw::host::FlushFolder(parent.fd());
  return ok;
}


// The DOS folder of `exe` with its trailing backslash.
std::string ProgramDirOf(const std::string& exe) { return exe.substr(0, exe.rfind('\\') + 1); }

// The Height of the KW font at DOS path `dos` (1 or 2); `def` when it cannot
// be read.
int FontHeight(const kw::host::DosDrives& drives, const std::string& dos, int def) {
  std::string data;
  int err = 0;
  if (dos.empty() || drives.ReadWholeFile(dos.c_str(), 1 << 20, &data, &err) != kw::host::FileResult::Ok ||
      data.size() < 4)
    return def;
  int height = static_cast<unsigned char>(data[2]) | static_cast<unsigned char>(data[3]) << 8;
  return height == 1 || height == 2 ? height : def;
}

// C:\BOOKS held open, made when missing.
kw::host::SafeDir BooksFolder(const kw::host::DosDrives& drives, std::string* error) {
  kw::host::UniqueFd fd = drives.OpenFolderFd(kBooksFolder);
  if (!fd.ok() && drives.MakeFolder(kBooksFolder) == 0) fd = drives.OpenFolderFd(kBooksFolder);
  if (!fd.ok()) {
    *error = std::string("cannot make the books folder ") + kBooksFolder;
    return {};
  }
  std::string shown = drives.Resolve(kBooksFolder, true);
  return kw::host::SafeDir(std::move(fd), shown.empty() ? std::string(kBooksFolder) : shown);
}

}  // namespace

bool ReadLibrarySetup(const kw::host::DosDrives& drives, const std::string& exe, bool strip_licence,
                      LibrarySetup* setup, std::string* error) {
  *setup = LibrarySetup{};
  std::string cfg_dos = exe;
  size_t dot = cfg_dos.rfind('.');
  if (dot != std::string::npos && dot > cfg_dos.rfind('\\')) cfg_dos.erase(dot);
  cfg_dos += ".cfg";
  std::string text;
  int err = 0;
  kw::host::FileResult read = drives.ReadWholeFile(cfg_dos.c_str(), 1 << 20, &text, &err);
  if (read != kw::host::FileResult::Ok && read != kw::host::FileResult::Missing) {
    *error = cfg_dos + ": " + kw::host::DescribeResult(read, err, 1 << 20);
    return false;
  }
  ReaderConfig config = ReadReaderConfig(text, ProgramDirOf(exe));
  if (!config.code_page_error.empty()) {
    *error = cfg_dos + ": " + config.code_page_error;
    return false;
  }
  PlaceOptions& place = setup->place;
  for (const std::string& font : config.text_fonts) {
    std::string path = drives.Resolve(font.c_str(), true);
    if (!path.empty()) place.split.fonts.push_back(path);
  }
  place.split.title_height = FontHeight(drives, config.title_font, 1);
  place.split.status_height = FontHeight(drives, config.status_font, 1);
  place.split.no_frame = !config.frame;
  place.split.code_page = config.code_page;
  place.extension = config.extension;
  place.strip_licence = strip_licence;
  setup->import.code_page = config.code_page;
  setup->import.strip_licence = strip_licence;
  setup->books = BooksFolder(drives, error);
  return setup->books.ok();
}

bool PrepareLibrary(const std::string& library, const std::string& setup, std::string* error) {
  std::string parent_path, name;
  kw::host::SplitHostPath(library, &parent_path, &name);
  if (name.empty() || name == "." || name == ".." || !kw::host::MakeFolderPath(parent_path)) {
    *error = "cannot make the library " + library + ": " + std::strerror(errno);
    return false;
  }
  SafeDir parent = SafeDir::AtPath(parent_path);
  if (!parent.ok()) {
    *error = "cannot make the library " + library + ": " + std::strerror(errno);
    return false;
  }
  // Preparations one at a time: whatever `.kw-new-*` folder, or temporary
  // file of a copy into the program's folder, is seen under the lock was
  // left by a run that was killed.
  kw::host::FolderLock lock(parent.fd());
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
  // The library is the user's: links in its own path are followed as given.
  SafeDir lib = SafeDir::AtPath(library);
  if (!lib.ok()) {
    *error = "the library " + library + " is not a folder";
    return false;
  }
  if (!setup.empty()) {
    SafeDir from = SafeDir::AtPath(setup + "/KW");
    if (from.ok()) {
      if (!kw::host::MakeFolderAt(lib.fd(), "KW")) {
        *error = "cannot make the folder " + lib.Shown("KW") + ": " + std::strerror(errno);
        return false;
      }
      SafeDir to = lib.Sub("KW");
      if (!to.ok()) {
        *error = "the program's folder " + lib.Shown("KW") + " is not a folder";
        return false;
      }
      // Its folders too: the text fonts of the set-ups for other code pages.
      if (!CopyMissing(from, to, true, error)) return false;
    }
  }
  if (!kw::host::MakeFolderAt(lib.fd(), kBooksFolderName)) {
    *error = "cannot make the books folder " + lib.Shown(kBooksFolderName);
    return false;
  }
  return true;
}

}  // namespace kwimport
