// EPUB 2 and 3 books: the documents of the spine in reading order, as
// paragraphs, with the title and authors of the package's metadata.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "import/html_text.h"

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

// Reads the EPUB in `bytes`: META-INF/container.xml names the package; the
// package's spine gives the documents in reading order (items marked
// linear="no" left out), each read as XHTML (or HTML) by ReadHtmlText. Fonts
// that the container obfuscates are of no concern; documents encrypted
// otherwise make the book unreadable. False with the fault in `fault` and a
// message in `error` when the book cannot be read.
bool ReadEpub(std::string_view bytes, EpubBook* out, EpubFault* fault, std::string* error);

// An XHTML page for the HTML5 parser: the self-closed tags of elements whose
// content the HTML parser reads as raw text (<script/>, <title/>, <style/>,
// ...) become a start and an end tag, so they do not swallow the page.
std::string XhtmlForHtmlParser(std::string_view xhtml);

}  // namespace kwimport
