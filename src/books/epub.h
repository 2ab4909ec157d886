// EPUB 2 and 3 books: the documents of the spine in reading order, as
// paragraphs, with the title and authors of the package's metadata.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "books/html_text.h"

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
inline constexpr size_t kMaxEpubEntryBytes = 64u << 20;
inline constexpr size_t kMaxEpubTotalBytes = 256u << 20;

// Reads the EPUB in `bytes` (with minizip and expat: in kwimport, not in its
// core): META-INF/container.xml names the package; the package's spine gives
// the documents in reading order (items marked linear="no" left out), each
// made ready by PrepareHtml and read as HTML by ReadHtmlText. Fonts
// that the container obfuscates are of no concern; documents encrypted
// otherwise make the book unreadable. False with the fault in `fault` and a
// message in `error` when the book cannot be read.
bool ReadEpub(std::string_view bytes, EpubBook* out, EpubFault* fault, std::string* error);

}  // namespace kwimport
