// The reading text of an HTML or XHTML page: its paragraphs, title and author.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "books/html_prep.h"

namespace kwimport {

struct Paragraph {
  std::string text;      // UTF-8, white space collapsed, no line breaks
  bool heading = false;  // from h1..h6
};

struct HtmlText {
  std::string title;   // <title>, white space collapsed; empty when none
  std::string author;  // <meta name="author" content="...">; empty when none
  std::vector<Paragraph> paragraphs;
};

// Reads the page in `utf8_html` (UTF-8) with an HTML5 parser (gumbo: in
// kwimport, not in its core). Headings, paragraphs, list items (with "- " or
// their number), table rows, block quotes and every other block become
// paragraphs; a line break ends one paragraph and starts the next; the lines
// of preformatted text are a paragraph each; scripts, styles, images,
// embedded objects and the head are left out. False with a message in `error` when the page nests deeper than
// kMaxHtmlDepth.
bool ReadHtmlText(std::string_view utf8_html, HtmlText* out, std::string* error);

}  // namespace kwimport
