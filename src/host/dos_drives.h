// DOS drives over host directories: path resolution, 8.3 names, text-mode
// streams, find-first/find-next, default drive and current directories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

namespace kw::host {

// A DOS drive letter mapped onto a host directory.
struct DriveMapping {
  char letter;           // 'A' or 'C'
  std::string host_dir;  // absolute host path
};

class DosDrives {
 public:
  // `cwd` is a DOS path ("C:\" or "C:\TEXTS") giving the default drive and its
  // current directory; false when a mapping or cwd is unusable (message in
  // `error`).
  bool Configure(const std::vector<DriveMapping>& drives, const std::string& cwd,
                 std::string* error);

  // Resolves a DOS path (absolute, drive-relative or relative; any case) to a
  // host path inside its drive's directory. With `must_exist` false the last
  // component may be missing (a file about to be created). Empty when the
  // path cannot be resolved or would leave the mapped directory.
  std::string Resolve(const char* dos_path, bool must_exist) const;

  DosFile Open(const char* path, OpenMode mode);
  int Remove(const char* path);
  int Replace(const char* from, const char* to);
  int GetDrive() const;
  void SetDrive(int drive);
  int GetCurDir(char* buf, int size) const;
  int ChDir(const char* path);
  int FindFirst(const char* pattern, uint8_t attrib, DosFindData& out);
  int FindNext(DosFindData& out);

 private:
  struct Drive {
    bool mapped = false;
    std::string host_root;
    std::vector<std::string> cwd;  // DOS names of the current directory
  };
  Drive drives_[26];
  int default_drive_ = 2;
  std::vector<DosFindData> found_;
  size_t found_next_ = 0;
};

// One entry of a host directory as DOS shows it.
struct DosDirEntry {
  std::string dos_name;   // 8.3, upper case (an alias for a non-DOS name)
  std::string host_name;  // name in the host directory
  uint8_t attrib = 0;
  uint32_t size = 0;
};

// The entries of host directory `host_dir` (not "." or ".."), sorted by DOS
// name, with stable 8.3 aliases for names that are not valid DOS names.
std::vector<DosDirEntry> ListDosDirectory(const std::string& host_dir);
// True when `name` is a valid DOS 8.3 name once upper-cased.
bool IsValidDosName(const std::string& name);
// DOS wildcard match of an 8.3 name against a pattern ("*.TXT", "A?.*").
bool MatchDosPattern(const char* pattern, const char* name);

}  // namespace kw::host
