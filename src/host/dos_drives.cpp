#include "host/dos_drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "host/dos_path.h"
#include "host/dos_stream.h"

namespace kw::host {

bool DosDrives::Configure(const std::vector<DriveMapping>& drives, const std::string& cwd,
                          std::string* error) {
  auto fail = [&](const std::string& msg) {
    if (error) *error = msg;
    return false;
  };
  for (Drive& d : drives_) d = Drive();
  folders_.Clear();
  found_.clear();
  found_next_ = 0;
  for (const DriveMapping& m : drives) {
    char letter = UpperAscii(m.letter);
    if (letter < 'A' || letter > 'Z') return fail(std::string("bad drive letter '") + m.letter + "'");
    std::string real = RealPath(m.host_dir);
    struct stat st;
    if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return fail("drive " + std::string(1, letter) + ": directory not found: " + m.host_dir);
    int fd;
    do {
      fd = ::open(real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail("drive " + std::string(1, letter) + ": directory cannot be read: " + m.host_dir);
    Drive& d = drives_[letter - 'A'];
    d.mapped = true;
    d.host_root = real;
    d.root = std::make_shared<const UniqueFd>(fd);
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
  SplitPath s = SplitDosPath(cwd.c_str(), default_drive_);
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
  int i = UpperAscii(letter) - 'A';
  if (i < 0 || i >= 26 || !drives_[i].mapped) return {};
  return drives_[i].host_root;
}

namespace {

// Opens the regular file `name` in folder `dir` with `flags`, not through a
// link. The open does not wait (a pipe swapped in for the file must not hang
// it); the file's type is then checked on the open descriptor itself, and
// only a regular file is kept, in blocking mode, its status in `status`
// when given.
UniqueFd OpenRegular(int dir, const std::string& name, int flags, struct stat* status) {
  UniqueFd fd = OpenBeneath(dir, name, flags | O_NONBLOCK | O_NOCTTY);
  if (!fd.ok()) return fd;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return UniqueFd();
  if (status) *status = st;
  int fl = ::fcntl(fd.get(), F_GETFL);
  if (fl < 0 || ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK) != 0) return UniqueFd();
  return fd;
}

}  // namespace

// Follows r.entry, an entry of the folder `chain` has reached, to where it
// leads: into it when it is a folder, to r.target when it is a regular file.
// False for anything else, or a link that leads nowhere inside the drive.
bool DosDrives::Reach(DirChain& chain, Resolved& r, int* links) {
  std::string final;
  if (!chain.Land(r.entry, &final, &r.st, links)) return false;
  if (S_ISDIR(r.st.st_mode)) {
    r.is_dir = true;
    return chain.Enter(final);
  }
  if (!S_ISREG(r.st.st_mode)) return false;
  r.is_dir = false;
  r.target_dir = chain;
  r.target = final;
  return true;
}

DosDrives::Resolved DosDrives::ResolvePath(const char* dos_path, bool must_exist) const {
  Resolved r;
  if (!dos_path || !*dos_path || default_drive_ < 0) return r;
  SplitPath s = SplitDosPath(dos_path, default_drive_);
  if (s.drive < 0 || s.drive >= 26 || !drives_[s.drive].mapped) return r;
  const Drive& d = drives_[s.drive];
  std::vector<std::string> parts;
  if (!WalkDosPath(s, d.cwd, &parts)) return r;
  // Each name is looked up in its folder's DOS view and reached from the
  // folder's own handle, links followed only by DirChain (inside the drive).
  DirChain chain(d.root, d.host_root);
  r.drive = s.drive;
  r.is_dir = true;
  r.exists = true;
  r.dir = chain;
  r.entry = ".";
  r.host = d.host_root;
  if (::fstat(chain.fd(), &r.st) != 0) return Resolved();
  int links = kMaxLinks;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!r.is_dir) return Resolved();
    const std::string want = UpperAscii(parts[i]);
    const DosFolder* folder = folders_.Get(chain);
    if (!folder) return Resolved();
    const DosDirEntry* found = folder->Find(want);
    r.dir = chain;
    if (!found) {
      // A new name: only the last, only a valid DOS name, as written.
      if (i + 1 < parts.size() || must_exist || !IsValidDosName(parts[i])) return Resolved();
      r.exists = false;
      r.is_dir = false;
      r.entry = parts[i];
      r.host = JoinHost(r.host, parts[i]);
      r.dos.push_back(want);
      break;
    }
    r.entry = found->host_name;
    r.host = JoinHost(r.host, found->host_name);
    r.dos.push_back(found->dos_name);
    if (!Reach(chain, r, &links)) return Resolved();
  }
  if (r.exists && r.is_dir) {
    r.target_dir = chain;
    r.target = ".";
  }
  r.ok = true;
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
    DirChain chain(d.root, d.host_root);
    bool ok = true;
    size_t pos = 0;
    while (ok && pos < rest.size()) {
      size_t end = rest.find('/', pos);
      if (end == std::string::npos) end = rest.size();
      std::string name = rest.substr(pos, end - pos);
      pos = end + 1;
      if (name.empty()) continue;
      const DosFolder* folder = folders_.Get(chain);
      const DosDirEntry* it = folder ? folder->FindHost(name) : nullptr;
      ok = it != nullptr && !it->link;
      if (ok && pos < rest.size()) ok = chain.Enter(name);
      if (ok) dos += "\\" + it->dos_name;
    }
    if (!ok) continue;
    if (dos.size() == 2) dos += "\\";
    return dos;
  }
  return {};
}

namespace {

bool Writing(OpenMode mode) { return mode == OpenMode::WriteText || mode == OpenMode::WriteBinary; }

// DOS shows a file without its owner's write permission as read-only, and
// keeps it so whoever runs the reader: the permission bits decide, not
// whether this process could write it anyway.
bool ReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// A new file, never through whatever entry of that name might be there
// already (a link leading out of the drive, say).
UniqueFd CreateIn(int dir, const std::string& name) {
  return OpenBeneath(dir, name, O_WRONLY | O_CREAT | O_EXCL, 0666);
}

// Flushes a folder's entries to the disk. The move has taken place already:
// a folder that cannot be flushed does not undo it.
void SyncFolder(int dir) { (void)FlushToDisk(dir); }

}  // namespace

UniqueFd DosDrives::OpenFd(const char* path, OpenMode mode) {
  const bool write = Writing(mode);
  Resolved r = ResolvePath(path, !write);
  if (!r.ok || r.dos.empty() || (r.exists && r.is_dir)) return UniqueFd();
  if (!write) return OpenRegular(r.target_dir.fd(), r.target, O_RDONLY, nullptr);
  if (!r.exists) return CreateIn(r.dir.fd(), r.entry);
  if (ReadOnly(r.st)) return UniqueFd();
  struct stat st;
  UniqueFd fd = OpenRegular(r.target_dir.fd(), r.target, O_WRONLY, &st);
  if (fd.ok() && (ReadOnly(st) || ::ftruncate(fd.get(), 0) != 0)) fd.Reset();
  return fd;
}

UniqueFd DosDrives::CreateNewFd(const char* path) {
  Resolved r = ResolvePath(path, false);
  if (!r.ok || r.dos.empty() || r.exists) return UniqueFd();
  return CreateIn(r.dir.fd(), r.entry);
}

UniqueFd DosDrives::CreateUniqueFd(char* path, int size) {
  if (!path || size <= 0) return UniqueFd();
  std::string folder(path);
  const bool open_end = folder.empty() || folder.back() == '\\' || folder.back() == '/' ||
                        folder.back() == ':';
  const std::string prefix = open_end ? folder : folder + "\\";
  // The name fills what room the buffer has, up to eight characters.
  if (prefix.size() + 2 > static_cast<size_t>(size)) return UniqueFd();
  const size_t length = std::min<size_t>(8, static_cast<size_t>(size) - 1 - prefix.size());
  Resolved dir = ResolvePath(folder.empty() || folder.back() == ':' ? (folder + ".").c_str()
                                                                      : folder.c_str(),
                             true);
  if (!dir.ok || !dir.is_dir) return UniqueFd();
  const DosFolder* view = folders_.Get(dir.target_dir);
  if (!view) return UniqueFd();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Up to eight random letters and digits, as DOS shows names.
    std::string name = UpperAscii(RandomLetters(length));
    // No DOS name of the folder, its own or an alias (those hold a '~'), nor
    // any host entry of that name (the exclusive create sees to that).
    if (view->Find(name)) continue;
    UniqueFd fd = CreateIn(dir.target_dir.fd(), name);
    if (!fd.ok()) {
      if (errno == EEXIST) continue;
      return fd;
    }
    std::memcpy(path, (prefix + name).c_str(), prefix.size() + name.size() + 1);
    return fd;
  }
  return UniqueFd();
}

namespace {

// A stream of `mode` over the file `open` gives. The stream and its buffer
// come first, before any file is created or emptied.
template <typename OpenFile>
DosFile StreamOver(OpenMode mode, OpenFile open) {
  auto stream = std::make_unique<HostStream>(mode);
  UniqueFd fd = open();
  if (!fd.ok()) return nullptr;
  stream->Attach(fd.Release());
  return stream;
}

}  // namespace

DosFile DosDrives::Open(const char* path, OpenMode mode) {
  return StreamOver(mode, [&] { return OpenFd(path, mode); });
}

DosFile DosDrives::CreateNew(const char* path, OpenMode mode) {
  if (!Writing(mode)) return nullptr;
  return StreamOver(mode, [&] { return CreateNewFd(path); });
}

DosFile DosDrives::CreateUnique(char* path, int size, OpenMode mode) {
  if (!Writing(mode)) return nullptr;
  return StreamOver(mode, [&] { return CreateUniqueFd(path, size); });
}

int DosDrives::Remove(const char* path) {
  Resolved r = ResolvePath(path, true);
  if (!r.ok || r.dos.empty() || r.is_dir || ReadOnly(r.st)) return -1;
  return ::unlinkat(r.dir.fd(), r.entry.c_str(), 0) == 0 ? 0 : -1;
}

int DosDrives::Replace(const char* from, const char* to) {
  Resolved f = ResolvePath(from, true);
  if (!f.ok || f.dos.empty() || f.is_dir) return -1;
  Resolved t = ResolvePath(to, false);
  if (!t.ok || t.dos.empty() || (t.exists && (t.is_dir || ReadOnly(t.st)))) return -1;
  if (::renameat(f.dir.fd(), f.entry.c_str(), t.dir.fd(), t.entry.c_str()) != 0) return -1;
  // A power cut from now on leaves the old file or the whole new one.
  SyncFolder(t.dir.fd());
  struct stat a, b;
  if (::fstat(f.dir.fd(), &a) == 0 && ::fstat(t.dir.fd(), &b) == 0 &&
      (a.st_dev != b.st_dev || a.st_ino != b.st_ino)) {
    SyncFolder(f.dir.fd());
  }
  return 0;
}

UniqueFd DosDrives::OpenFolderFd(const char* path) const {
  Resolved r = ResolvePath(path, true);
  if (!r.ok || !r.is_dir) return UniqueFd();
  return OpenBeneath(r.target_dir.fd(), ".", O_RDONLY | O_DIRECTORY);
}

int DosDrives::MakeFolder(const char* path) const {
  Resolved r = ResolvePath(path, false);
  if (!r.ok || r.dos.empty()) return -1;
  if (r.exists) return r.is_dir ? 0 : -1;
  return MakeFolderAt(r.dir.fd(), r.entry) ? 0 : -1;
}

FileResult DosDrives::ReadWholeFile(const char* path, size_t max_bytes, std::string* out, int* err) const {
  *err = 0;
  out->clear();
  Resolved r = ResolvePath(path, true);
  if (!r.ok || r.dos.empty()) return FileResult::Missing;
  if (r.is_dir) return FileResult::Folder;
  return ReadRegularAt(r.target_dir.fd(), r.target, max_bytes, out, err);
}

FileResult DosDrives::WriteWholeFile(const char* path, std::string_view data, int* err,
                                     const WriteRules& rules) const {
  *err = 0;
  Resolved r = ResolvePath(path, false);
  if (!r.ok || r.dos.empty()) return FileResult::Missing;
  if (r.exists && r.is_dir) return FileResult::Folder;
  if (r.exists && ReadOnly(r.st)) return FileResult::ReadOnly;
  struct stat st;
  if (!r.exists && ::fstatat(r.dir.fd(), r.entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // An entry the drive does not show (a link out of it, a pipe) is left
    // alone, as a new file of the drives never takes its name; a file that
    // came since the folder was last read is replaced as any other.
    if (!S_ISREG(st.st_mode)) {
      *err = EEXIST;
      return FileResult::Failed;
    }
    if (ReadOnly(st)) return FileResult::ReadOnly;
  }
  return WriteAtomicAt(r.dir.fd(), r.entry, data, rules, err);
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
  std::string dir_part;
  std::string name_part;
  if (!SplitFindPattern(pattern, &dir_part, &name_part)) return -1;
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
  const DosFolder* folder = folders_.Get(r.target_dir, true);
  if (!folder) return -1;
  for (const DosDirEntry& e : folder->entries()) add(e.dos_name, e.attrib, e.size);
  return FindNext(out);
}

int DosDrives::FindNext(DosFindData& out) {
  if (found_next_ >= found_.size()) return -1;
  out = found_[found_next_++];
  return 0;
}

}  // namespace kw::host
