#include "host/folder_cache.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <vector>

#if __has_include(<sys/inotify.h>) && !defined(__EMSCRIPTEN__)
#include <sys/inotify.h>
#define KW_HAVE_INOTIFY 1
#endif

namespace kw::host {

namespace {

// Folders kept, and entries kept in all, before the least recently used
// folder is forgotten.
constexpr size_t kMaxEntries = 2000000;

// A folder's times count as settled, and a view read then as whole, only
// when they lie this far before the moment the folder was read: a file
// system that keeps times in whole seconds, or two, would show a change made
// just after the read under the same time.
constexpr time_t kSettleSeconds = 2;

// A folder whose own size is this large holds hundreds of entries on the
// usual file systems: it is watched from its first look.
constexpr off_t kLargeFolderBytes = 16384;

#ifdef KW_HAVE_INOTIFY
constexpr uint32_t kWatched = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                              IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_ONLYDIR |
                              IN_EXCL_UNLINK;
#endif

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool FolderCache::Stamp::operator==(const Stamp& o) const {
  return SameTime(mtime, o.mtime) && SameTime(ctime, o.ctime) && ino == o.ino && size == o.size;
}

FolderCache::~FolderCache() { Clear(); }

void FolderCache::Clear() {
  slots_.clear();
  given_names_.clear();
  by_watch_.clear();
  if (reports_fd_ >= 0) ::close(reports_fd_);
  reports_fd_ = -1;
  reports_refused_ = false;
  owner_ = 0;
}

void FolderCache::UseChangeReports(bool use, size_t from_entries) {
  Clear();
  use_reports_ = use;
  watch_from_ = from_entries;
}

bool FolderCache::ChangeReports() {
  Start();
  return OpenReports();
}

// Forgets what another process kept: a forked child does not share the
// parent's change reports, since reports read by one would be lost to the
// other.
void FolderCache::Start() {
  if (owner_ == ::getpid()) return;
  Clear();
  owner_ = ::getpid();
}

// The change reports are opened only when a folder large enough to watch is
// first kept: releasing them costs the process several milliseconds when it
// ends, more than reading a small folder again ever does.
bool FolderCache::OpenReports() {
#ifdef KW_HAVE_INOTIFY
  if (reports_fd_ < 0 && use_reports_ && !reports_refused_) {
    reports_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    reports_refused_ = reports_fd_ < 0;
  }
#endif
  return reports_fd_ >= 0;
}

// Watches the folder of `slot` from now on; false when no watch can be had.
bool FolderCache::Watch(Slot& slot, const Key& key, const DirChain& chain) {
#ifdef KW_HAVE_INOTIFY
  if (!OpenReports()) return false;
  // Set through the folder's own handle, never by its path.
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", chain.fd());
  slot.watch = ::inotify_add_watch(reports_fd_, path, kWatched);
  if (slot.watch < 0) return false;
  // A second handle on a folder already watched gives its watch again.
  auto [w, fresh] = by_watch_.try_emplace(slot.watch, key);
  if (!fresh && w->second != key) slot.watch = -1;
  return slot.watch >= 0;
#else
  (void)slot;
  (void)key;
  (void)chain;
  return false;
#endif
}

void FolderCache::LoseReportsForTests() {
#ifdef KW_HAVE_INOTIFY
  if (reports_fd_ < 0) return;
  char buf[16384];
  while (::read(reports_fd_, buf, sizeof buf) > 0) {
  }
#endif
}

// Takes the reports that have come: the names they give are looked at again
// at the folder's next look; a lost report (the queue overflowed) has every
// folder read whole.
void FolderCache::TakeReports() {
#ifdef KW_HAVE_INOTIFY
  if (reports_fd_ < 0) return;
  alignas(struct inotify_event) char buf[16384];
  for (;;) {
    ssize_t n = ::read(reports_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= n;) {
      const auto* ev = reinterpret_cast<const struct inotify_event*>(buf + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
      if (ev->mask & IN_Q_OVERFLOW) {
        for (auto& [key, slot] : slots_) slot.whole = true;
        continue;
      }
      auto w = by_watch_.find(ev->wd);
      if (w == by_watch_.end()) continue;
      auto s = slots_.find(w->second);
      if (s == slots_.end()) continue;
      Slot& slot = s->second;
      slot.reports = true;
      if (ev->mask & (IN_IGNORED | IN_DELETE_SELF)) {
        // The watch is gone with its folder: the times alone from now on.
        if (ev->mask & IN_IGNORED) {
          by_watch_.erase(w);
          slot.watch = -1;
        }
        slot.whole = true;
      } else if (ev->len > 0 && ev->name[0] != '\0') {
        slot.changed.insert(ev->name);
      }
    }
  }
#endif
}

const DosFolder* FolderCache::Get(const DirChain& chain, bool links_again) {
  Start();
  TakeReports();
  struct stat st;
  if (::fstat(chain.fd(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  const Key key{st.st_dev, st.st_ino};
  auto [it, added] = slots_.try_emplace(key);
  Slot& slot = it->second;
  slot.last_use = ++clock_;
  Stamp now{st.st_mtim, st.st_ctim, st.st_ino, st.st_size};
  // A folder that looks large is watched before it is read, so that no change
  // made meanwhile goes unreported.
  if (added) {
    auto given = given_names_.find(key);
    if (given != given_names_.end()) {
      slot.folder.RestoreGivenNames(std::move(given->second));
      given_names_.erase(given);
    }
  }
  if (added && use_reports_ && (watch_from_ == 0 || st.st_size >= kLargeFolderBytes)) Watch(slot, key, chain);
  if (slot.whole) {
    ReadWhole(slot, chain, st);
  } else if (slot.watch >= 0) {
    if (slot.reports) {
      for (const std::string& name : slot.changed) slot.folder.Refresh(chain, name);
    } else if (!(now == slot.stamp)) {
      ReadWhole(slot, chain, st);  // changed with no report: from another machine
    }
    slot.stamp = now;
  } else if (!(now == slot.stamp) || !slot.times_settled) {
    ReadWhole(slot, chain, st);
  }
  slot.changed.clear();
  slot.reports = false;
  if (slot.watch < 0 && use_reports_ && slot.folder.entries().size() >= watch_from_ &&
      Watch(slot, key, chain)) {
    // Found large only by reading it: a change made before the watch was set
    // shows in the folder's times, unless they are too recent to tell.
    if (::fstat(chain.fd(), &st) != 0 || !(Stamp{st.st_mtim, st.st_ctim, st.st_ino, st.st_size} == slot.stamp) ||
        !slot.times_settled) {
      ReadWhole(slot, chain, st);
    }
  }
  if (links_again) slot.folder.RefreshLinks(chain);
  if (added) Evict(key);
  return &slots_.find(key)->second.folder;
}

void FolderCache::ReadWhole(Slot& slot, const DirChain& chain, const struct stat& st) {
  struct timespec start;
  ::clock_gettime(CLOCK_REALTIME, &start);
  slot.folder.ReadAll(chain);
  ++whole_reads_;
  slot.whole = false;
  slot.stamp = Stamp{st.st_mtim, st.st_ctim, st.st_ino, st.st_size};
  const time_t newest = st.st_mtim.tv_sec > st.st_ctim.tv_sec ? st.st_mtim.tv_sec : st.st_ctim.tv_sec;
  slot.times_settled = newest + kSettleSeconds < start.tv_sec;
}

// Forgets the least recently used folders (but `keep`) while too many are kept.
void FolderCache::Evict(const Key& keep) {
  for (;;) {
    size_t entries = 0;
    auto oldest = slots_.end();
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
      entries += it->second.folder.entries().size();
      if (it->first != keep && (oldest == slots_.end() || it->second.last_use < oldest->second.last_use))
        oldest = it;
    }
    if (oldest == slots_.end() || (slots_.size() <= kMaxFolders && entries <= kMaxEntries)) return;
    Forget(oldest);
  }
}

void FolderCache::Forget(std::map<Key, Slot>::iterator it) {
#ifdef KW_HAVE_INOTIFY
  if (it->second.watch >= 0) {
    ::inotify_rm_watch(reports_fd_, it->second.watch);
    by_watch_.erase(it->second.watch);
  }
#endif
  given_names_[it->first] = it->second.folder.TakeGivenNames();
  slots_.erase(it);
}

}  // namespace kw::host
