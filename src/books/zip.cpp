/*
 * Indexes a zip archive held in memory and hands out the packed bytes of its entries without
 * inflating them. Open locates the end record, walks the directory from there and fills the entry
 * list with two name indexes, which Find consults. Packed then checks an entry's local header and
 * returns a view into the caller's bytes. ZipSizeAllowed and CheckUnpacked work from the entry
 * alone, so a caller can ask one before inflating and the other after.
 */
#include "books/zip.h"

#include <algorithm>

#include "books/checksum.h"

namespace kwimport {

namespace {

// Low byte first, with no bounds check: callers must have made sure that i + 1 lies inside b. The
// casts keep bytes from 0x80 up from sign-extending.
uint16_t U16(std::string_view b, uint64_t i) {
  return static_cast<uint16_t>(static_cast<unsigned char>(b[i]) | static_cast<unsigned char>(b[i + 1]) << 8);
}
uint32_t U32(std::string_view b, uint64_t i) { return U16(b, i) | static_cast<uint32_t>(U16(b, i + 2)) << 16; }
uint64_t U64(std::string_view b, uint64_t i) { return U32(b, i) | static_cast<uint64_t>(U32(b, i + 4)) << 32; }

// Changes A to Z alone, whatever the locale, so UTF-8 bytes pass through. Index and lookup must
// fold alike.
std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The end of the central directory, zip64's too: where the directory lies,
// its entries and where it ends. False when there is none that agrees.
struct Directory {
  uint64_t count = 0, size = 0, offset = 0, end = 0;
};
bool FindDirectory(std::string_view bytes, Directory* d) {
  const uint64_t n = bytes.size();
  if (n < 22) return false;
  // The end record, searched back through the longest comment there can be.
  uint64_t end = n;
  // The test sees i before the decrement, so the first place tried is n - 22 and the last is 0.
  for (uint64_t i = n - 22 + 1; i-- > 0 && i + 22 + 0xffff >= n;) {
    if (U32(bytes, i) == 0x06054b50) {
      end = i;
      break;
    }
  }
  if (end == n) return false;
  uint64_t disk = U16(bytes, end + 4), cd_disk = U16(bytes, end + 6), here = U16(bytes, end + 8);
  d->count = U16(bytes, end + 10);
  d->size = U32(bytes, end + 12);
  d->offset = U32(bytes, end + 16);
  d->end = end;
  // The zip64 locator is the 20 bytes just before the end record. The record it points to replaces
  // the narrower values, and its own start becomes the directory's limit.
  if (end >= 20 && U32(bytes, end - 20) == 0x07064b50) {
    uint64_t at = U64(bytes, end - 20 + 8);
    if (at > n || n - at < 56 || U32(bytes, at) != 0x06064b50) return false;
    disk = U32(bytes, at + 16);
    cd_disk = U32(bytes, at + 20);
    here = U64(bytes, at + 24);
    d->count = U64(bytes, at + 32);
    d->size = U64(bytes, at + 40);
    d->offset = U64(bytes, at + 48);
    d->end = at;
  }
  // Archives over several disks are refused. Subtracting instead of adding avoids overflow, and
  // guarantees that the shift worked out in Open cannot go below zero.
  return disk == 0 && cd_disk == 0 && here == d->count && d->offset <= d->end && d->size <= d->end - d->offset;
}

// The directory record at `p` into `e`, `p` moved past it. False when it is
// not one, or runs past the archive.
bool ReadRecord(std::string_view bytes, uint64_t shift, uint64_t* p, ZipEntry* e) {
  const uint64_t n = bytes.size(), at = *p;
  if (at > n || n - at < 46 || U32(bytes, at) != 0x02014b50) return false;
  uint64_t name_length = U16(bytes, at + 28), extra_length = U16(bytes, at + 30), comment = U16(bytes, at + 32);
  if (n - at - 46 < name_length + extra_length + comment) return false;
  e->flags = U16(bytes, at + 8);
  e->method = U16(bytes, at + 10);
  e->crc = U32(bytes, at + 16);
  e->packed = U32(bytes, at + 20);
  e->size = U32(bytes, at + 24);
  e->local = U32(bytes, at + 42);
  e->name = std::string(bytes.substr(at + 46, name_length));
  // The zip64 extra field holds the values that do not fit.
  const uint64_t extra_end = at + 46 + name_length + extra_length;
  for (uint64_t x = at + 46 + name_length; x + 4 <= extra_end;) {
    uint64_t id = U16(bytes, x), len = U16(bytes, x + 2);
    if (id == 1) {
      uint64_t f = x + 4, stop = std::min(x + 4 + len, extra_end);
      // Only values whose 32-bit field is all ones are present, in this order, so f advances just
      // past those taken. With size and local all ones but packed 500, size is at f and local at f
      // + 8.
      if (e->size == 0xffffffff && f + 8 <= stop) { e->size = U64(bytes, f); f += 8; }
      if (e->packed == 0xffffffff && f + 8 <= stop) { e->packed = U64(bytes, f); f += 8; }
      if (e->local == 0xffffffff && f + 8 <= stop) e->local = U64(bytes, f);
    }
    x += 4 + len;
  }
  if (e->local > n - shift) return false;
  e->local += shift;
  *p = extra_end + comment;
  return true;
}

}  // namespace

bool ZipArchive::Open(std::string_view bytes, std::string* error) {
  bytes_ = bytes;
  entries_.clear();
  by_name_.clear();
  by_folded_name_.clear();
  *error = "not a readable zip archive";
  Directory d;
  if (!FindDirectory(bytes, &d)) return false;
  // Must come before the reserve, which would otherwise allocate for whatever count the archive
  // claims.
  if (d.count > kMaxZipEntries) {
    *error = "more than " + std::to_string(kMaxZipEntries) + " entries";
    return false;
  }
  // Bytes before the archive (a self-extractor's) shift every offset.
  const uint64_t shift = d.end - (d.offset + d.size);
  // With offset 5000, size 300 and the end at 6300, shift is 1000 and the first record is at 6000.
  uint64_t p = d.offset + shift;
  entries_.reserve(d.count);
  for (uint64_t k = 0; k < d.count; ++k) {
    ZipEntry e;
    if (!ReadRecord(bytes, shift, &p, &e)) return false;
    // emplace keeps the first entry of a repeated name. Both indexes are filled before the move
    // below empties e.name.
    by_name_.emplace(e.name, entries_.size());
    by_folded_name_.emplace(Folded(e.name), entries_.size());
    entries_.push_back(std::move(e));
  }
  error->clear();
  return true;
}

const ZipEntry* ZipArchive::Find(std::string_view name) const {
  auto it = by_name_.find(std::string(name));
  if (it != by_name_.end()) return &entries_[it->second];
  it = by_folded_name_.find(Folded(name));
  return it != by_folded_name_.end() ? &entries_[it->second] : nullptr;
}

bool ZipArchive::Packed(const ZipEntry& e, std::string_view* packed) const {
  const uint64_t n = bytes_.size(), h = e.local;
  if (e.method != 0 && e.method != 8) return false;
  if (h > n || n - h < 30 || U32(bytes_, h) != 0x04034b50 || U16(bytes_, h + 8) != e.method ||
      U16(bytes_, h + 26) != e.name.size())
    return false;
  // With bit 3 set the local CRC and sizes are not compared, as they follow the data. All ones in
  // a local size means zip64 and is accepted as it stands.
  if (!(e.flags & 8)) {
    uint32_t local_packed = U32(bytes_, h + 18), local_size = U32(bytes_, h + 22);
    if (U32(bytes_, h + 14) != e.crc || (local_packed != 0xffffffff && local_packed != e.packed) ||
        (local_size != 0xffffffff && local_size != e.size))
      return false;
  }
  // The extra field's length comes from the local header, since it may differ from the
  // directory's.
  uint64_t start = h + 30 + e.name.size() + U16(bytes_, h + 28);
  if (start > n || e.packed > n - start) return false;
  *packed = bytes_.substr(start, e.packed);
  return true;
}

bool ZipSizeAllowed(const ZipEntry& e, uint64_t most) {
  if (e.size > most) return false;
  // Dividing avoids overflow: 2,000,000 bytes need at least 20,000 packed.
  return e.size <= kZipRatioFloor || e.size / kMaxZipRatio <= e.packed;
}

bool CheckUnpacked(const ZipEntry& e, std::string_view data) {
  return data.size() == e.size && Crc32(0, data) == e.crc;
}

}  // namespace kwimport
