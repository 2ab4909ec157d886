// Pages made ready for an HTML5 parser: their bytes read in the charset they
// declare, XHTML's self-closed raw-text tags opened and closed, and pages
// nested too deep refused before any parser builds their tree. Both the
// native readers (gumbo) and the browser's (DOMParser) read what these give.
#pragma once

#include <string>
#include <string_view>

namespace kwimport {

// Deepest element nesting a page may have; deeper pages are refused (their
// tree could not be released safely).
inline constexpr int kMaxHtmlDepth = 5000;

// An upper bound of the page's element nesting, from its tags alone: start
// tags of elements that the parser may close by themselves, void elements
// and self-closed tags are not counted.
int NestingBound(std::string_view html);

// An XHTML page for the HTML5 parser: the self-closed tags of elements whose
// content the HTML parser reads as raw text (<script/>, <title/>, <style/>,
// ...) become a start and an end tag, so they do not swallow the page.
std::string XhtmlForHtmlParser(std::string_view xhtml);

// True for a page written as XHTML: it starts with an XML declaration or
// names the XHTML namespace.
bool LooksLikeXhtml(std::string_view utf8);

// The bytes of a page (an HTML file or an EPUB's document) as UTF-8: in the
// charset they declare (DeclaredCharset), else UTF-8 when they are valid
// UTF-8, else Windows-1252. False with the reason in `error` when they are
// not valid in that charset.
bool PageUtf8(std::string_view bytes, std::string* utf8, std::string* error);

// PageUtf8, then XhtmlForHtmlParser for a page written as XHTML (`xhtml`:
// always; else when LooksLikeXhtml), then the nesting checked: false with the
// reason in `error` ("elements nested more than 5000 deep") when it is over
// kMaxHtmlDepth. `*bad_text` tells a charset fault from a nesting one.
bool PrepareHtml(std::string_view bytes, bool xhtml, std::string* html, std::string* error,
                 bool* bad_text);

}  // namespace kwimport
