// The open text and its word reader.
//
// The text is read one chunk at a time: one line read of at most 255
// characters into Line. Words are cut out of Line in place, by overwriting the
// delimiter after a word with a terminator, so that nothing is copied and
// nothing is allocated after the record itself.
#include "reader/text_doc.h"

#include <bit>
#include <cstring>
#include <new>

#include "reader/page_layout.h"
#include "reader/word_scan.h"

namespace kw {

using namespace word_scan;

namespace {

constexpr int64_t kMaxPosition = 0x7FFFFFFF;

}  // namespace

void PageLayoutCacheFree::operator()(PageLayoutCache* cache) const { FreePageLayoutCache(cache); }

TextDoc* OpenTextDoc(const char* path) {
  if (path == nullptr) return nullptr;
  size_t length = std::strlen(path);
  if (length >= static_cast<size_t>(kDosPathSize)) return nullptr;  // refused, never cut

  TextDoc* doc = new (std::nothrow) TextDoc();
  if (doc == nullptr) return nullptr;
  doc->Layout.reset(NewPageLayoutCache());
  if (doc->Layout == nullptr) {
    delete doc;
    return nullptr;
  }
  doc->File = CurrentHost().Open(path, OpenMode::ReadText);
  if (!doc->File) {
    delete doc;
    return nullptr;
  }
  int64_t size = -1;
  if (doc->File->Seek(0, SeekFrom::End)) size = doc->File->Tell();
  // Positions are 32-bit: a text of 2 GiB or more cannot be addressed.
  if (size < 0 || size > kMaxPosition || !doc->File->Seek(0, SeekFrom::Start)) {
    doc->File->Close();
    delete doc;
    return nullptr;
  }
  doc->FileSize = static_cast<int32_t>(size);
  std::memcpy(doc->Path, path, length + 1);
  doc->ChunkPos = 0;
  doc->CurrentPage = 0;
  doc->PageStarts[0] = 0;
  doc->PageCount = 1;
  doc->Parse = nullptr;
  doc->LastWord = nullptr;
  for (int32_t& b : doc->Bookmarks) b = 0;
  return doc;
}

void CloseTextDoc(TextDoc* doc) {
  if (doc == nullptr) return;
  if (doc->File) doc->File->Close();
  delete doc;
}

namespace word_scan {

int ReadNextChunk(TextDoc* doc) {
  doc->Parse = nullptr;
  int n = doc->LineWaiting;
  if (n > 0) {  // already in Line, from ChunkPos on
    doc->LineWaiting = 0;
    doc->Parse = doc->Line;
    return n;
  }
  int64_t pos = -1;
  bool plain = false;
  if (doc->BytesTaken != 0) {
    doc->File->Skip(doc->BytesTaken);
    doc->BytesTaken = 0;
  }
  n = doc->File->ReadLineAt(doc->Line, kChunkChars + 1, &pos, &plain);
  ++doc->FileMoves;
  doc->LineAsRead = 0;
  doc->MovedFrom = -1;
  // A position past 32 bits counts as the end of the text, as a read error
  // does (nothing after it could be addressed).
  if (pos < 0 || pos > kMaxPosition) return 0;
  doc->ChunkPos = static_cast<int32_t>(pos);
  if (n <= 0) return 0;
  if (plain) doc->LineAsRead = static_cast<int16_t>(n);
  doc->Parse = doc->Line;
  return n;
}

// Kept out of line, so that the word-by-word path of the word reader makes
// no call and saves no registers.
[[gnu::noinline]] WordEvent WordInNewChunk(TextDoc* doc) {
  if (ReadNextChunk(doc) == 0) return {nullptr, nullptr, EndOfText};
  // An empty line; Parse stays on its line end.
  if (doc->Line[0] == '\n') return {nullptr, nullptr, EndOfLine};
  return WordFrom(doc, doc->Line);
}

}  // namespace word_scan

char* NextWord(TextDoc* doc, int16_t& status) {
  char* p = doc->Parse;
  WordEvent e = p == nullptr || *p == '\0' ? WordInNewChunk(doc) : WordFrom(doc, p);
  doc->LineAsRead = 0;  // the word reader writes into Line
  status = e.status;
  return e.word;
}

void PushBackWord(TextDoc* doc) {
  char* word = doc->LastWord;
  if (word == nullptr) return;
  PushBackWordEndingAt(doc, word + std::strlen(word));
}

int16_t SeekPage(TextDoc* doc, int16_t n) {
  if (n < 0 || n >= doc->PageCount) return 0;
  const int32_t start = doc->PageStarts[n];
  const int64_t into = int64_t{start} - doc->ChunkPos;
  if (into >= 0 && into < doc->LineAsRead) {
    // Two thirds of the pages of a 16-pixel font begin in the line where
    // the page before ended.
    const int rest = doc->LineAsRead - static_cast<int>(into);
    std::memmove(doc->Line, doc->Line + into, static_cast<size_t>(rest) + 1);  // and its terminator
    if (doc->MovedFrom < 0) doc->MovedFrom = doc->ChunkPos;
    doc->ChunkPos = start;
    doc->LineAsRead = doc->LineWaiting = static_cast<int16_t>(rest);
  } else {
    ++doc->FileMoves;
    if (!doc->File->Seek(start, SeekFrom::Start)) return 0;
    doc->BytesTaken = 0;  // the seek has put the stream where it was told
    doc->LineAsRead = doc->LineWaiting = 0;
    doc->MovedFrom = -1;
  }
  doc->CurrentPage = n;
  doc->Parse = nullptr;
  return 1;
}

int16_t PageOfPosition(const TextDoc* doc, int32_t position) {
  int index = 0;
  while (index < doc->PageCount && doc->PageStarts[index] <= position) ++index;
  return static_cast<int16_t>(index - 1);
}

int32_t ParsePosition(const TextDoc* doc) {
  // Parse is none only when the chunk ran out inside a word or nothing more
  // could be read; right after a page has been laid out it never is.
  if (doc->Parse == nullptr) return doc->ChunkPos;
  return doc->ChunkPos + static_cast<int32_t>(doc->Parse - doc->Line);
}

}  // namespace kw
