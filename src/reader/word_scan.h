// The word reader's scanning core, shared by NextWord (text_doc.cpp) and page
// layout's measuring loop (page_layout.cpp). Inline, so that laying out a page
// makes no call per word; the reading of a new chunk stays out of line.
//
// The rules are the word reader's own: delimiters are exactly space, tab and
// line end, the terminator (0) ends the chunk, and every other byte is part of
// a word. A word is cut out by overwriting the byte after it with a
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

// Bit 31 of a WordWidths entry: the byte ends a word (a delimiter or the
// terminator).
constexpr uint32_t kEndsWord = 0x80000000u;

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

// The end of the word that starts at p (a word byte), with the sum of the
// widths of its bytes in `width`. The loop adds every byte's entry, the one
// that ends the word included, and stops as soon as bit 31 is set: word
// bytes add their width (bit 31 clear, and the widths of a chunk's bytes, each
// below 65536, add up to far less than bit 31), the byte that ends the word
// adds bit 31. One load, add and test a byte.
inline char* MeasuredWordEnd(char* p, const uint32_t* table, uint32_t& width) {
  uint32_t sum = table[static_cast<uint8_t>(*p)];  // a word byte: no mark
  do {
    sum += table[static_cast<uint8_t>(*++p)];
  } while ((sum & kEndsWord) == 0);
  width = sum - kEndsWord;
  return p;
}

// One event of the word reader: the status, and with WordFound the word, the
// place of its terminator and (when measured) its width.
struct WordEvent {
  char* word;
  char* end;
  uint32_t width;
  int16_t status;
};

// The word reader from p, a character of the chunk in Line: skips the
// delimiters and cuts out the word that follows, or gives EndOfLine at the
// chunk's terminator. With kMeasure the word is measured on the way.
template <bool kMeasure>
inline WordEvent WordFrom(TextDoc* doc, char* p, const uint32_t* table) {
  while (ClassOf(p) == kDelimiter) ++p;
  if (*p == '\0') {
    doc->Parse = p;
    return {nullptr, nullptr, 0, EndOfLine};
  }
  char* word = p;
  uint32_t width = 0;
  // A word has at least one character.
  if constexpr (kMeasure) {
    p = MeasuredWordEnd(p, table, width);
  } else {
    p = WordEnd(p + 1);
  }
  if (*p == '\0') {
    doc->Parse = nullptr;  // the chunk ends inside this word
  } else {
    *p = '\0';
    doc->Parse = p + 1;
  }
  doc->LastWord = word;
  return {word, p, width, WordFound};
}

// Reads a new chunk and gives its first event, as NextWord does when Parse is
// none or stands on the terminator (text_doc.cpp).
WordEvent WordInNewChunk(TextDoc* doc);
WordEvent MeasuredWordInNewChunk(TextDoc* doc, const uint32_t* table);

// NextMeasuredWord (text_doc.h) inline, with the end of the word as well.
inline WordEvent NextMeasuredWordEvent(TextDoc* doc, const uint32_t* table) {
  char* p = doc->Parse;
  if (p == nullptr || *p == '\0') return MeasuredWordInNewChunk(doc, table);
  return WordFrom<true>(doc, p, table);
}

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

// The word that PushBackWordEndingAt has just given back, read again: the
// same event as NextMeasuredWordEvent would give, made without scanning the
// word a second time. The scan would stop at the space that now stands at
// `end`, cut it back into a terminator and go on after it, so that is what is
// done here; LastWord is already the word. Only right after the push-back.
inline WordEvent RetakePushedWord(TextDoc* doc, const WordEvent& pushed) {
  *pushed.end = '\0';
  doc->Parse = pushed.end + 1;
  return pushed;
}

// The words of one chunk found without a loop a byte, so that the length of
// a word decides no branch: the bytes that end a word as a bit mask and, for
// a font of unequal widths, the widths as prefix sums, made once for the
// chunk (from its first word on that is read this way) and then looked up
// word by word. For a font whose word bytes are all equally wide, a word's
// width is its length times that width. Writing into Line what the word
// reader writes keeps both valid: terminators and spaces go only where a byte
// already ended a word (and adds nothing to the sums), or right after the
// chunk's terminator, and every bit from the terminator on is set.
struct ChunkScan {
  static constexpr size_t kEndBytes = kLineBytes / 8 + 9;  // 8 bytes read past any bit
  uint8_t ends[kEndBytes];        // bit i % 8 of byte i / 8: Line[i] ends a word
  uint32_t sums[kLineBytes + 1];  // sums[i] - sums[j]: the widths of Line[j..i-1]
  bool made = false;              // for the chunk now in Line
};

// Makes `scan` for the chunk in Line from its byte `from` (a word byte) on;
// with `plain` (each byte's width, 0 for the bytes that end a word) the sums
// too.
inline void MakeChunkScan(const TextDoc* doc, size_t from, const uint32_t* plain,
                          ChunkScan& scan) {
  const char* line = doc->Line;
  // The chunk ends at its first terminator from here on (earlier words may
  // have had theirs written before it).
  size_t n = static_cast<size_t>(
      static_cast<const char*>(std::memchr(line + from, '\0', kLineBytes - from)) - line);
  size_t i = from & ~size_t{7};
#if defined(__SSE2__)
  // Whole blocks of 16 from a multiple of 8 below n: the last one ends at
  // most at byte 264, the end of Line. Bits from n on are set afterwards.
  const __m128i zero = _mm_setzero_si128();
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i sp = _mm_set1_epi8(' ');
  static_assert(kLineBytes >= 264, "the last block stays inside Line");
  for (; i < n; i += 16) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
    __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, zero), _mm_cmpeq_epi8(x, tab)),
                             _mm_or_si128(_mm_cmpeq_epi8(x, lf), _mm_cmpeq_epi8(x, sp)));
    uint16_t bits = static_cast<uint16_t>(_mm_movemask_epi8(m));
    std::memcpy(scan.ends + i / 8, &bits, sizeof bits);
  }
#else
  for (; i < n; ++i) {
    uint8_t ends = ClassOf(line + i) != kWordChar;
    if (i % 8 == 0) scan.ends[i / 8] = 0;
    scan.ends[i / 8] = static_cast<uint8_t>(scan.ends[i / 8] | (ends << (i % 8)));
  }
#endif
  scan.ends[n / 8] = static_cast<uint8_t>(scan.ends[n / 8] | (0xFF << (n % 8)));
  std::memset(scan.ends + n / 8 + 1, 0xFF, sizeof scan.ends - n / 8 - 1);
  if (plain != nullptr) {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(line);
    uint32_t sum = 0;
    i = from;
    for (; i + 4 <= n; i += 4) {
      scan.sums[i] = sum;
      sum += plain[bytes[i]];
      scan.sums[i + 1] = sum;
      sum += plain[bytes[i + 1]];
      scan.sums[i + 2] = sum;
      sum += plain[bytes[i + 2]];
      scan.sums[i + 3] = sum;
      sum += plain[bytes[i + 3]];
    }
    for (; i < n; ++i) {
      scan.sums[i] = sum;
      sum += plain[bytes[i]];
    }
    scan.sums[n] = sum;
  }
  scan.made = true;
}

// NextMeasuredWordEvent with the chunk's words looked up in `scan`: by the
// prefix sums when `plain` is given, else as length times `each` (a table
// whose word bytes are all `each` wide). The same events, words, widths and
// state of the document.
inline WordEvent NextScannedWordEvent(TextDoc* doc, const uint32_t* table, const uint32_t* plain,
                                      uint32_t each, ChunkScan& scan) {
  char* p = doc->Parse;
  if (p == nullptr || *p == '\0') {
    scan.made = false;
    return MeasuredWordInNewChunk(doc, table);
  }
  while (ClassOf(p) == kDelimiter) ++p;
  if (*p == '\0') {
    doc->Parse = p;
    return {nullptr, nullptr, 0, EndOfLine};
  }
  char* line = doc->Line;
  size_t from = static_cast<size_t>(p - line);
  if (!scan.made) MakeChunkScan(doc, from, plain, scan);
  uint64_t bits;
  std::memcpy(&bits, scan.ends + from / 8, sizeof bits);
  bits >>= from % 8;  // bit 0 is the word's first byte; at least 57 bits ahead
  char* end;
  uint32_t width;
  if (bits != 0) {
    size_t length = static_cast<size_t>(std::countr_zero(bits));
    end = p + length;
    width = plain != nullptr ? scan.sums[from + length] - scan.sums[from]
                             : static_cast<uint32_t>(length) * each;
  } else {
    end = MeasuredWordEnd(p, table, width);  // a word of more than 56 bytes
  }
  if (*end == '\0') {
    doc->Parse = nullptr;  // the chunk ends inside this word
  } else {
    *end = '\0';
    doc->Parse = end + 1;
  }
  doc->LastWord = p;
  return {p, end, width, WordFound};
}

}  // namespace kw::word_scan
