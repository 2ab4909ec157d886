#include "books/html_prep.h"

#include <algorithm>
#include <cctype>
#include <vector>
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
bool Among(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

constexpr std::string_view kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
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

// The tag at `lt` (a '<' followed by a letter, or '/' and a letter), read as
// the HTML tokenizer reads it: attribute names, then values after '=' that
// are quoted (to their closing quote) or not (to a blank or '>'); a quote
// anywhere else is part of a name. Unended when the page ends first, as
// inside a quoted value that never closes: the tokenizer then drops the tag
// and the rest of the page with it.
TagRead ReadTag(std::string_view x, size_t lt, Tag* tag) {
  const size_t n = x.size();
  size_t at = lt + 1;
  tag->closing = at < n && x[at] == '/';
  if (tag->closing) ++at;
  if (at >= n || !IsNameStart(x[at])) return TagRead::NotATag;
  size_t name_end = at;
  while (name_end < n && !IsHtmlSpace(x[name_end]) && x[name_end] != '/' && x[name_end] != '>') ++name_end;
  tag->name = LowerName(x.substr(at, name_end - at));
  tag->self_closed = false;
  size_t i = name_end;
  while (i < n) {
    char c = x[i];
    if (c == '>') {
      tag->end = i;
      return TagRead::Read;
    }
    if (IsHtmlSpace(c)) {
      ++i;
      continue;
    }
    if (c == '/') {
      tag->self_closed = i + 1 < n && x[i + 1] == '>';
      ++i;
      continue;
    }
    tag->self_closed = false;
    // An attribute's name (its first character may be '='), then its value.
    ++i;
    while (i < n && !IsHtmlSpace(x[i]) && x[i] != '/' && x[i] != '>' && x[i] != '=') ++i;
    size_t j = i;
    while (j < n && IsHtmlSpace(x[j])) ++j;
    if (j >= n || x[j] != '=') continue;
    ++j;
    while (j < n && IsHtmlSpace(x[j])) ++j;
    if (j < n && (x[j] == '"' || x[j] == '\'')) {
      size_t close = x.find(x[j], j + 1);
      if (close == std::string_view::npos) return TagRead::Unended;
      i = close + 1;
    } else {
      while (j < n && !IsHtmlSpace(x[j]) && x[j] != '>') ++j;
      i = j;
    }
  }
  return TagRead::Unended;
}

// Where a comment whose text begins at `from` ends (just past its '>'), as
// the HTML tokenizer ends it: "<!-->" and "<!--->" at once, else at the first
// "-->" or "--!>"; npos when the page ends first.
size_t CommentEnd(std::string_view x, size_t from) {
  if (x.compare(from, 1, ">") == 0) return from + 1;
  if (x.compare(from, 2, "->") == 0) return from + 2;
  for (size_t dash = x.find("--", from); dash != std::string_view::npos; dash = x.find("--", dash + 1)) {
    if (x.compare(dash + 2, 1, ">") == 0) return dash + 3;
    if (x.compare(dash + 2, 2, "!>") == 0) return dash + 4;
  }
  return std::string_view::npos;
}

}  // namespace

namespace {

// The HTML parser's tree construction as far as its depth goes: its stack
// of open elements, with the scope rules that decide which end tags close
// anything, the start tags that close an open p, li, dt, dd, option, row or
// cell, and its list of active formatting elements, which it opens again
// after a block has closed them (at most three alike). The model errs on the
// deep side. It stops as soon as it passes the limit, so each step's scan is
// bounded by the limit and the whole is linear in the page.
class DepthModel {
 public:
  explicit DepthModel(int limit) : limit_(static_cast<size_t>(limit)) {}

  // False once past the limit.
  bool StartTag(const std::string& name, std::string_view tag_text, bool self_closed);
  void EndTag(const std::string& name);
  // Text that is not white space: the formatting elements a block closed
  // open again around it. False once past the limit.
  bool Text() {
    text_seen_ = true;
    Reconstruct();
    return !over();
  }
  int deepest() const { return static_cast<int>(deepest_); }
  // True once the page may be a frameset, where raw-text elements are
  // ignored rather than read to their end tags.
  bool in_frameset() const { return frameset_; }
  // True inside svg or math, where self-closed tags are empty elements.
  bool foreign() const { return foreign_ > 0; }
  // An HTML element's tag inside svg or math ends them first.
  void LeaveForeign() {
    size_t at = Find([](const Open& o) { return o.name == "svg" || o.name == "math"; }, [](const Open&) { return false; });
    if (at != std::string::npos) {
      while (at > 0 && (stack_[at - 1].name == "svg" || stack_[at - 1].name == "math")) --at;
      // The outermost one stays: only the foreign elements inside it close.
      PopTo(at + 1);
    }
    foreign_ = 0;
  }
  bool over() const { return deepest_ > limit_; }

 private:
  struct Open {
    std::string name;
    bool special, marker;
    std::string key;  // a formatting element's tag as written
  };
  struct Active {
    std::string name, key;
    bool marker;
  };
  static bool Formatting(const std::string& n) {
    static constexpr std::string_view k[] = {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small",
                                    "strike", "strong", "tt", "u"};
    return Among(n, k);
  }
  static bool Marker(const std::string& n) {
    // A frameset too: nothing inside closes what is outside it.
    static constexpr std::string_view k[] = {"applet", "caption", "html",     "table",   "td",
                                             "th",     "marquee", "object",   "template", "frameset"};
    return Among(n, k);
  }
  static bool Special(const std::string& n) {
    static constexpr std::string_view k[] = {
        "address", "applet", "area", "article", "aside", "base", "basefont", "bgsound", "blockquote", "body",
        "br", "button", "caption", "center", "col", "colgroup", "dd", "details", "dir", "div", "dl", "dt",
        "embed", "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3",
        "h4", "h5", "h6", "head", "header", "hgroup", "hr", "html", "iframe", "img", "input", "keygen", "li",
        "link", "listing", "main", "marquee", "menu", "meta", "nav", "noembed", "noframes", "noscript",
        "object", "ol", "p", "param", "plaintext", "pre", "script", "search", "section", "select", "source",
        "style", "summary", "table", "tbody", "td", "template", "textarea", "tfoot", "th", "thead", "title",
        "tr", "track", "ul", "wbr", "xmp", "svg", "math"};
    return Among(n, k);
  }
  static bool ClosesP(const std::string& n) {
    static constexpr std::string_view k[] = {"address", "article", "aside", "blockquote", "center", "details",
                                    "dialog", "dir", "div", "dl", "fieldset", "figcaption", "figure",
                                    "footer", "header", "hgroup", "main", "menu", "nav", "ol", "p", "search",
                                    "section", "summary", "ul", "h1", "h2", "h3", "h4", "h5", "h6", "pre",
                                    "listing", "form", "li", "dd", "dt", "plaintext", "table", "hr", "xmp"};
    return Among(n, k);
  }
  static bool Heading(const std::string& n) {
    return n.size() == 2 && n[0] == 'h' && n[1] >= '1' && n[1] <= '6';
  }

  // Index of the innermost open element that `match` takes, searching down
  // to the first that `stop` takes (not included); npos when none.
  template <typename Match, typename Stop>
  size_t Find(Match match, Stop stop) const {
    for (size_t i = stack_.size(); i-- > 0;) {
      if (match(stack_[i])) return i;
      if (stop(stack_[i])) return std::string::npos;
    }
    return std::string::npos;
  }
  size_t InScope(const std::string& name) const {
    return Find([&](const Open& o) { return o.name == name; }, [](const Open& o) { return o.marker; });
  }
  // Pops the elements from the top down to index `at`, `at` included; the
  // formatting elements among them that were not `at` stay active.
  void PopTo(size_t at) {
    while (stack_.size() > at) {
      Open o = std::move(stack_.back());
      stack_.pop_back();
      if (o.name == "svg" || o.name == "math") --foreign_;
      if (o.marker) {
        while (!active_.empty()) {
          bool was_marker = active_.back().marker;
          active_.pop_back();
          if (was_marker) break;
        }
      } else if (stack_.size() > at && !o.key.empty()) {
        AddActive(o.name, o.key);
      }
    }
  }
  void AddActive(const std::string& name, const std::string& key) {
    int alike = 0;
    for (size_t i = active_.size(); i-- > 0 && !active_[i].marker;) alike += active_[i].key == key;
    if (alike >= 3) return;
    active_.push_back({name, key, false});
  }
  void RemoveActive(const std::string& name) {
    for (size_t i = active_.size(); i-- > 0 && !active_[i].marker;) {
      if (active_[i].name == name) {
        active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
      }
    }
  }
  void ClosePInButtonScope() {
    size_t p = Find([](const Open& o) { return o.name == "p"; },
                    [](const Open& o) { return o.marker || o.name == "button"; });
    if (p != std::string::npos) PopTo(p);
  }
  void Reconstruct() {
    size_t first = active_.size();
    while (first > 0 && !active_[first - 1].marker) --first;
    for (size_t i = first; i < active_.size(); ++i) stack_.push_back({active_[i].name, false, false, active_[i].key});
    active_.resize(first);
    Note();
  }
  void Note() { deepest_ = std::max(deepest_, stack_.size() + active_.size()); }

  size_t limit_;
  size_t deepest_ = 0;
  int foreign_ = 0;
  bool frameset_ = false;   // a frameset came before the body's text
  bool text_seen_ = false;  // text, or a body's tag: no frameset any more
  std::vector<Open> stack_;
  std::vector<Active> active_;
};

bool DepthModel::StartTag(const std::string& name, std::string_view tag_text, bool self_closed) {
  (void)self_closed;
  if (name == "html" || name == "head" || name == "body") {
    text_seen_ = text_seen_ || name == "body";  // no frameset after a body's tag
    return !over();
  }
  // A frameset before the body's text may make the page a frameset, where
  // the parser nests framesets and ignores the rest; counted as any element
  // (closed only when it is innermost), the model is as deep or deeper
  // either way.
  if (name == "frameset" && !text_seen_) frameset_ = true;
  if (ClosesP(name)) ClosePInButtonScope();
  auto close_same = [&](auto match, auto stop) {
    size_t at = Find(match, stop);
    if (at != std::string::npos) PopTo(at);
  };
  // An li, dd or dt closes the one open, unless a block other than address,
  // div or p lies between.
  auto item_stop = [](const Open& o) {
    return o.special && o.name != "address" && o.name != "div" && o.name != "p";
  };
  bool table_part = name == "td" || name == "th" || name == "tr" || name == "tbody" || name == "thead" ||
                    name == "tfoot" || name == "caption" || name == "colgroup";
  if (name == "li") {
    close_same([](const Open& o) { return o.name == "li"; }, item_stop);
  } else if (name == "dd" || name == "dt") {
    close_same([](const Open& o) { return o.name == "dd" || o.name == "dt"; }, item_stop);
  } else if (name == "option" || name == "optgroup") {
    if (!stack_.empty() && stack_.back().name == "option") PopTo(stack_.size() - 1);
  } else if (table_part) {
    // Outside a table the parser ignores them.
    if (Find([](const Open& o) { return o.name == "table"; }, [](const Open&) { return false; }) ==
        std::string::npos)
      return !over();
    // A new cell or row closes the open cell (and row) of its table.
    auto table = [](const Open& o) { return o.name == "table" || o.name == "frameset"; };
    close_same([](const Open& o) { return o.name == "td" || o.name == "th" || o.name == "caption"; }, table);
    if (name != "td" && name != "th") close_same([](const Open& o) { return o.name == "tr"; }, table);
    if (name == "tbody" || name == "thead" || name == "tfoot")
      close_same([](const Open& o) { return o.name == "tbody" || o.name == "thead" || o.name == "tfoot"; }, table);
  } else if (Heading(name)) {
    if (!stack_.empty() && Heading(stack_.back().name)) PopTo(stack_.size() - 1);
  } else if (name == "a" || name == "nobr" || name == "button") {
    // A second one inside the first closes the first.
    if (Find([&](const Open& o) { return o.name == name; }, [](const Open& o) { return o.marker; }) !=
        std::string::npos)
      EndTag(name);
  }
  if (!ClosesP(name) && !Marker(name) && name != "li" && name != "dd" && name != "dt" && name != "tr" &&
      name != "tbody" && name != "thead" && name != "tfoot" && name != "colgroup")
    Reconstruct();
  Open o{name, Special(name), Marker(name), {}};
  if (Formatting(name)) o.key = std::string(tag_text);
  if (o.marker) active_.push_back({name, {}, true});
  if (name == "svg" || name == "math") ++foreign_;
  stack_.push_back(std::move(o));
  Note();
  return !over();
}

void DepthModel::EndTag(const std::string& name) {
  if (name == "html" || name == "body" || name == "head") return;
  if (name == "frameset") {
    if (!stack_.empty() && stack_.back().name == "frameset") PopTo(stack_.size() - 1);
    return;
  }
  if (name == "table") {
    size_t at = Find([](const Open& o) { return o.name == "table"; },
                     [](const Open& o) { return o.name == "html" || o.name == "frameset"; });
    if (at != std::string::npos) PopTo(at);
    return;
  }
  if (Heading(name)) {
    size_t at = Find([](const Open& o) { return Heading(o.name); }, [](const Open& o) { return o.marker; });
    if (at != std::string::npos) PopTo(at);
    return;
  }
  if (Formatting(name)) {
    size_t at = InScope(name);
    if (at == std::string::npos) {
      RemoveActive(name);
      return;
    }
    size_t block = at + 1;
    while (block < stack_.size() && !stack_[block].special) ++block;
    if (block == stack_.size()) {
      PopTo(at);
      return;
    }
    // With a block inside, the parser takes the element out of its stack
    // and puts a copy of it inside the block, around the block's content.
    // The copy is not counted: each stands for an element taken out, so the
    // tree is at most twice as deep as counted.
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(at));  // a formatting element: not foreign
    return;
  }
  if (Special(name)) {
    size_t at = InScope(name);
    if (at != std::string::npos) PopTo(at);
    return;
  }
  size_t at = Find([&](const Open& o) { return o.name == name; }, [](const Open& o) { return o.special; });
  if (at != std::string::npos) PopTo(at);
}

}  // namespace

namespace {

// Just past what the tokenizer reads as no tag at `lt`: a comment, a
// declaration, a processing instruction or a bogus end tag (each to its
// end); `lt` itself when it is none of them; npos when the page ends inside.
size_t PastNonTag(std::string_view html, size_t lt) {
  if (html.compare(lt, 4, "<!--") == 0) return CommentEnd(html, lt + 4);
  if (lt + 1 < html.size() && (html[lt + 1] == '?' || html[lt + 1] == '!' ||
                               (html[lt + 1] == '/' && lt + 2 < html.size() && !IsNameStart(html[lt + 2])))) {
    size_t gt = html.find('>', lt);
    return gt == std::string_view::npos ? gt : gt + 1;
  }
  return lt;
}

// Where the end tag of raw-text element `name` begins, searching from
// `from`; npos when it has none.
size_t RawTextEnd(std::string_view html, size_t from, const std::string& name) {
  for (size_t end = html.find("</", from); end != std::string_view::npos; end = html.find("</", end + 1)) {
    if (LowerName(html.substr(end + 2, name.size())) == name) return end;
  }
  return std::string_view::npos;
}

}  // namespace

int NestingBound(std::string_view html) {
  static constexpr std::string_view kRawText[] = {"script", "style", "textarea", "title", "xmp", "iframe",
                                                  "noembed", "noframes"};
  static constexpr std::string_view kBreakout[] = {
      "b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed", "h1",
      "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu", "meta", "nobr", "ol",
      "p", "pre", "ruby", "s", "small", "span", "strong", "strike", "sub", "sup", "table", "tt", "u", "ul",
      "var", "font"};
  DepthModel model(kMaxHtmlDepth);
  Tag tag;
  size_t text_from = 0;  // where the text since the last tag begins
  for (size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
    for (size_t t = text_from; t < i; ++t) {
      if (!IsHtmlSpace(html[t])) {
        if (!model.Text()) return model.deepest();
        break;
      }
    }
    text_from = i;
    size_t past = PastNonTag(html, i);
    if (past == std::string_view::npos) break;
    if (past != i) {
      i = past - 1;
      text_from = past;
      continue;
    }
    TagRead read = ReadTag(html, i, &tag);
    if (read == TagRead::Unended) break;
    if (read == TagRead::NotATag) continue;
    size_t start = i;
    i = tag.end;
    text_from = i + 1;
    if (model.foreign() && Among(tag.name, kBreakout) && !tag.closing) model.LeaveForeign();
    if (tag.closing) {
      if (!Among(tag.name, kVoid)) model.EndTag(tag.name);
      continue;
    }
    if (Among(tag.name, kVoid)) continue;
    // Self-closed tags are empty in svg and math, and svg and math are.
    if (tag.self_closed && (model.foreign() || tag.name == "svg" || tag.name == "math")) continue;
    if (tag.name == "plaintext") break;  // the rest is text
    if (!model.StartTag(tag.name, html.substr(start, tag.end - start), tag.self_closed)) break;
    if (!model.foreign() && !model.in_frameset() && Among(tag.name, kRawText)) {
      // Raw text up to its end tag, no tags inside; without one, the rest of
      // the page is its text.
      size_t end = RawTextEnd(html, i + 1, tag.name);
      if (end == std::string_view::npos) break;
      i = end - 1;
      text_from = end;
    }
  }
  return model.deepest();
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
  return DecodeToUtf8(bytes, PageCharset(bytes), utf8, error);
}

bool PrepareHtml(std::string_view bytes, bool xhtml, std::string* html, std::string* error,
                 bool* bad_text) {
  return PrepareHtmlIn(bytes, PageCharset(bytes), xhtml, html, error, bad_text);
}

bool PrepareHtmlIn(std::string_view bytes, const std::string& charset, bool xhtml, std::string* html,
                   std::string* error, bool* bad_text) {
  *bad_text = false;
  if (!DecodeToUtf8(bytes, charset, html, error)) {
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
