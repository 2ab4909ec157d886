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

struct HostEntry {
  DosDirEntry entry;
  // When the entry came into the folder: its birth time where the file
  // system keeps one, then its inode number. Aliases are numbered in this
  // order, so that a name arriving later never takes an older entry's alias
  // (and with it the page index saved under that alias).
  uint64_t born_ns;
  uint64_t inode;
};

// Birth time in nanoseconds of `name` in folder `dir`, or 0 when the file
// system does not keep one.
uint64_t BirthTime(int dir, const char* name) {
#ifndef STATX_BTIME
  // No statx (the web build's C library): the inode number orders them.
  (void)dir;
  (void)name;
  return 0;
#else
  struct statx sx;
  if (::statx(dir, name, AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0) return 0;
  if ((sx.stx_mask & STATX_BTIME) == 0) return 0;
  return static_cast<uint64_t>(sx.stx_btime.tv_sec) * 1000000000ull + sx.stx_btime.tv_nsec;
#endif
}

// The names in folder `dir` but "." and "..", as readdir gives them.
std::vector<std::string> ReadNames(int dir) {
  std::vector<std::string> names;
  UniqueFd own = OpenBeneath(dir, ".", O_RDONLY | O_DIRECTORY);
  if (!own.ok()) return names;
  DIR* d = ::fdopendir(own.get());
  if (!d) return names;
  own.Release();  // closedir closes it
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(d);
  return names;
}

}  // namespace

std::vector<DosDirEntry> ListFolder(const DirChain& chain) {
  std::vector<HostEntry> hosts;
  for (std::string& name : ReadNames(chain.fd())) {
    struct stat st;
    if (::fstatat(chain.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    HostEntry h;
    h.inode = static_cast<uint64_t>(st.st_ino);
    h.born_ns = BirthTime(chain.fd(), name.c_str());
    if (S_ISLNK(st.st_mode)) {
      // A link is seen as what it leads to, and only when that lies inside
      // the drive: nothing outside the mapped directory can be reached.
      DirChain walk = chain;
      std::string final;
      int links = kMaxLinks;
      if (!walk.Land(name, &final, &st, &links)) continue;
      h.entry.link = true;
    }
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;  // no devices or pipes
    DosAttributes(name, st, &h.entry.attrib, &h.entry.size);
    h.entry.host_name = std::move(name);
    hosts.push_back(std::move(h));
  }
  std::sort(hosts.begin(), hosts.end(), [](const HostEntry& a, const HostEntry& b) {
    return a.entry.host_name < b.entry.host_name;
  });

  // Real names first (the first host name in byte order keeps a shared DOS
  // name), then aliases for the rest in the order the names came into the
  // folder, never colliding with a real name.
  DosNameTable names;
  std::vector<size_t> by_age;
  for (size_t i = 0; i < hosts.size(); ++i) {
    hosts[i].entry.dos_name = names.TakeOwnName(hosts[i].entry.host_name);
    if (hosts[i].entry.dos_name.empty()) by_age.push_back(i);
  }
  std::stable_sort(by_age.begin(), by_age.end(), [&hosts](size_t a, size_t b) {
    if (hosts[a].born_ns != hosts[b].born_ns) return hosts[a].born_ns < hosts[b].born_ns;
    return hosts[a].inode < hosts[b].inode;
  });
  for (size_t i : by_age) hosts[i].entry.dos_name = names.GiveAlias(hosts[i].entry.host_name);
  std::vector<DosDirEntry> result;
  result.reserve(hosts.size());
  for (HostEntry& h : hosts) result.push_back(std::move(h.entry));
  std::sort(result.begin(), result.end(),
            [](const DosDirEntry& a, const DosDirEntry& b) { return a.dos_name < b.dos_name; });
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
