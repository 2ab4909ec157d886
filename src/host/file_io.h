// Reading and writing whole files by host path, for the PC side and the tools.
// ReadWholeFile (file_gz.cpp) needs zlib; the others only the C library, so that
// the browser's build has them too.
#pragma once

#include <cstddef>
#include <string>

namespace kwtools {

// Reads the whole file, unpacking it first when it is gzip-compressed (a plain
// file reads as it is) unless `unpack` is false. Fails with a message in
// `error` when the file cannot be read or holds more than `max_bytes` once
// unpacked.
bool ReadWholeFile(const std::string& path, size_t max_bytes, std::string* data,
                   std::string* error, bool unpack = true);

// Reads the whole file as it is. Fails with a message ("PATH: reason") in
// `error` when the file cannot be opened or read or holds more than
// `max_bytes`.
bool ReadPlainFile(const std::string& path, size_t max_bytes, std::string* data, std::string* error);

// Reads the whole of a regular file of at most `max_bytes`: opened without
// blocking, so that a pipe or a device cannot hold the caller, and refused
// ("PATH: a folder", "PATH: not a regular file", "PATH: larger than N bytes")
// when it is none. False with the message ("PATH: reason") in `error`.
bool ReadRegularFile(const std::string& path, size_t max_bytes, std::string* out,
                     std::string* error);

// Writes `data` to a temporary file beside `path` and renames it over `path`,
// so that `path` is either left as it was or holds all of `data`; the
// temporary file is removed on failure.
bool WriteFileAtomic(const std::string& path, const std::string& data, std::string* error);

}  // namespace kwtools
