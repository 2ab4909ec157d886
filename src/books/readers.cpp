// The native readers: markup events from expat (XML and well-formed XHTML)
// and gumbo (HTML), entries unpacked by zlib, and ImportBook, which runs the
// import's steps with them.
#include <expat.h>
#include <gumbo.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <vector>

#include "books/book_import.h"
#include "books/epub.h"
#include "books/html_prep.h"
#include "books/html_text.h"

namespace kwimport {

namespace {

// --- expat ---

struct ExpatEvents {
  MarkupSink* sink;
  std::vector<MarkupAttribute> attributes;
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* r = static_cast<ExpatEvents*>(data);
  r->attributes.clear();
  for (int i = 0; attrs[i] && attrs[i + 1]; i += 2) r->attributes.push_back({LocalName(attrs[i]), attrs[i + 1]});
  r->sink->Start(name, r->attributes);
}
void XMLCALL OnEnd(void* data, const XML_Char* name) { static_cast<ExpatEvents*>(data)->sink->End(name); }
void XMLCALL OnText(void* data, const XML_Char* s, int len) {
  static_cast<ExpatEvents*>(data)->sink->Text(std::string_view(s, static_cast<size_t>(len)));
}

// `text` parsed as XML: external entities and DTDs are never read.
bool ParseXml(std::string_view text, MarkupSink* sink, std::string* error) {
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate("UTF-8"), XML_ParserFree);
  if (!parser) {
    *error = "out of memory";
    return false;
  }
  ExpatEvents events{sink, {}};
  XML_SetUserData(parser.get(), &events);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnText);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  if (text.size() > static_cast<size_t>(INT32_MAX) ||
      XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), 1) == XML_STATUS_ERROR) {
    *error = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
             std::to_string(XML_GetCurrentLineNumber(parser.get()));
    return false;
  }
  return true;
}

// --- gumbo ---

std::string ElementName(const GumboElement& e) {
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  GumboStringPiece piece = e.original_tag;
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data ? piece.data : "", piece.data ? piece.length : 0);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

// The tree's events, depth first without recursion.
void WalkGumbo(const GumboNode* root, MarkupSink* sink) {
  struct Frame {
    const GumboNode* node;
    unsigned next;
    std::string name;
  };
  std::vector<Frame> stack;
  std::vector<MarkupAttribute> attributes;
  stack.push_back({root, 0, {}});
  while (!stack.empty()) {
    Frame& f = stack.back();
    const GumboVector& children =
        f.node->type == GUMBO_NODE_DOCUMENT ? f.node->v.document.children : f.node->v.element.children;
    if (f.next >= children.length) {
      if (f.node->type != GUMBO_NODE_DOCUMENT) sink->End(f.name);
      stack.pop_back();
      continue;
    }
    const GumboNode* child = static_cast<const GumboNode*>(children.data[f.next++]);
    switch (child->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_CDATA:
      case GUMBO_NODE_WHITESPACE:
        sink->Text(child->v.text.text);
        break;
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& e = child->v.element;
        attributes.clear();
        for (unsigned i = 0; i < e.attributes.length; ++i) {
          const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
          attributes.push_back({LocalName(a->name), a->value});
        }
        std::string name = ElementName(e);
        sink->Start(name, attributes);
        stack.push_back({child, 0, std::move(name)});
        break;
      }
      default:
        break;
    }
  }
}

// The HTML parser's memory: taken from chunks that are freed all at once
// when the page is read (so the parser's recursive release of its tree never
// runs), and bounded: past the budget the parse is abandoned by a long jump
// out of the allocator. Nothing between the jump's start and its end has a
// destructor to run: the parser is C, and everything it holds is in the
// chunks.
struct Arena {
  struct Chunk {
    Chunk* next;
    size_t size;
  };
  Chunk* chunks = nullptr;
  char* at = nullptr;
  size_t left = 0;
  size_t used = 0;
  size_t budget = 0;
  std::jmp_buf* escape = nullptr;

  ~Arena() {
    while (chunks) {
      Chunk* next = chunks->next;
      std::free(chunks);
      chunks = next;
    }
  }
};

void* ArenaAllocate(void* data, size_t size) {
  auto* a = static_cast<Arena*>(data);
  size = (size + 15) & ~size_t{15};
  if (size > a->budget - a->used) std::longjmp(*a->escape, 1);
  a->used += size;
  if (size > a->left) {
    size_t chunk = std::max<size_t>(size, 1u << 20);
    // The header is padded to keep what follows it 16-byte aligned.
    auto* c = static_cast<Arena::Chunk*>(std::malloc(chunk + 16));
    if (!c) std::longjmp(*a->escape, 1);
    c->next = a->chunks;
    c->size = chunk;
    a->chunks = c;
    a->at = reinterpret_cast<char*>(c) + 16;
    a->left = chunk;
  }
  void* p = a->at;
  a->at += size;
  a->left -= size;
  return p;
}

void ArenaFree(void*, void*) {}

// Null when the arena's budget ran out.
GumboOutput* ParseInArena(Arena* arena, const GumboOptions* options, const char* data, size_t size) {
  std::jmp_buf escape;
  arena->escape = &escape;
  if (setjmp(escape) != 0) return nullptr;
  return gumbo_parse_with_options(options, data, size);
}

bool ParseHtml(std::string_view html, MarkupSink* sink, std::string* error) {
  // Bounded before the parser builds a tree: its work per tag grows with the
  // nesting.
  if (NestingBound(html) > kMaxHtmlDepth) {
    *error = "elements nested more than " + std::to_string(kMaxHtmlDepth) + " deep";
    return false;
  }
  Arena arena;
  arena.budget = HtmlParseBudget(html.size());
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = ArenaAllocate;
  options.deallocator = ArenaFree;
  options.userdata = &arena;
  options.max_errors = 0;  // errors are not kept: the text is all that counts
  GumboOutput* parsed = ParseInArena(&arena, &options, html.data(), html.size());
  if (!parsed) {
    *error = "the page needs more than " + std::to_string(arena.budget >> 20) + " MiB to parse";
    return false;
  }
  WalkGumbo(parsed->document, sink);
  return true;  // the arena goes, with the tree
}

}  // namespace

bool ParseMarkup(MarkupKind kind, std::string_view text, std::string* events, std::string* error) {
  MarkupRecorder recorder;
  bool ok = false;
  if (kind != MarkupKind::Html) ok = ParseXml(text, &recorder, error);
  if (!ok && kind != MarkupKind::Xml) {
    recorder = MarkupRecorder();
    ok = ParseHtml(text, &recorder, error);
  }
  if (ok) *events = recorder.Take();
  return ok;
}

bool InflateRaw(std::string_view packed, uint64_t size, std::string* out) {
  if (size > UINT32_MAX || packed.size() > UINT32_MAX) return false;
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  out->assign(size, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out->data());
  z.avail_out = static_cast<uInt>(out->size());
  int r = inflate(&z, Z_FINISH);
  uLong got = z.total_out;
  inflateEnd(&z);
  // More than the directory says is as damaged as less.
  return r == Z_STREAM_END && got == size;
}

namespace {

class NativeSource : public EpubSource {
 public:
  SourceResult Inflate(const ZipEntry& e, std::string_view packed, std::string* out) override {
    return InflateRaw(packed, e.size, out) ? SourceResult::Ok : SourceResult::Failed;
  }
  SourceResult Parse(MarkupKind kind, std::string_view, std::string_view text, MarkupSink* sink,
                     std::string* error) override {
    std::string events;
    if (!ParseMarkup(kind, text, &events, error)) return SourceResult::Failed;
    ReplayMarkup(events, sink);
    return SourceResult::Ok;
  }
};

}  // namespace

bool ReadHtmlText(std::string_view utf8_html, bool xhtml, HtmlText* out, std::string* error) {
  *out = HtmlText{};
  std::string events;
  MarkupKind kind = xhtml && XmlReadable(utf8_html) ? MarkupKind::Xhtml : MarkupKind::Html;
  if (!ParseMarkup(kind, utf8_html, &events, error)) return false;
  PageReader reader(out);
  ReplayMarkup(events, &reader);
  reader.Finish();
  return true;
}

bool ReadEpub(std::string_view bytes, EpubBook* out, EpubFault* fault, std::string* error) {
  NativeSource source;
  return ReadEpub(bytes, &source, out, fault, error) == EpubRead::Read;
}

ImportedBook ImportBook(std::string_view bytes, std::string_view file_name, const ImportOptions& options) {
  ImportStart start = StartImport(bytes, file_name, options);
  std::string error;
  switch (start.needs) {
    case ImportNeeds::Nothing:
      break;
    case ImportNeeds::HtmlReader: {
      HtmlText page;
      bool read = ReadHtmlText(start.html, LooksLikeXhtml(start.html), &page, &error);
      return FinishHtmlImport(read ? &page : nullptr, error, options);
    }
    case ImportNeeds::EpubReader: {
      EpubBook epub;
      EpubFault fault = EpubFault::None;
      bool read = ReadEpub(bytes, &epub, &fault, &error);
      return FinishEpubImport(read ? &epub : nullptr, fault, error, options);
    }
  }
  return std::move(start.book);
}

}  // namespace kwimport
