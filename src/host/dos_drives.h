// DOS drives over host directories: the drive mappings, the default drive
// and each drive's current directory, DOS paths resolved to host files, and
// the DOS file and directory services over them.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/dos_listing.h"
#include "host/dos_names.h"
#include "host/folder_cache.h"
#include "host/host_dir.h"
#include "host/safe_files.h"
#include "machine/machine.h"

namespace kw::host {

// A DOS drive letter mapped onto a host directory.
struct DriveMapping {
  char letter;           // 'A'..'Z' (the launcher offers A and C)
  std::string host_dir;  // host path of an existing directory
};

class DosDrives {
 public:
  // Replaces every mapping. `cwd` is a DOS path ("C:\" or "C:\TEXTS"; empty
  // means the root of C:, or of the first mapped drive when C: is not
  // mapped) giving the default drive and its current directory. True when
  // done; false when a directory is missing, a letter is bad or cwd does not
  // name a directory on a mapped drive (message in `error`, state undefined).
  bool Configure(const std::vector<DriveMapping>& drives, const std::string& cwd,
                 std::string* error);

  // Resolves a DOS path (absolute, drive-relative or relative; any case) to a
  // host path inside its drive's directory. With `must_exist` false the last
  // component may be missing (a file about to be created; it must then be a
  // valid 8.3 name). Empty when the path cannot be resolved or would leave
  // the mapped directory.
  std::string Resolve(const char* dos_path, bool must_exist) const;

  // The DOS path ("C:\TEXTS\BOOK.TXT") under which host path `host_path`
  // (an existing file or directory) is seen; empty when it lies on no mapped
  // drive or cannot be reached through DOS names.
  std::string DosPathOf(const std::string& host_path) const;

  // The canonical host directory of drive `letter`; empty when unmapped.
  std::string HostRoot(char letter) const;

  // The DOS views of the folders visited, kept while they do not change.
  FolderCache& folders() { return folders_; }

  // The DOS file services of Host, over the drives.
  DosFile Open(const char* path, OpenMode mode);
  DosFile CreateNew(const char* path, OpenMode mode);
  DosFile CreateUnique(char* path, int size, OpenMode mode);
  int Remove(const char* path);
  int Replace(const char* from, const char* to);
  // The host file descriptor of the file that Open, CreateNew or
  // CreateUnique would stream (write modes: created or emptied, never
  // through a link), for hosts that write files their own way; not ok when
  // the service would give none.
  UniqueFd OpenFd(const char* path, OpenMode mode);
  UniqueFd CreateNewFd(const char* path);
  UniqueFd CreateUniqueFd(char* path, int size);
  // For the PC side's own files on the drives:
  // The folder at DOS path `path` (one that exists), held open; not ok when
  // there is none.
  UniqueFd OpenFolderFd(const char* path) const;
  // Makes the folder at DOS path `path` (its last name a new valid DOS name
  // in a folder that exists); 0 when made or already a folder, else -1.
  int MakeFolder(const char* path) const;
  // Reads the whole regular file at DOS path `path` (links inside the drive
  // followed by the drive's own rules), at most `max_bytes`: Ok, Missing when
  // the path leads to no file, else what ReadRegularAt says (errno in `err`).
  FileResult ReadWholeFile(const char* path, size_t max_bytes, std::string* out, int* err) const;
  // Writes `data` as the file at DOS path `path`, whole or not at all, in
  // the folder the path resolves to (safe_files.h WriteAtomicAt): ReadOnly
  // when the file there (or what an entry that is a link inside the drive
  // leads to) is read-only, Folder for a folder, Missing when the path
  // cannot be resolved; Failed with errno in `err`.
  FileResult WriteWholeFile(const char* path, std::string_view data, int* err,
                            const WriteRules& rules = WriteRules()) const;
  int GetDrive() const;
  void SetDrive(int drive);
  int GetCurDir(char* buf, int size) const;
  int ChDir(const char* path);
  int FindFirst(const char* pattern, uint8_t attrib, DosFindData& out);
  int FindNext(DosFindData& out);

 private:
  struct Drive {
    bool mapped = false;
    std::string host_root;                 // canonical (symbolic links resolved)
    std::shared_ptr<const UniqueFd> root;  // the root folder, held open
    std::vector<std::string> cwd;          // DOS names of the current directory
  };
  // A DOS path resolved: the folder holding its last entry and that entry's
  // host name (a new name when it does not exist yet), and where the entry
  // leads, links followed: a folder (its own chain, target ".") or a regular
  // file (its folder and name).
  struct Resolved {
    bool ok = false;
    bool exists = false;            // false: last component is a new name
    bool is_dir = false;
    int drive = 0;
    std::string host;               // host path, for Resolve
    std::vector<std::string> dos;   // canonical DOS components below the root
    DirChain dir;                   // folder of the last entry ("." for a root)
    std::string entry;
    DirChain target_dir;            // where an existing entry leads
    std::string target;
    struct stat st = {};            // status of the target
  };
  Resolved ResolvePath(const char* dos_path, bool must_exist) const;
  static bool Reach(DirChain& chain, Resolved& r, int* links);
  Drive drives_[26];
  int default_drive_ = 2;
  mutable FolderCache folders_;
  std::vector<DosFindData> found_;
  size_t found_next_ = 0;
};

}  // namespace kw::host
