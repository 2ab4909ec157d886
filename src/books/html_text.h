// The reading text of an HTML or XHTML page: its paragraphs, title and
// author, by the reading rules below, which take the page's markup events
// (markup.h) from whichever parser read it.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "books/markup.h"

namespace kwimport {

struct Paragraph {
  std::string text;  // UTF-8, white space collapsed, no line breaks
  int level = 0;     // 1..6 for a heading of the book (h1..h6 or its table of contents), 0 else
};

struct HtmlText {
  std::string title;   // <title>, white space collapsed; empty when none
  std::string author;  // <meta name="author" content="...">; empty when none
  std::vector<Paragraph> paragraphs;
};

// A place that the book's table of contents points at: the paragraph that
// begins there is a heading of `level` when it is a heading already or reads
// as `label`.
struct TocTarget {
  int level = 1;      // 1 for the table's top entries, 2 below them, ...
  std::string label;  // the entry's text, white space collapsed
};

// Levels of nested lists indented; deeper ones are indented as the last.
inline constexpr size_t kMaxListIndent = 6;

// The reading rules, as a sink of a page's markup events. Blocks (p, div,
// h1..h6, li, tr, blockquote, pre, ... : the elements the HTML standard lays
// out as blocks) make paragraphs; every other element, phrasing content and
// any element not known, runs on inside its paragraph. A line break ends one
// paragraph and starts the next; the lines of preformatted text are a
// paragraph each; table cells are joined by a blank. A list item's first
// paragraph begins with its marker, "- " or its number ("3. "), wherever
// inside the item its text sits; a list nested in another's item is marked
// two blanks further in for each level (up to kMaxListIndent levels), and the
// item's later paragraphs are indented as far as its text. Scripts, styles, pictures, embedded objects,
// form controls and the head (but its title and author) are left out.
class PageReader : public MarkupSink {
 public:
  // Paragraphs go to `out`; `targets` (may be null: ids of elements, without
  // '#') and `at_start` (may be null) are where the table of contents points
  // in this page.
  explicit PageReader(HtmlText* out, const std::map<std::string, TocTarget, std::less<>>* targets = nullptr,
                      const TocTarget* at_start = nullptr);

  void Start(std::string_view name, std::span<const MarkupAttribute> attributes) override;
  void End(std::string_view name) override;
  void Text(std::string_view text) override;

  // Ends the last paragraph: call once the page's events are all in.
  void Finish();

 private:
  struct List {
    bool ordered;
    long long next;  // kept within kMaxListNumber of 0 (ListNumber)
  };
  void AddText(std::string_view s);
  void Begin();
  void EndParagraph();

  HtmlText* out_;
  const std::map<std::string, TocTarget, std::less<>>* targets_;
  const TocTarget* toc_ = nullptr;  // the next paragraph's place in the table of contents
  std::string text_;
  size_t prefix_ = 0;         // bytes of the marker or indent at the start of text_
  std::string marker_;        // what the next paragraph begins with
  std::vector<std::string> items_;  // the indent of each open list item's later paragraphs
  std::vector<List> lists_;
  int heading_ = 0;
  int pre_ = 0;
  int skip_ = 0;     // depth inside an element whose content is left out
  int head_ = 0;     // depth inside <head>
  bool in_title_ = false;
  std::string title_;
};

// White space (HTML's: blank, tab, line feed, carriage return, form feed)
// collapsed to single blanks, none at either end.
std::string CollapseSpace(std::string_view s);

// Reads the page in `utf8_html` (UTF-8, made ready by PrepareHtml) with the
// native parsers (in kwbooks, not in its core): as XML (expat) when `xhtml`
// and it is well-formed, else with the HTML5 parser (gumbo). False with a
// message in `error` when the page is over the parsing bounds (html_prep.h).
bool ReadHtmlText(std::string_view utf8_html, bool xhtml, HtmlText* out, std::string* error);

}  // namespace kwimport
