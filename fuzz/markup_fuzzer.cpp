// Fuzz target: the import's readers of EPUB books and HTML pages.
//
// The input's first byte picks what the rest is: an HTML page, an XHTML
// page, an EPUB (zip archive), or markup events in their compact form handed
// straight to the reading rules. Besides crashes and sanitizer reports: a
// page within the depth bound builds a tree no deeper than twice the bound
// and a margin (the HTML parser's work per tag grows with its depth), and
// every paragraph is one line of collapsed white space.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "books/epub.h"
#include "books/html_prep.h"
#include "books/html_text.h"
#include "books/markup.h"

namespace {

struct DepthSink : kwimport::MarkupSink {
  void Start(std::string_view, std::span<const kwimport::MarkupAttribute>) override {
    if (++depth > deepest) deepest = depth;
  }
  void End(std::string_view) override { --depth; }
  void Text(std::string_view) override {}
  int depth = 0, deepest = 0;
};

void CheckParagraphs(const std::vector<kwimport::Paragraph>& paragraphs) {
  for (const kwimport::Paragraph& p : paragraphs) {
    if (p.text.empty() || p.text.find('\n') != std::string::npos || p.level < 0 || p.level > 6) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string error;
  switch (data[0] % 4) {
    case 0:
    case 1: {
      bool xhtml = data[0] % 4 == 1;
      std::string html;
      bool bad_text = false;
      if (!kwimport::PrepareHtml(input, xhtml, &html, &error, &bad_text)) return 0;
      kwimport::HtmlText page;
      if (kwimport::ReadHtmlText(html, xhtml, &page, &error)) CheckParagraphs(page.paragraphs);
      std::string events;
      int bound = kwimport::NestingBound(html);
      if (bound <= kwimport::kMaxHtmlDepth &&
          kwimport::ParseMarkup(kwimport::MarkupKind::Html, html, &events, &error)) {
        DepthSink depth;
        kwimport::ReplayMarkup(events, &depth);
        if (depth.deepest > 2 * bound + 64) std::abort();
      }
      break;
    }
    case 2: {
      kwimport::EpubBook book;
      kwimport::EpubFault fault;
      if (kwimport::ReadEpub(input, &book, &fault, &error)) CheckParagraphs(book.paragraphs);
      break;
    }
    case 3: {
      kwimport::HtmlText page;
      kwimport::PageReader reader(&page);
      kwimport::ReplayMarkup(input, &reader);
      reader.Finish();
      CheckParagraphs(page.paragraphs);
      break;
    }
  }
  return 0;
}
