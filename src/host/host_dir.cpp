/*
 * Walks host folders by open descriptors: a DirChain keeps one per folder from the root down, and
 * Enter opens the next relative to the last through OpenBeneath, which refuses links. Land and
 * WalkTarget call each other to follow a symbolic link by hand, moving the chain as they go and
 * drawing on one budget of links. The openat2 flags are process-wide atomics, so one ENOSYS answer
 * turns all later opens to plain openat.
 */
#include "host/host_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>

#if defined(__linux__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
#define KW_HAVE_OPENAT2 1
#endif

namespace kw::host {

void UniqueFd::Reset() {
  if (fd_ >= 0) ::close(fd_);
  // The -1 keeps the destructor from closing the number again, which the system may by then have
  // given to another file.
  fd_ = -1;
}

namespace {

// Whether openat2 is tried, and whether the kernel has answered it.
std::atomic<bool> use_openat2{true};
std::atomic<bool> openat2_missing{false};
std::atomic<bool> openat2_answered{false};

int RetryOpenat(int dir, const char* name, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::openat(dir, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

bool FlushToDisk(int fd) {
#ifdef __EMSCRIPTEN__
  (void)fd;
  return true;
#else
  int rc;
  do {
    rc = ::fsync(fd);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 || errno == EINVAL || errno == ENOTSUP || errno == EOPNOTSUPP;
#endif
}

void UseOpenat2(bool use) { use_openat2 = use; }

bool Openat2Works() { return openat2_answered && !openat2_missing; }

UniqueFd OpenBeneath(int dir, const std::string& name, int flags, mode_t mode) {
  // O_NOFOLLOW guards just the last part of a path, so the openat way below holds only because the
  // name has a single part.
  if (name.empty() || name == ".." || name.find('/') != std::string::npos) {
    errno = EINVAL;
    return UniqueFd();
  }
  flags |= O_CLOEXEC;
  // openat2 refuses a nonzero mode without O_CREAT, where openat ignores it.
  if ((flags & O_CREAT) == 0) mode = 0;
#ifdef KW_HAVE_OPENAT2
  if (use_openat2 && !openat2_missing) {
    struct open_how how = {};
    how.flags = static_cast<unsigned>(flags);
    how.mode = mode;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    long fd;
    do {
      fd = ::syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    // Only ENOSYS falls through to openat. Another failure is the kernel's real answer, and trying
    // again without RESOLVE_BENEATH would undo its refusal.
    if (fd >= 0 || errno != ENOSYS) {
      openat2_answered = true;
      return UniqueFd(static_cast<int>(fd));
    }
    openat2_missing = true;  // an older kernel: openat from now on
  }
#endif
  return UniqueFd(RetryOpenat(dir, name.c_str(), flags | O_NOFOLLOW, mode));
}

DirChain::DirChain(std::shared_ptr<const UniqueFd> root, std::string root_path)
    : root_path_(std::make_shared<const std::string>(std::move(root_path))) {
  chain_.push_back(std::move(root));
}

bool DirChain::Enter(const std::string& name) {
  if (name == ".") return true;
  UniqueFd sub = OpenBeneath(fd(), name, O_RDONLY | O_DIRECTORY);
  if (!sub.ok()) return false;
  // The chain grows only after the open succeeded, so a failed Enter leaves it where it was.
  chain_.push_back(std::make_shared<const UniqueFd>(std::move(sub)));
  return true;
}

bool DirChain::Up() {
  if (chain_.size() <= 1) return false;
  chain_.pop_back();
  return true;
}

// A failure can leave the chain part of the way along a link, so a caller that needs its old place
// works on a copy.
bool DirChain::Land(const std::string& name, std::string* final, struct stat* st,
                    int* links_left) {
  if (name == "..") return false;
  if (::fstatat(fd(), name.c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (!S_ISLNK(st->st_mode)) {
    *final = name;
    return true;
  }
  // With *links_left at 1 the first link is followed and leaves 0; a second link makes it -1 and
  // fails.
  if (--*links_left < 0) return false;
  char target[PATH_MAX];
  ssize_t n = ::readlinkat(fd(), name.c_str(), target, sizeof target);
  // readlinkat does not say when it cuts a target short, so one that fills the buffer is refused.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return false;
  return WalkTarget(std::string(target, static_cast<size_t>(n)), final, st, links_left);
}

// Walks a link's target from the link's folder (the current one), or from the
// root when it is an absolute path under the drive's own.
bool DirChain::WalkTarget(const std::string& target, std::string* final, struct stat* st,
                          int* links_left) {
  std::string rest = target;
  if (!rest.empty() && rest[0] == '/') {
    const std::string& root = *root_path_;
    if (root == "/") {
      // With a root of /srv/c, the target /srv/c/books leaves /books, while /srv/cd is refused
      // because no '/' follows the prefix.
      rest.erase(0, 1);
    } else if (rest.compare(0, root.size(), root) == 0 &&
               (rest.size() == root.size() || rest[root.size()] == '/')) {
      rest.erase(0, root.size());
    } else {
      return false;  // outside the drive
    }
    chain_.resize(1);
  }
  // Each name but the last is a folder to go into; the last is where the
  // link leads. "." and ".." (and a trailing '/') leave the walk at a folder.
  std::vector<std::string> names;
  size_t pos = 0;
  // Running to pos == size keeps an empty last name: "a/" gives "a" and "", and "/books" gives ""
  // and "books".
  while (pos <= rest.size()) {
    size_t end = rest.find('/', pos);
    if (end == std::string::npos) end = rest.size();
    names.push_back(rest.substr(pos, end - pos));
    pos = end + 1;
  }
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    const bool last = i + 1 == names.size();
    if (n.empty() || n == ".") {
      if (!last) continue;
      *final = ".";
      return ::fstat(fd(), st) == 0;
    }
    if (n == "..") {
      if (!Up()) return false;  // above the drive's root
      if (!last) continue;
      *final = ".";
      return ::fstat(fd(), st) == 0;
    }
    std::string landed;
    if (!Land(n, &landed, st, links_left)) return false;
    if (last) {
      *final = landed;
      return true;
    }
    // Land may have moved the chain through a nested link; `landed` is a name in the folder it
    // reached, so Enter must use it and not `n`.
    if (!S_ISDIR(st->st_mode) || !Enter(landed)) return false;
  }
  return false;
}

}  // namespace kw::host
