// The open text and its word reader.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace kw {

constexpr int kMaxPages = 1000;   // page starts a text can hold
constexpr int kBookmarks = 10;
constexpr int kChunkChars = 255;  // characters of one chunk
// Line holds a chunk, its terminator and one more terminator (257 bytes), and
// 15 bytes more that are never part of the text, so that the word reader may
// look at 8 bytes at a time, and page layout at 16, from any character of the
// chunk.
constexpr int kLineBytes = kChunkChars + 2 + 15;

// Word reader events.
enum WordStatus : int16_t {
  WordFound = 0,
  WrapLine = 1,  // made only by page layout
  EndOfLine = 2,
  EndOfText = 3,
};

struct TextDoc {
  char Path[kDosPathSize];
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
  // A page-index file of this text is there but could not be read: it still
  // holds the reader's pages and bookmarks, so closing does not replace it.
  bool KeepIndexFile = false;
};

// Opens the text at DOS path `path` for reading in text mode, with one known
// page (page 0 at 0), CurrentPage 0 and every bookmark at 0. Returns the new
// record, or none (nothing left open or allocated) when the record cannot be
// allocated, the file cannot be opened, the path has 80 characters or more
// (paths are refused, never cut), or the file has 2 GiB or more, which 32-bit
// positions cannot address.
TextDoc* OpenTextDoc(const char* path);
// Closes the file and releases the record; none does nothing.
void CloseTextDoc(TextDoc* doc);
// Reads the next event of the text into `status`: WordFound, with the word
// returned, terminated in place in Line and valid until the next NextWord or
// PushBackWord; EndOfLine or EndOfText, with none returned. A chunk of at most
// 255 characters is read when the last one is used up (ChunkPos is taken just
// before); a read error counts as the end of the text.
char* NextWord(TextDoc* doc, int16_t& status);
// Makes the word just returned the next one to be returned again; what
// follows it is read as before. Only directly after a NextWord that gave
// WordFound, and only once.
void PushBackWord(TextDoc* doc);
// Puts the document at the start of page n with one seek: 1 when n is a known
// page (0..PageCount-1) and CurrentPage is now n; 0, with nothing changed,
// for any other n (or when the seek fails).
int16_t SeekPage(TextDoc* doc, int16_t n);
// The known page whose start is the last one at or before `position`, looking
// no further than the first start beyond it: PageCount - 1 for a position
// past every known start, -1 only for a position below 0.
int16_t PageOfPosition(const TextDoc* doc, int32_t position);
// Where the word reader stands: ChunkPos plus the characters of Line before
// Parse; ChunkPos when Parse is none. Right after a page has been laid out it
// is the start of the next page.
int32_t ParsePosition(const TextDoc* doc);

}  // namespace kw
