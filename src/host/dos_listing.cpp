#include "host/dos_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/dos_names.h"
#include "machine/machine.h"

namespace kw::host {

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

void DosAttributes(const std::string& host_name, const struct stat& st, uint8_t* attrib,
                   uint32_t* size) {
  uint8_t a = 0;
  uint32_t n = 0;
  if (S_ISDIR(st.st_mode)) {
    a |= kAttrDirectory;
  } else {
    a |= kAttrArchive;
    uint64_t bytes = static_cast<uint64_t>(st.st_size);
    n = bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
  }
  if (!host_name.empty() && host_name[0] == '.') a |= kAttrHidden;
  if ((st.st_mode & S_IWUSR) == 0) a |= kAttrReadOnly;
  *attrib = a;
  *size = n;
}

namespace {

// The status of `name` in folder `dir`, not through a link, in `st` (type,
// mode, size and inode); with its birth time in nanoseconds in `born`, or 0
// when the file system keeps none. One call where the system has statx.
bool StatEntry(int dir, const char* name, struct stat* st, uint64_t* born) {
#ifndef STATX_BTIME
  // No statx (the web build's C library): the inode number orders them.
  *born = 0;
  return ::fstatat(dir, name, st, AT_SYMLINK_NOFOLLOW) == 0;
#else
  struct statx sx;
  if (::statx(dir, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_BTIME,
              &sx) != 0) {
    return false;
  }
  *st = {};
  st->st_mode = sx.stx_mode;
  st->st_size = static_cast<off_t>(sx.stx_size);
  st->st_ino = static_cast<ino_t>(sx.stx_ino);
  *born = (sx.stx_mask & STATX_BTIME)
              ? static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1000000000ull + sx.stx_btime.tv_nsec
              : 0;
  return true;
#endif
}

// The names in folder `dir` but "." and "..", as readdir gives them; false
// when the folder cannot be read.
bool ReadNames(int dir, std::vector<std::string>* names) {
  UniqueFd own = OpenBeneath(dir, ".", O_RDONLY | O_DIRECTORY);
  if (!own.ok()) return false;
  DIR* d = ::fdopendir(own.get());
  if (!d) return false;
  own.Release();  // closedir closes it
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names->emplace_back(e->d_name);
  }
  ::closedir(d);
  return true;
}

// When an entry came into its folder: its birth time, then its inode.
struct Arrival {
  uint64_t born_ns = 0;
  uint64_t inode = 0;
};

// What host name `name` of the folder `chain` has reached shows as: true
// with `entry` filled (but its DOS name) when it is shown; `is_link` tells
// whether the name is a symbolic link, shown or not, and `arrival` when the
// name came into the folder.
bool ReadEntry(const DirChain& chain, const std::string& name, DosDirEntry* entry, bool* is_link,
               Arrival* arrival) {
  struct stat st;
  *is_link = false;
  if (!StatEntry(chain.fd(), name.c_str(), &st, &arrival->born_ns)) return false;
  arrival->inode = static_cast<uint64_t>(st.st_ino);
  entry->link = false;
  if (S_ISLNK(st.st_mode)) {
    *is_link = true;
    // A link is seen as what it leads to, and only when that lies inside
    // the drive: nothing outside the mapped directory can be reached.
    DirChain walk = chain;
    std::string final;
    int links = kMaxLinks;
    if (!walk.Land(name, &final, &st, &links)) return false;
    entry->link = true;
  }
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;  // no devices or pipes
  DosAttributes(name, st, &entry->attrib, &entry->size);
  entry->host_name = name;
  return true;
}

}  // namespace

bool DosFolder::ReadAll(const DirChain& chain) {
  std::vector<std::string> names;
  const bool read = ReadNames(chain.fd(), &names);
  std::unordered_set<std::string_view> present(names.begin(), names.end());
  std::vector<std::string> gone;
  for (const auto& [host, entry] : by_host_) {
    if (!present.count(host)) gone.emplace_back(host);
  }
  for (const std::string& host : gone) Remove(host);
  links_.clear();
  // New entries are named in the order they came into the folder.
  struct Newcomer {
    DosDirEntry entry;
    Arrival arrival;
  };
  std::vector<Newcomer> newcomers;
  for (std::string& name : names) {
    DosDirEntry e;
    bool is_link = false;
    Arrival arrival;
    const bool shown = ReadEntry(chain, name, &e, &is_link, &arrival);
    if (is_link) links_.insert(name);
    auto it = by_host_.find(name);
    if (!shown) {
      if (it != by_host_.end()) Remove(name);
    } else if (it != by_host_.end()) {
      Show(std::move(e), it->second->dos_name);
    } else if (auto r = recalled_.find(name);
               r != recalled_.end() && by_dos_.find(std::string_view(r->second)) == by_dos_.end()) {
      std::string dos_name = std::move(r->second);
      recalled_.erase(r);
      Show(std::move(e), std::move(dos_name));
    } else {
      newcomers.push_back({std::move(e), arrival});
    }
  }
  std::sort(newcomers.begin(), newcomers.end(), [](const Newcomer& a, const Newcomer& b) {
    if (a.arrival.born_ns != b.arrival.born_ns) return a.arrival.born_ns < b.arrival.born_ns;
    if (a.arrival.inode != b.arrival.inode) return a.arrival.inode < b.arrival.inode;
    return a.entry.host_name < b.entry.host_name;
  });
  for (Newcomer& n : newcomers) Show(std::move(n.entry), std::string());
  return read;
}

DosFolder::GivenNames DosFolder::TakeGivenNames() {
  GivenNames given;
  given.aliases = std::move(recalled_);
  for (const DosDirEntry& e : by_dos_) {
    if (e.dos_name != UpperAscii(e.host_name)) given.aliases[e.host_name] = e.dos_name;
  }
  given.table = std::move(names_);
  by_host_.clear();
  by_dos_.clear();
  links_.clear();
  names_ = DosNameTable();
  recalled_.clear();
  return given;
}

void DosFolder::RestoreGivenNames(GivenNames names) {
  recalled_ = std::move(names.aliases);
  names_ = std::move(names.table);
}

void DosFolder::Refresh(const DirChain& chain, const std::string& name) {
  DosDirEntry e;
  bool is_link = false;
  Arrival arrival;
  const bool shown = ReadEntry(chain, name, &e, &is_link, &arrival);
  if (is_link) {
    links_.insert(name);
  } else {
    links_.erase(name);
  }
  auto it = by_host_.find(name);
  if (!shown) {
    if (it != by_host_.end()) Remove(name);
  } else {
    std::string dos_name;
    if (it != by_host_.end()) {
      dos_name = it->second->dos_name;
    } else if (auto r = recalled_.find(name);
               r != recalled_.end() && by_dos_.find(std::string_view(r->second)) == by_dos_.end()) {
      dos_name = std::move(r->second);
      recalled_.erase(r);
    }
    Show(std::move(e), std::move(dos_name));
  }
}

void DosFolder::RefreshLinks(const DirChain& chain) {
  const std::vector<std::string> links(links_.begin(), links_.end());
  for (const std::string& name : links) Refresh(chain, name);
}

const DosDirEntry* DosFolder::Find(const std::string& dos_name) const {
  auto it = by_dos_.find(std::string_view(dos_name));
  return it == by_dos_.end() ? nullptr : &*it;
}

const DosDirEntry* DosFolder::FindHost(const std::string& host_name) const {
  auto it = by_host_.find(host_name);
  return it == by_host_.end() ? nullptr : it->second;
}

void DosFolder::Remove(const std::string& host_name) {
  auto it = by_host_.find(host_name);
  if (it == by_host_.end()) return;
  const DosDirEntry* entry = it->second;
  by_host_.erase(it);
  by_dos_.erase(by_dos_.find(std::string_view(entry->dos_name)));
}

void DosFolder::Show(DosDirEntry entry, std::string dos_name) {
  if (!dos_name.empty()) {
    // Looked at again: the same name, with what the entry shows now.
    entry.dos_name = std::move(dos_name);
    Remove(entry.host_name);
  } else {
    entry.dos_name = names_.Give(entry.host_name, [this](const std::string& name) {
      return by_dos_.find(std::string_view(name)) != by_dos_.end();
    });
  }
  auto [it, added] = by_dos_.insert(std::move(entry));
  if (added) by_host_[it->host_name] = &*it;
}

std::vector<DosDirEntry> ListFolder(const DirChain& chain) {
  DosFolder folder;
  folder.ReadAll(chain);
  std::vector<DosDirEntry> result;
  result.reserve(folder.entries().size());
  for (const DosDirEntry& entry : folder.entries()) result.push_back(entry);
  return result;
}

std::vector<DosDirEntry> ListDosDirectory(const std::string& host_dir,
                                          const std::string& real_root) {
  std::string dir = RealPath(host_dir);
  std::string root = real_root.empty() ? dir : real_root;
  if (dir.empty() || !InsideRoot(dir, root)) return {};
  int fd;
  do {
    fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {};
  DirChain chain(std::make_shared<const UniqueFd>(fd), root);
  std::string below = dir.substr(root.size());
  size_t pos = 0;
  while (pos < below.size()) {
    size_t end = below.find('/', pos);
    if (end == std::string::npos) end = below.size();
    if (end > pos && !chain.Enter(below.substr(pos, end - pos))) return {};
    pos = end + 1;
  }
  return ListFolder(chain);
}

}  // namespace kw::host
