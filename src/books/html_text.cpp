/*
 * Turns a page's markup events into paragraphs, a title and an author. Start and End keep the
 * counters and stacks that say where the reader stands (skipped content, head, preformatted text,
 * lists), and Text adds characters to the open paragraph under that state. Block boundaries close
 * it through EndParagraph, which alone appends paragraphs to the output. Events must come in
 * pairs: even an img or input needs its End, or what follows stays skipped. Finish comes last, for
 * text that no block closed.
 */
#include "books/html_text.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace kwimport {

namespace {

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// A list's start or an item's value as the page gives it (blanks, a sign,
// digits, anything after them ignored; no digits: `none`), held within a
// billion of 0 so that numbering on from it never overflows, however many
// items follow.
constexpr long long kMaxListNumber = 1000000000;
long long ListNumber(std::string_view text, long long none) {
  size_t i = 0;
  while (i < text.size() && IsHtmlSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size() || text[i] < '0' || text[i] > '9') return none;
  long long value = 0;
  // The cap is applied at each digit, so the product stays near ten billion at most and cannot
  // overflow: 99999999999 gives 1000000000.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min(value * 10 + (text[i] - '0'), kMaxListNumber);
  return negative ? -value : value;
}

template <size_t N>
bool OneOf(std::string_view name, const std::array<std::string_view, N>& names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements whose content is no reading text.
bool Skipped(std::string_view name) {
  static constexpr std::array<std::string_view, 22> kSkipped = {
      "script", "style", "noscript", "template", "img", "svg", "math", "iframe", "object", "embed", "video",
      "audio", "canvas", "map", "rt", "rp", "button", "select", "textarea", "input", "datalist", "noembed"};
  return OneOf(name, kSkipped);
}

// The elements that the HTML standard lays out as blocks (its rendering
// section's display: block, list-item and table rows); all else is inline.
bool Block(std::string_view name) {
  static constexpr std::array<std::string_view, 52> kBlocks = {
      "html", "body", "address", "article", "aside", "blockquote", "center", "details", "dialog", "dd",
      "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "frameset",
      "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "legend", "li", "listing", "main",
      "menu", "nav", "ol", "p", "plaintext", "pre", "section", "summary", "table", "caption", "thead",
      "tbody", "tfoot", "tr", "ul", "xmp", "optgroup", "option", "search"};
  return OneOf(name, kBlocks);
}

int HeadingLevel(std::string_view name) {
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return name[1] - '0';
  return 0;
}

std::string_view Attribute(std::span<const MarkupAttribute> attributes, std::string_view name) {
  for (const MarkupAttribute& a : attributes) {
    if (a.name == name) return a.value;
  }
  return {};
}

bool SameWords(std::string_view a, std::string_view b) {
  std::string x = CollapseSpace(a), y = CollapseSpace(b);
  // Only ASCII letters are folded, which keeps lengths equal, so different sizes already mean
  // different words; other letters must match byte for byte.
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i) {
    char p = x[i], q = y[i];
    if (p >= 'A' && p <= 'Z') p = static_cast<char>(p - 'A' + 'a');
    if (q >= 'A' && q <= 'Z') q = static_cast<char>(q - 'A' + 'a');
    if (p != q) return false;
  }
  return true;
}

}  // namespace

std::string CollapseSpace(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (IsHtmlSpace(c)) {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

PageReader::PageReader(HtmlText* out, const std::map<std::string, TocTarget, std::less<>>* targets,
                       const TocTarget* at_start)
    : out_(out), targets_(targets), toc_(at_start) {}

void PageReader::Start(std::string_view name, std::span<const MarkupAttribute> attributes) {
  // Elements inside skipped content count whatever their name, so that their End does not stop the
  // skipping early: svg, g, /g, /svg gives 1, 2, 1, 0. A title inside an svg is thus not taken for
  // the page's.
  if (skip_ > 0) {
    ++skip_;
    return;
  }
  if (name == "title") {
    in_title_ = true;
    return;
  }
  if (name == "meta") {
    if (out_->author.empty()) {
      std::string what = std::string(Attribute(attributes, "name"));
      for (char& c : what) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (what == "author") out_->author = CollapseSpace(Attribute(attributes, "content"));
    }
    return;
  }
  if (name == "head") {
    ++head_;
    return;
  }
  if (Skipped(name)) {
    skip_ = 1;
    return;
  }
  if (head_ > 0) return;
  if (name == "br") {
    EndParagraph();
  } else if (name == "td" || name == "th") {
    if (text_.size() > prefix_) AddText(" ");
  } else if (Block(name)) {
    // Comes before the state below changes: EndParagraph reads heading_ for the paragraph it
    // closes and may reset marker_, which the li branch then sets.
    EndParagraph();
    if (name == "pre" || name == "listing" || name == "xmp" || name == "plaintext") ++pre_;
    if (int level = HeadingLevel(name)) heading_ = level;
    if (name == "ul" || name == "ol" || name == "menu" || name == "dir") {
      std::string_view start = Attribute(attributes, "start");
      lists_.push_back({name == "ol", ListNumber(start, 1)});
    }
    if (name == "li") {
      // Two blanks a level, the indent of the sixth for any deeper: the
      // palmtop's lines are short, and a hostile page's deep lists must not
      // make each paragraph long.
      size_t level = std::clamp<size_t>(lists_.size(), 1, kMaxListIndent);
      std::string indent(2 * (level - 1), ' ');
      if (!lists_.empty() && lists_.back().ordered) {
        // A value attribute renumbers the list from here on: 7 marks this item "7. " and the next
        // "8. ".
        lists_.back().next = ListNumber(Attribute(attributes, "value"), lists_.back().next);
        marker_ = indent + std::to_string(lists_.back().next) + ". ";
        if (lists_.back().next < kMaxListNumber) ++lists_.back().next;
      } else {
        marker_ = indent + "- ";
      }
      items_.push_back(std::string(2 * level, ' '));
    }
  }
  // Inline elements get here too, so an id in mid-paragraph marks the paragraph around it, and the
  // last matching id wins. toc_ points into the map, whose entries must outlive its use.
  if (targets_) {
    std::string_view id = Attribute(attributes, "id");
    if (!id.empty()) {
      auto it = targets_->find(id);
      if (it != targets_->end()) toc_ = &it->second;
    }
  }
}

void PageReader::End(std::string_view name) {
  if (skip_ > 0) {
    --skip_;
    return;
  }
  if (name == "title") {
    if (in_title_ && out_->title.empty()) out_->title = CollapseSpace(title_);
    in_title_ = false;
    title_.clear();
    return;
  }
  if (name == "head") {
    if (head_ > 0) --head_;
    return;
  }
  if (head_ > 0 || !Block(name)) return;
  EndParagraph();
  if (HeadingLevel(name)) heading_ = 0;
  if ((name == "pre" || name == "listing" || name == "xmp" || name == "plaintext") && pre_ > 0) --pre_;
  if ((name == "ul" || name == "ol" || name == "menu" || name == "dir") && !lists_.empty()) lists_.pop_back();
  if (name == "li" && !items_.empty()) {
    // Back to the enclosing item's indent, so text after a nested list lines up with that item; a
    // marker that no text used is dropped too.
    items_.pop_back();
    marker_ = items_.empty() ? std::string() : items_.back();
  }
}

void PageReader::Text(std::string_view text) {
  if (skip_ > 0) return;
  if (in_title_) {
    title_.append(text);
    return;
  }
  if (head_ > 0) return;
  AddText(text);
}

// Text of the paragraph being built: white space collapsed to one blank (none
// at its start), or lines kept in <pre>.
void PageReader::AddText(std::string_view s) {
  for (char c : s) {
    if (pre_ > 0 && c == '\n') {
      EndParagraph();
      continue;
    }
    if (c == '\r') continue;
    if (IsHtmlSpace(c) && pre_ == 0) {
      if (text_.size() > prefix_ && text_.back() != ' ') text_ += ' ';
      continue;
    }
    // The marker goes in only with the first character kept, so blanks between tags outside pre do
    // not use it up.
    if (text_.empty()) Begin();
    text_ += c;
  }
}

void PageReader::Begin() {
  text_ = marker_;
  prefix_ = text_.size();
}

void PageReader::EndParagraph() {
  while (text_.size() > prefix_ && text_.back() == ' ') text_.pop_back();
  // With nothing beyond the marker no paragraph is made, and marker_ and toc_ wait for the next
  // one, as when a p opens directly inside an li.
  if (text_.size() > prefix_) {
    Paragraph p{std::move(text_), heading_};
    // The label is compared without the marker, so "3. Intro" matches "intro". A heading needs no
    // match: an h4 at a top entry gets level 1. Entries deeper than 6 give 6.
    if (toc_ && (p.level > 0 || SameWords(std::string_view(p.text).substr(prefix_), toc_->label)))
      p.level = std::clamp(toc_->level, 1, 6);
    // Spent even when the words differ, so a target can affect only one paragraph.
    toc_ = nullptr;
    out_->paragraphs.push_back(std::move(p));
    // The item's marker is used: its later paragraphs are indented.
    marker_ = items_.empty() ? std::string() : items_.back();
  }
  text_.clear();
  prefix_ = 0;
}

void PageReader::Finish() { EndParagraph(); }

}  // namespace kwimport
