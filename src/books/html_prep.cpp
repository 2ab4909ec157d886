#include "books/html_prep.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "books/sniff.h"

namespace kwimport {

namespace {

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

namespace {

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string LowerName(std::string_view s) {
  std::string name(s);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

template <size_t N>
bool Among(const std::string& name, const char* const (&names)[N]) {
  return std::find_if(std::begin(names), std::end(names), [&](const char* t) { return name == t; }) !=
         std::end(names);
}

const char* const kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                             "param", "source", "track", "wbr", "basefont", "bgsound", "frame", "keygen",
                             "image", "isindex"};

// One tag of a page: where it ends and what it is.
struct Tag {
  size_t end = 0;        // index of its '>'
  std::string name;      // lower case
  bool closing = false;  // </name>
  bool self_closed = false;
};

enum class TagRead { NotATag, Unended, Read };

// The tag at `lt` (a '<' followed by a letter, or '/' and a letter), its end
// found past quoted attribute values. Unended when the page ends first: then
// no later tag ends either, as far as a reader in one pass can tell, and the
// rest of the page is no tags.
TagRead ReadTag(std::string_view x, size_t lt, Tag* tag) {
  size_t at = lt + 1;
  tag->closing = at < x.size() && x[at] == '/';
  if (tag->closing) ++at;
  if (at >= x.size() || !IsNameStart(x[at])) return TagRead::NotATag;
  size_t name_end = at;
  while (name_end < x.size() && !IsHtmlSpace(x[name_end]) && x[name_end] != '/' && x[name_end] != '>') ++name_end;
  tag->name = LowerName(x.substr(at, name_end - at));
  size_t end = name_end;
  char quote = 0;
  while (end < x.size() && (quote || x[end] != '>')) {
    if (quote && x[end] == quote) quote = 0;
    else if (!quote && (x[end] == '"' || x[end] == '\'')) quote = x[end];
    ++end;
  }
  if (end >= x.size()) return TagRead::Unended;
  tag->end = end;
  tag->self_closed = x[end - 1] == '/';
  return TagRead::Read;
}

}  // namespace

int NestingBound(std::string_view html) {
  static const char* const kSelfClosing[] = {"p", "li", "dt", "dd", "option", "tr", "td", "th"};
  int depth = 0, deepest = 0;
  Tag tag;
  for (size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
    TagRead read = ReadTag(html, i, &tag);
    if (read == TagRead::Unended) break;
    if (read == TagRead::NotATag) continue;
    i = tag.end;
    if (Among(tag.name, kVoid) || Among(tag.name, kSelfClosing)) continue;
    depth += tag.closing ? -1 : 1;
    if (depth < 0) depth = 0;
    if (depth > deepest) deepest = depth;
  }
  return deepest;
}

std::string XhtmlForHtmlParser(std::string_view x) {
  std::string out;
  out.reserve(x.size());
  size_t i = 0;
  Tag tag;
  while (i < x.size()) {
    size_t lt = x.find('<', i);
    if (lt == std::string_view::npos) break;
    if (x.compare(lt, 4, "<!--") == 0) {
      // Comments as they are: a tag inside one is none.
      size_t close = x.find("-->", lt + 4);
      size_t stop = close == std::string_view::npos ? x.size() : close + 3;
      out.append(x.substr(i, stop - i));
      i = stop;
      continue;
    }
    TagRead read = ReadTag(x, lt, &tag);
    if (read == TagRead::Unended) break;
    if (read == TagRead::NotATag) {
      out.append(x.substr(i, lt + 1 - i));
      i = lt + 1;
      continue;
    }
    out.append(x.substr(i, lt - i));
    if (!tag.closing && tag.self_closed && !Among(tag.name, kVoid)) {
      out.append(x.substr(lt, tag.end - 1 - lt));
      out += "></" + tag.name + ">";
    } else {
      out.append(x.substr(lt, tag.end + 1 - lt));
    }
    i = tag.end + 1;
  }
  if (i < x.size()) out.append(x.substr(i));
  return out;
}

bool XmlReadable(std::string_view page) {
  for (size_t amp = page.find('&'); amp != std::string_view::npos; amp = page.find('&', amp + 1)) {
    size_t at = amp + 1;
    if (at < page.size() && page[at] == '#') continue;
    size_t end = at;
    while (end < page.size() && end - at < 32 && (std::isalnum(static_cast<unsigned char>(page[end])))) ++end;
    if (end >= page.size() || page[end] != ';' || end == at) continue;  // not a reference
    std::string_view name = page.substr(at, end - at);
    if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos") return false;
  }
  int depth = 0;
  Tag tag;
  for (size_t i = page.find('<'); i != std::string_view::npos; i = page.find('<', i + 1)) {
    TagRead read = ReadTag(page, i, &tag);
    if (read == TagRead::Unended) break;
    if (read == TagRead::NotATag) continue;
    i = tag.end;
    if (tag.self_closed) continue;
    depth += tag.closing ? -1 : 1;
    if (depth > kMaxXmlDepth) return false;
  }
  return true;
}

std::string WithoutInternalSubset(std::string_view page) {
  size_t doctype = std::string_view::npos;
  for (size_t i = page.find("<!"); i != std::string_view::npos && i < 4096; i = page.find("<!", i + 2)) {
    if (LowerName(page.substr(i + 2, 7)) == "doctype") {
      doctype = i;
      break;
    }
  }
  if (doctype == std::string_view::npos) return std::string(page);
  size_t gt = page.find('>', doctype);
  size_t open = page.find('[', doctype);
  if (open == std::string_view::npos || gt == std::string_view::npos || open > gt) return std::string(page);
  // The subset ends at the first "]" followed by blanks and ">" outside quotes.
  char quote = 0;
  for (size_t i = open + 1; i < page.size(); ++i) {
    char c = page[i];
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ']') {
      size_t j = i + 1;
      while (j < page.size() && IsHtmlSpace(page[j])) ++j;
      if (j < page.size() && page[j] == '>')
        return std::string(page.substr(0, open)) + std::string(page.substr(j));
    }
  }
  return std::string(page);
}

bool LooksLikeXhtml(std::string_view utf8) {
  return utf8.substr(0, 5) == "<?xml" || utf8.find("xmlns=\"http://www.w3.org/1999/xhtml\"") != std::string_view::npos;
}

bool PageUtf8(std::string_view bytes, std::string* utf8, std::string* error) {
  std::string charset = DeclaredCharset(bytes);
  if (charset.empty()) charset = IsValidUtf8(bytes) ? "UTF-8" : "WINDOWS-1252";
  return DecodeToUtf8(bytes, charset, utf8, error);
}

bool PrepareHtml(std::string_view bytes, bool xhtml, std::string* html, std::string* error,
                 bool* bad_text) {
  *bad_text = false;
  if (!PageUtf8(bytes, html, error)) {
    *bad_text = true;
    return false;
  }
  *html = WithoutInternalSubset(*html);
  if (xhtml || LooksLikeXhtml(*html)) *html = XhtmlForHtmlParser(*html);
  if (NestingBound(*html) > kMaxHtmlDepth) {
    *error = "elements nested more than " + std::to_string(kMaxHtmlDepth) + " deep";
    return false;
  }
  return true;
}

}  // namespace kwimport
