// The entries of a host directory as DOS shows them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw::host {

// One entry of a host directory as DOS shows it.
struct DosDirEntry {
  std::string dos_name;   // 8.3, upper case (an alias for a non-DOS name)
  std::string host_name;  // name in the host directory
  uint8_t attrib = 0;
  uint32_t size = 0;      // clamped to 0xFFFFFFFF; 0 for directories
};

// The entries of host directory `host_dir` (not "." or ".."), sorted by DOS
// name, with stable 8.3 aliases for names that are not valid DOS names.
// Only regular files and directories are listed. A symbolic link is listed
// (as what it points to) only when its target resolves and lies inside
// `real_root` (a canonical host path; empty means `host_dir` itself).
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
