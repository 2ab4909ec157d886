/*
 * Imports a book while the page does the inflating and the markup parsing. Start either finishes
 * at once or answers "read:", after which Step runs the book's reader against a PageSource, which
 * serves results already given and queues a request for what is lacking. On "need:N" the caller
 * fetches the requests with Need, answers them with Give and calls Step again. "ready:" lets Place
 * put the book into the library, and "error:" marks a refusal.
 */
#include "frontends/web/web_import.h"

#include <vector>

#include "books/html_prep.h"
#include "books/html_text.h"
#include "books/library.h"
#include "books/library_setup.h"

namespace kw::host::web {

namespace {

std::string Refusal(const std::string& reason) { return "error:" + reason; }

// Where a parse is kept: the key and what it was parsed as (an XHTML page's
// XML try under Xml, its HTML one under Html).
std::pair<std::string, int> ParseKey(std::string_view key, kwimport::MarkupKind kind) {
  return {std::string(key), static_cast<int>(kind)};
}

}  // namespace

// Does not wait for the page: an entry is Failed or Ok once its result was given, and Pending
// until then. The reader meets it again on a later Step.
kwimport::SourceResult PageSource::Inflate(const kwimport::ZipEntry& e, std::string_view packed, std::string* out) {
  if (inflate_failed_.count(e.name)) return kwimport::SourceResult::Failed;
  auto it = inflated_.find(e.name);
  if (it != inflated_.end()) {
    *out = it->second;
    return kwimport::SourceResult::Ok;
  }
  // The -1 stands where a parse has its markup kind, so inflating and parsing the same name are
  // separate entries in asked_. A reader that asks twice queues one request.
  if (asked_.insert({e.name, -1}).second) {
    Request r;
    r.inflate = true;
    r.key = e.name;
    // Only the place of the packed bytes is passed on, so packed must lie in the same buffer as
    // archive_; a view starting 100 bytes in gives offset 100.
    r.offset = static_cast<uint64_t>(packed.data() - archive_.data());
    r.packed = packed.size();
    r.size = e.size;
    requests_.push_back(std::move(r));
  }
  return kwimport::SourceResult::Pending;
}

kwimport::SourceResult PageSource::Parse(kwimport::MarkupKind kind, std::string_view key, std::string_view text,
                                         kwimport::MarkupSink* sink, std::string* error) {
  using kwimport::MarkupKind;
  using kwimport::SourceResult;
  // An XHTML page is tried as XML, then (not well-formed) as HTML, as the
  // native readers do.
  MarkupKind as = kind == MarkupKind::Html ? MarkupKind::Html : MarkupKind::Xml;
  auto it = parsed_.find(ParseKey(key, as));
  // An ill-formed XHTML page takes three Steps: the first asks for the XML parse, the second finds
  // it failed and asks for the HTML one, the third replays that.
  if (it != parsed_.end() && !it->second.ok && kind == MarkupKind::Xhtml) {
    as = MarkupKind::Html;
    it = parsed_.find(ParseKey(key, as));
  }
  if (it != parsed_.end()) {
    // A failed parse carries its message in data, where a good one carries its events.
    if (!it->second.ok) {
      *error = it->second.data;
      return SourceResult::Failed;
    }
    if (!kwimport::ReplayMarkup(it->second.data, sink)) {
      *error = "the page's parser gave damaged events";
      return SourceResult::Failed;
    }
    return SourceResult::Ok;
  }
  // Checked before the request is queued, so a page nested too deep is not handed to the page's
  // parser. A bound equal to the limit still passes.
  if (as == MarkupKind::Html && kwimport::NestingBound(text) > kwimport::kMaxHtmlDepth) {
    *error = "elements nested more than " + std::to_string(kwimport::kMaxHtmlDepth) + " deep";
    return SourceResult::Failed;
  }
  if (asked_.insert(ParseKey(key, as)).second) {
    Request r;
    r.key = std::string(key);
    r.kind = as;
    r.text = std::string(text);
    requests_.push_back(std::move(r));
  }
  return SourceResult::Pending;
}

// The index counts in the current request list, but the result is stored under the request's key,
// so later Steps find it whatever their own requests are.
bool PageSource::Give(size_t index, bool ok, std::string_view data) {
  if (index >= requests_.size()) return false;
  const Request& r = requests_[index];
  if (r.inflate) {
    if (ok) inflated_[r.key] = std::string(data);
    else inflate_failed_[r.key] = true;
  } else {
    parsed_[ParseKey(r.key, r.kind)] = Parsed{ok, std::string(data)};
  }
  return true;
}

std::string BookImports::Start(std::string_view file_name, std::string_view bytes) {
  kwimport::LibrarySetup setup;
  std::string error;
  if (!kwimport::ReadLibrarySetup(*drives_, exe_, false, &setup, &error)) return Refusal(error);
  // The page runs the one set-up it has: its code page is the only choice,
  // and a book written in a right-to-left script is refused as kw refuses it.
  kwimport::ImportOptions options = setup.import;
  options.code_pages = {options.code_page};
  kwimport::ImportStart start = kwimport::StartImport(bytes, file_name, options);
  int id = next_id_++;
  Book& b = books_[id];
  b.file_name = std::string(file_name);
  b.source = std::string(bytes);
  b.options = options;
  b.needs = start.needs;
  switch (start.needs) {
    case kwimport::ImportNeeds::Nothing:
      return Ready(id, std::move(start.book));
    case kwimport::ImportNeeds::HtmlReader:
      b.html = std::move(start.html);
      b.page = std::make_unique<PageSource>(std::string_view());
      return "read:" + std::to_string(id);
    case kwimport::ImportNeeds::EpubReader:
      // Built on the stored copy, the buffer Step passes to ReadEpub, so that Inflate's offsets
      // are counted within one buffer.
      b.page = std::make_unique<PageSource>(b.source);
      return "read:" + std::to_string(id);
  }
  return Refusal("cannot be imported");
}

std::string BookImports::Step(int id) {
  auto it = books_.find(id);
  if (it == books_.end() || !it->second.page) return Refusal("no such book");
  Book& b = it->second;
  // Bounds the rounds with a page that keeps leaving requests unanswered; the book is dropped, and
  // its id is refused from then on.
  if (++b.steps > kMaxSteps) {
    books_.erase(it);
    return Refusal("cannot be read here (the page's readers did not give what was asked)");
  }
  // Indexes from the previous "need:" answer end here, so every Give for them must come before
  // this call.
  b.page->ClearRequests();
  std::string error;
  // Each Step reads from the beginning into fresh objects, so what a Pending pass had half built
  // is simply thrown away.
  if (b.needs == kwimport::ImportNeeds::HtmlReader) {
    kwimport::HtmlText page;
    kwimport::PageReader reader(&page);
    kwimport::MarkupKind kind =
        kwimport::LooksLikeXhtml(b.html) && kwimport::XmlReadable(b.html) ? kwimport::MarkupKind::Xhtml
                                                                         : kwimport::MarkupKind::Html;
    switch (b.page->Parse(kind, "", b.html, &reader, &error)) {
      case kwimport::SourceResult::Pending:
        return "need:" + std::to_string(b.page->requests().size());
      case kwimport::SourceResult::Failed:
        return Ready(id, kwimport::FinishHtmlImport(nullptr, error, b.options));
      case kwimport::SourceResult::Ok:
        break;
    }
    reader.Finish();
    return Ready(id, kwimport::FinishHtmlImport(&page, {}, b.options));
  }
  kwimport::EpubBook epub;
  kwimport::EpubFault fault = kwimport::EpubFault::None;
  switch (kwimport::ReadEpub(b.source, b.page.get(), &epub, &fault, &error)) {
    case kwimport::EpubRead::Pending:
      return "need:" + std::to_string(b.page->requests().size());
    case kwimport::EpubRead::Refused:
      return Ready(id, kwimport::FinishEpubImport(nullptr, fault, error, b.options));
    case kwimport::EpubRead::Read:
      break;
  }
  return Ready(id, kwimport::FinishEpubImport(&epub, kwimport::EpubFault::None, {}, b.options));
}

std::string BookImports::Need(int id, size_t index) const {
  auto it = books_.find(id);
  if (it == books_.end() || !it->second.page || index >= it->second.page->requests().size())
    return Refusal("no such request");
  const PageSource::Request& r = it->second.page->requests()[index];
  // For example, "inflate:120:300:900" is 300 packed bytes at offset 120 of the archive, for an
  // entry whose size is 900.
  if (r.inflate)
    return "inflate:" + std::to_string(r.offset) + ":" + std::to_string(r.packed) + ":" + std::to_string(r.size);
  // The text follows unescaped and may hold colons itself, so the caller must split at the first
  // colon only.
  return (r.kind == kwimport::MarkupKind::Html ? "html:" : "xml:") + r.text;
}

std::string BookImports::Give(int id, size_t index, bool ok, std::string_view data) {
  auto it = books_.find(id);
  if (it == books_.end() || !it->second.page || !it->second.page->Give(index, ok, data))
    return Refusal("no such request");
  return "";
}

// Every finished import ends here. A fault erases the book, so a caller must not touch its Book
// reference afterwards. Otherwise dropping the PageSource marks the book as finished: Step then
// refuses it and Place accepts it.
std::string BookImports::Ready(int id, kwimport::ImportedBook book) {
  if (book.fault != kwimport::ImportFault::None) {
    books_.erase(id);
    return Refusal(book.error);
  }
  Book& b = books_[id];
  b.book = std::move(book);
  b.page.reset();
  b.html.clear();
  return "ready:" + std::to_string(id);
}

std::string BookImports::Place(int id) {
  auto it = books_.find(id);
  if (it == books_.end() || it->second.page) return Refusal("no such book");
  // The book leaves the table before anything can fail, so an id is good for one Place; after an
  // error the import has to begin again with Start.
  Book b = std::move(it->second);
  books_.erase(it);
  kwimport::LibrarySetup setup;
  std::string error;
  if (!kwimport::ReadLibrarySetup(*drives_, exe_, false, &setup, &error)) return Refusal(error);
  kwimport::PlacedBook placed;
  if (!kwimport::PlaceBook(setup.books, b.source, b.file_name, b.book, setup.place, &placed, &error))
    return Refusal(error);
  // A new book stored under three names, the first A.TXT, gives "new:A.TXT:3".
  return (placed.already_there ? "same:" : "new:") + placed.names.front() + ":" +
         std::to_string(placed.names.size());
}

}  // namespace kw::host::web
