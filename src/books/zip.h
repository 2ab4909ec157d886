// A zip archive's central directory, read from memory: its entries found by
// name through an index, and their packed bytes checked against their local
// headers. Unpacking is left to the caller (zlib natively, the browser's
// inflater on the web page); CheckUnpacked checks what it gave.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kwimport {

struct ZipEntry {
  std::string name;     // as stored (bytes, UTF-8 in books)
  uint16_t flags = 0;   // bit 0: encrypted; bit 3: sizes in a data descriptor
  uint16_t method = 0;  // 0 stored, 8 deflated; others are not read
  uint32_t crc = 0;
  uint64_t packed = 0;  // bytes in the archive
  uint64_t size = 0;    // bytes unpacked, as the directory says
  uint64_t local = 0;   // offset of the local header
};

// More entries than this make an archive no book.
inline constexpr size_t kMaxZipEntries = 20000;
// An entry larger than this (1 MiB) that unpacks to more than kMaxZipRatio
// times its packed bytes is refused unread: deflate reaches such ratios only
// on the repeated bytes of a hostile file.
inline constexpr uint64_t kZipRatioFloor = 1u << 20;
inline constexpr uint64_t kMaxZipRatio = 100;

class ZipArchive {
 public:
  // Reads the central directory of the archive in `bytes` (which must outlive
  // this; zip64 too; bytes before the archive allowed). False with the reason
  // in `error` ("not a readable zip archive", "more than 20000 entries").
  bool Open(std::string_view bytes, std::string* error);

  // The entry named `name` exactly, else ignoring the case of ASCII letters;
  // the first of several of one name. Null when there is none. Constant time.
  const ZipEntry* Find(std::string_view name) const;

  const std::vector<ZipEntry>& entries() const { return entries_; }

  // The packed bytes of `e` in `packed`, after its local header agrees with
  // the directory. False when they cannot be found or disagree (damaged), or
  // the entry's method is neither stored nor deflated.
  bool Packed(const ZipEntry& e, std::string_view* packed) const;

 private:
  std::string_view bytes_;
  std::vector<ZipEntry> entries_;
  std::unordered_map<std::string, size_t> by_name_;
  std::unordered_map<std::string, size_t> by_folded_name_;
};

// True when the entry's declared sizes are within the limits: unpacked at
// most `most` bytes, and no more than kMaxZipRatio times its packed bytes
// when larger than kZipRatioFloor.
bool ZipSizeAllowed(const ZipEntry& e, uint64_t most);

// True when `data`, unpacked from `e`, has the size and CRC the directory
// gives.
bool CheckUnpacked(const ZipEntry& e, std::string_view data);

}  // namespace kwimport
