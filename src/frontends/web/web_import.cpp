#include "frontends/web/web_import.h"

#include <vector>

#include "books/html_prep.h"
#include "books/library.h"
#include "books/library_setup.h"

namespace kw::host::web {

namespace {

std::vector<kwimport::Paragraph> ParagraphLines(std::string_view lines) {
  std::vector<kwimport::Paragraph> out;
  while (!lines.empty()) {
    size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    if (line.empty()) continue;
    out.push_back({std::string(line.substr(1)), line[0] == 'H'});
  }
  return out;
}

std::string Refusal(const std::string& reason) { return "error:" + reason; }

}  // namespace

std::string BookImports::Start(std::string_view file_name, std::string_view bytes) {
  kwimport::LibrarySetup setup;
  std::string error;
  if (!kwimport::ReadLibrarySetup(*drives_, exe_, false, &setup, &error)) return Refusal(error);
  kwimport::ImportStart start = kwimport::StartImport(bytes, file_name, setup.import);
  int id = next_id_++;
  Book& b = books_[id];
  b.file_name = std::string(file_name);
  b.source = std::string(bytes);
  b.options = setup.import;
  switch (start.needs) {
    case kwimport::ImportNeeds::Nothing:
      return Ready(id, std::move(start.book));
    case kwimport::ImportNeeds::HtmlReader:
      return std::string(kwimport::LooksLikeXhtml(start.html) ? "xhtml:" : "html:") + std::to_string(id) +
             ":" + start.html;
    case kwimport::ImportNeeds::EpubReader:
      return "epub:" + std::to_string(id);
  }
  return Refusal("cannot be imported");
}

std::string BookImports::Ready(int id, kwimport::ImportedBook book) {
  if (book.fault != kwimport::ImportFault::None) {
    books_.erase(id);
    return Refusal(book.error);
  }
  books_[id].book = std::move(book);
  return "ready:" + std::to_string(id);
}

std::string BookImports::FinishHtml(int id, std::string_view title, std::string_view author,
                                    std::string_view paragraphs) {
  auto it = books_.find(id);
  if (it == books_.end()) return Refusal("no such book");
  kwimport::HtmlText page;
  page.title = std::string(title);
  page.author = std::string(author);
  page.paragraphs = ParagraphLines(paragraphs);
  return Ready(id, kwimport::FinishHtmlImport(&page, {}, it->second.options));
}

std::string BookImports::FinishEpub(int id, int fault, std::string_view error, std::string_view title,
                                    std::string_view author, std::string_view paragraphs) {
  auto it = books_.find(id);
  if (it == books_.end()) return Refusal("no such book");
  if (fault != 0) {
    kwimport::EpubFault f = fault == 1   ? kwimport::EpubFault::NotEpub
                            : fault == 3 ? kwimport::EpubFault::Encrypted
                                         : kwimport::EpubFault::Damaged;
    return Ready(id, kwimport::FinishEpubImport(nullptr, f, std::string(error), it->second.options));
  }
  kwimport::EpubBook epub;
  epub.title = std::string(title);
  epub.author = std::string(author);
  epub.paragraphs = ParagraphLines(paragraphs);
  return Ready(id, kwimport::FinishEpubImport(&epub, kwimport::EpubFault::None, {}, it->second.options));
}

std::string BookImports::Place(int id) {
  auto it = books_.find(id);
  if (it == books_.end()) return Refusal("no such book");
  Book b = std::move(it->second);
  books_.erase(it);
  kwimport::LibrarySetup setup;
  std::string error;
  if (!kwimport::ReadLibrarySetup(*drives_, exe_, false, &setup, &error)) return Refusal(error);
  kwimport::PlacedBook placed;
  if (!kwimport::PlaceBook(setup.books, b.source, b.file_name, b.book, setup.place, &placed, &error))
    return Refusal(error);
  return (placed.already_there ? "same:" : "new:") + placed.names.front() + ":" +
         std::to_string(placed.names.size());
}

std::string BookImports::Page(std::string_view bytes, int mode) {
  std::string text, error;
  bool bad_text = false;
  bool ok = mode == 1 ? kwimport::PrepareHtml(bytes, true, &text, &error, &bad_text)
                      : kwimport::PageUtf8(bytes, &text, &error);
  return ok ? "text:" + text : Refusal(error);
}

}  // namespace kw::host::web
