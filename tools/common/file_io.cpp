/*
 * Reads a file whole into memory under a size limit, through stdio or through zlib, and replaces a
 * file by writing a sibling and renaming it. Both functions return false with a message that
 * starts with the caller's path. A failed read can leave the bytes read so far in the output
 * string.
 */
#include "common/file_io.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace kwtools {

bool ReadWholeFile(const std::string& path, size_t max_bytes, std::string* data,
                   std::string* error, bool unpack) {
  data->clear();
  // gzopen can fail without setting errno; clearing it keeps an older error out of the message.
  errno = 0;
  if (!unpack) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      *error = path + ": " + std::strerror(errno);
      return false;
    }
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
      // Tested before appending: with a limit of 10 and 8 bytes held, 2 more pass and 3 fail.
      if (data->size() + n > max_bytes) {
        std::fclose(f);
        *error = path + ": larger than " + std::to_string(max_bytes) + " bytes";
        return false;
      }
      data->append(buf, n);
    }
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) *error = path + ": read error";
    return !failed;
  }
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) {
    *error = path + ": " + (errno ? std::strerror(errno) : "cannot open");
    return false;
  }
  char buf[65536];
  for (;;) {
    int n = gzread(in, buf, sizeof buf);
    if (n < 0) {
      int code = 0;
      const char* msg = gzerror(in, &code);
      *error = path + ": " + (code == Z_ERRNO ? std::strerror(errno) : msg);
      // Closing frees the state that msg points into, so the message is built first.
      gzclose(in);
      return false;
    }
    if (n == 0) break;
    if (data->size() + static_cast<size_t>(n) > max_bytes) {
      *error = path + ": larger than " + std::to_string(max_bytes) + " bytes";
      gzclose(in);
      return false;
    }
    data->append(buf, static_cast<size_t>(n));
  }
  // A truncated gzip stream reads as a short file; gzclose reports it.
  if (gzclose(in) != Z_OK) {
    *error = path + ": damaged compressed data";
    return false;
  }
  return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& data, std::string* error) {
  // The same directory keeps the rename within one file system; the process id separates
  // concurrent writers.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  int saved = errno;
  // Closing flushes buffered bytes, so a full disk may show only here; an earlier write error
  // keeps its own errno.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    std::remove(tmp.c_str());
    *error = path + ": " + std::strerror(saved);
  }
  return ok;
}

}  // namespace kwtools
