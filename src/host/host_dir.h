// Host folders reached from a drive's root through handles held open, one
// name at a time, so that nothing outside the drive can be reached however
// the folders change meanwhile: no name is ever looked up by its host path,
// and the host never follows a symbolic link. A link inside a drive is read
// and its target walked the same way, from the handles already held.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace kw::host {

// A host file descriptor, closed when the owner goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.Release();
    }
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset();

 private:
  int fd_ = -1;
};

// Opens `name`, a single name (no '/'; "." is the folder itself, ".." is
// refused) in the folder `dir`, with open(2) `flags` and `mode`, never
// following a symbolic link: openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS where the kernel has it, else openat with O_NOFOLLOW.
// Always close-on-exec. Not ok on failure (errno set).
UniqueFd OpenBeneath(int dir, const std::string& name, int flags, mode_t mode = 0);

// Flushes what the file or folder `fd` holds to the disk itself. True when
// done, or when the file system cannot flush (EINVAL, ENOTSUP): nothing is
// lost by that. In the browser nothing is flushed here: the page's host
// writes the whole drive to the browser's storage at moments of its own.
bool FlushToDisk(int fd);

// Whether OpenBeneath tries openat2 (true at start; it stops by itself when
// the kernel does not have the call). Tests switch it off to run the other way.
void UseOpenat2(bool use);
// True when openat2 is built in and the kernel has answered it.
bool Openat2Works();

// Folders held open from a drive's root down to one folder. Copies share
// the handles.
class DirChain {
 public:
  DirChain() = default;
  // A chain at the root: `root` stays open as long as the chain or a copy
  // lives; `root_path` is its canonical host path (absolute link targets
  // lead inside the drive only under it).
  DirChain(std::shared_ptr<const UniqueFd> root, std::string root_path);

  bool ok() const { return !chain_.empty(); }
  // The folder the chain has reached.
  int fd() const { return chain_.back()->get(); }
  // Folders below the root.
  size_t depth() const { return chain_.size() - 1; }

  // Goes into folder `name` of the current folder, not through a link.
  // False when it is no folder (or has just been swapped for a link).
  bool Enter(const std::string& name);
  // Goes up one folder; false at the root.
  bool Up();

  // Where `name` in the current folder leads: while it is a symbolic link,
  // its target is walked from the link's own folder (or from the root for
  // an absolute target under the drive's path), at most `*links_left` links
  // in all. On success the chain is at the folder holding the final entry,
  // `*final` is that entry's name ("." when the walk ends at a folder
  // itself) and `*st` its status, never that of a link. False when a link
  // leads out of the drive, dangles, loops or cannot be read.
  bool Land(const std::string& name, std::string* final, struct stat* st, int* links_left);

 private:
  bool WalkTarget(const std::string& target, std::string* final, struct stat* st,
                  int* links_left);

  std::vector<std::shared_ptr<const UniqueFd>> chain_;
  std::shared_ptr<const std::string> root_path_;
};

// Links followed in one resolution before it counts as a loop.
constexpr int kMaxLinks = 40;

}  // namespace kw::host
