#include "books/html_prep.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "books/sniff.h"

namespace kwimport {

namespace {

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

}  // namespace

int NestingBound(std::string_view html) {
  static const char* const kUncounted[] = {"p", "li", "dt", "dd", "option", "tr", "td", "th",
                                           "br", "img", "hr", "meta", "link", "input", "col",
                                           "area", "base", "wbr", "source", "track", "param",
                                           "embed", "!", "?"};
  int depth = 0, deepest = 0;
  for (size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
    size_t end = html.find('>', i);
    if (end == std::string_view::npos) break;
    bool closing = i + 1 < html.size() && html[i + 1] == '/';
    size_t name_at = i + (closing ? 2 : 1);
    size_t name_end = name_at;
    while (name_end < end && !IsHtmlSpace(html[name_end]) && html[name_end] != '/') ++name_end;
    std::string name(html.substr(name_at, name_end - name_at));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool counted = !name.empty() && html[end - 1] != '/';
    for (const char* u : kUncounted) {
      if (name == u || (u[0] == '!' && name[0] == '!') || (u[0] == '?' && name[0] == '?')) counted = false;
    }
    if (!counted) continue;
    depth += closing ? -1 : 1;
    if (depth < 0) depth = 0;
    if (depth > deepest) deepest = depth;
  }
  return deepest;
}

std::string XhtmlForHtmlParser(std::string_view x) {
  static const char* const kRawText[] = {"title", "script", "style", "textarea", "iframe",
                                         "noscript", "xmp", "noembed", "noframes"};
  std::string out;
  out.reserve(x.size());
  size_t i = 0;
  while (i < x.size()) {
    size_t lt = x.find('<', i);
    if (lt == std::string_view::npos) break;
    out.append(x.substr(i, lt - i));
    i = lt;
    size_t name_end = lt + 1;
    while (name_end < x.size() && std::isalpha(static_cast<unsigned char>(x[name_end]))) ++name_end;
    std::string name(x.substr(lt + 1, name_end - lt - 1));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    bool raw = std::find_if(std::begin(kRawText), std::end(kRawText),
                            [&](const char* t) { return name == t; }) != std::end(kRawText);
    // The end of the tag, past quoted attribute values.
    size_t end = name_end;
    char quote = 0;
    while (end < x.size() && (quote || x[end] != '>')) {
      if (quote && x[end] == quote) quote = 0;
      else if (!quote && (x[end] == '"' || x[end] == '\'')) quote = x[end];
      ++end;
    }
    if (end >= x.size()) break;
    if (raw && x[end - 1] == '/') {
      out.append(x.substr(lt, end - 1 - lt));
      out += "></" + name + ">";
    } else {
      out.append(x.substr(lt, end + 1 - lt));
    }
    i = end + 1;
  }
  if (i < x.size()) out.append(x.substr(i));
  return out;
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
  if (xhtml || LooksLikeXhtml(*html)) *html = XhtmlForHtmlParser(*html);
  if (NestingBound(*html) > kMaxHtmlDepth) {
    *error = "elements nested more than " + std::to_string(kMaxHtmlDepth) + " deep";
    return false;
  }
  return true;
}

}  // namespace kwimport
