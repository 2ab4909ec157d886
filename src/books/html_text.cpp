#include "books/html_text.h"

#include <gumbo.h>

#include <cstring>
#include <memory>

namespace kwimport {

namespace {

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Elements whose content is no reading text.
bool Skipped(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_HEAD: case GUMBO_TAG_SCRIPT: case GUMBO_TAG_STYLE: case GUMBO_TAG_NOSCRIPT:
    case GUMBO_TAG_TEMPLATE: case GUMBO_TAG_IMG: case GUMBO_TAG_SVG: case GUMBO_TAG_MATH:
    case GUMBO_TAG_IFRAME: case GUMBO_TAG_OBJECT: case GUMBO_TAG_EMBED: case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO: case GUMBO_TAG_CANVAS: case GUMBO_TAG_MAP: case GUMBO_TAG_RT:
    case GUMBO_TAG_RP: case GUMBO_TAG_BUTTON: case GUMBO_TAG_SELECT: case GUMBO_TAG_TEXTAREA:
    case GUMBO_TAG_INPUT:
      return true;
    default:
      return false;
  }
}

// Elements that are not blocks: their text runs on in the paragraph.
bool Inline(GumboTag tag) {
  switch (tag) {
    case GUMBO_TAG_A: case GUMBO_TAG_ABBR: case GUMBO_TAG_B: case GUMBO_TAG_BDI:
    case GUMBO_TAG_BDO: case GUMBO_TAG_BIG: case GUMBO_TAG_CITE: case GUMBO_TAG_CODE:
    case GUMBO_TAG_DATA: case GUMBO_TAG_DFN: case GUMBO_TAG_EM: case GUMBO_TAG_FONT:
    case GUMBO_TAG_I: case GUMBO_TAG_KBD: case GUMBO_TAG_LABEL: case GUMBO_TAG_MARK:
    case GUMBO_TAG_NOBR: case GUMBO_TAG_Q: case GUMBO_TAG_RUBY: case GUMBO_TAG_S:
    case GUMBO_TAG_SAMP: case GUMBO_TAG_SMALL: case GUMBO_TAG_SPAN: case GUMBO_TAG_STRIKE:
    case GUMBO_TAG_STRONG: case GUMBO_TAG_SUB: case GUMBO_TAG_SUP: case GUMBO_TAG_TIME:
    case GUMBO_TAG_TT: case GUMBO_TAG_U: case GUMBO_TAG_VAR: case GUMBO_TAG_WBR:
    case GUMBO_TAG_DEL: case GUMBO_TAG_INS: case GUMBO_TAG_UNKNOWN:
      return true;
    default:
      return false;
  }
}

bool IsHeading(GumboTag tag) {
  return tag == GUMBO_TAG_H1 || tag == GUMBO_TAG_H2 || tag == GUMBO_TAG_H3 || tag == GUMBO_TAG_H4 ||
         tag == GUMBO_TAG_H5 || tag == GUMBO_TAG_H6;
}

class Collector {
 public:
  explicit Collector(HtmlText* out) : out_(out) {}

  void Walk(const GumboNode* root) {
    // Depth first, without recursion: (node, next child index).
    struct Frame {
      const GumboNode* node;
      unsigned next;
    };
    std::vector<Frame> stack;
    Enter(root);
    stack.push_back({root, 0});
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.node->type != GUMBO_NODE_ELEMENT && f.node->type != GUMBO_NODE_DOCUMENT) {
        stack.pop_back();
        continue;
      }
      const GumboVector& children = f.node->type == GUMBO_NODE_ELEMENT ? f.node->v.element.children
                                                                       : f.node->v.document.children;
      if (f.next >= children.length) {
        Leave(f.node);
        stack.pop_back();
        continue;
      }
      const GumboNode* child = static_cast<const GumboNode*>(children.data[f.next++]);
      if (Enter(child)) stack.push_back({child, 0});
    }
    EndParagraph();
  }

 private:
  // Takes a node in; true when its children are to be walked.
  bool Enter(const GumboNode* node) {
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE:
        AddText(node->v.text.text);
        return false;
      case GUMBO_NODE_DOCUMENT:
        return true;
      case GUMBO_NODE_ELEMENT:
        break;
      default:
        return false;
    }
    const GumboElement& e = node->v.element;
    if (e.tag == GUMBO_TAG_TITLE) {
      if (out_->title.empty()) out_->title = Collapse(TextOf(node));
      return false;
    }
    if (e.tag == GUMBO_TAG_META) {
      const GumboAttribute* name = gumbo_get_attribute(&e.attributes, "name");
      const GumboAttribute* content = gumbo_get_attribute(&e.attributes, "content");
      if (name && content && strcasecmp(name->value, "author") == 0 && out_->author.empty())
        out_->author = Collapse(content->value);
      return false;
    }
    if (e.tag == GUMBO_TAG_HEAD) return true;  // for its title and meta
    if (Skipped(e.tag)) return false;
    if (e.tag == GUMBO_TAG_BR) {
      EndParagraph();
      return false;
    }
    if (e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH) {
      if (!text_.empty()) AddText(" ");
      return true;
    }
    if (Inline(e.tag)) return true;
    EndParagraph();
    if (e.tag == GUMBO_TAG_PRE) ++pre_;
    if (IsHeading(e.tag)) heading_ = true;
    if (e.tag == GUMBO_TAG_UL || e.tag == GUMBO_TAG_OL) {
      const GumboAttribute* start = gumbo_get_attribute(&e.attributes, "start");
      lists_.push_back({e.tag == GUMBO_TAG_OL, start ? std::atoi(start->value) : 1});
    }
    if (e.tag == GUMBO_TAG_LI) {
      if (!lists_.empty() && lists_.back().ordered) {
        text_ = std::to_string(lists_.back().next++) + ". ";
      } else {
        text_ = "- ";
      }
      prefix_ = text_.size();
    }
    return true;
  }

  void Leave(const GumboNode* node) {
    if (node->type != GUMBO_NODE_ELEMENT) return;
    GumboTag tag = node->v.element.tag;
    if (Inline(tag) || tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH) return;
    EndParagraph();
    if (tag == GUMBO_TAG_PRE && pre_ > 0) --pre_;
    if ((tag == GUMBO_TAG_UL || tag == GUMBO_TAG_OL) && !lists_.empty()) lists_.pop_back();
  }

  // Text of the paragraph being built: white space collapsed to one blank
  // (the first blank of a paragraph dropped), or lines kept in <pre>.
  void AddText(const char* s) {
    for (; *s; ++s) {
      char c = *s;
      if (pre_ > 0 && c == '\n') {
        EndParagraph();
        continue;
      }
      if (IsHtmlSpace(c) && pre_ == 0) {
        if (text_.size() > prefix_ && text_.back() != ' ') text_ += ' ';
        continue;
      }
      if (c == '\r') continue;
      text_ += c;
    }
  }

  void EndParagraph() {
    while (text_.size() > prefix_ && text_.back() == ' ') text_.pop_back();
    if (text_.size() > prefix_) out_->paragraphs.push_back({text_, heading_});
    text_.clear();
    prefix_ = 0;
    heading_ = false;
  }

  static std::string TextOf(const GumboNode* node) {
    std::string s;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
      const GumboNode* c = static_cast<const GumboNode*>(children.data[i]);
      if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE) s += c->v.text.text;
    }
    return s;
  }

 public:
  static std::string Collapse(std::string_view s) {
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

 private:
  struct List {
    bool ordered;
    int next;
  };
  HtmlText* out_;
  std::string text_;
  size_t prefix_ = 0;  // bytes of a list item's marker at the start of text_
  bool heading_ = false;
  int pre_ = 0;
  std::vector<List> lists_;
};

}  // namespace

bool ReadHtmlText(std::string_view utf8_html, HtmlText* out, std::string* error) {
  *out = HtmlText{};
  if (NestingBound(utf8_html) > kMaxHtmlDepth) {
    *error = "elements nested more than " + std::to_string(kMaxHtmlDepth) + " deep";
    return false;
  }
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // errors are not kept: the text is all that counts
  std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> parsed(
      gumbo_parse_with_options(&options, utf8_html.data(), utf8_html.size()),
      [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
  if (!parsed) {
    *error = "the page cannot be parsed";
    return false;
  }
  Collector collector(out);
  collector.Walk(parsed->document);
  return true;
}

}  // namespace kwimport
