// The word reader's scanning core: NextWord's own (text_doc.cpp), and the map
// of a chunk by which page layout's layout-only mode finds and measures the
// same words (page_layout.cpp). Inline, so that laying out a page makes no
// call per word; the reading of a new chunk, shared by both, stays out of
// line.
//
// The rules are the word reader's own: delimiters are exactly space, tab and
// line end, the terminator (0) ends the chunk, and every other byte is part of
// a word. NextWord cuts a word out by overwriting the byte after it with a
// terminator.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "reader/text_doc.h"

namespace kw::word_scan {

enum : uint8_t { kWordChar = 0, kDelimiter = 1, kTerminator = 2 };

struct ClassTable {
  uint8_t of[256];
  constexpr ClassTable() : of() {
    of[0] = kTerminator;
    of[static_cast<uint8_t>(' ')] = kDelimiter;
    of[static_cast<uint8_t>('\t')] = kDelimiter;
    of[static_cast<uint8_t>('\n')] = kDelimiter;
  }
};
inline constexpr ClassTable kClass;

inline uint8_t ClassOf(const char* p) { return kClass.of[static_cast<uint8_t>(*p)]; }

// The end of the word that starts at p: its first delimiter or terminator.
// Eight bytes are looked at a time: a byte below 0x21 (every delimiter and
// the terminator among them) is flagged, and a flagged byte that is some other
// control character belongs to the word and the scan goes on after it. The
// lowest flagged byte is exact (a borrow only runs towards higher bytes). The
// reads stay inside Line, which has 7 bytes of room after its last terminator.
inline char* WordEnd(char* p) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  for (;;) {
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    uint64_t flagged = (x - kOnes * 0x21) & ~x & kHigh;
    if (flagged == 0) {
      p += 8;
      continue;
    }
    p += std::countr_zero(flagged) >> 3;
    if (ClassOf(p) != kWordChar) return p;
    ++p;
  }
}

// One event of the word reader: the status, and with WordFound the word and
// the place of its terminator.
struct WordEvent {
  char* word;
  char* end;
  int16_t status;
};

// The word reader from p, a character of the chunk in Line: skips the
// delimiters and cuts out the word that follows, or gives EndOfLine at the
// chunk's terminator.
inline WordEvent WordFrom(TextDoc* doc, char* p) {
  while (ClassOf(p) == kDelimiter) ++p;
  if (*p == '\0') {
    doc->Parse = p;
    return {nullptr, nullptr, EndOfLine};
  }
  char* word = p;
  p = WordEnd(p + 1);  // a word has at least one character
  if (*p == '\0') {
    doc->Parse = nullptr;  // the chunk ends inside this word
  } else {
    *p = '\0';
    doc->Parse = p + 1;
  }
  doc->LastWord = word;
  return {word, p, WordFound};
}

// Reads the next chunk into Line, as NextWord does when Parse is none or
// stands on the terminator (text_doc.cpp): ChunkPos is taken, and Parse is
// the start of Line. False, with Parse none, when nothing could be read (the
// end of the text or a read error).
bool ReadNextChunk(TextDoc* doc);

// Reads a new chunk and gives its first event.
WordEvent WordInNewChunk(TextDoc* doc);

// PushBackWord for the word just returned, whose terminator stands at `end`:
// the terminator becomes a space, and a word that ran to the chunk's end is
// then followed by a second terminator, so that the chunk still ends right
// after it. (Any other word ended at a delimiter, and Parse already stands
// after it.)
inline void PushBackWordEndingAt(TextDoc* doc, char* end) {
  *end = ' ';
  if (doc->Parse == nullptr) end[1] = '\0';
  doc->Parse = doc->LastWord;
}


// --- The chunk mapped for page layout -----------------------------------------
//
// Layout-only mode finds the words of a chunk without a loop over each word's
// bytes: such a loop ends at a place that no branch predictor can guess, and
// on this kind of machine that costs about as much again as its instructions.
// Once per chunk the places where a word starts or ends are marked in a bit
// mask (16 bytes at a time), and the font's widths are summed into a running
// total; the words are then the pairs of marks in order, and a word's width
// is the difference of two sums. The map only reads Line.
struct ChunkMap {
  static constexpr size_t kBlocks = (kLineBytes + 63) / 64;
  // Bit i % 64 of edges[i / 64]: Line[i] is the first byte of a word, or the
  // first byte after one (a delimiter or the chunk's end). Starts and ends
  // alternate, a start first.
  uint64_t edges[kBlocks];
  size_t first, last;             // the blocks of edges that are made
  uint32_t sums[kLineBytes + 1];  // sums[j] - sums[i]: the widths of Line[i..j-1]
  size_t length;                  // the chunk's end: its first terminator from `from`
};

// Maps the chunk in `line` from its byte `from` on, with `widths` the font's
// width of each code (TextWidthTableOf): the words from `from` to the
// chunk's first terminator. Line holds a terminator at byte 256 at the
// latest (where a pushed-back word that ran to the chunk's end puts the
// second one).
//
// Not vectorized by the compiler: it would only shuffle the running sum into
// vectors, at more instructions than the plain loop.
[[gnu::optimize("no-tree-slp-vectorize")]] inline void MapChunk(const char* line, size_t from,
                                                                const uint32_t* widths,
                                                                ChunkMap& map) {
  // The bytes that are no word byte (delimiters and terminators), 16 at a
  // time from below `from` up to the block that holds the chunk's end, which
  // is found on the way (a zero byte from `from` on).
  uint64_t blanks[ChunkMap::kBlocks];
  static_assert(kLineBytes >= 256 + 16, "the last block of 16 lies inside Line");
  size_t n = 0;
  uint32_t from_here = ~uint32_t{0} << (from % 16);  // in the first block: bytes from `from`
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i sp = _mm_set1_epi8(' ');
  for (size_t i = from & ~size_t{15};; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
    __m128i zeros = _mm_cmpeq_epi8(x, zero);
    __m128i m = _mm_or_si128(_mm_or_si128(zeros, _mm_cmpeq_epi8(x, tab)),
                             _mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, sp)));
    uint16_t bits = static_cast<uint16_t>(_mm_movemask_epi8(m));
    std::memcpy(reinterpret_cast<uint8_t*>(blanks) + i / 8, &bits, sizeof bits);
    uint32_t ends = static_cast<uint32_t>(_mm_movemask_epi8(zeros)) & from_here;
    if (ends != 0) {
      n = i + static_cast<uint32_t>(std::countr_zero(ends));
      break;
    }
    from_here = ~uint32_t{0};
  }
#else
  for (size_t i = from & ~size_t{15};; i += 16) {
    uint16_t bits = 0;
    uint32_t ends = 0;
    for (size_t k = 0; k < 16; ++k) {
      bits = static_cast<uint16_t>(bits | ((ClassOf(line + i + k) != kWordChar) << k));
      ends |= (line[i + k] == '\0') << k;
    }
    std::memcpy(reinterpret_cast<uint8_t*>(blanks) + i / 8, &bits, sizeof bits);
    ends &= from_here;
    if (ends != 0) {
      n = i + static_cast<uint32_t>(std::countr_zero(ends));
      break;
    }
    from_here = ~uint32_t{0};
  }
#endif
  map.length = n;
  map.first = from / 64;
  map.last = n / 64;
  // Only the words of [from, n): every byte before `from` and from n on
  // counts as blank, and so does the byte before `from` for the first edge.
  blanks[map.first] |= (uint64_t{1} << (from % 64)) - 1;
  blanks[map.last] |= ~uint64_t{0} << (n % 64);
  uint64_t carry = 1;
  for (size_t b = map.first; b <= map.last; ++b) {
    map.edges[b] = blanks[b] ^ ((blanks[b] << 1) | carry);
    carry = blanks[b] >> 63;
  }
  // The sums: a loop of known length, eight bytes a turn. Delimiters add
  // their widths too: no word spans them, so no difference includes them.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(line);
  uint32_t* out = map.sums;
  uint32_t sum = 0;
  size_t i = from;
  for (; i + 8 <= n; i += 8) {
    out[i] = sum;
    sum += widths[bytes[i]];
    out[i + 1] = sum;
    sum += widths[bytes[i + 1]];
    out[i + 2] = sum;
    sum += widths[bytes[i + 2]];
    out[i + 3] = sum;
    sum += widths[bytes[i + 3]];
    out[i + 4] = sum;
    sum += widths[bytes[i + 4]];
    out[i + 5] = sum;
    sum += widths[bytes[i + 5]];
    out[i + 6] = sum;
    sum += widths[bytes[i + 6]];
    out[i + 7] = sum;
    sum += widths[bytes[i + 7]];
  }
  for (; i < n; ++i) {
    out[i] = sum;
    sum += widths[bytes[i]];
  }
  out[n] = sum;
}

// The edges of a mapped chunk in order: a word's start, then its end.
class EdgeReader {
 public:
  explicit EdgeReader(const ChunkMap& map)
      : edges_(map.edges), block_(map.first), last_(map.last), base_(map.first * 64),
        bits_(map.edges[map.first]) {}

  // The start of the next word in `at`; false when no word is left.
  bool NextStart(size_t& at) {
    while (bits_ == 0) {
      if (block_ == last_) return false;
      Advance();
    }
    at = Take();
    return true;
  }
  // The end of the word whose start was taken last (there always is one).
  size_t End() {
    while (bits_ == 0) Advance();
    return Take();
  }

 private:
  void Advance() {
    bits_ = edges_[++block_];
    base_ += 64;
  }
  size_t Take() {
    size_t at = base_ + static_cast<uint32_t>(std::countr_zero(bits_));
    bits_ &= bits_ - 1;  // the lowest edge is taken
    return at;
  }

  const uint64_t* edges_;
  size_t block_, last_, base_;
  uint64_t bits_;
};

}  // namespace kw::word_scan
