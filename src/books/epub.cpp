/*
 * Reads an EPUB's title, author and paragraphs out of the bytes of a zip archive. A Reader makes
 * one pass: the encryption list, the container, the package, the declared sizes, the table of
 * contents, then the spine's documents in order, each step using what the earlier ones stored.
 * Inflating and parsing are left to the EpubSource, which feeds parsed markup to the sinks here
 * and may answer Pending; ReadEpub then returns Pending with an empty book, to be called again
 * from the start. One budget of unpacked bytes is shared by all entries read in a pass.
 */
#include "books/epub.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>

#include "books/html_prep.h"

namespace kwimport {

namespace {

// --- XML files of the container, as a flat element list. ---

struct XmlElement {
  std::string name;                                // local name
  std::map<std::string, std::string> attributes;  // local names
  std::string text;                                // character data directly inside
};

// Gathers a parsed file into one list in document order. Nesting survives just in open_, which is
// needed to give character data to the innermost open element.
class XmlElements : public MarkupSink {
 public:
  void Start(std::string_view name, std::span<const MarkupAttribute> attributes) override {
    XmlElement e;
    e.name = std::string(LocalName(name));
    // emplace keeps the first value when two attributes differ in their prefix alone.
    for (const MarkupAttribute& a : attributes) e.attributes.emplace(LocalName(a.name), a.value);
    // The index the element is about to get. Indexes are kept rather than pointers because the
    // vector moves its elements as it grows.
    open_.push_back(elements.size());
    elements.push_back(std::move(e));
  }
  void End(std::string_view) override {
    if (!open_.empty()) open_.pop_back();
  }
  void Text(std::string_view text) override {
    if (!open_.empty()) elements[open_.back()].text.append(text);
  }
  std::vector<XmlElement> elements;

 private:
  std::vector<size_t> open_;
};

// A missing attribute and an empty one look the same to the caller.
std::string Attribute(const XmlElement& e, const char* name) {
  auto it = e.attributes.find(name);
  return it == e.attributes.end() ? std::string() : it->second;
}

// --- Paths inside the archive. ---

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view s) {
  std::string decoded;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' without two hex digits after it is copied as it stands. "a%20b" gives 2 * 16 + 0 = 32,
    // a blank, and the two digits are skipped.
    if (s[i] == '%' && i + 2 < s.size() && HexValue(s[i + 1]) >= 0 && HexValue(s[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      decoded += s[i];
    }
  }
  return decoded;
}

// `href` (percent-encoded, maybe with a fragment) taken from folder `base`
// ("OEBPS/" or ""), with "." and ".." resolved; empty when it leaves the
// archive's root or is an absolute URL. The fragment, if any, in `fragment`.
std::string ResolveHref(const std::string& base, std::string_view href, std::string* fragment = nullptr) {
  // The fragment is cut off before decoding, so that a "%23" in a file name stays part of the
  // path. From base "OEBPS/text/", "../img/a%20b.png#x" becomes "OEBPS/img/a b.png" with fragment
  // "x".
  size_t hash = href.find('#');
  if (fragment) *fragment = hash == std::string_view::npos ? std::string() : PercentDecoded(href.substr(hash + 1));
  href = href.substr(0, hash);
  // A link of a fragment alone also yields an empty path, though its fragment has been handed out
  // by then.
  if (href.empty() || href.find("://") != std::string_view::npos) return {};
  std::string decoded = PercentDecoded(href);
  // A leading '/' means the archive's root, so the base is ignored.
  std::string path = decoded[0] == '/' ? decoded.substr(1) : base + decoded;
  std::vector<std::string> parts;
  size_t start = 0;
  // The <= allows one last, empty part when the path ends in '/'; empty parts are skipped below.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    if (part == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// Keeps the final '/', so that a name can be appended directly. Without any '/', npos + 1 is 0 and
// the folder is "", the root.
std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

// --- The reader. ---

enum class Got { Ok, Missing, Encrypted, Damaged, OverBudget, Pending };

// The table of contents of one document: where its entries point.
struct DocumentToc {
  // Entries that point at an element, by its id (the decoded fragment). The transparent comparison
  // allows a lookup by string_view without building a string.
  std::map<std::string, TocTarget, std::less<>> ids;
  // The entry that points at the document as a whole, without a fragment.
  std::optional<TocTarget> start;
};

// One attempt at reading a book. Its members hold what the steps of Run pass on, and a new attempt
// takes a new Reader.
class Reader {
 public:
  Reader(std::string_view bytes, EpubSource* source, EpubBook* out, EpubFault* fault, std::string* error)
      : bytes_(bytes), source_(source), out_(out), fault_(fault), error_(error) {
    // The allowance grows with the archive's size from a fixed floor, which leaves small archives
    // room, up to the overall limit.
    budget_ = std::min<uint64_t>(kMaxEpubTotalBytes, kEpubBudgetFloor + kEpubBudgetRatio * bytes.size());
  }

  EpubRead Run();

 private:
  EpubRead Fail(EpubFault kind, const std::string& message) {
    *fault_ = kind;
    *error_ = message;
    return EpubRead::Refused;
  }
  // What the source answered, as got: a pending answer is noted, so that
  // the book is read again once the source has done what was asked.
  Got Answered(SourceResult result) {
    if (result == SourceResult::Pending) pending_ = true;
    return result == SourceResult::Ok ? Got::Ok : result == SourceResult::Pending ? Got::Pending : Got::Damaged;
  }
  Got Entry(const std::string& name, std::string* out);
  Got Xml(const std::string& name, std::vector<XmlElement>* out, std::string* why);
  void EncryptedPaths();
  EpubRead Container();
  EpubRead Package();
  void FindToc(const std::string& toc_id);
  EpubRead CheckDeclaredSizes();
  EpubRead ReadDocument(const std::string& path, size_t* documents);
  void Toc();
  void NavToc(const std::string& path);
  void AddTarget(const std::string& base, std::string_view href, int level, std::string label);

  std::string_view bytes_;
  EpubSource* source_;
  EpubBook* out_;
  EpubFault* fault_;
  std::string* error_;
  ZipArchive zip_;
  uint64_t budget_;    // bytes that may still be unpacked
  // Set by whichever step met a Pending answer; Run can carry on after some of them, so this is
  // what keeps an incomplete book from being returned as Read.
  bool pending_ = false;
  std::set<std::string> encrypted_;
  std::string opf_;
  struct Item {
    // path is already resolved to the archive's root, and is empty when the href does not resolve.
    std::string path, type, properties;
  };
  std::map<std::string, Item> manifest_;
  std::vector<Item> spine_;
  std::string toc_path_;   // the nav document or NCX, when the package names one
  bool toc_is_nav_ = false;
  // By the document's path in the archive, the same form as the spine's paths, so that
  // ReadDocument can look itself up.
  std::map<std::string, DocumentToc> toc_;
};

// Unpacks one entry whole. The size declared in the archive is tested before any unpacking, the
// data after it, and the budget is charged only for an entry that passed both.
Got Reader::Entry(const std::string& name, std::string* out) {
  out->clear();
  const ZipEntry* e = zip_.Find(name);
  if (!e) return Got::Missing;
  // Bit 0 of a zip entry's flags marks it as encrypted by the zip format itself, apart from
  // META-INF/encryption.xml.
  if (e->flags & 1) return Got::Encrypted;
  if (!ZipSizeAllowed(*e, std::min<uint64_t>(kMaxEpubEntryBytes, budget_))) return Got::OverBudget;
  std::string_view packed;
  if (!zip_.Packed(*e, &packed)) return Got::Damaged;
  // Method 0 is stored: the packed bytes are the data. Other methods go to the source, which may
  // not have the result yet.
  if (e->method == 0) {
    *out = std::string(packed);
  } else if (Got got = Answered(source_->Inflate(*e, packed, out)); got != Got::Ok) {
    return got;
  }
  if (!CheckUnpacked(*e, *out)) return Got::Damaged;
  budget_ -= e->size;
  return Got::Ok;
}

// why is left untouched when Entry fails, so a Damaged with an empty why tells callers that the
// entry could not be unpacked, not that its content was bad. out is replaced only after a
// successful parse.
Got Reader::Xml(const std::string& name, std::vector<XmlElement>* out, std::string* why) {
  std::string data, text;
  Got got = Entry(name, &data);
  if (got != Got::Ok) return got;
  if (!PageUtf8(data, &text, why)) return Got::Damaged;
  XmlElements elements;
  if (Got parsed = Answered(source_->Parse(MarkupKind::Xml, name, text, &elements, why)); parsed != Got::Ok)
    return parsed;
  *out = std::move(elements.elements);
  return Got::Ok;
}

// The archive paths that META-INF/encryption.xml lists as encrypted, font
// obfuscation left out (it hides fonts from copying, not the text).
void Reader::EncryptedPaths() {
  std::vector<XmlElement> elements;
  std::string ignored;
  // Without a readable list the set stays empty and reading goes on. A Pending answer has been
  // noted in pending_, so such a pass cannot end as Read.
  if (Xml("META-INF/encryption.xml", &elements, &ignored) != Got::Ok) return;
  // The list is flat, so the method is remembered until the CipherReference that follows it.
  std::string algorithm;
  for (const XmlElement& e : elements) {
    if (e.name == "EncryptionMethod") algorithm = Attribute(e, "Algorithm");
    if (e.name == "CipherReference") {
      bool obfuscation = algorithm == "http://www.idpf.org/2008/embedding" ||
                         algorithm == "http://ns.adobe.com/pdf/enc#RC";
      std::string path = ResolveHref("", Attribute(e, "URI"));
      if (!obfuscation && !path.empty()) encrypted_.insert(path);
      // Keeps the next reference from inheriting this method. A reference without a method of its
      // own then counts as encrypted.
      algorithm.clear();
    }
  }
}

// Finds the package through META-INF/container.xml: its path in opf_.
EpubRead Reader::Container() {
  std::vector<XmlElement> container;
  std::string why;
  switch (Xml("META-INF/container.xml", &container, &why)) {
    case Got::Ok:
      break;
    case Got::Pending:
      return EpubRead::Pending;
    case Got::Missing:
      return Fail(EpubFault::NotEpub, "a zip archive without META-INF/container.xml, not an EPUB");
    case Got::Encrypted:
      return Fail(EpubFault::Encrypted, "encrypted EPUB (DRM): its container is encrypted");
    case Got::OverBudget:
      return Fail(EpubFault::Damaged, "damaged EPUB: META-INF/container.xml is too large");
    case Got::Damaged:
      return Fail(EpubFault::Damaged, why.empty() ? "damaged EPUB: META-INF/container.xml cannot be unpacked"
                                                  : "damaged EPUB: META-INF/container.xml: " + why);
  }
  for (const XmlElement& e : container) {
    if (e.name != "rootfile") continue;
    std::string type = Attribute(e, "media-type");
    // The first rootfile serves as a fallback; one with the package's media type replaces it and
    // ends the search.
    if (opf_.empty() || type == "application/oebps-package+xml") opf_ = ResolveHref("", Attribute(e, "full-path"));
    if (type == "application/oebps-package+xml") break;
  }
  if (opf_.empty()) return Fail(EpubFault::Damaged, "damaged EPUB: the container names no package");
  return EpubRead::Read;
}

EpubRead Reader::Package() {
  EpubRead found = Container();
  if (found != EpubRead::Read) return found;
  std::vector<XmlElement> elements;
  std::string why;
  // The list is asked first, as an encrypted package would otherwise be reported as unreadable
  // XML.
  Got read = encrypted_.count(opf_) ? Got::Encrypted : Xml(opf_, &elements, &why);
  if (read == Got::Pending) return EpubRead::Pending;
  if (read == Got::Encrypted) return Fail(EpubFault::Encrypted, "encrypted EPUB (DRM): its package is encrypted");
  if (read == Got::Damaged && !why.empty()) return Fail(EpubFault::Damaged, "damaged EPUB: " + opf_ + ": " + why);
  // What remains here is a package that is missing, over the budget, or could not be unpacked.
  if (read != Got::Ok) return Fail(EpubFault::Damaged, "damaged EPUB: the package " + opf_ + " cannot be read");

  // The manifest's hrefs are relative to the package's own folder: "ch1.xhtml" in
  // "OEBPS/content.opf" is "OEBPS/ch1.xhtml".
  std::string base = Folder(opf_);
  std::vector<std::string> ids;
  std::string toc_id;
  for (const XmlElement& e : elements) {
    // The first title that is not blank is kept, while creators are joined, as in "A, B".
    if (e.name == "title" && out_->title.empty()) out_->title = CollapseSpace(e.text);
    if (e.name == "creator" && !CollapseSpace(e.text).empty())
      out_->author += (out_->author.empty() ? "" : ", ") + CollapseSpace(e.text);
    if (e.name == "item")
      manifest_.emplace(Attribute(e, "id"), Item{ResolveHref(base, Attribute(e, "href")), Attribute(e, "media-type"),
                                                 Attribute(e, "properties")});
    if (e.name == "spine") toc_id = Attribute(e, "toc");
    // Items marked linear="no" are left out of the reading text; without the attribute an item is
    // read. The ids are looked up after the loop, when the whole manifest is known.
    if (e.name == "itemref" && Attribute(e, "linear") != "no") ids.push_back(Attribute(e, "idref"));
  }
  if (ids.empty()) return Fail(EpubFault::Damaged, "damaged EPUB: the package has an empty spine");
  // Each document once, where it first appears.
  std::set<std::string> seen;
  for (const std::string& id : ids) {
    auto it = manifest_.find(id);
    // An item whose href did not resolve is treated like one that is not there: the book is
    // refused rather than read with a gap.
    if (it == manifest_.end() || it->second.path.empty())
      return Fail(EpubFault::Damaged, "damaged EPUB: the spine names \"" + id + "\", which the manifest lacks");
    // insert reports true only for a path not yet seen, so two ids for one file give one document.
    if (seen.insert(it->second.path).second) spine_.push_back(it->second);
  }
  FindToc(toc_id);
  return EpubRead::Read;
}

// The table of contents: the manifest's nav document, else the NCX that the
// spine names (`toc_id`), else any NCX.
void Reader::FindToc(const std::string& toc_id) {
  for (const auto& [id, item] : manifest_) {
    bool nav = false;
    // properties is a list of words parted by blanks, compared whole. In "scripted nav" the words
    // are taken at 0 to 8 and 9 to 12, and the second matches.
    for (size_t at = 0; at < item.properties.size();) {
      size_t end = item.properties.find(' ', at);
      if (end == std::string::npos) end = item.properties.size();
      nav = nav || item.properties.compare(at, end - at, "nav") == 0;
      at = end + 1;
    }
    if (nav && !item.path.empty()) {
      toc_path_ = item.path;
      toc_is_nav_ = true;
      return;
    }
  }
  // The item the spine names is taken whatever its media type; the type matters just in the search
  // for a substitute.
  auto it = manifest_.find(toc_id);
  if (it == manifest_.end()) {
    it = std::find_if(manifest_.begin(), manifest_.end(),
                      [](const auto& m) { return m.second.type == "application/x-dtbncx+xml"; });
  }
  if (it != manifest_.end()) toc_path_ = it->second.path;
}

void Reader::AddTarget(const std::string& base, std::string_view href, int level, std::string label) {
  std::string fragment;
  std::string path = ResolveHref(base, href, &fragment);
  // Entries that lead out of the archive, or name no file, are dropped.
  if (path.empty()) return;
  DocumentToc& doc = toc_[path];
  // Levels are held to 1..6, the range of headings, so a list nested eight deep gives 6.
  TocTarget target{std::clamp(level, 1, 6), CollapseSpace(label)};
  if (fragment.empty()) {
    // The first entry for a place wins, here and in the emplace below. "ch1.xhtml" fills start,
    // "ch1.xhtml#s2" fills ids under "s2".
    if (!doc.start) doc.start = std::move(target);
  } else {
    doc.ids.emplace(std::move(fragment), std::move(target));
  }
}

// The nav document's table of contents: the links of its <nav
// epub:type="toc"> (else its first <nav>), each at the depth of its list.
class NavReader : public MarkupSink {
 public:
  // One entry of a table of contents, also used for the NCX. The href is kept as written, to be
  // resolved by AddTarget.
  struct Link {
    std::string href, label;
    int level;
  };
  void Start(std::string_view name, std::span<const MarkupAttribute> attributes) override {
    if (done_) return;
    if (nav_ > 0) {
      // nav_ counts the open elements from the nav itself inwards, so it falls back to 0 exactly
      // at the nav's own end. This needs an End for each Start.
      ++nav_;
      if (name == "ol" || name == "ul") ++lists_;
      if (name == "a") {
        in_link_ = true;
        // A link outside any list still gets level 1.
        links.push_back({"", "", std::max(lists_, 1)});
        for (const MarkupAttribute& a : attributes) {
          if (a.name == "href") links.back().href = std::string(a.value);
        }
      }
      return;
    }
    if (name != "nav") return;
    bool toc = false;
    for (const MarkupAttribute& a : attributes) {
      // The blanks around the value make this a whole-word test: "toc" and "landmarks toc" match,
      // "mytoc" does not.
      if (a.name == "type" && (" " + std::string(a.value) + " ").find(" toc ") != std::string::npos) toc = true;
    }
    // The first nav is taken provisionally. A later one of type toc clears its links and takes
    // over; other later ones are passed by.
    if (toc || !seen_nav_) {
      links.clear();
      nav_ = 1;
      lists_ = 0;
      toc_ = toc;
    }
    seen_nav_ = true;
  }
  void End(std::string_view name) override {
    if (done_ || nav_ == 0) return;
    if (name == "ol" || name == "ul") --lists_;
    if (name == "a") in_link_ = false;
    // Only a toc nav ends the search. After a provisional one the reader keeps looking for a
    // better one.
    if (--nav_ == 0 && toc_) done_ = true;
  }
  void Text(std::string_view text) override {
    // Text of elements nested in the link belongs to the label too, since in_link_ lasts until the
    // link's end.
    if (in_link_ && !links.empty()) links.back().label.append(text);
  }
  std::vector<Link> links;

 private:
  int nav_ = 0, lists_ = 0;
  bool in_link_ = false, seen_nav_ = false, toc_ = false, done_ = false;
};

void Reader::NavToc(const std::string& path) {
  std::string data, html, why;
  bool bad_text = false;
  // A table of contents is optional: when it cannot be read, the book goes on without it and no
  // fault is set.
  if (Entry(path, &data) != Got::Ok || !PrepareHtml(data, true, &html, &why, &bad_text)) return;
  NavReader nav;
  MarkupKind kind = XmlReadable(html) ? MarkupKind::Xhtml : MarkupKind::Html;
  SourceResult parsed = source_->Parse(kind, path, html, &nav, &why);
  if (parsed == SourceResult::Pending) pending_ = true;
  if (parsed != SourceResult::Ok) return;
  // Links are relative to the nav document's folder, which need not be the package's.
  for (const NavReader::Link& l : nav.links) AddTarget(Folder(path), l.href, l.level, l.label);
}

void Reader::Toc() {
  // An encrypted table of contents is passed over without refusing the book.
  if (toc_path_.empty() || encrypted_.count(toc_path_)) return;
  if (toc_is_nav_) {
    NavToc(toc_path_);
    return;
  }
  // The NCX: navPoints nested, each with its label's text and content src.
  std::string data, text, why;
  if (Entry(toc_path_, &data) != Got::Ok || !PageUtf8(data, &text, &why)) return;
  struct Ncx : MarkupSink {
    void Start(std::string_view name, std::span<const MarkupAttribute> attributes) override {
      name = LocalName(name);
      if (name == "navPoint") {
        ++depth;
        // Points are listed as they open, parents before children, with the nesting depth as
        // level.
        points.push_back({"", "", depth});
      } else if (name == "text" && depth > 0) {
        in_text = true;
      } else if (name == "content" && depth > 0) {
        for (const MarkupAttribute& a : attributes) {
          // The first src that is not empty stays, so a parent's content coming after a child does
          // not overwrite the child's.
          if (LocalName(a.name) == "src" && points.back().href.empty()) points.back().href = std::string(a.value);
        }
      }
    }
    void End(std::string_view name) override {
      name = LocalName(name);
      if (name == "navPoint") --depth;
      if (name == "text") in_text = false;
    }
    void Text(std::string_view t) override {
      // points.back() is the last point opened, which may have ended already. After a child of
      // level 2 closes, depth is 1 and the parent's further text is not added to the child's
      // label.
      if (in_text && !points.empty() && depth == points.back().level) points.back().label.append(t);
    }
    std::vector<NavReader::Link> points;
    int depth = 0;
    bool in_text = false;
  } ncx;
  SourceResult parsed = source_->Parse(MarkupKind::Xml, toc_path_, text, &ncx, &why);
  if (parsed == SourceResult::Pending) pending_ = true;
  if (parsed != SourceResult::Ok) return;
  for (const NavReader::Link& p : ncx.points) AddTarget(Folder(toc_path_), p.href, p.level, p.label);
}

// The spine's documents' declared sizes against the limits, before any is
// unpacked.
EpubRead Reader::CheckDeclaredSizes() {
  uint64_t declared = 0;
  for (const Item& item : spine_) {
    // The same choice of types as in Run, so that just the documents to be read are counted.
    if (item.type != "application/xhtml+xml" && item.type != "text/html") continue;
    const ZipEntry* e = zip_.Find(item.path);
    // Left for ReadDocument, which refuses a missing document by name.
    if (!e) continue;
    if (!ZipSizeAllowed(*e, kMaxEpubEntryBytes))
      return Fail(EpubFault::Damaged, "damaged EPUB: " + item.path + " is too large (" + std::to_string(e->size) +
                                          " bytes unpacked from " + std::to_string(e->packed) + ")");
    declared += e->size;
  }
  // budget_ has been charged for the container and package by now, so this compares with what is
  // left.
  if (declared > budget_)
    return Fail(EpubFault::Damaged, "damaged EPUB: its documents unpack to " + std::to_string(declared) +
                                        " bytes, more than " + std::to_string(budget_) + " for an archive of " +
                                        std::to_string(bytes_.size()));
  return EpubRead::Read;
}

// Reads spine document `path` and adds its paragraphs to the book (counted
// in `documents`); Pending leaves it for the next try.
EpubRead Reader::ReadDocument(const std::string& path, size_t* documents) {
  if (encrypted_.count(path)) return Fail(EpubFault::Encrypted, "encrypted EPUB (DRM): " + path + " is encrypted");
  std::string data, html, why;
  switch (Entry(path, &data)) {
    case Got::Ok:
      break;
    case Got::Pending:
      return EpubRead::Pending;
    case Got::Encrypted:
      return Fail(EpubFault::Encrypted, "encrypted EPUB (DRM): " + path + " is encrypted");
    case Got::Missing:
      return Fail(EpubFault::Damaged, "damaged EPUB: " + path + " is missing");
    case Got::OverBudget:
    case Got::Damaged:
      return Fail(EpubFault::Damaged, "damaged EPUB: " + path + " cannot be unpacked");
  }
  bool bad_text = false;
  if (!PrepareHtml(data, true, &html, &why, &bad_text))
    return Fail(EpubFault::Damaged, "damaged EPUB: " + path + ": " + why);
  // Frees the raw page before the parse, which needs only html.
  data = std::string();
  auto toc = toc_.find(path);
  // Points into toc_, which is complete by now and does not change while documents are read.
  const DocumentToc* doc = toc == toc_.end() ? nullptr : &toc->second;
  HtmlText page;
  PageReader reader(&page, doc ? &doc->ids : nullptr, doc && doc->start ? &*doc->start : nullptr);
  MarkupKind kind = XmlReadable(html) ? MarkupKind::Xhtml : MarkupKind::Html;
  switch (source_->Parse(kind, path, html, &reader, &why)) {
    case SourceResult::Ok:
      break;
    case SourceResult::Pending:
      pending_ = true;
      return EpubRead::Pending;
    case SourceResult::Failed:
      return Fail(EpubFault::Damaged, "damaged EPUB: " + path + ": " + why);
  }
  reader.Finish();
  // The paragraphs are taken after Finish, and appended in spine order.
  std::move(page.paragraphs.begin(), page.paragraphs.end(), std::back_inserter(out_->paragraphs));
  // Counts a document even when it gave no paragraphs; a book without any text is refused later,
  // by the import's own check.
  ++*documents;
  return EpubRead::Read;
}

EpubRead Reader::Run() {
  std::string why;
  if (!zip_.Open(bytes_, &why)) return Fail(EpubFault::Damaged, "damaged EPUB: " + why);
  // Has to come before Package, which looks up the package's path in the encrypted set.
  EncryptedPaths();
  EpubRead read = Package();
  if (read == EpubRead::Read) read = CheckDeclaredSizes();
  if (read != EpubRead::Read) return read;
  // Has to come before the documents, as each one's reader is given the entries that point into
  // it.
  Toc();
  size_t documents = 0;
  for (const Item& item : spine_) {
    if (item.type != "application/xhtml+xml" && item.type != "text/html") continue;  // pictures, ...
    // A document not at hand yet leaves the others to be asked for too.
    if (ReadDocument(item.path, &documents) == EpubRead::Refused) return EpubRead::Refused;
  }
  // Tested before the count, because a document still pending has not been counted.
  if (pending_) return EpubRead::Pending;
  if (documents == 0) return Fail(EpubFault::Damaged, "damaged EPUB: the spine holds no text documents");
  return EpubRead::Read;
}

}  // namespace

EpubRead ReadEpub(std::string_view bytes, EpubSource* source, EpubBook* out, EpubFault* fault, std::string* error) {
  *out = EpubBook{};
  *fault = EpubFault::None;
  error->clear();
  Reader reader(bytes, source, out, fault, error);
  EpubRead read = reader.Run();
  // Paragraphs gathered around a pending document would have a gap, so none are handed out; the
  // next call starts with a new Reader.
  if (read == EpubRead::Pending) *out = EpubBook{};
  return read;
}

}  // namespace kwimport
