// Reading and writing whole files by host path, for the PC side and the tools.
// ReadWholeFile (file_gz.cpp) needs zlib; the others only the C library, so that
// the browser's build has them too. Writing goes through the safe file layer
// (host/safe_files.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "host/safe_files.h"

namespace kwtools {

using kw::host::FileId;

// Reads the whole file, unpacking it first when it is gzip-compressed (a plain
// file reads as it is) unless `unpack` is false. Fails with a message in
// `error` when the file cannot be read or holds more than `max_bytes` once
// unpacked. `id` (when given) is the file read, so that an output can be
// refused when it is the same file.
bool ReadWholeFile(const std::string& path, size_t max_bytes, std::string* data,
                   std::string* error, bool unpack = true, FileId* id = nullptr);

// Reads the whole file as it is (a path the user gave: links followed, a pipe
// read to its end). Fails with a message ("PATH: reason") in `error` when the
// file cannot be opened or read or holds more than `max_bytes`.
bool ReadPlainFile(const std::string& path, size_t max_bytes, std::string* data, std::string* error,
                   FileId* id = nullptr);

// Reads the whole of a regular file of at most `max_bytes`: opened without
// blocking, so that a pipe or a device cannot hold the caller, and refused
// ("PATH: a folder", "PATH: not a regular file", "PATH: larger than N bytes")
// when it is none. False with the message ("PATH: reason") in `error`.
bool ReadRegularFile(const std::string& path, size_t max_bytes, std::string* out,
                     std::string* error, FileId* id = nullptr);

// Writes `data` as `path`, whole or not at all, as kw::host::WriteAtomicAt
// does: a temporary file made exclusively beside it, flushed, renamed over
// it. Refused ("PATH: reason" in `error`): a folder, a read-only file (by its
// permission bits), and any of the files `inputs` (a tool's inputs), also
// when `path` is a link to one.
bool WriteFileAtomic(const std::string& path, const std::string& data, std::string* error,
                     const std::vector<FileId>& inputs = {});

using kw::host::IdOfPath;

// A file's bytes in memory of their own, of which the reader gives back what
// it is done with, so that a large book and what is made of it are not held
// whole together.
class FileBytes {
 public:
  FileBytes() = default;
  ~FileBytes();
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;

  std::string_view view() const { return {data_, size_}; }
  // The bytes before `offset` are no longer wanted: their whole pages are
  // given back to the system and read as zeros from then on.
  void Release(size_t offset);

 private:
  friend bool ReadRegularFile(const std::string&, size_t, FileBytes*, std::string*);
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;
  size_t released_ = 0;
};

// ReadRegularFile into a FileBytes, with the same checks and messages (and
// "PATH: changed while it was read" for a file that grew meanwhile).
bool ReadRegularFile(const std::string& path, size_t max_bytes, FileBytes* out, std::string* error);

}  // namespace kwtools
