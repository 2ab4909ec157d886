// The entries of a host folder as DOS shows them, and the names given them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/dos_names.h"
#include "host/host_dir.h"

namespace kw::host {

// One entry of a host folder as DOS shows it.
struct DosDirEntry {
  std::string dos_name;   // 8.3, upper case (an alias for a non-DOS name)
  std::string host_name;  // name in the host folder
  uint8_t attrib = 0;
  uint32_t size = 0;      // clamped to 0xFFFFFFFF; 0 for directories
  bool link = false;      // a symbolic link, shown as what it leads to
};

// The DOS attributes and size of a file or folder with status `st` named
// `host_name`: directory or archive, hidden for a name starting with '.',
// read-only without the owner's write permission.
void DosAttributes(const std::string& host_name, const struct stat& st, uint8_t* attrib,
                   uint32_t* size);

// The DOS view of one host folder: the entries it shows (regular files and
// folders; a symbolic link, as what it leads to, only when that is a file or
// folder inside the drive) and the DOS name given each. A name given stays
// with its entry as long as the entry is there: entries that come later get
// names of their own, their own name when it is a valid DOS name no entry
// has, else the next alias of their stem. Entries read together are named in
// the order they came into the folder (birth time where the file system
// keeps one, then inode number), so that the same folder read afresh gives
// an older entry the name it had.
class DosFolder {
 public:
  // Reads the whole folder `chain` has reached: entries still there keep
  // their names and are looked at again, new ones are named, gone ones
  // leave. False when the folder cannot be read (it then shows nothing).
  bool ReadAll(const DirChain& chain);
  // Looks at host name `name` of the folder again: shown, changed or gone.
  void Refresh(const DirChain& chain, const std::string& name);
  // Looks at every symbolic link of the folder again (what it leads to may
  // have changed elsewhere).
  void RefreshLinks(const DirChain& chain);

  // The entry shown under `dos_name` (upper case), or none.
  const DosDirEntry* Find(const std::string& dos_name) const;
  // The entry of host name `host_name`, or none when it is not shown.
  const DosDirEntry* FindHost(const std::string& host_name) const;
  // Orders entries by DOS name, and finds one by its DOS name.
  struct ByDosName {
    using is_transparent = void;
    bool operator()(const DosDirEntry& a, const DosDirEntry& b) const { return a.dos_name < b.dos_name; }
    bool operator()(const DosDirEntry& a, std::string_view b) const { return a.dos_name < b; }
    bool operator()(std::string_view a, const DosDirEntry& b) const { return a < b.dos_name; }
  };
  using Entries = std::set<DosDirEntry, ByDosName>;
  // Every entry shown, by DOS name.
  const Entries& entries() const { return by_dos_; }

  // The names given in a folder, kept for the rest of the run once its view
  // is let go: the entries shown under a name other than their own, and the
  // alias numbers given. A view that takes them back (before its first
  // ReadAll) gives each entry the name it had and no old name to another.
  struct GivenNames {
    std::unordered_map<std::string, std::string> aliases;  // host name -> DOS name
    DosNameTable table;
  };
  GivenNames TakeGivenNames();
  void RestoreGivenNames(GivenNames names);

 private:
  void Remove(const std::string& host_name);
  // Shows `entry` under `dos_name`, a name it holds already, or a name
  // given it now when empty.
  void Show(DosDirEntry entry, std::string dos_name);

  Entries by_dos_;
  // The entries by host name, each key a view of its entry's own host name.
  std::unordered_map<std::string_view, const DosDirEntry*> by_host_;
  std::unordered_set<std::string> links_;  // host names of its links, shown or not
  DosNameTable names_;
  // Names given before this view was made (RestoreGivenNames), by host name,
  // for entries not shown since.
  std::unordered_map<std::string, std::string> recalled_;
};

// The entries of the folder `chain` has reached, sorted by DOS name, as a
// DosFolder read afresh shows them.
std::vector<DosDirEntry> ListFolder(const DirChain& chain);

// The entries of host folder `host_dir` as ListFolder gives them, links
// leading inside `real_root` (a canonical host path above `host_dir`; empty
// means `host_dir` itself). Empty when the folder cannot be read.
std::vector<DosDirEntry> ListDosDirectory(const std::string& host_dir,
                                          const std::string& real_root = "");

// The canonical form of host path `path` (links resolved); empty when it
// does not resolve.
std::string RealPath(const std::string& path);
// True when canonical path `real` is `root` or lies below it.
bool InsideRoot(const std::string& real, const std::string& root);
// `dir` and `name` joined with '/'.
std::string JoinHost(const std::string& dir, const std::string& name);

}  // namespace kw::host
