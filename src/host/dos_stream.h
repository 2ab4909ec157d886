// DOS file streams over host files: buffered reading and writing in text
// mode (carriage returns dropped and a Ctrl-Z ending the file when reading,
// '\n' written as CR LF) or without translation, with true byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "machine/machine.h"

namespace kw::host {

class HostStream final : public DosStream {
 public:
  // A stream in `mode` with its buffer but no file yet. The buffer is the
  // host's own memory, not the program's: like the rest of the host it comes
  // from the throwing allocator.
  explicit HostStream(OpenMode mode);
  ~HostStream() override { Close(); }
  HostStream(const HostStream&) = delete;
  HostStream& operator=(const HostStream&) = delete;

  // Gives the stream its open host file `fd`, which the stream then owns.
  void Attach(int fd) { fd_ = fd; }

  int ReadLine(char* buf, int size) override;
  int ReadLineAt(char* buf, int size, int64_t* start, bool* plain) override;
  size_t Buffered(const char** bytes, int64_t* start) override;
  void Skip(size_t n) override;
  size_t Read(void* buf, size_t size) override;
  bool Write(const void* buf, size_t size) override;
  bool Seek(int64_t offset, SeekFrom from) override;
  int64_t Tell() override;
  int Close() override;

 private:
  bool reading() const { return mode_ == OpenMode::ReadText || mode_ == OpenMode::ReadBinary; }
  size_t CopyOut(char* out, size_t room, bool to_line_end);
  // ReadLine, and in `plain` whether the line was taken by one of the
  // common cases, whose characters are the file's bytes one for one.
  int ReadLineOf(char* out, int size, bool& plain);
  // ReadLine by the general loop, for every case that the common ones leave.
  [[gnu::noinline]] int ReadLineInGeneral(char* out, int size);
  size_t FindCtrlZ(size_t from) const;
  bool Fill();
  // The buffer's bytes change: no line taken last lies in it.
  void ForgetLine() {
    line_from_ = 1;
    line_break_ = 0;
  }
  void Put(const char* p, size_t n);
  bool Flush();

  int fd_ = -1;
  OpenMode mode_;
  std::unique_ptr<char[]> buf_;
  int64_t pos_ = 0;  // file offset of buf_[0]
  size_t len_ = 0;   // bytes held in buf_
  size_t idx_ = 0;   // reading: next unconsumed byte in buf_
  size_t zpos_ = 0;  // reading: first Ctrl-Z in buf_ at or after idx_, or len_
  size_t zfrom_ = 0;  // reading: zpos_ is also the first at or after any index from here
  // reading: the last line that ReadLine took in one go, as places in buf_:
  // its first byte, its LF or CR, and the byte after its line end (none
  // when line_from_ > line_break_). A page of a text that begins inside a
  // line reads the rest of that line again, and finds its end here.
  size_t line_from_ = 1, line_break_ = 0, line_end_ = 0;
  bool eof_ = false;
  bool ctrl_z_ = false;
  bool failed_ = false;
};

}  // namespace kw::host
