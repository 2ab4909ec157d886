// Pages made ready for an HTML5 parser: their bytes read in the charset they
// declare, XHTML's self-closed raw-text tags opened and closed, and pages
// nested too deep refused before any parser builds their tree. Both the
// native readers (gumbo) and the browser's (DOMParser) read what these give.
#pragma once

#include <string>
#include <string_view>

namespace kwimport {

// Deepest element nesting a page may have; deeper pages are refused. This is
// the depth past which browsers' HTML parsers stop nesting, so within it the
// native and the browser's parsers build the same tree; it also bounds the
// HTML parser's work per tag (its lists of open and formatting elements) and
// the depth of the tree it frees.
inline constexpr int kMaxHtmlDepth = 512;

// An upper bound of the nesting the HTML parser builds from the page's tags,
// in one pass: every start tag counts (self-closed ones too: the HTML parser
// opens them) but those of void elements and of elements that the parser
// closes by themselves (p, li, dt, dd, option, tr, td, th); end tags
// subtract.
int NestingBound(std::string_view html);

// The most memory the HTML parser may take for a page of `bytes` bytes:
// kHtmlParseRatio times its size and kHtmlParseFloor more, at most
// kHtmlParseMost. Real pages take 10 to 80 times their size; a page that
// needs more is refused.
inline constexpr size_t kHtmlParseRatio = 128;
inline constexpr size_t kHtmlParseFloor = 8u << 20;
inline constexpr size_t kHtmlParseMost = size_t{1} << 30;
inline size_t HtmlParseBudget(size_t bytes) {
  return bytes > (kHtmlParseMost - kHtmlParseFloor) / kHtmlParseRatio ? kHtmlParseMost
                                                                       : kHtmlParseFloor + kHtmlParseRatio * bytes;
}

// An XHTML page for the HTML5 parser: the self-closed tags of elements that
// are not void (<div/>, <a id="x"/>, <script/>, <title/>, ...) become a start
// and an end tag, as an XML parser reads them, so they neither nest what
// follows nor swallow the page.
std::string XhtmlForHtmlParser(std::string_view xhtml);

// Deepest nesting read as XML; a deeper page is left to the HTML parser,
// as the browser's XML parser refuses it.
inline constexpr int kMaxXmlDepth = 256;

// True when the page (made ready by PrepareHtml) can be read as XML alike by
// every XML parser: no named character references but XML's own five (which
// only a DTD could define, and HTML parsers know), nesting at most
// kMaxXmlDepth. Else it is read as HTML.
bool XmlReadable(std::string_view page);

// The page without its document type's internal subset
// (<!DOCTYPE html [ ... ]>), which an HTML parser would read as text.
std::string WithoutInternalSubset(std::string_view page);

// True for a page written as XHTML: it starts with an XML declaration or
// names the XHTML namespace.
bool LooksLikeXhtml(std::string_view utf8);

// The bytes of a page (an HTML file or an EPUB's document) as UTF-8: in the
// charset they declare (DeclaredCharset), else UTF-8 when they are valid
// UTF-8, else Windows-1252. False with the reason in `error` when they are
// not valid in that charset.
bool PageUtf8(std::string_view bytes, std::string* utf8, std::string* error);

// PageUtf8, then WithoutInternalSubset, then XhtmlForHtmlParser for a page
// written as XHTML (`xhtml`: always; else when LooksLikeXhtml), then the
// nesting checked: false with the reason in `error` ("elements nested more
// than 512 deep") when it is over kMaxHtmlDepth. `*bad_text` tells a charset fault from a nesting one.
bool PrepareHtml(std::string_view bytes, bool xhtml, std::string* html, std::string* error,
                 bool* bad_text);

// PrepareHtml for a page whose charset is known already (an iconv name, as
// the import's sniffing found it).
bool PrepareHtmlIn(std::string_view bytes, const std::string& charset, bool xhtml, std::string* html,
                   std::string* error, bool* bad_text);

}  // namespace kwimport
