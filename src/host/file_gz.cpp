// Reading gzip-compressed files, with zlib (not in the browser's build).
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/file_io.h"

namespace kwtools {

bool ReadWholeFile(const std::string& path, size_t max_bytes, std::string* data,
                   std::string* error, bool unpack, FileId* id) {
  if (!unpack) return ReadPlainFile(path, max_bytes, data, error, id);
  data->clear();
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  struct stat st;
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    *error = path + ": a folder";
    return false;
  }
  // Taken from the open descriptor, so it names the file being read even when `path` is replaced
  // meanwhile.
  if (fd >= 0 && id) *id = kw::host::IdOf(st);
  errno = 0;
  gzFile in = fd < 0 ? nullptr : gzdopen(fd, "rb");
  if (!in) {
    // A failed gzdopen leaves the descriptor with the caller; once it succeeds, gzclose closes it
    // too, so the later exits call that alone.
    if (fd >= 0) ::close(fd);
    *error = path + ": " + (errno ? std::strerror(errno) : "cannot open");
    return false;
  }
  char buf[65536];
  for (;;) {
    int n = gzread(in, buf, sizeof buf);
    if (n < 0) {
      int code = 0;
      // The text belongs to `in`, so the message is built before gzclose frees it.
      const char* msg = gzerror(in, &code);
      *error = path + ": " + (code == Z_ERRNO ? std::strerror(errno) : msg);
      gzclose(in);
      return false;
    }
    if (n == 0) break;
    // Checked before the append, so `data` never passes the limit, which counts unpacked bytes:
    // with a limit of 100000, a first 65536 bytes are kept and a second full buffer, making
    // 131072, is refused.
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
