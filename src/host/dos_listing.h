// The entries of a host folder as DOS shows them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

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

// The entries of the folder `chain` has reached (not "." or ".."), sorted by
// DOS name, with stable 8.3 aliases for names that are not valid DOS names.
// Only regular files and folders are listed. A symbolic link is listed, as
// what it leads to, only when that is a file or folder inside the drive.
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
