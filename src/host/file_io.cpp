/*
 * Reads whole host files into a string or an anonymous memory mapping, and hands writes to the
 * safe file layer. The string readers differ in how they open: ReadPlainFile waits on a pipe,
 * while ReadRegularFile opens without blocking and turns away what is neither file nor folder.
 * Both then pass the descriptor to ReadOpened, which checks type and size, reads and closes it. A
 * FileBytes owns the mapping that the other ReadRegularFile fills, and Release gives its pages
 * back from the front.
 */
#include "host/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // Only a regular file's st_size tells its length in advance; a pipe is held to the limit by
  // ReadBounded instead.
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
  // A folder, or a failed fstat, goes on to ReadOpened, which words the message and closes `fd`.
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

FileBytes::~FileBytes() {
  if (data_) ::munmap(data_, mapped_);
}

void FileBytes::Release(size_t offset) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  // Rounded down to a page start, since the page around `offset` may still hold wanted bytes: with
  // 4096-byte pages in a larger file, 10000 gives 8192, and a later 12000 gives 8192 again and
  // releases nothing.
  size_t end = std::min(offset, size_) / page * page;
  if (!data_ || end <= released_) return;
  ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
  released_ = end;
}

bool ReadRegularFile(const std::string& path, size_t max_bytes, FileBytes* out, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    *error = path + ": " + std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    *error = path + ": " + (S_ISDIR(st.st_mode) ? "a folder" : "not a regular file");
    ok = false;
  } else if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    *error = path + ": larger than " + std::to_string(max_bytes) + " bytes";
    ok = false;
  }
  const size_t size = ok ? static_cast<size_t>(st.st_size) : 0;
  if (ok && size > 0) {
    // One byte more than the file has, to see it grow.
    void* p = ::mmap(nullptr, size + 1, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      *error = path + ": " + std::strerror(errno);
      ok = false;
    } else {
      // Owned by `out` from here, so its destructor unmaps it also when the read below fails.
      out->data_ = static_cast<char*>(p);
      out->mapped_ = size + 1;
    }
  }
  size_t got = 0;
  while (ok && size > 0) {
    // For a file of 5000 bytes this asks for 5001; once `got` is 5000 it asks for 1 more, which
    // gives 0 at the end, or makes 5001 when the file has grown.
    ssize_t n = ::read(fd, out->data_ + got, size + 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = path + ": " + std::strerror(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else {
      got += static_cast<size_t>(n);
      if (got > size) {
        *error = path + ": changed while it was read";
        ok = false;
      }
    }
  }
  ::close(fd);
  // The count really read, so a file that shrank gives a shorter view; an empty file is never
  // mapped and succeeds with an empty one.
  out->size_ = ok ? got : 0;
  return ok;
}

}  // namespace kwtools
