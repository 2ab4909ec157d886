// Books picked on the web page made into the library's books as `kw --import`
// makes them: the steps of the import library's core (src/books), with
// the page's own readers for EPUB books and HTML pages (web/kw-books.js)
// between them, placed into the library's books folder C:\BOOKS under the
// same DOS names, with the same list of imports (.kwbooks). No part of this
// needs the browser: the page reaches it through web_main.cpp.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "host/dos_drives.h"
#include "books/book_import.h"

namespace kw::host::web {

class BookImports {
 public:
  // Books of the library on `drives` (its C:), with the configuration beside
  // `exe` (a DOS path: its .cfg) saying how they are made.
  BookImports(const DosDrives* drives, std::string exe) : drives_(drives), exe_(std::move(exe)) {}

  // Takes the book `bytes` picked as `file_name` in. Answers
  //   "ready:ID"        a plain text made into its DOS text, to be placed;
  //   "html:ID:PAGE"    an HTML page, PAGE (UTF-8) to be read as HTML, then
  //                     handed to FinishHtml; "xhtml:ID:PAGE" one written as
  //                     XHTML, to be read as XML first;
  //   "epub:ID"         a zip archive, to be read as an EPUB, then handed to
  //                     FinishEpub;
  //   "error:REASON"    refused, REASON as `kw --import` gives it.
  std::string Start(std::string_view file_name, std::string_view bytes);

  // What the page read of book ID's page (Start's "html") or EPUB: its title,
  // author and `paragraphs`, one a line, each line a 'H' (a heading) or 'P'
  // followed by its text. For an EPUB that could not be read, `fault` is 1
  // (no EPUB: a zip without its container), 2 (damaged) or 3 (encrypted)
  // and `error` the reason; 0 when it was read. Answers "ready:ID" or
  // "error:REASON" (the book dropped).
  std::string FinishHtml(int id, std::string_view title, std::string_view author,
                         std::string_view paragraphs);
  std::string FinishEpub(int id, int fault, std::string_view error, std::string_view title,
                         std::string_view author, std::string_view paragraphs);

  // Places ready book ID into C:\BOOKS (split into parts when it passes the
  // page table in a text font: this lays pages out with the reader's own
  // code, so the program must not be running). Answers "new:NAME:PARTS",
  // "same:NAME:PARTS" (that source was imported before: nothing written) or
  // "error:REASON"; NAME is the first part's file name. The book is dropped.
  std::string Place(int id);

  // Forgets book ID.
  void Drop(int id) { books_.erase(id); }

  // A document of an EPUB (`mode` 1: PrepareHtml for an XHTML document) or
  // one of its XML files (`mode` 0: PageUtf8) as UTF-8: "text:TEXT", or
  // "error:REASON".
  static std::string Page(std::string_view bytes, int mode);

 private:
  struct Book {
    std::string file_name;
    std::string source;
    kwimport::ImportOptions options;
    kwimport::ImportedBook book;
  };

  std::string Ready(int id, kwimport::ImportedBook book);

  const DosDrives* drives_;
  std::string exe_;
  int next_id_ = 1;
  std::map<int, Book> books_;
};

}  // namespace kw::host::web
