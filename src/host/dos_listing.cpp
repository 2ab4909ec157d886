#include "host/dos_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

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

namespace {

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
  // name), then aliases for the rest in the order the names came into the
  // folder, never colliding with a real name.
  DosNameTable names;
  std::vector<std::string> dos(hosts.size());
  for (size_t i = 0; i < hosts.size(); ++i) dos[i] = names.TakeOwnName(hosts[i].name);
  std::vector<size_t> by_age;
  for (size_t i = 0; i < hosts.size(); ++i) {
    if (dos[i].empty()) by_age.push_back(i);
  }
  std::stable_sort(by_age.begin(), by_age.end(), [&hosts](size_t a, size_t b) {
    if (hosts[a].born_ns != hosts[b].born_ns) return hosts[a].born_ns < hosts[b].born_ns;
    return hosts[a].inode < hosts[b].inode;
  });
  for (size_t i : by_age) dos[i] = names.GiveAlias(hosts[i].name);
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

}  // namespace kw::host
