// Books as people have them made into DOS texts for the reader: plain texts
// (UTF-8, UTF-16, the Windows, ISO 8859, KOI8 and DOS code pages people
// have), HTML pages and EPUB books.
// Bytes in, a DOS text out: nothing here touches files.
//
// ImportBook is kwimport's, with the native parsers and inflater of the
// EPUB and HTML reading rules (zlib, expat, gumbo). The steps it is made of are in kwimport's core, which needs only
// the C library: StartImport (the format, a plain text converted), then a
// reader's result handed to FinishHtmlImport or FinishEpubImport, which
// compose the book's text and convert it. The browser's build runs the same
// steps and rules, with the browser's inflater and parser beneath them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/codepage.h"
#include "convert/convert.h"
#include "books/epub.h"
#include "books/headings.h"
#include "books/html_text.h"

namespace kwimport {

enum class BookFormat { Text, Html, Epub };

enum class ImportFault {
  None,
  UnknownFormat,  // not a text, an HTML page or an EPUB
  Damaged,        // a damaged EPUB or a page that cannot be read
  Encrypted,      // an EPUB whose text is encrypted (DRM)
  BadText,        // a page not valid in its charset, or a text in an encoding iconv does not know
  Empty,          // a book without any text
};

struct ImportOptions {
  kwtools::CodePage code_page = kwtools::CodePage::Cp437;  // of the DOS text
  // When not empty: the code pages the library has fonts for, the DOS text
  // written in the one that holds most of the book (kwtools::ConvertOptions::
  // choose_from; conversion.code_page says which), and a book in a
  // right-to-left script refused as BadText.
  std::vector<kwtools::CodePage> code_pages;
  bool strip_licence = false;  // leave out an e-text collection's licence header and footer
  size_t wrap = 254;           // longest line written (kwtools::ConvertOptions::wrap)
  bool romanize = false;       // Cyrillic and Greek in Latin letters
  // How a plain text is read; none: recognised (RecogniseEncoding).
  std::optional<kwtools::InputEncoding> from;
  std::string charset;  // with from == InputEncoding::Charset
  // A plain text's conversion tells, now and then, the offset of the bytes
  // before which it does not read them again (kwtools::ConvertOptions).
  std::function<void(size_t)> consumed;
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
  // The book's own headings (an EPUB's or a page's h1..h6, level 1..6) as
  // lines of `text`, in order; empty for a plain text, whose headings the
  // splitter recognises itself.
  std::vector<kwtools::Heading> headings;
};

// What an import did to the text beyond converting it, for the one-line
// message after the book's name: "; 3 invalid bytes written as '?' (at byte
// offsets 17, 4096, 9000); 1 word longer than a line left whole". Empty when
// there is nothing to say.
std::string ImportNotes(const ImportedBook& book);

// Makes the book in `bytes` a DOS text in options.code_page. The format is
// found from the bytes (`file_name` only helps to tell an XHTML page), as is
// a text's encoding unless options.from names it. An
// EPUB's and an HTML page's paragraphs (ReadHtmlText) are written with an
// empty line after each, headings with a blank line above and below on the
// page, under the title and author (an EPUB's from its package, a page's
// from its head) ; a plain text is converted as it is, with its licence
// header and footer left out when asked and found. A refused book has
// `fault` set and `error` saying why.
ImportedBook ImportBook(std::string_view bytes, std::string_view file_name, const ImportOptions& options);

// What the bytes of a book need after StartImport.
enum class ImportNeeds {
  Nothing,     // `book` is the book (a plain text) or its refusal
  HtmlReader,  // an HTML page: `html` is to be read by an HTML reader
  EpubReader,  // a zip archive: the bytes are to be read by an EPUB reader
};

struct ImportStart {
  ImportNeeds needs = ImportNeeds::Nothing;
  ImportedBook book;
  std::string html;  // HtmlReader: the page as UTF-8, made ready by PrepareHtml
};

// The first step of ImportBook: the bytes sniffed once (SniffBook: the
// format, a text's encoding, a page's charset) and followed: a plain text
// converted (with its licence frame; bytes invalid in its encoding written as
// '?' and counted), an unknown format refused,
// an HTML page made ready for its reader (a page whose charset does not fit
// refused as BadText, one nested too deep as Damaged, "unreadable HTML: ...").
ImportStart StartImport(std::string_view bytes, std::string_view file_name, const ImportOptions& options);

// The last step for an HTML page: `page` as read by an HTML reader (none:
// the reader refused it for `error`, a Damaged "unreadable HTML: ERROR"). The
// page's paragraphs under its title (left out when the first paragraph is
// the title) and author, composed and converted.
ImportedBook FinishHtmlImport(const HtmlText* page, const std::string& error, const ImportOptions& options);

// The last step for a zip archive: `epub` as read by an EPUB reader (none:
// refused with `fault` and `error`: NotEpub an unknown format, "unknown
// format (ERROR)"; Encrypted and Damaged as they are). The book's
// paragraphs under its title and author, composed and converted.
ImportedBook FinishEpubImport(const EpubBook* epub, EpubFault fault, const std::string& error,
                              const ImportOptions& options);

// A heading paragraph in a composed text: where its line starts, its level.
struct HeadingMark {
  size_t offset = 0;
  int level = 1;  // 1..6
};

// The reading text of `paragraphs` under `title` and `author` (any may be
// empty), UTF-8, as ImportBook writes it before the conversion: each
// paragraph one line followed by an empty line; a blank at the end of the
// line before a heading, of a heading and of the title block, which the
// reader shows as an empty line on the page. With `headings`, each heading
// paragraph's line (level above 0) is recorded there, in order.
std::string ComposeText(const std::string& title, const std::string& author,
                        const std::vector<Paragraph>& paragraphs, std::vector<HeadingMark>* headings = nullptr);

}  // namespace kwimport
