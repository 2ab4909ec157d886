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

// Reads the next chunk into Line. Returns false when nothing could be read
// (end of the text or a read error); Parse is none then.
bool ReadChunk(TextDoc* doc) {
  doc->Parse = nullptr;
  int64_t pos = doc->File->Tell();
  if (pos < 0 || pos > kMaxPosition) return false;
  doc->ChunkPos = static_cast<int32_t>(pos);
  int n = doc->File->ReadLine(doc->Line, kChunkChars + 1);
  if (n <= 0) return false;
  doc->Parse = doc->Line;
  return true;
}

}  // namespace

TextDoc* OpenTextDoc(const char* path) {
  if (path == nullptr) return nullptr;
  size_t length = std::strlen(path);
  if (length >= static_cast<size_t>(kPathSize)) return nullptr;  // refused, never cut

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

// A new chunk and its first event. Kept out of line, so that the word-by-word
// path of the word reader makes no call and saves no registers.
template <bool kMeasure>
inline WordEvent FirstWordOfNewChunk(TextDoc* doc, const uint32_t* table) {
  if (!ReadChunk(doc)) return {nullptr, nullptr, 0, EndOfText};
  // An empty line; Parse stays on its line end.
  if (doc->Line[0] == '\n') return {nullptr, nullptr, 0, EndOfLine};
  return WordFrom<kMeasure>(doc, doc->Line, table);
}

[[gnu::noinline]] WordEvent WordInNewChunk(TextDoc* doc) {
  return FirstWordOfNewChunk<false>(doc, nullptr);
}

WordEvent MeasuredWordInNewChunk(TextDoc* doc, const uint32_t* table) {
  return FirstWordOfNewChunk<true>(doc, table);
}

}  // namespace word_scan

char* NextWord(TextDoc* doc, int16_t& status) {
  char* p = doc->Parse;
  WordEvent e = p == nullptr || *p == '\0' ? WordInNewChunk(doc) : WordFrom<false>(doc, p, nullptr);
  status = e.status;
  return e.word;
}

void MakeWordWidths(const uint16_t* widths, WordWidths& table) {
  for (int c = 0; c < 256; ++c) table.of[c] = widths[c];
  for (int c = 0; c < 256; ++c) {
    if (kClass.of[c] != kWordChar) table.of[c] = kEndsWord;
  }
}

char* NextMeasuredWord(TextDoc* doc, int16_t& status, const WordWidths& table,
                       uint32_t& width) {
  WordEvent e = NextMeasuredWordEvent(doc, table.of);
  status = e.status;
  if (e.status == WordFound) width = e.width;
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
