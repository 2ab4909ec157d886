#include "books/epub.h"

#include <expat.h>
#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "books/html_prep.h"

namespace kwimport {

namespace {

// --- The archive, read from memory through minizip's file functions. ---

struct MemoryFile {
  std::string_view bytes;
  uint64_t pos = 0;
};

voidpf ZCALLBACK MemOpen(voidpf opaque, const void*, int) { return opaque; }
uLong ZCALLBACK MemRead(voidpf, voidpf stream, void* buf, uLong size) {
  auto* f = static_cast<MemoryFile*>(stream);
  uint64_t left = f->pos < f->bytes.size() ? f->bytes.size() - f->pos : 0;
  uLong n = static_cast<uLong>(std::min<uint64_t>(size, left));
  std::memcpy(buf, f->bytes.data() + f->pos, n);
  f->pos += n;
  return n;
}
uLong ZCALLBACK MemWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK MemTell(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->pos; }
long ZCALLBACK MemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* f = static_cast<MemoryFile*>(stream);
  uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? f->pos : f->bytes.size();
  if (offset > f->bytes.size() || base + offset > f->bytes.size()) return -1;
  f->pos = base + offset;
  return 0;
}
int ZCALLBACK MemClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemError(voidpf, voidpf) { return 0; }

class Archive {
 public:
  explicit Archive(std::string_view bytes) : file_{bytes, 0} {
    zlib_filefunc64_def io = {MemOpen, MemRead, MemWrite, MemTell, MemSeek, MemClose, MemError, &file_};
    zip_ = unzOpen2_64("", &io);
  }
  ~Archive() {
    if (zip_) unzClose(zip_);
  }
  bool open() const { return zip_ != nullptr; }

  enum class Result { Ok, Missing, Encrypted, Damaged };

  // Entry `name` (exactly, else ignoring case) unpacked into `out`.
  Result Read(const std::string& name, std::string* out) {
    out->clear();
    if (unzLocateFile(zip_, name.c_str(), 1) != UNZ_OK && unzLocateFile(zip_, name.c_str(), 2) != UNZ_OK)
      return Result::Missing;
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
      return Result::Damaged;
    if (info.flag & 1) return Result::Encrypted;
    if (info.uncompressed_size > kMaxEpubEntryBytes) return Result::Damaged;
    if (unzOpenCurrentFile(zip_) != UNZ_OK) return Result::Damaged;
    char buf[65536];
    int n;
    bool ok = true;
    while ((n = unzReadCurrentFile(zip_, buf, sizeof buf)) > 0) {
      if (out->size() + static_cast<size_t>(n) > kMaxEpubEntryBytes ||
          total_ + static_cast<size_t>(n) > kMaxEpubTotalBytes) {
        ok = false;
        break;
      }
      out->append(buf, static_cast<size_t>(n));
      total_ += static_cast<size_t>(n);
    }
    if (n < 0) ok = false;
    // Closing checks the CRC of an entry read to its end.
    if (unzCloseCurrentFile(zip_) != UNZ_OK) ok = false;
    return ok ? Result::Ok : Result::Damaged;
  }

  bool Has(const std::string& name) { return unzLocateFile(zip_, name.c_str(), 2) == UNZ_OK; }

 private:
  MemoryFile file_;
  unzFile zip_ = nullptr;
  size_t total_ = 0;
};

// --- XML files of the container, read with expat into a flat element list. ---

struct XmlElement {
  std::string name;  // local name, namespace prefix dropped
  std::map<std::string, std::string> attributes;  // local names
  std::string text;  // character data directly inside
};

std::string LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

struct XmlReader {
  std::vector<XmlElement> elements;
  std::vector<size_t> open;
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* r = static_cast<XmlReader*>(data);
  XmlElement e;
  e.name = LocalName(name);
  for (int i = 0; attrs[i] && attrs[i + 1]; i += 2) e.attributes[LocalName(attrs[i])] = attrs[i + 1];
  r->open.push_back(r->elements.size());
  r->elements.push_back(std::move(e));
}
void XMLCALL OnEnd(void* data, const XML_Char*) {
  auto* r = static_cast<XmlReader*>(data);
  if (!r->open.empty()) r->open.pop_back();
}
void XMLCALL OnText(void* data, const XML_Char* s, int len) {
  auto* r = static_cast<XmlReader*>(data);
  if (!r->open.empty()) r->elements[r->open.back()].text.append(s, static_cast<size_t>(len));
}

bool ParseXml(std::string_view bytes, std::vector<XmlElement>* out, std::string* error) {
  XmlReader reader;
  std::unique_ptr<XML_ParserStruct, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr), XML_ParserFree);
  if (!parser) {
    *error = "out of memory";
    return false;
  }
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnText);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  if (bytes.size() > static_cast<size_t>(INT32_MAX) ||
      XML_Parse(parser.get(), bytes.data(), static_cast<int>(bytes.size()), 1) == XML_STATUS_ERROR) {
    *error = std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " at line " +
             std::to_string(XML_GetCurrentLineNumber(parser.get()));
    return false;
  }
  *out = std::move(reader.elements);
  return true;
}

std::string Attribute(const XmlElement& e, const char* name) {
  auto it = e.attributes.find(name);
  return it == e.attributes.end() ? std::string() : it->second;
}

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  std::string out;
  for (size_t i = b; i <= e; ++i) {
    bool space = std::strchr(" \t\r\n", s[i]) != nullptr;
    if (space && !out.empty() && out.back() == ' ') continue;
    out += space ? ' ' : s[i];
  }
  return out;
}

// --- Paths inside the archive. ---

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `href` (percent-encoded, maybe with a fragment) taken from folder `base`
// ("OEBPS/" or ""), with "." and ".." resolved; empty when it leaves the
// archive's root or is an absolute URL.
std::string ResolveHref(const std::string& base, std::string href) {
  href = href.substr(0, href.find('#'));
  if (href.empty() || href.find("://") != std::string::npos) return {};
  std::string decoded;
  for (size_t i = 0; i < href.size(); ++i) {
    if (href[i] == '%' && i + 2 < href.size() && HexValue(href[i + 1]) >= 0 && HexValue(href[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(href[i + 1]) * 16 + HexValue(href[i + 2]));
      i += 2;
    } else {
      decoded += href[i];
    }
  }
  std::string path = decoded[0] == '/' ? decoded.substr(1) : base + decoded;
  std::vector<std::string> parts;
  size_t start = 0;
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

// The archive paths that META-INF/encryption.xml lists as encrypted, font
// obfuscation left out (it hides fonts from copying, not the text).
std::set<std::string> EncryptedPaths(Archive* zip) {
  std::set<std::string> paths;
  std::string xml;
  if (zip->Read("META-INF/encryption.xml", &xml) != Archive::Result::Ok) return paths;
  std::vector<XmlElement> elements;
  std::string ignored;
  if (!ParseXml(xml, &elements, &ignored)) return paths;
  std::string algorithm;
  for (const XmlElement& e : elements) {
    if (e.name == "EncryptionMethod") algorithm = Attribute(e, "Algorithm");
    if (e.name == "CipherReference") {
      bool obfuscation = algorithm == "http://www.idpf.org/2008/embedding" ||
                         algorithm == "http://ns.adobe.com/pdf/enc#RC";
      std::string path = ResolveHref("", Attribute(e, "URI"));
      if (!obfuscation && !path.empty()) paths.insert(path);
      algorithm.clear();
    }
  }
  return paths;
}

bool Fail(EpubFault kind, const std::string& message, EpubFault* fault, std::string* error) {
  *fault = kind;
  *error = message;
  return false;
}

// What the package says: the book's title and authors, and the archive
// paths of its spine's text documents (media types beside them).
struct Package {
  std::vector<std::pair<std::string, std::string>> spine;  // path, media type
};

// Finds the package through META-INF/container.xml and reads it.
bool ReadPackage(Archive* zip, const std::set<std::string>& encrypted, EpubBook* out, Package* package,
                 EpubFault* fault, std::string* error) {
  std::string data, why;
  switch (zip->Read("META-INF/container.xml", &data)) {
    case Archive::Result::Ok:
      break;
    case Archive::Result::Missing:
      return Fail(EpubFault::NotEpub, "a zip archive without META-INF/container.xml, not an EPUB", fault, error);
    case Archive::Result::Encrypted:
      return Fail(EpubFault::Encrypted, "encrypted EPUB (DRM): its container is encrypted", fault, error);
    case Archive::Result::Damaged:
      return Fail(EpubFault::Damaged, "damaged EPUB: META-INF/container.xml cannot be unpacked", fault, error);
  }
  std::vector<XmlElement> container;
  if (!ParseXml(data, &container, &why))
    return Fail(EpubFault::Damaged, "damaged EPUB: META-INF/container.xml: " + why, fault, error);
  std::string opf_path;
  for (const XmlElement& e : container) {
    if (e.name != "rootfile") continue;
    std::string type = Attribute(e, "media-type");
    if (opf_path.empty() || type == "application/oebps-package+xml") opf_path = ResolveHref("", Attribute(e, "full-path"));
    if (type == "application/oebps-package+xml") break;
  }
  if (opf_path.empty()) return Fail(EpubFault::Damaged, "damaged EPUB: the container names no package", fault, error);
  Archive::Result read = zip->Read(opf_path, &data);
  if (read == Archive::Result::Encrypted || encrypted.count(opf_path))
    return Fail(EpubFault::Encrypted, "encrypted EPUB (DRM): its package is encrypted", fault, error);
  if (read != Archive::Result::Ok)
    return Fail(EpubFault::Damaged, "damaged EPUB: the package " + opf_path + " cannot be read", fault, error);
  std::vector<XmlElement> elements;
  if (!ParseXml(data, &elements, &why))
    return Fail(EpubFault::Damaged, "damaged EPUB: " + opf_path + ": " + why, fault, error);

  std::string base = opf_path.substr(0, opf_path.rfind('/') + 1);
  std::map<std::string, std::pair<std::string, std::string>> manifest;  // id -> path, type
  std::vector<std::string> spine;
  for (const XmlElement& e : elements) {
    if (e.name == "title" && out->title.empty()) out->title = Trimmed(e.text);
    if (e.name == "creator" && !Trimmed(e.text).empty())
      out->author += (out->author.empty() ? "" : ", ") + Trimmed(e.text);
    if (e.name == "item") manifest[Attribute(e, "id")] = {ResolveHref(base, Attribute(e, "href")), Attribute(e, "media-type")};
    if (e.name == "itemref" && Attribute(e, "linear") != "no") spine.push_back(Attribute(e, "idref"));
  }
  if (spine.empty()) return Fail(EpubFault::Damaged, "damaged EPUB: the package has an empty spine", fault, error);
  for (const std::string& id : spine) {
    auto it = manifest.find(id);
    if (it == manifest.end() || it->second.first.empty())
      return Fail(EpubFault::Damaged, "damaged EPUB: the spine names \"" + id + "\", which the manifest lacks", fault, error);
    package->spine.push_back(it->second);
  }
  return true;
}

// Reads spine document `path` and adds its paragraphs to the book.
bool ReadDocument(Archive* zip, const std::string& path, const std::set<std::string>& encrypted, EpubBook* out,
                  EpubFault* fault, std::string* error) {
  if (encrypted.count(path)) return Fail(EpubFault::Encrypted, "encrypted EPUB (DRM): " + path + " is encrypted", fault, error);
  std::string data, why;
  switch (zip->Read(path, &data)) {
    case Archive::Result::Ok:
      break;
    case Archive::Result::Encrypted:
      return Fail(EpubFault::Encrypted, "encrypted EPUB (DRM): " + path + " is encrypted", fault, error);
    case Archive::Result::Missing:
      return Fail(EpubFault::Damaged, "damaged EPUB: " + path + " is missing", fault, error);
    case Archive::Result::Damaged:
      return Fail(EpubFault::Damaged, "damaged EPUB: " + path + " cannot be unpacked", fault, error);
  }
  std::string html;
  HtmlText page;
  bool bad_text = false;
  if (!PrepareHtml(data, true, &html, &why, &bad_text) || !ReadHtmlText(html, &page, &why))
    return Fail(EpubFault::Damaged, "damaged EPUB: " + path + ": " + why, fault, error);
  out->paragraphs.insert(out->paragraphs.end(), page.paragraphs.begin(), page.paragraphs.end());
  return true;
}

}  // namespace

bool ReadEpub(std::string_view bytes, EpubBook* out, EpubFault* fault, std::string* error) {
  *out = EpubBook{};
  *fault = EpubFault::None;
  Archive zip(bytes);
  if (!zip.open()) return Fail(EpubFault::Damaged, "damaged EPUB: not a readable zip archive", fault, error);
  std::set<std::string> encrypted = EncryptedPaths(&zip);
  Package package;
  if (!ReadPackage(&zip, encrypted, out, &package, fault, error)) return false;
  size_t documents = 0;
  for (const auto& [path, type] : package.spine) {
    if (type != "application/xhtml+xml" && type != "text/html") continue;  // pictures, ...
    if (!ReadDocument(&zip, path, encrypted, out, fault, error)) return false;
    ++documents;
  }
  if (documents == 0) return Fail(EpubFault::Damaged, "damaged EPUB: the spine holds no text documents", fault, error);
  return true;
}

}  // namespace kwimport
