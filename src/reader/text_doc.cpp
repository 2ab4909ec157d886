// The open text and its word reader.
//
// The text is read one chunk at a time: one line read of at most 255
// characters into Line. Words are cut out of Line in place, by overwriting the
// delimiter after a word with a terminator, so that nothing is copied and
// nothing is allocated after the record itself.
#include "reader/text_doc.h"

#include <cstring>
#include <new>

namespace kw {
namespace {

// Character classes of the word reader. Delimiters are exactly space, tab and
// line end; the terminator ends the chunk; every other byte is part of a word.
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
constexpr ClassTable kClass;

inline uint8_t ClassOf(const char* p) { return kClass.of[static_cast<uint8_t>(*p)]; }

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

// The end of the word that starts at p: its first delimiter or terminator.
// Eight bytes are looked at a time: a byte below 0x21 (every delimiter and
// the terminator among them) is flagged, and a flagged byte that is some other
// control character belongs to the word and the scan goes on after it. The
// lowest flagged byte is exact (a borrow only runs towards higher bytes). The
// reads stay inside Line, which has 7 bytes of room after its last terminator.
inline char* WordEnd(char* p) {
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
    p += __builtin_ctzll(flagged) >> 3;
    if (ClassOf(p) != kWordChar) return p;
    ++p;
  }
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

namespace {

// The word reader from p, a character of the chunk in Line: skips the
// delimiters and cuts out the word that follows, or gives EndOfLine at the
// chunk's terminator.
inline char* WordFrom(TextDoc* doc, char* p, int16_t& status) {
  while (ClassOf(p) == kDelimiter) ++p;
  if (*p == '\0') {
    doc->Parse = p;
    status = EndOfLine;
    return nullptr;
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
  status = WordFound;
  return word;
}

// NextWord when a new chunk is needed. Kept out of line, so that the
// word-by-word path of NextWord makes no call and saves no registers.
[[gnu::noinline]] char* NextWordInNewChunk(TextDoc* doc, int16_t& status) {
  if (!ReadChunk(doc)) {
    status = EndOfText;
    return nullptr;
  }
  if (doc->Line[0] == '\n') {  // an empty line; Parse stays on its line end
    status = EndOfLine;
    return nullptr;
  }
  return WordFrom(doc, doc->Line, status);
}

}  // namespace

char* NextWord(TextDoc* doc, int16_t& status) {
  char* p = doc->Parse;
  if (p == nullptr || *p == '\0') return NextWordInNewChunk(doc, status);
  return WordFrom(doc, p, status);
}

void PushBackWord(TextDoc* doc) {
  char* word = doc->LastWord;
  if (word == nullptr) return;
  char* end = word + std::strlen(word);
  *end = ' ';
  // A word that ran to the chunk's end is now followed by a space and a
  // second terminator, so that the chunk still ends right after it. (Any
  // other word ended at a delimiter, and Parse already stands after it.)
  if (doc->Parse == nullptr) end[1] = '\0';
  doc->Parse = word;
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
