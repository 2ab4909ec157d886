// The DOS views of the folders the drives have visited, kept while each
// folder does not change, so that a path is resolved without reading its
// folders whole again: a folder of 100,000 files is read once, then each
// change to it is taken one entry at a time.
//
// Where the kernel reports changes (inotify), each kept folder of many entries
// is watched and the entries it reports are looked at again. Elsewhere (small
// folders, the web build, or when no watch can be had), a folder is read
// again whole when its
// modification or change time has moved, or when those times are too recent
// to tell a later change in the same clock tick from none. A kept view is
// also read again whole when the folder's times move with no report (a
// network file system changed from another machine). Names given stay with
// their entries through all of it, and for the rest of the run once a view is
// let go to keep the cache small.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/dos_listing.h"
#include "host/host_dir.h"

namespace kw::host {

class FolderCache {
 public:
  FolderCache() = default;
  ~FolderCache();
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;

  // The DOS view of the folder `chain` has reached, up to date; with
  // `links_again` every symbolic link of it is looked at again too. None when
  // the folder cannot be looked at. Valid until the next call.
  const DosFolder* Get(const DirChain& chain, bool links_again = false);
  // Forgets every folder.
  void Clear();

  // Folder views kept at most; the least recently used beyond are let go.
  static constexpr size_t kMaxFolders = 256;
  // Folders of fewer entries than this are not watched but looked at by
  // their times: read again whole, they cost less than the watch.
  static constexpr size_t kWatchFromEntries = 1000;
  // Whether change reports are used where the kernel has them (true at
  // start), and for folders of how many entries; tests switch them off to
  // run on the folders' times alone, or on for every folder.
  void UseChangeReports(bool use, size_t from_entries = kWatchFromEntries);
  // True when the folders are watched through change reports.
  bool ChangeReports();
  // How many times a folder was read whole, for tests and benchmarks.
  size_t whole_reads() const { return whole_reads_; }
  // Fault injection for tests: the change reports that came so far are lost
  // without a word, as a network file system changed from another machine
  // loses them; the folders' times must tell.
  void LoseReportsForTests();

 private:
  // The times and identity of a folder that change when its entries do.
  struct Stamp {
    struct timespec mtime = {};
    struct timespec ctime = {};
    ino_t ino = 0;
    off_t size = 0;
    bool operator==(const Stamp& o) const;
  };
  struct Slot {
    DosFolder folder;
    int watch = -1;            // inotify watch, or -1: the times alone
    bool reports = false;      // change reports came since the last look
    bool whole = true;         // to be read whole at the next look
    std::unordered_set<std::string> changed;  // names reported changed
    Stamp stamp;               // the folder's times at the last look
    bool times_settled = false;  // the times are old enough to be trusted
    uint64_t last_use = 0;
  };
  using Key = std::pair<dev_t, ino_t>;

  void Start();
  bool OpenReports();
  bool Watch(Slot& slot, const Key& key, const DirChain& chain);
  void TakeReports();
  void ReadWhole(Slot& slot, const DirChain& chain, const struct stat& st);
  void Evict(const Key& keep);
  void Forget(std::map<Key, Slot>::iterator it);

  std::map<Key, Slot> slots_;
  // The names given in the folders whose views were let go, kept for the
  // rest of the run (until Clear) so that a folder visited again shows each
  // entry under the name it had: a text keeps its page index, and no other
  // text takes it.
  std::map<Key, DosFolder::GivenNames> given_names_;
  std::unordered_map<int, Key> by_watch_;
  int reports_fd_ = -1;
  pid_t owner_ = 0;  // the process the reports belong to
  bool use_reports_ = true;
  bool reports_refused_ = false;  // the kernel gave no change reports
  size_t watch_from_ = kWatchFromEntries;
  uint64_t clock_ = 0;
  size_t whole_reads_ = 0;
};

}  // namespace kw::host
