// EPUB 2 and 3 books: the documents of the spine in reading order, as
// paragraphs, with the title and authors of the package's metadata and the
// headings its table of contents names. The rules are here, in the core; the
// unpacking of entries and the parsing of markup come from an EpubSource
// (natively zlib, expat and gumbo: readers.cpp; on the web page the
// browser's inflater and DOM).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "books/html_text.h"
#include "books/markup.h"
#include "books/zip.h"

namespace kwimport {

struct EpubBook {
  std::string title;   // the first dc:title; empty when none
  std::string author;  // the dc:creator names, joined by ", "; empty when none
  std::vector<Paragraph> paragraphs;
};

enum class EpubFault {
  None,
  NotEpub,    // a zip archive without an EPUB container
  Damaged,    // a broken archive, container or package, or missing documents
  Encrypted,  // the documents are encrypted (DRM)
};

// Largest document read out of an archive, and largest sum of all read: a
// book's text is far smaller; anything larger is a damaged or hostile file.
// The sum is bounded by the archive's size too: at most kEpubBudgetFloor
// plus kEpubBudgetRatio times the archive's bytes are unpacked in all.
inline constexpr size_t kMaxEpubEntryBytes = 64u << 20;
inline constexpr size_t kMaxEpubTotalBytes = 256u << 20;
inline constexpr size_t kEpubBudgetFloor = 4u << 20;
inline constexpr size_t kEpubBudgetRatio = 16;

// How markup is to be parsed.
enum class MarkupKind {
  Xml,    // an XML file of the container (well-formed, or refused)
  Xhtml,  // a page written as XHTML: as XML, else (not well-formed) as HTML
  Html,   // a page read by the HTML5 parser
};

enum class SourceResult {
  Ok,
  Pending,  // not at hand yet: asked for, to be given before the next try
  Failed,   // cannot be done: damaged data, or markup that is not well-formed
};

// The low-level work the rules need.
class EpubSource {
 public:
  virtual ~EpubSource() = default;
  // Entry `e`'s deflated bytes `packed` unpacked into `out` (at most e.size
  // bytes: more is Failed).
  virtual SourceResult Inflate(const ZipEntry& e, std::string_view packed, std::string* out) = 0;
  // `text` (UTF-8), the entry named `key`, parsed as `kind`, its events
  // handed to `sink` (all of them, or none when not Ok). Failed with the
  // parser's reason in `error`.
  virtual SourceResult Parse(MarkupKind kind, std::string_view key, std::string_view text, MarkupSink* sink,
                             std::string* error) = 0;
};

enum class EpubRead {
  Read,     // `out` holds the book
  Refused,  // `fault` and `error` say why
  Pending,  // the source asked for more; try again once it has it
};

// Reads the EPUB in `bytes`: META-INF/container.xml names the package; the
// package's spine gives the documents in reading order, each read once, where
// it first appears (items marked linear="no" left out); the nav document
// (EPUB 3) or the NCX (EPUB 2) names the headings and their levels. Entries are
// found by name through the archive's index, their sizes checked against the
// limits above from the central directory before any is unpacked. Each
// document is read as UTF-8 (PrepareHtml) and by PageReader's rules. Fonts
// that the container obfuscates are of no concern; documents encrypted
// otherwise make the book unreadable.
EpubRead ReadEpub(std::string_view bytes, EpubSource* source, EpubBook* out, EpubFault* fault,
                  std::string* error);

// The native parsers: `text` parsed as `kind` (Xml: expat; Xhtml: expat,
// else gumbo; Html: gumbo, after the page's nesting is checked against
// kMaxHtmlDepth), its events in the compact form in `events`. False with the
// parser's reason in `error`. In kwbooks, not in its core.
bool ParseMarkup(MarkupKind kind, std::string_view text, std::string* events, std::string* error);

// `packed` (raw deflate) unpacked by zlib into `out`: false unless it gives
// exactly `size` bytes. In kwbooks, not in its core.
bool InflateRaw(std::string_view packed, uint64_t size, std::string* out);

// ReadEpub with the native source (zlib, expat, gumbo: in kwbooks, not in
// its core). False with the fault in `fault` and a message in `error` when
// the book cannot be read.
bool ReadEpub(std::string_view bytes, EpubBook* out, EpubFault* fault, std::string* error);

}  // namespace kwimport
