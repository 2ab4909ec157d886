// ImportBook: the import's steps with the native readers, EPUB through
// minizip and expat and HTML through gumbo.
#include "books/book_import.h"
#include "books/epub.h"
#include "books/html_text.h"

namespace kwimport {

ImportedBook ImportBook(std::string_view bytes, std::string_view file_name, const ImportOptions& options) {
  ImportStart start = StartImport(bytes, file_name, options);
  std::string error;
  switch (start.needs) {
    case ImportNeeds::Nothing:
      break;
    case ImportNeeds::HtmlReader: {
      HtmlText page;
      bool read = ReadHtmlText(start.html, &page, &error);
      return FinishHtmlImport(read ? &page : nullptr, error, options);
    }
    case ImportNeeds::EpubReader: {
      EpubBook epub;
      EpubFault fault = EpubFault::None;
      bool read = ReadEpub(bytes, &epub, &fault, &error);
      return FinishEpubImport(read ? &epub : nullptr, fault, error, options);
    }
  }
  return std::move(start.book);
}

}  // namespace kwimport
