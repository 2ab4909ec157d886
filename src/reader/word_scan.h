// The word reader's scanning core: NextWord's own (text_doc.cpp), and the
// classes of bytes by which the chunk map (chunk_map.h) finds the same words.
// Inline, so that reading a word makes no call; the reading of a new chunk,
// shared with page layout, stays out of line.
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
// the start of Line. Returns the characters read (the terminator stands
// after them), or 0, with Parse none, when nothing could be read (the end of
// the text or a read error).
int ReadNextChunk(TextDoc* doc);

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

}  // namespace kw::word_scan
