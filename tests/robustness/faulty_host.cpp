/*
 * Puts faults set by a test between the program and the disk. Opens for reading go straight to the
 * inner host; those for writing first check refuse_create, then take a descriptor from the inner
 * host's drives and wrap it in a stream. The streams share their host's faults and byte count, so
 * the budget and the kill point span all files written, and the host must outlive its streams.
 */
#include "robustness/faulty_host.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace kw::testing {

// An unbuffered writer over a host file descriptor: '\n' becomes CR LF in
// text mode; each byte counts against the medium's faults.
class FaultyStream final : public DosStream {
 public:
  FaultyStream(FaultyHost& host, int fd, bool text) : host_(host), fd_(fd), text_(text) {}
  ~FaultyStream() override { Close(); }

  int ReadLine(char*, int) override { return 0; }
  size_t Read(void*, size_t) override { return 0; }
  bool Write(const void* buf, size_t size) override {
    const char* p = static_cast<const char*>(buf);
    for (size_t i = 0; i < size; ++i) {
      if (text_ && p[i] == '\n' && !PutByte('\r')) return false;
      if (!PutByte(p[i])) return false;
    }
    return true;
  }
  bool Seek(int64_t, SeekFrom) override { return false; }
  int64_t Tell() override { return offset_; }
  // A failed write is reported here even when the descriptor itself closes well. A second call,
  // such as the destructor's, finds fd_ at -1 and returns 0.
  int Close() override {
    if (fd_ < 0) return 0;
    int rc = ::close(fd_);
    fd_ = -1;
    return rc == 0 && !failed_ ? 0 : -1;
  }

 private:
  bool PutByte(char c) {
    MediumFaults& f = host_.faults;
    // Tested before the write: with kill_after 3, three bytes reach the file and the attempt at a
    // fourth ends the process.
    if (f.kill_after >= 0 && host_.written_ >= f.kill_after) ::raise(SIGKILL);
    // A failure is final for the stream. With write_budget 1, a newline in text mode leaves its CR
    // in the file and fails at the LF.
    if (fd_ < 0 || failed_ || f.write_budget == 0) {
      failed_ = true;
      return false;
    }
    ssize_t n;
    do {
      n = ::write(fd_, &c, 1);
    } while (n < 0 && errno == EINTR);
    if (n != 1) {
      failed_ = true;
      return false;
    }
    if (f.write_budget > 0) --f.write_budget;
    ++host_.written_;
    ++offset_;
    return true;
  }

  FaultyHost& host_;
  int fd_;
  bool text_;
  bool failed_ = false;
  int64_t offset_ = 0;
};

DosFile FaultyHost::Writer(host::UniqueFd fd, OpenMode mode) {
  if (!fd.ok()) return nullptr;
  return std::make_unique<FaultyStream>(*this, fd.Release(), mode == OpenMode::WriteText);
}

DosFile FaultyHost::Open(const char* path, OpenMode mode) {
  if (mode == OpenMode::ReadText || mode == OpenMode::ReadBinary) return inner_.Open(path, mode);
  if (faults.refuse_create) return nullptr;
  return Writer(inner_.drives().OpenFd(path, mode), mode);
}

DosFile FaultyHost::CreateNew(const char* path, OpenMode mode) {
  if (faults.refuse_create) return nullptr;
  return Writer(inner_.drives().CreateNewFd(path), mode);
}

DosFile FaultyHost::CreateUnique(char* path, int size, OpenMode mode) {
  if (faults.refuse_create) return nullptr;
  return Writer(inner_.drives().CreateUniqueFd(path, size), mode);
}

int FaultyHost::Remove(const char* path) {
  if (faults.fail_remove) return -1;
  return inner_.Remove(path);
}

int FaultyHost::Replace(const char* from, const char* to) {
  if (faults.fail_replace) return -1;
  return inner_.Replace(from, to);
}

}  // namespace kw::testing
