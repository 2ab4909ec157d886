// Books picked on the web page made into the library's books as `kw --import`
// makes them: the steps of the import library's core (src/books), its reading
// rules for EPUB books and HTML pages too, with the browser supplying only
// the low-level work (unpacking zip entries with its inflater, parsing markup
// with its DOM: web/kw-books.js), placed into the library's books folder
// C:\BOOKS under the same DOS names, with the same list of imports
// (.kwbooks). No part of this needs the browser: the page reaches it through
// web_main.cpp.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/dos_drives.h"
#include "books/book_import.h"
#include "books/epub.h"

namespace kw::host::web {

// What the reading rules asked the page for, and what the page gave.
class PageSource : public kwimport::EpubSource {
 public:
  struct Request {
    bool inflate = false;   // else a parse
    std::string key;        // the entry's name ("" for an HTML page)
    kwimport::MarkupKind kind = kwimport::MarkupKind::Html;
    std::string text;       // a parse's text
    uint64_t offset = 0, packed = 0, size = 0;  // an inflate's bytes in the archive, and what they unpack to
  };

  // `archive`: the bytes that Inflate's `packed` views lie in (may be empty).
  explicit PageSource(std::string_view archive) : archive_(archive) {}

  kwimport::SourceResult Inflate(const kwimport::ZipEntry& e, std::string_view packed, std::string* out) override;
  kwimport::SourceResult Parse(kwimport::MarkupKind kind, std::string_view key, std::string_view text,
                               kwimport::MarkupSink* sink, std::string* error) override;

  // The requests of the last try; Give answers request `index`: for an
  // inflate the bytes unpacked (`ok` false: the inflater failed), for a parse
  // the events in the compact form (`ok` false: the XML parser's reason).
  const std::vector<Request>& requests() const { return requests_; }
  void ClearRequests() { requests_.clear(); asked_.clear(); }
  bool Give(size_t index, bool ok, std::string_view data);

 private:
  struct Parsed {
    bool ok;
    std::string data;  // events, or the reason
  };
  std::string_view archive_;
  std::map<std::string, std::string> inflated_;
  std::map<std::string, bool> inflate_failed_;
  std::map<std::pair<std::string, int>, Parsed> parsed_;
  std::vector<Request> requests_;
  std::set<std::pair<std::string, int>> asked_;
};

class BookImports {
 public:
  // Books of the library on `drives` (its C:), with the configuration beside
  // `exe` (a DOS path: its .cfg) saying how they are made.
  BookImports(const DosDrives* drives, std::string exe) : drives_(drives), exe_(std::move(exe)) {}

  // Takes the book `bytes` picked as `file_name` in. Answers
  //   "ready:ID"     a plain text made into its DOS text, to be placed;
  //   "read:ID"      an HTML page or an EPUB, to be read through Step;
  //   "error:REASON" refused, REASON as `kw --import` gives it.
  std::string Start(std::string_view file_name, std::string_view bytes);

  // Runs the reading rules over book ID ("read" by Start) with what the page
  // has given so far. Answers "ready:ID" (read and composed, to be placed),
  // "need:N" (the page is to do requests 0..N-1, see Need, and Step again)
  // or "error:REASON" (the book dropped).
  std::string Step(int id);

  // Request `index` of book ID's last Step:
  //   "inflate:OFFSET:PACKED:SIZE"  the deflated bytes PACKED at OFFSET of
  //                                 the book unpacked (SIZE bytes expected);
  //   "xml:TEXT"    TEXT parsed as XML, its events in the compact form
  //                 (books/markup.h) or, not well-formed, the parser's reason;
  //   "html:TEXT"   TEXT parsed as HTML, its events;
  //   "error:..."   no such request.
  std::string Need(int id, size_t index) const;
  // What the page made of request `index` (see PageSource::Give). Answers ""
  // or "error:no such request".
  std::string Give(int id, size_t index, bool ok, std::string_view data);

  // Places ready book ID into C:\BOOKS (split into parts when it passes the
  // page table in a text font: this lays pages out with the reader's own
  // code, so the program must not be running). Answers "new:NAME:PARTS",
  // "same:NAME:PARTS" (that source was imported before: nothing written) or
  // "error:REASON"; NAME is the first part's file name. The book is dropped.
  std::string Place(int id);

  // Forgets book ID.
  void Drop(int id) { books_.erase(id); }

  // Tries of Step after which a book whose page keeps asking is refused.
  static constexpr int kMaxSteps = 16;

 private:
  struct Book {
    std::string file_name;
    std::string source;
    kwimport::ImportOptions options;
    kwimport::ImportedBook book;
    kwimport::ImportNeeds needs = kwimport::ImportNeeds::Nothing;
    std::string html;  // an HTML page, made ready
    std::unique_ptr<PageSource> page;
    int steps = 0;
  };

  std::string Ready(int id, kwimport::ImportedBook book);

  const DosDrives* drives_;
  std::string exe_;
  int next_id_ = 1;
  std::map<int, Book> books_;
};

}  // namespace kw::host::web
