// Reading gzip-compressed files, with zlib (not in the browser's build).
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "host/file_io.h"

namespace kwtools {

bool ReadWholeFile(const std::string& path, size_t max_bytes, std::string* data,
                   std::string* error, bool unpack) {
  if (!unpack) return ReadPlainFile(path, max_bytes, data, error);
  data->clear();
  errno = 0;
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

}  // namespace kwtools
