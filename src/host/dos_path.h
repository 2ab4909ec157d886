// DOS paths taken apart: the drive, whether the path starts at the root, and
// its names, with "." and ".." taken lexically.
#pragma once

#include <string>
#include <vector>

namespace kw::host {

// A DOS path taken apart: drive index (0 = A:), whether it starts at the
// root, and its components (empty ones dropped; '\' and '/' both separate).
struct SplitPath {
  int drive = -1;
  bool rooted = false;
  std::vector<std::string> parts;
};

// Splits `path`; a path without a drive letter is on `default_drive`.
SplitPath SplitDosPath(const char* path, int default_drive);

// The names below the drive root that `split` leads to from the current
// directory `cwd` (the names of the drive's current directory): "." is
// dropped, ".." goes up but never above the root, trailing dots of a name are
// dropped as DOS does ("BOOK." is BOOK). False when a component is made only
// of dots (other than "." and ".."), which names nothing.
bool WalkDosPath(const SplitPath& split, const std::vector<std::string>& cwd,
                 std::vector<std::string>* names);

// Splits a find-first pattern into the directory it searches ("C:\TEXTS\",
// "C:." for a bare "C:", "." for none) and the name pattern after it. False
// when there is no name pattern.
bool SplitFindPattern(const char* pattern, std::string* dir, std::string* name);

}  // namespace kw::host
