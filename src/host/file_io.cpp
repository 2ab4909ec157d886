#include "host/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace kwtools {

bool ReadPlainFile(const std::string& path, size_t max_bytes, std::string* data, std::string* error) {
  data->clear();
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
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

bool ReadRegularFile(const std::string& path, size_t max_bytes, std::string* out,
                     std::string* error) {
  // Opened without blocking, so that a pipe or a device cannot hold the
  // reader; only then is the type known for certain.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && !S_ISREG(st.st_mode)) {
    *error = path + ": " + (S_ISDIR(st.st_mode) ? "a folder" : "not a regular file");
    ok = false;
  } else if (ok && static_cast<uint64_t>(st.st_size) > max_bytes) {
    *error = path + ": larger than " + std::to_string(max_bytes) + " bytes";
    ok = false;
  }
  out->clear();
  char buf[65536];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = path + ": " + std::strerror(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else if (out->size() + static_cast<size_t>(n) > max_bytes) {
      // The file grew while it was read.
      *error = path + ": larger than " + std::to_string(max_bytes) + " bytes";
      ok = false;
    } else {
      out->append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  return ok;
}

bool WriteFileAtomic(const std::string& path, const std::string& data, std::string* error) {
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  int saved = errno;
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
