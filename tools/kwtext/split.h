// Cutting a long DOS text into parts that each fit the reader's page table.
//
// The parts are laid out with the reader's own page layout (RenderPage over a
// TextDoc, in a window of the reader's text window's size), so the page
// counts are the reader's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kwtools {

struct SplitOptions {
  std::vector<std::string> fonts;  // KW font files (host paths); a part must fit each
  int status_height = 1;           // Height of the status font: 1 or 2
  int title_height = 1;            // Height of the title font: 1 or 2
  bool no_frame = false;           // the configuration's TextFrame=0
  int max_pages = 1000;            // pages a part may have (the page table holds 1000)
};

struct SplitPart {
  size_t begin = 0;  // byte range of the part in the text
  size_t end = 0;
  int pages = 0;     // pages of the part laid out alone, the most over the fonts
};

// Cuts `dos_text` (CR LF line ends) into parts of at most max_pages pages
// each, laid out from their own start. A part ends at the last paragraph
// break (an empty line) that fits, or at the last line end where there is
// none, or at a page start inside a line longer than a part; the empty lines
// at a cut are left out. False with a message in `error` when a font cannot
// be loaded or the host cannot be set up.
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
