#include "host/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kwtools {

namespace {

// Reads the open file `fd` (at most `max_bytes`) into `out`; "PATH: reason"
// in `error` on failure. Closes `fd`.
bool ReadOpened(int fd, const std::string& path, size_t max_bytes, std::string* out, std::string* error,
                FileId* id) {
  kw::host::UniqueFd owned(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *error = path + ": a folder";
    return false;
  }
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > max_bytes) {
    *error = path + ": larger than " + std::to_string(max_bytes) + " bytes";
    return false;
  }
  if (id) *id = kw::host::IdOf(st);
  int err = 0;
  kw::host::FileResult r = kw::host::ReadBounded(fd, max_bytes, out, &err);
  if (r != kw::host::FileResult::Ok) {
    *error = path + ": " + kw::host::DescribeResult(r, err, max_bytes);
    return false;
  }
  return true;
}

}  // namespace

bool ReadPlainFile(const std::string& path, size_t max_bytes, std::string* data, std::string* error,
                   FileId* id) {
  data->clear();
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  return ReadOpened(fd, path, max_bytes, data, error, id);
}

bool ReadRegularFile(const std::string& path, size_t max_bytes, std::string* out,
                     std::string* error, FileId* id) {
  out->clear();
  // Opened without blocking, so that a pipe or a device cannot hold the
  // reader; only then is the type known for certain.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    ::close(fd);
    *error = path + ": not a regular file";
    return false;
  }
  return ReadOpened(fd, path, max_bytes, out, error, id);
}

bool WriteFileAtomic(const std::string& path, const std::string& data, std::string* error,
                     const std::vector<FileId>& inputs) {
  kw::host::WriteRules rules;
  rules.inputs = inputs;
  return kw::host::WriteFileSafely(path, data, rules, error);
}

}  // namespace kwtools
