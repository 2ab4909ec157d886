// The open text and its word reader.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace kw {

constexpr int kPathSize = 80;     // path buffers: 79 characters and the terminator
constexpr int kMaxPages = 1000;   // page starts a text can hold
constexpr int kBookmarks = 10;
constexpr int kChunkChars = 255;  // characters of one chunk
// Line holds a chunk, its terminator and one more terminator (257 bytes), and
// 7 bytes more that are never part of the text, so that the word reader may
// look at 8 bytes at a time from any character of the chunk.
constexpr int kLineBytes = kChunkChars + 2 + 7;

// Word reader events.
enum WordStatus : int16_t {
  WordFound = 0,
  WrapLine = 1,  // made only by page layout
  EndOfLine = 2,
  EndOfText = 3,
};

struct TextDoc {
  char Path[kPathSize];
  DosFile File;
  int32_t ChunkPos;   // where the chunk in Line begins
  int32_t FileSize;
  int32_t PageStarts[kMaxPages];
  int32_t Bookmarks[kBookmarks];
  int16_t CurrentPage;
  int16_t PageCount;
  char Line[kLineBytes];
  char* Parse;     // where the reader goes on; none: read a new chunk
  char* LastWord;  // start of the word returned last
};

// Opens the text; none when it cannot be opened, its path does not fit, or it
// is too large for 32-bit positions.
TextDoc* OpenTextDoc(const char* path);
// Closes the file and releases the record; none does nothing.
void CloseTextDoc(TextDoc* doc);
// The next event in `status`; with WordFound the word, terminated in place.
char* NextWord(TextDoc* doc, int16_t& status);
// A width table for NextMeasuredWord, made from a font's per-code widths
// (TextWidthTableOf) by MakeWordWidths: the width of each byte that can be
// part of a word, and a mark for the delimiters and the terminator.
struct WordWidths {
  uint32_t of[256];
};
// Fills `table` from widths[0..255] (each below 65536).
void MakeWordWidths(const uint16_t* widths, WordWidths& table);
// NextWord, measuring the word as it is cut out: with WordFound, `width` is
// the sum of the widths of the word's bytes (unbounded); with the other
// events it is left as it was. The same events as NextWord.
char* NextMeasuredWord(TextDoc* doc, int16_t& status, const WordWidths& table,
                       uint32_t& width);
// Makes the word just returned the next one again (once, right after it).
void PushBackWord(TextDoc* doc);
// 1 when page n is known and the document now stands at its start, else 0.
int16_t SeekPage(TextDoc* doc, int16_t n);
// The known page whose start is the last one at or before `position`.
int16_t PageOfPosition(const TextDoc* doc, int32_t position);
// ChunkPos plus the characters of Line before Parse.
int32_t ParsePosition(const TextDoc* doc);

}  // namespace kw
