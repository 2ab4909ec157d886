#include "host/dos_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/host_dir.h"

namespace kw::host {

namespace {
constexpr size_t kStreamBuffer = 64 * 1024;
constexpr char kCtrlZ = 0x1A;
}  // namespace

HostStream::HostStream(OpenMode mode) : mode_(mode), buf_(new char[kStreamBuffer]) {}

namespace {

// Copies the bytes of p[0..k) before its first LF or CR to `out` and returns
// how many there are (k when there is none). In one pass, 32 and then 16
// bytes at a time where SSE2 is there: a text line was found by two searches
// and then copied, and those three calls cost more than the whole copy. `avail` (at least k)
// bytes may be read from p; no more than k are written to `out`.
[[gnu::always_inline]] inline size_t CopyUntilLineBreak(const char* p, size_t k, size_t avail,
                                                       char* out) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  auto breaks_in = [&](__m128i x) {
    return _mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, cr));
  };
  // 32 bytes a turn while no break is found: one test for two blocks. The
  // block that holds the break is then found by the loop below.
  for (; i + 32 <= k; i += 32) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), y);
    if (_mm_movemask_epi8(_mm_or_si128(breaks_in(x), breaks_in(y))) != 0) break;
  }
  for (; i + 16 <= k; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), x);
    int breaks = _mm_movemask_epi8(breaks_in(x));
    if (breaks != 0) return i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(breaks)));
  }
  if (i < k && i + 16 <= avail) {  // the last few bytes, looked at as a whole block
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    unsigned breaks = static_cast<unsigned>(_mm_movemask_epi8(breaks_in(x)));
    breaks |= 1u << (k - i);  // k itself ends the stretch
    size_t j = static_cast<size_t>(std::countr_zero(breaks));
    std::memcpy(out + i, p + i, j);
    return i + j;
  }
#else
  (void)avail;
#endif
  for (; i < k; ++i) {
    if (p[i] == '\n' || p[i] == '\r') return i;
    out[i] = p[i];
  }
  return k;
}

}  // namespace

// Copies at most `room` bytes from the file to `out`; with `to_line_end` it
// stops after the first '\n'. In text mode carriage returns are dropped and a
// Ctrl-Z ends the file. Returns the number of bytes stored. A line that ends
// in CR LF within the buffer, the common case of a text, is copied in one go.
size_t HostStream::CopyOut(char* out, size_t room, bool to_line_end) {
  const bool text = mode_ == OpenMode::ReadText;
  size_t n = 0;
  while (n < room) {
    if (idx_ == len_ && !Fill()) break;
    if (ctrl_z_) break;
    size_t end = len_;
    if (text) {
      if (idx_ == zpos_) {
        ctrl_z_ = true;
        break;
      }
      end = zpos_;
    }
    const char* p = buf_.get() + idx_;
    size_t k = std::min(end - idx_, room - n);
    if (text && to_line_end) {
      size_t before = CopyUntilLineBreak(p, k, len_ - idx_, out + n);
      n += before;
      if (before == k) {  // neither LF nor CR in this stretch
        idx_ += k;
        continue;
      }
      if (p[before] == '\n') {
        out[n++] = '\n';
        idx_ += before + 1;
        break;
      }
      if (before + 1 < k && p[before + 1] == '\n') {  // CR LF: the line end without its CR
        out[n++] = '\n';
        idx_ += before + 2;
        break;
      }
      idx_ += before + 1;  // a carriage return on its own is dropped
      continue;
    }
    const char* nl = to_line_end ? static_cast<const char*>(std::memchr(p, '\n', k)) : nullptr;
    size_t seg = nl ? static_cast<size_t>(nl - p) + 1 : k;
    const char* cr = text ? static_cast<const char*>(std::memchr(p, '\r', seg)) : nullptr;
    if (cr) {
      size_t before = static_cast<size_t>(cr - p);
      std::memcpy(out + n, p, before);
      n += before;
      idx_ += before + 1;  // the carriage return is dropped
      continue;
    }
    std::memcpy(out + n, p, seg);
    n += seg;
    idx_ += seg;
    if (nl) break;
  }
  return n;
}

size_t HostStream::FindCtrlZ(size_t from) const {
  const void* z = std::memchr(buf_.get() + from, kCtrlZ, len_ - from);
  return z ? static_cast<size_t>(static_cast<const char*>(z) - buf_.get()) : len_;
}

[[gnu::always_inline]] inline int HostStream::ReadLineOf(char* out, int size, bool& plain) {
  plain = true;
  // A buffer used up is filled first, as the general loop would.
  if (idx_ == len_ && mode_ == OpenMode::ReadText && fd_ >= 0 && !ctrl_z_) Fill();
  // The common case of a text in one go: a line that lies in the buffer
  // before any Ctrl-Z, fits, and ends in LF or CR LF with no other CR. The
  // same result as the general loop, which takes every other case (from the
  // start again: nothing has been consumed here). Kept short, with the
  // general loop out of line: a text is read a line a call.
  if (mode_ == OpenMode::ReadText && idx_ < zpos_ && !ctrl_z_ && fd_ >= 0 && size > 1 &&
      out != nullptr) {
    const char* p = buf_.get() + idx_;
    const size_t avail = zpos_ - idx_;
    // An empty line.
    if (p[0] == '\n' || (p[0] == '\r' && avail >= 2 && p[1] == '\n')) {
      idx_ += p[0] == '\n' ? 1 : 2;
      out[0] = '\n';
      out[1] = '\0';
      return 1;
    }
    const size_t k = std::min(avail, static_cast<size_t>(size) - 1);
    // The rest of the line taken last: its line break is known, and the
    // bytes before it hold neither LF nor CR, so that they are only copied.
    if (idx_ >= line_from_ && idx_ <= line_break_ && line_end_ - idx_ <= k) {
      size_t before = line_break_ - idx_;
      std::memcpy(out, p, before);
      out[before] = '\n';
      out[before + 1] = '\0';
      idx_ = line_end_;
      return static_cast<int>(before + 1);
    }
    size_t before = CopyUntilLineBreak(p, k, len_ - idx_, out);
    size_t line_end = before < k && p[before] == '\n'                            ? before + 1
                      : before + 1 < k && p[before] == '\r' && p[before + 1] == '\n' ? before + 2
                                                                                    : 0;
    if (line_end != 0) {
      out[before] = '\n';
      out[before + 1] = '\0';
      line_from_ = idx_;
      line_break_ = idx_ + before;
      idx_ += line_end;
      line_end_ = idx_;
      return static_cast<int>(before + 1);
    }
    if (before == k && k == static_cast<size_t>(size) - 1) {
      // No break before the room runs out (a line longer than a chunk):
      // what the general loop takes too.
      out[k] = '\0';
      idx_ += k;
      plain = false;
      return static_cast<int>(k);
    }
  }
  plain = false;
  return ReadLineInGeneral(out, size);
}

int HostStream::ReadLine(char* out, int size) {
  bool plain;
  return ReadLineOf(out, size, plain);
}

int HostStream::ReadLineAt(char* out, int size, int64_t* start, bool* plain) {
  *start = Tell();
  return ReadLineOf(out, size, *plain);
}

int HostStream::ReadLineInGeneral(char* out, int size) {
  if (!reading() || fd_ < 0 || size <= 0 || !out) return 0;
  size_t n = CopyOut(out, static_cast<size_t>(size) - 1, true);
  if (n == 0) return 0;
  out[n] = '\0';
  return static_cast<int>(n);
}

size_t HostStream::Buffered(const char** bytes, int64_t* start) {
  if (mode_ != OpenMode::ReadText || fd_ < 0 || ctrl_z_) return 0;
  if (idx_ == len_) Fill();  // a buffer used up is filled first, as reading would
  if (idx_ >= zpos_) return 0;
  *bytes = buf_.get() + idx_;
  *start = pos_ + static_cast<int64_t>(idx_);
  return zpos_ - idx_;
}

void HostStream::Skip(size_t n) {
  if (mode_ != OpenMode::ReadText || idx_ > zpos_ || n > zpos_ - idx_) return;
  idx_ += n;
}

size_t HostStream::Read(void* dst, size_t size) {
  if (!reading() || fd_ < 0 || !dst) return 0;
  return CopyOut(static_cast<char*>(dst), size, false);
}

bool HostStream::Write(const void* src, size_t size) {
  if (reading() || fd_ < 0 || (!src && size)) return false;
  const char* p = static_cast<const char*>(src);
  if (mode_ == OpenMode::WriteBinary) {
    Put(p, size);
  } else {
    while (size > 0) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', size));
      size_t seg = nl ? static_cast<size_t>(nl - p) : size;
      Put(p, seg);
      if (!nl) break;
      Put("\r\n", 2);
      p += seg + 1;
      size -= seg + 1;
    }
  }
  return !failed_;
}

bool HostStream::Seek(int64_t offset, SeekFrom from) {
  if (fd_ < 0) return false;
  int64_t base = 0;
  if (from == SeekFrom::Current) {
    base = Tell();
  } else if (from == SeekFrom::End) {
    if (!reading() && !Flush()) return false;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return false;
    base = st.st_size;
  }
  int64_t target = base + offset;
  if (target < 0) return false;
  if (reading()) {
    ctrl_z_ = false;
    eof_ = false;
    if (target >= pos_ && target <= pos_ + static_cast<int64_t>(len_)) {
      idx_ = static_cast<size_t>(target - pos_);
      // A seek inside the stretch known to hold no Ctrl-Z before zpos_ (a
      // reader going back to the start of a page it has just read) needs no
      // search: a search to the buffer's end at every seek cost more than
      // the reading itself.
      if (idx_ < zfrom_ || idx_ > zpos_) {
        zpos_ = FindCtrlZ(idx_);
        zfrom_ = idx_;
      }
      return true;
    }
    if (::lseek(fd_, target, SEEK_SET) < 0) return false;
    pos_ = target;
    idx_ = len_ = zpos_ = zfrom_ = 0;
    ForgetLine();
    return true;
  }
  if (!Flush()) return false;
  if (::lseek(fd_, target, SEEK_SET) < 0) return false;
  pos_ = target;
  return true;
}

int64_t HostStream::Tell() {
  if (fd_ < 0) return -1;
  return pos_ + static_cast<int64_t>(reading() ? idx_ : len_);
}

int HostStream::Close() {
  if (fd_ < 0) return 0;
  // What was written goes to the disk itself before the file counts as
  // written.
  if (!reading() && Flush() && !FlushToDisk(fd_)) failed_ = true;
  if (::close(fd_) != 0 && !reading()) failed_ = true;
  fd_ = -1;
  return failed_ ? -1 : 0;
}

// Reading: moves past the buffered bytes and reads the next block.
bool HostStream::Fill() {
  if (eof_) return false;
  pos_ += static_cast<int64_t>(len_);
  idx_ = len_ = zpos_ = zfrom_ = 0;
  ForgetLine();
  ssize_t r;
  do {
    r = ::read(fd_, buf_.get(), kStreamBuffer);
  } while (r < 0 && errno == EINTR);
  if (r <= 0) {
    eof_ = true;
    return false;
  }
  len_ = static_cast<size_t>(r);
  zpos_ = FindCtrlZ(0);
  return true;
}

// Writing: appends to the buffer, flushing it when full.
void HostStream::Put(const char* p, size_t n) {
  while (n > 0) {
    if (len_ == kStreamBuffer && !Flush()) return;
    size_t k = std::min(n, kStreamBuffer - len_);
    std::memcpy(buf_.get() + len_, p, k);
    len_ += k;
    p += k;
    n -= k;
  }
}

bool HostStream::Flush() {
  size_t done = 0;
  while (done < len_) {
    ssize_t w = ::write(fd_, buf_.get() + done, len_ - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      failed_ = true;
      break;
    }
    done += static_cast<size_t>(w);
  }
  pos_ += static_cast<int64_t>(done);
  len_ = 0;
  return !failed_;
}

}  // namespace kw::host
