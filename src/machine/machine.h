// The one interface between KW's program proper and the machine it runs on.
//
// On the palmtop these are the BIOS software interrupts, the mode 0x20 display
// memory and the DOS file services of the C library. On a PC a host layer plays
// that machine: it answers the interrupts, owns a 3840-byte display memory and
// maps DOS drives onto host directories. This folder is the whole of what the
// program proper sees of the machine; it includes nothing of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "machine/video.h"

namespace kw {

// Machine identification, both sides of one call: interrupt 0x15 with AX =
// kIdentifyCall. A palmtop answers BX = kPalmtopSignature ("HP") and CX = its
// version (kHp95Version, kHp100Version); a plain PC leaves the registers.
constexpr uint16_t kIdentifyCall = 0x4DD4;
constexpr uint16_t kPalmtopSignature = 0x4850;  // "HP"
constexpr uint16_t kHp95Version = 0x0101;
constexpr uint16_t kHp100Version = 0x0102;

// Register image of a software interrupt: set before the call, read after it.
struct CpuRegs {
  uint16_t ax = 0;
  uint16_t bx = 0;
  uint16_t cx = 0;
  uint16_t dx = 0;
  bool zero_flag = false;
};

// fopen modes the program proper uses: "r", "rb", "w", "wb".
enum class OpenMode { ReadText, ReadBinary, WriteText, WriteBinary };

// Seek origins, as fseek's SEEK_SET / SEEK_CUR / SEEK_END.
enum class SeekFrom { Start, Current, End };

// An open DOS file stream. Text mode reading drops every carriage return and
// stops at a Ctrl-Z byte; text mode writing turns '\n' into CR LF. Tell() is
// always the true byte offset in the file of the next byte not yet consumed.
class DosStream {
 public:
  virtual ~DosStream() = default;
  // fgets: reads characters up to and including the next '\n', at most
  // size - 1 of them, and terminates them. Returns the number of characters
  // stored; 0 at the end of the file or on a read error (buf then unchanged).
  virtual int ReadLine(char* buf, int size) = 0;
  // ReadLine for a reader that goes back into the line it read last: also
  // gives in *start the offset the line was read from (Tell before it), and
  // in *plain whether its characters were the file's bytes one for one up
  // to and including a line end (no carriage return dropped but the line
  // end's own, no Ctrl-Z met). When plain, reading again from the offset of
  // any of its characters gives the rest of the line and leaves the file
  // where it is now. A stream that cannot tell says not plain.
  virtual int ReadLineAt(char* buf, int size, int64_t* start, bool* plain) {
    *start = Tell();
    *plain = false;
    return ReadLine(buf, size);
  }
  // For a reader that takes its lines straight from the stream's buffer (a
  // text opened in text mode): the bytes buffered from the read position on,
  // as they are in the file (carriage returns not dropped), up to the first
  // Ctrl-Z, in *bytes, and their offset in *start; returns how many (0: none
  // is buffered, or the stream has no such buffer; ReadLine then reads on).
  // Skip(n) takes n of them (at most as many as Buffered gave) as read.
  virtual size_t Buffered(const char** bytes, int64_t* start) {
    (void)bytes;
    (void)start;
    return 0;
  }
  virtual void Skip(size_t n) { (void)n; }
  // fread: returns the number of bytes read.
  virtual size_t Read(void* buf, size_t size) = 0;
  // fwrite: true when every byte was written.
  virtual bool Write(const void* buf, size_t size) = 0;
  // fseek: true on success.
  virtual bool Seek(int64_t offset, SeekFrom from) = 0;
  // ftell: the byte offset, or -1.
  virtual int64_t Tell() = 0;
  // fclose: flushes and closes; a file written is flushed to the disk
  // itself. 0 on success, -1 when a write was lost. Further calls do nothing
  // and return 0.
  virtual int Close() = 0;
};

using DosFile = std::unique_ptr<DosStream>;

// The longest DOS path the program keeps, with its terminator: every path
// buffer holds 79 characters and the zero byte; a longer path is refused,
// never cut.
constexpr int kDosPathSize = 80;

// DOS attribute bits.
constexpr uint8_t kAttrReadOnly = 0x01;
constexpr uint8_t kAttrHidden = 0x02;
constexpr uint8_t kAttrSystem = 0x04;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrArchive = 0x20;

// One entry found by FindFirst / FindNext.
struct DosFindData {
  char name[13] = {};  // 8.3 name, upper case, terminated
  uint8_t attrib = 0;
  uint32_t size = 0;   // 32-bit size, as DOS reports it
};

class Host {
 public:
  virtual ~Host() = default;

  // --- Palmtop services -------------------------------------------------
  // Issues software interrupt `vector` (0x10, 0x15, 0x16, 0x5F) with regs.
  virtual void Interrupt(uint8_t vector, CpuRegs& regs) = 0;
  // The 3840 bytes of mode 0x20 display memory (segment 0xB000).
  virtual uint8_t* DisplayMemory() = 0;
  // Ends the process with `status`, as DOS exit() does.
  [[noreturn]] virtual void Exit(int status) = 0;
  // The host calls `handler` (from inside Interrupt, while the program waits
  // for a key) when the user closes the window or the terminal hangs up.
  virtual void SetQuitHandler(void (*handler)()) = 0;

  // --- DOS file services ------------------------------------------------
  // fopen over a DOS path; none when the file cannot be opened. A file with
  // the read-only attribute is not opened for writing.
  virtual DosFile Open(const char* path, OpenMode mode) = 0;
  // DOS "create new file": creates the file `path` for writing in `mode`
  // (WriteText or WriteBinary). None when an entry of that name is there
  // already, whatever it is, or the file cannot be created.
  virtual DosFile CreateNew(const char* path, OpenMode mode) = 0;
  // DOS "create unique file": `path` names a folder ("C:\TEXTS\", "C:"
  // for that drive's current directory, "" for the default drive's); creates
  // in it, for writing in `mode`, a new file under a name no entry of the
  // folder has, and appends that name (after a '\' when the folder does not
  // end in '\', '/' or ':') to `path`, whose buffer holds `size` characters
  // with the terminator. None when no such file can be made; `path` is then
  // unchanged.
  virtual DosFile CreateUnique(char* path, int size, OpenMode mode) = 0;
  // remove(): 0 on success, -1 on failure (a read-only file is not removed).
  virtual int Remove(const char* path) = 0;
  // Moves `from` over `to`, replacing `to` in one step, and flushes the
  // folder to the disk: 0 or -1 (a read-only `to` is not replaced).
  virtual int Replace(const char* from, const char* to) = 0;

  // --- DOS drive and directory services -------------------------------
  virtual int GetDrive() = 0;            // default drive, 0 = A:
  virtual void SetDrive(int drive) = 0;  // no change for a drive that does not exist
  // Current directory of the default drive as "C:\TEXTS" or "C:\";
  // 0 on success, -1 when it does not fit `size`.
  virtual int GetCurDir(char* buf, int size) = 0;
  // chdir: relative to the default drive's current directory, or with a
  // drive letter for that drive's current directory. 0 or -1.
  virtual int ChDir(const char* path) = 0;
  // findfirst / findnext over a pattern with an attribute mask: 0 while an
  // entry was found, -1 when there is none (more).
  virtual int FindFirst(const char* pattern, uint8_t attrib, DosFindData& out) = 0;
  virtual int FindNext(DosFindData& out) = 0;
};

// The host the program proper runs on; set by the launcher (or a test) first.
Host& CurrentHost();
void SetCurrentHost(Host* host);

}  // namespace kw
