// Books as people have them made into DOS texts for the reader: plain texts
// (DOS, UTF-8, UTF-16, Latin-1, Windows-1252), HTML pages and EPUB books.
// Bytes in, a DOS text out: nothing here touches files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/codepage.h"
#include "common/convert.h"
#include "import/html_text.h"

namespace kwimport {

enum class BookFormat { Text, Html, Epub };

enum class ImportFault {
  None,
  UnknownFormat,  // not a text, an HTML page or an EPUB
  Damaged,        // a damaged EPUB or a page that cannot be read
  Encrypted,      // an EPUB whose text is encrypted (DRM)
  BadText,        // a text that is not valid in the encoding it was read in
  Empty,          // a book without any text
};

struct ImportOptions {
  kwtools::CodePage code_page = kwtools::CodePage::Cp437;  // of the DOS text
  bool strip_licence = false;  // leave out an e-text collection's licence header and footer
  size_t wrap = 254;           // longest line written (kwtools::ConvertOptions::wrap)
  bool romanize = false;       // Cyrillic and Greek in Latin letters
  // How a plain text is read; none: recognised (RecogniseEncoding).
  std::optional<kwtools::InputEncoding> from;
  std::string charset;  // with from == InputEncoding::Charset
};

struct ImportedBook {
  ImportFault fault = ImportFault::None;
  std::string error;  // when refused: the reason, one line
  BookFormat format = BookFormat::Text;
  std::string encoding;  // how a plain text was read ("UTF-8", "Windows-1252", ...)
  std::string title;     // UTF-8; the package's, the page's, or a text's licence header's
  std::string author;    // UTF-8; empty when unknown
  std::string text;      // the DOS text
  kwtools::ConvertResult conversion;  // the conversion's counts (its text is in `text`)
  bool licence_stripped = false;
};

// Makes the book in `bytes` a DOS text in options.code_page. The format is
// found from the bytes (`file_name` only helps to tell an XHTML page). An
// EPUB's and an HTML page's paragraphs (ReadHtmlText) are written with an
// empty line after each, headings with a blank line above and below on the
// page, under the title and author (an EPUB's from its package, a page's
// from its head) ; a plain text is converted as it is, with its licence
// header and footer left out when asked and found. A refused book has
// `fault` set and `error` saying why.
ImportedBook ImportBook(std::string_view bytes, std::string_view file_name, const ImportOptions& options);

// The reading text of `paragraphs` under `title` and `author` (any may be
// empty), UTF-8, as ImportBook writes it before the conversion: each
// paragraph one line followed by an empty line; a blank at the end of the
// line before a heading, of a heading and of the title block, which the
// reader shows as an empty line on the page.
std::string ComposeText(const std::string& title, const std::string& author,
                        const std::vector<Paragraph>& paragraphs);

}  // namespace kwimport
