// Cutting a long DOS text into parts that each fit the reader's page table.
//
// The parts are laid out with the reader's own page layout and reading view
// (pages/reader_page.h: RenderPage over a TextDoc in the reading view's own
// window), so the page counts are the reader's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "books/headings.h"
#include "convert/codepage.h"
#include "reader/page_index_format.h"

namespace kwtools {

struct SplitOptions {
  std::vector<std::string> fonts;  // KW font files (host paths); a part must fit each
  int status_height = 1;           // Height of the status font: 1 or 2
  int title_height = 1;            // Height of the title font: 1 or 2
  bool no_frame = false;           // the configuration's TextFrame=0
  int max_pages = kw::kMaxPages;   // pages a part may have: the reader's page table
  CodePage code_page = CodePage::Cp437;  // of the text: how headings' letters are read
};

struct SplitPart {
  size_t begin = 0;  // byte range of the part in the text
  size_t end = 0;
  // A line naming the headings above the place where the part begins
  // ("GENESIS - Chapter 3 ...", ContextLine), with its CR LF and an empty
  // line; empty when the part begins before any heading or with one of the
  // highest level. It
  // comes before the part's text, and its pages are counted.
  std::string context;
  int pages = 0;     // pages of the part (context included) laid out alone, the most over the fonts
};

// Cuts `dos_text` (CR LF line ends) into parts of at most max_pages pages
// each, laid out from their own start. The book's headings are `headings`
// (its own structure, in order), or, when that is empty, those FindHeadings
// recognises. A part ends before a heading when one starts in the last
// twentieth of the pages that fit (the last 50 of 1000): the highest-ranking
// such heading, the last of them; else at the last paragraph break (an empty
// line) that fits, or at the last line end where there is none, or at a page
// start inside a line longer than a part; never just after a heading. The
// empty lines at a cut are left out. False with a message in `error` when a
// font cannot be loaded or the host cannot be set up.
bool SplitText(const std::string& dos_text, const std::vector<Heading>& headings, const SplitOptions& options,
               std::vector<SplitPart>* parts, std::string* error);

// SplitText with the headings FindHeadings recognises.
bool SplitText(const std::string& dos_text, const SplitOptions& options, std::vector<SplitPart>* parts,
               std::string* error);

// Pages of `dos_text` laid out from its start in the font of `font_path`,
// counting at most `limit` + 1 (a result above `limit` means "more"). -1 with
// a message in `error` when the font cannot be loaded.
int CountPages(const std::string& dos_text, const std::string& font_path, const SplitOptions& options,
               int limit, std::string* error);

// The file names of `count` parts made from `output`: "BOOK.TXT" gives
// "BOOK1.TXT", "BOOK2.TXT", ..., the numbers padded to the same width
// ("BOOK01.TXT") when there are ten parts or more.
std::vector<std::string> PartNames(const std::string& output, size_t count);

}  // namespace kwtools
