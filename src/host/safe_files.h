// The one way the PC's side reads and writes files: every name is a single
// entry of a folder held open, reached with OpenBeneath (never through a
// symbolic link, never above the folder); opens do not wait (a pipe or a
// device put in a file's place cannot hold the caller) and what was opened
// is checked on the descriptor itself; a file is replaced by writing a
// temporary file created exclusively under a name no entry has, flushing it,
// renaming it over the name and flushing the folder; read-only is what the
// permission bits say, whoever runs the program (root included).
//
// The import, the library, the launcher and the tools all write through here
// (or through the DOS drives, which stand on the same calls), so that no
// other code opens a path for writing.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_dir.h"

namespace kw::host {

// Which file a descriptor or an entry is: its device and inode.
struct FileId {
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
  bool operator==(const FileId& o) const { return known && o.known && dev == o.dev && ino == o.ino; }
};
FileId IdOf(const struct stat& st);

// What a read or a write came to.
enum class FileResult {
  Ok,
  Missing,     // no entry of that name (reads only)
  NotRegular,  // a link, a pipe, a device, a socket: refused, never opened through
  Folder,      // the name is a folder
  TooLarge,    // more bytes than the caller allows
  Unreadable,  // no read permission in the permission bits, or the read failed
  ReadOnly,    // no write permission for the owner in the permission bits
  SameAsInput, // the entry is (or leads to) the file the caller must not replace
  Failed,      // the system refused (errno kept in `err`)
};

// "reason" for a result, with strerror(err) for Failed and Unreadable.
std::string DescribeResult(FileResult result, int err, size_t max_bytes = 0);

// A folder held open, shared by its copies, with the name it is shown under
// in messages.
class SafeDir {
 public:
  SafeDir() = default;
  SafeDir(UniqueFd fd, std::string shown);

  // The folder at host path `path`, a path the user gave (its folders are
  // followed as the system follows them, links included). Not ok when it is
  // no folder (errno set).
  static SafeDir AtPath(const std::string& path);

  bool ok() const { return fd_ && fd_->ok(); }
  int fd() const { return fd_ ? fd_->get() : -1; }
  const std::string& shown() const { return shown_; }
  // The shown name of entry `name` ("FOLDER/NAME").
  std::string Shown(const std::string& name) const;

  // The folder `name` in this one, not through a link. Not ok when it is
  // no folder.
  SafeDir Sub(const std::string& name) const;

 private:
  std::shared_ptr<UniqueFd> fd_;
  std::string shown_;
};

// Reads the whole regular file `name` of folder `dir`, at most `max_bytes`
// (a file that grows past them while read is TooLarge too). Not through a
// link. `id` (when given) is the file's identity. A file whose permission
// bits grant no reading is Unreadable even to root. `err` gets errno for
// Failed.
FileResult ReadRegularAt(int dir, const std::string& name, size_t max_bytes, std::string* out,
                         int* err, FileId* id = nullptr);

// Reads at most `max_bytes` + 1 bytes of the open regular file `fd`, so that
// a file longer than `max_bytes` is known as such without reading it all:
// Ok with the bytes, or TooLarge, or Failed.
FileResult ReadBounded(int fd, size_t max_bytes, std::string* out, int* err);

// How a file is replaced.
struct WriteRules {
  // The entry must not be one of these files, nor a link to one (a tool's
  // own inputs).
  std::vector<FileId> inputs;
  // Permission bits of a new file (the umask applies); a file replaced keeps
  // its own.
  mode_t mode = 0666;
  // The tag of the temporary file's name (CreateTempAt), so that a writer
  // that holds the folder's lock can tell its own leftovers.
  const char* temp_tag = "";
};

// `n` random lower-case letters and digits for the names of temporary files,
// from a generator of this process's own (seeded afresh in a forked child,
// so that two processes do not try the same names).
std::string RandomLetters(size_t n);

// Writes `data` as entry `name` of folder `dir`, whole or not at all: into an
// unnamed file (CreateUnnamedAt) named only once written, or else a
// temporary file made exclusively in the folder; flushed, renamed over
// `name` (an entry that is a link is itself replaced, never written
// through), the folder flushed (a folder that cannot be flushed does not
// undo the replace: Ok all the same). Refused: a folder (Folder), a regular
// file without its owner's write bit (ReadOnly), one of rules.inputs or a
// link to one (SameAsInput). No temporary file is left on failure; Failed
// with errno in `err` when the system refuses.
FileResult WriteAtomicAt(int dir, const std::string& name, std::string_view data,
                         const WriteRules& rules, int* err);

// A temporary file made in a folder: its descriptor and its name (fd not ok
// when none could be made).
struct TempFile {
  UniqueFd fd;
  std::string name;
};

// Prefix of every temporary file the layer makes, so that leftovers of a
// killed run are known for what they are.
inline constexpr char kTempPrefix[] = ".kwtmp-";

// Makes a new file `kTempPrefix`+`tag`+random letters in `dir`, exclusively
// (O_CREAT|O_EXCL, never through a link), mode `mode` less the umask. Not ok
// with errno on failure.
TempFile CreateTempAt(int dir, std::string_view tag, mode_t mode = 0666);

// An unnamed new file in `dir` (O_TMPFILE), mode 0600, where the system has
// them: a run killed while it writes leaves nothing. Not ok (errno set) where
// there are none.
UniqueFd CreateUnnamedAt(int dir);
// Whether CreateUnnamedAt tries (true at start); tests switch it off to
// run the other way.
void UseUnnamedFiles(bool use);

// Gives the unnamed file `fd` of CreateUnnamedAt a temporary name
// (kTempPrefix + `tag` + random letters) in `dir`, in `*name`. False with
// errno (the file stays unnamed).
bool NameUnnamedAt(int fd, int dir, std::string_view tag, std::string* name);

// Removes the temporary files tagged `tag` (not folders) from `dir`: what
// killed writers left. Only where every writer of that tag holds the
// folder's lock (FolderLock) while it writes, and the caller holds it too:
// then none of them is a file being written.
void RemoveTempFilesAt(int dir, std::string_view tag);

// Writes all of `data` to `fd` and flushes it to the disk. False with errno.
bool WriteAllAndFlush(int fd, std::string_view data);

// Gives the file `from` of `dir` the name `to`, which must be free: it fails
// (EEXIST) where an entry of that name appeared meanwhile, whatever it is.
// Where hard links and renameat2 are missing (the browser's file system) the
// name is seen free and then renamed; callers there hold the folder's lock.
bool RenameNoReplaceAt(int dir, const std::string& from, const std::string& to);

// Flushes the folder's entries to the disk; false with errno.
bool FlushFolder(int dir);

// Removes entry `name` of `dir` (a file, a link, an empty folder); never
// follows a link. False with errno.
bool RemoveAt(int dir, const std::string& name);

// Removes folder `name` of `dir` and everything in it, never following a
// link (a link is removed, not what it leads to), at most `depth` folders
// deep. False when something could not be removed.
bool RemoveTreeAt(int dir, const std::string& name, int depth = 16);

// Makes folder `name` in `dir` (mode less the umask); true when made or
// already a folder (not a link to one).
bool MakeFolderAt(int dir, const std::string& name, mode_t mode = 0777);

// Makes the folders of host path `path` that are missing, as mkdir -p does
// (a path the user's environment gave). False with errno.
bool MakeFolderPath(const std::string& path, mode_t mode = 0777);

// Makes a new folder `prefix` + random letters in `dir`, exclusively. Its
// name in `name`; false with errno.
bool MakeTempFolderAt(int dir, std::string_view prefix, std::string* name, mode_t mode = 0700);

// An entry of a folder and its type, never that of a link's target.
struct FolderEntry {
  std::string name;
  mode_t type = 0;  // S_IFREG, S_IFDIR, S_IFLNK, ...; 0 when unknown
};

// The entries of `dir` ("." and ".." left out), at most `limit`. False with
// errno when the folder cannot be read.
bool ListFolder(int dir, std::vector<FolderEntry>* entries, size_t limit = 1u << 20);

// The exclusive lock of a folder, held until the lock goes: the folder
// itself is locked, no lock file is made.
class FolderLock {
 public:
  explicit FolderLock(int dir);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool ok() const { return fd_.ok(); }

 private:
  UniqueFd fd_;
};

// By host path, for the tools and the launcher: the folder part of `path`
// is followed as given (the user named it), the last name is an entry of
// it, handled as the calls above handle it.
//
// Splits `path` into its folder ("." when none) and its last name.
void SplitHostPath(const std::string& path, std::string* folder, std::string* name);

// The file at host path `path`, links followed; not known when there is none.
FileId IdOfPath(const std::string& path);

// Writes `data` to host path `path` as WriteAtomicAt does. False with
// "PATH: reason" in `error`.
bool WriteFileSafely(const std::string& path, std::string_view data, const WriteRules& rules,
                     std::string* error);

// Fault injection for the tests: each step of the calls above asks the
// hook, when one is set, whether it is to fail, and with which errno (0: go
// on). Off in the program unless a test sets it.
enum class FileStep { Create, Write, Flush, Rename, FlushFolder, Read, Remove, MakeFolder };
using FileFaultHook = int (*)(FileStep step);
void SetFileFaultHook(FileFaultHook hook);

}  // namespace kw::host
