// File reading and safe writing for the tools.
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

// Writes `data` to a temporary file beside `path` and renames it over `path`,
// so that `path` is either left as it was or holds all of `data`; the
// temporary file is removed on failure.
bool WriteFileAtomic(const std::string& path, const std::string& data, std::string* error);

}  // namespace kwtools
