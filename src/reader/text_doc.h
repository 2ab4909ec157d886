// The open text and its word reader.
#pragma once

#include <cstdint>
#include <memory>

#include "machine/machine.h"
#include "reader/page_index_format.h"

namespace kw {

struct PageLayoutCache;
// Frees a text's layout cache (page_layout.cpp).
struct PageLayoutCacheFree {
  void operator()(PageLayoutCache* cache) const;
};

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
  // The characters of the chunk in Line while a page may begin in it
  // without the file being read again (SeekPage): they are the file's bytes
  // one for one up to the line end that closes them, Line has not been
  // written since, and the file stands right after them; 0 otherwise.
  int16_t LineAsRead = 0;
  // The characters of a chunk that SeekPage left in Line (the rest of the
  // one above, from the page's start), which the next read takes instead
  // of reading; 0: none.
  int16_t LineWaiting = 0;
  // While the chunk in Line is the rest of one that SeekPage moved to the
  // front, that chunk's ChunkPos; -1 otherwise.
  int32_t MovedFrom = -1;
  // Counts the reads and seeks of File made here (a chunk read, a page
  // sought), so that page layout, which takes lines straight from the
  // stream's buffer between them, knows when its view of the buffer is gone.
  uint32_t FileMoves = 0;
  // Bytes of File that page layout has taken from the stream's buffer and
  // not yet told the stream of (DosStream::Skip): told before File is read
  // from here, dropped when it is sought.
  uint32_t BytesTaken = 0;
  // A page-index file of this text is there but could not be read: it still
  // holds the reader's pages and bookmarks, so closing does not replace it.
  bool KeepIndexFile = false;
  // What page layout keeps from page to page for this text (page_layout.h):
  // made with the record by OpenTextDoc; none for a record made otherwise,
  // which is then laid out without it.
  std::unique_ptr<PageLayoutCache, PageLayoutCacheFree> Layout;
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
// for any other n (or when the seek fails). A page that begins in the line
// just read (LineAsRead) needs no seek: the rest of the line, which reading
// from there would give, is moved to the front of Line for the next read.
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
