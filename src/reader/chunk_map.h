// The chunk mapped for page layout: how layout-only mode finds and measures
// the words of a chunk in Line (layout_by_table.cpp), by the word reader's
// own classes of bytes (word_scan.h).
//
// Layout-only mode finds the words of a chunk without a loop over each word's
// bytes: such a loop ends at a place that no branch predictor can guess, and
// on this kind of machine that costs about as much again as its instructions.
// Once per chunk the bytes that are no word byte are marked in a bit mask (16
// bytes at a time), and the widths of the word bytes are summed into a
// running total. A word then ends where a marked byte follows an unmarked one
// (an edge found in the mask), and its width is the difference between the
// sum there and the sum at the end of the word before it: the bytes between
// two words add nothing.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "reader/text_doc.h"
#include "reader/word_scan.h"

namespace kw::word_scan {

// Where a chunk's running sum starts: far enough above 0 that page layout
// can compare room against sums as unsigned numbers (the room of a line,
// however negative, never takes a limit below 0), and far enough below
// 2^32 that 256 widths of a font never reach it.
inline constexpr uint32_t kSumBias = uint32_t{1} << 30;
static_assert(kSumBias + uint64_t{kLineBytes} * 32767 < (uint64_t{1} << 32),
              "a chunk of the widest glyphs (32767 columns at most) stays below 2^32");

struct ChunkMap {
  static constexpr size_t kBlocks = (kLineBytes + 63) / 64;
  // Bit i % 64 of blanks[i / 64]: Line[i] is no word byte (a delimiter, or
  // the terminator or beyond). Made for the bytes from `from` on.
  uint64_t blanks[kBlocks];
  // The running sum at every other byte: sums[k] is kSumBias plus the width
  // of the word bytes of Line[from & ~1 .. 2k - 1], so that two bytes are
  // added a step. SumAt gives it at any byte; only differences of sums mean
  // anything.
  static constexpr size_t kSums = kLineBytes / 2 + 1;
  uint32_t sums[kSums];
  size_t from;    // the first byte mapped
  size_t length;  // the chunk's end: its first terminator from `from`
  // The chunk's bytes, from the block of 16 that holds `from` to its
  // terminator (a copy taken while marking, so that the map can be kept
  // after Line is read again).
  char bytes[kLineBytes];
};

// The running sum of a mapped chunk at its byte j (from the map's `from` to
// its length): SumAt(j) - SumAt(i) is the width of the word bytes of
// Line[i..j-1]. `widths` is the table the map was made with.
inline uint32_t SumAt(const ChunkMap& map, const uint32_t* widths, size_t j) {
  uint32_t sum = map.sums[j >> 1];
  if (j & 1) sum += widths[static_cast<uint8_t>(map.bytes[j - 1])];
  return sum;
}

// The running sum at the end of a word (a byte that is no word byte, and
// adds nothing): one look-up.
inline uint32_t SumAtWordEnd(const ChunkMap& map, size_t end) { return map.sums[(end + 1) >> 1]; }

// The widths by which a chunk is mapped: a font's width of each code
// (TextWidthTableOf), and 0 for the bytes that are no word byte.
inline void WordByteWidths(const uint32_t* widths, uint32_t* out) {
  for (int c = 0; c < 256; ++c) out[c] = kClass.of[c] == kWordChar ? widths[c] : 0;
}

// The widths of two bytes at once, as a 16-bit load from Line reads them
// (the first byte low): out[a | b << 8] = widths[a] + widths[b], from the
// word-byte widths. False, with nothing made, when a width is 128 or more
// (the sum of two would not fit a byte): such a font is mapped a byte at a
// time.
inline bool PairWidths(const uint32_t* widths, uint8_t* out) {
  for (int c = 0; c < 256; ++c) {
    if (widths[c] > 127) return false;
  }
  for (int b = 0; b < 256; ++b) {
    uint8_t* row = out + b * 256;
    const uint8_t high = static_cast<uint8_t>(widths[b]);
    for (int a = 0; a < 256; ++a) row[a] = static_cast<uint8_t>(widths[a] + high);
  }
  return true;
}

// The marks of MapChunk: 16 bytes at a time from below `from` up to the
// block that holds the chunk's end, which is found on the way (the first
// zero byte from `from` on) and returned. The blocks are copied to `copy`.
[[gnu::always_inline]] inline size_t MarkBlanks(const char* line, size_t from, uint64_t* blanks,
                                                char* copy) {
  static_assert(kLineBytes >= 256 + 16, "the last block of 16 lies inside Line");
  uint32_t from_here = ~uint32_t{0} << (from % 16);  // in the first block: bytes from `from`
  uint8_t* marks = reinterpret_cast<uint8_t*>(blanks);
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i sp = _mm_set1_epi8(' ');
  size_t i = from & ~size_t{15};
  marks += i / 8;
  // Marks the block of 16 at i, and gives its zero bytes. A zero byte is
  // not marked: the chunk's first from `from` is its end, and MapChunk marks
  // everything from the end on.
  auto mark = [&]() {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + i), x);
    __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, tab), _mm_cmpeq_epi8(x, lf)),
                             _mm_cmpeq_epi8(x, sp));
    uint16_t bits = static_cast<uint16_t>(_mm_movemask_epi8(m));
    std::memcpy(marks, &bits, sizeof bits);
    marks += sizeof bits;
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero)));
  };
  // The first block apart, so that the blocks after it need no test of
  // `from`.
  uint32_t ends = mark() & from_here;
  while (ends == 0) {
    i += 16;
    ends = mark();
  }
  return i + static_cast<uint32_t>(std::countr_zero(ends));
#else
  for (size_t i = from & ~size_t{15};; i += 16) {
    uint16_t bits = 0;
    uint32_t ends = 0;
    for (size_t k = 0; k < 16; ++k) {
      bits = static_cast<uint16_t>(bits | ((ClassOf(line + i + k) != kWordChar) << k));
      ends |= (line[i + k] == '\0') << k;
    }
    std::memcpy(marks + i / 8, &bits, sizeof bits);
    std::memcpy(copy + i, line + i, 16);
    ends &= from_here;
    if (ends != 0) return i + static_cast<uint32_t>(std::countr_zero(ends));
    from_here = ~uint32_t{0};
  }
#endif
}

// The sums of MapChunk, from the even byte `first` to the chunk's end `n`:
// a loop of known length, two bytes a step (one look-up in `pairs`, or two
// in `widths` without it) and eight steps a turn.
[[gnu::always_inline]] inline void SumWidths(const char* line, size_t first, size_t n,
                                             const uint32_t* widths, const uint8_t* pairs,
                                             uint32_t* out) {
  const uint8_t* byte = reinterpret_cast<const uint8_t*>(line) + first;
  out += first / 2;
  size_t steps = (n + 1) / 2 - first / 2;  // the last takes the terminator when n is odd
  uint32_t sum = kSumBias;
  auto step = [&](size_t k) {
    out[k] = sum;
    if (pairs != nullptr) {
      uint16_t two;
      std::memcpy(&two, byte + 2 * k, sizeof two);
      sum += pairs[two];
    } else {
      sum += widths[byte[2 * k]] + widths[byte[2 * k + 1]];
    }
  };
  // Whole turns only, the last going past the chunk's end, so that the loop
  // has one exit: the sums past the end are never read. The bytes read stay
  // inside Line (the chunk ends at byte 256 at the latest, and a turn takes
  // 16), and so do the sums stored.
  static_assert(256 + 15 < kLineBytes && (256 + 15) / 2 + 1 < ChunkMap::kSums,
                "a turn past the chunk's end stays inside Line and the sums");
  for (size_t turns = (steps + 7) / 8; turns > 0; --turns, byte += 16, out += 8) {
    for (size_t k = 0; k < 8; ++k) step(k);
  }
  *out = sum;  // the sum at the end, when the chunk ends at a turn's end
}

// Maps the chunk in `line` from its byte `from` on, with `widths` the width
// of each code as a word byte (WordByteWidths) and `pairs` the widths of two
// (PairWidths), or none: the words from `from` to the chunk's first
// terminator. Line holds a terminator at byte 256 at the latest (where a
// pushed-back word that ran to the chunk's end puts the second one).
//
// Not vectorized by GCC: it would only shuffle the running sum into vectors,
// at more instructions than the plain loop.
#if defined(__GNUC__) && !defined(__clang__)
[[gnu::optimize("no-tree-slp-vectorize")]]
#endif
inline void MapChunk(const char* line, size_t from, const uint32_t* widths, const uint8_t* pairs,
                     ChunkMap& map) {
  size_t n = MarkBlanks(line, from, map.blanks, map.bytes);
  map.from = from;
  map.length = n;
  map.blanks[n / 64] |= ~uint64_t{0} << (n % 64);  // nothing from the end on
  if (pairs != nullptr) {
    SumWidths(line, from & ~size_t{1}, n, widths, pairs, map.sums);
  } else {
    SumWidths(line, from & ~size_t{1}, n, widths, nullptr, map.sums);
  }
}

// The ends of the words of a mapped chunk in order, from its byte `at` on (at
// least the map's `from`): the byte after each word's last. A word that
// begins before `at` is taken from `at` on, as the word reader takes it from
// there.
class WordEnds {
 public:
  WordEnds(const ChunkMap& map, size_t at)
      : blanks_(map.blanks),
        block_sums_(map.sums + at / 64 * 32),
        base_(static_cast<uint32_t>(at / 64 * 64)),
        last_base_(static_cast<uint32_t>(map.length / 64 * 64)) {
    // The bytes before `at` count as blank, and so does the one before the
    // block.
    uint64_t first = blanks_[at / 64] | ((uint64_t{1} << (at % 64)) - 1);
    ends_ = first & ~((first << 1) | 1);
    carry_ = first >> 63;
  }

  // The end of the next word in `at`; false when no word is left.
  bool Next(size_t& at) {
    unsigned bit;
    if (!NextInBlock(bit)) return false;
    at = base_ + bit;
    return true;
  }

  // The end of the next word as its place in the block of 64 bytes that
  // begins at Base(), in `bit`; false when no word is left. Its sum is then
  // SumAtEnd(bit), found without working out the end's place in the chunk
  // (page layout needs the place only where a page ends).
  bool NextInBlock(unsigned& bit) {
    while (ends_ == 0) [[unlikely]] {  // a new block, or the chunk's end
      if (base_ == last_base_) return false;
      Advance();
    }
    bit = static_cast<unsigned>(std::countr_zero(ends_));
    ends_ &= ends_ - 1;  // the lowest end is taken
    return true;
  }

  size_t Base() const { return base_; }

  // SumAtWordEnd at the end Base() + bit.
  uint32_t SumAtEnd(unsigned bit) const { return block_sums_[(bit + 1) >> 1]; }

 private:
  // The ends in the next block: marked bytes whose byte before is unmarked.
  void Advance() {
    base_ += 64;
    block_sums_ += 32;
    uint64_t blanks = blanks_[base_ / 64];
    ends_ = blanks & ~((blanks << 1) | carry_);
    carry_ = blanks >> 63;
  }

  const uint64_t* blanks_;
  const uint32_t* block_sums_;  // the map's sums from the block's first byte on
  uint32_t base_, last_base_;  // the first byte of the block in ends_, and of the last block
  uint64_t ends_, carry_;
};

// The end of the last word of a mapped chunk from its byte `at` on (the
// last that WordEnds gives): the byte after its last unmarked byte; the
// chunk's length + 2 when no word lies there.
inline size_t LastWordEnd(const ChunkMap& map, size_t at) {
  const size_t none = map.length + 2;
  size_t base = map.length / 64 * 64;
  uint64_t words = ~map.blanks[base / 64];  // every byte from the end on is marked
  while (words == 0 && base > at) {
    base -= 64;
    words = ~map.blanks[base / 64];
  }
  if (words == 0) return none;
  size_t last = base + 63 - static_cast<size_t>(std::countl_zero(words));
  return last >= at ? last + 1 : none;
}

// The first byte of the word of a mapped chunk that ends at `end`, taken
// from `at` on (see WordEnds): the byte after the last marked one before
// `end`, or `at`.
inline size_t WordStart(const ChunkMap& map, size_t at, size_t end) {
  size_t base = end / 64 * 64;
  uint64_t before = map.blanks[end / 64] & ((uint64_t{1} << (end % 64)) - 1);
  while (before == 0 && base > at) {
    base -= 64;
    before = map.blanks[base / 64];
  }
  if (before == 0) return at;
  size_t start = base + 64 - static_cast<size_t>(std::countl_zero(before));
  return start > at ? start : at;
}

}  // namespace kw::word_scan
