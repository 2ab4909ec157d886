// Fuzz target: the book import, as `kw BOOK` and kwtext run it.
//
// Built three times, with KW_FUZZ_BOOK_NAME the file name the bytes come
// under (book.epub, page.html, text.txt), so that each has a corpus of its
// own; the format is found from the bytes all the same. Whatever the bytes,
// the import ends with a book or a refusal that says why in one line, and
// a book's text is a DOS text (no NUL, lines of at most the wrap's length
// where they can be cut, which the importer checks itself).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "books/book_import.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  kwimport::ImportOptions options;
  kwimport::ImportedBook book = kwimport::ImportBook(bytes, KW_FUZZ_BOOK_NAME, options);
  if (book.fault != kwimport::ImportFault::None) {
    KW_FUZZ_CHECK(!book.error.empty());
    KW_FUZZ_CHECK(book.error.find('\n') == std::string::npos);
    return 0;
  }
  KW_FUZZ_CHECK(book.text.find('\0') == std::string::npos);
  return 0;
}
