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

#include "reader/word_scan.h"

namespace kw {

using namespace word_scan;

namespace {

constexpr int64_t kMaxPosition = 0x7FFFFFFF;

}  // namespace

TextDoc* OpenTextDoc(const char* path) {
  if (path == nullptr) return nullptr;
  size_t length = std::strlen(path);
  if (length >= static_cast<size_t>(kDosPathSize)) return nullptr;  // refused, never cut

  TextDoc* doc = new (std::nothrow) TextDoc();
  if (doc == nullptr) return nullptr;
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
  int64_t pos = doc->File->Tell();
  if (pos < 0 || pos > kMaxPosition) return 0;
  doc->ChunkPos = static_cast<int32_t>(pos);
  int n = doc->File->ReadLine(doc->Line, kChunkChars + 1);
  if (n <= 0) return 0;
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
  if (!doc->File->Seek(doc->PageStarts[n], SeekFrom::Start)) return 0;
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
