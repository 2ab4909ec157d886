#include "books/library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "host/dos_names.h"
#include "convert/codepage.h"
#include "books/checksum.h"

namespace kwimport {

namespace {


std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The next character of UTF-8 text `s` at `*i` (advanced); U+FFFD for a bad byte.
char32_t NextChar(const std::string& s, size_t* i) {
  unsigned char b = static_cast<unsigned char>(s[(*i)++]);
  if (b < 0x80) return b;
  size_t n = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  if (n == 0 || *i + n > s.size()) return 0xFFFD;
  char32_t u = b & (0x3F >> n);
  for (size_t k = 0; k < n; ++k) u = (u << 6) | (static_cast<unsigned char>(s[(*i)++]) & 0x3F);
  return u;
}

// The words of `text` in ASCII capitals and digits.
std::vector<std::string> AsciiWords(const std::string& text) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < text.size();) {
    char32_t u = NextChar(text, &i);
    std::string ascii;
    if (u < 0x80) {
      ascii = std::string(1, static_cast<char>(u));
    } else if (auto t = kwtools::Transliterate(kwtools::CodePage::Cp437, u)) {
      ascii = *t;
    } else if (auto r = kwtools::Romanize(u)) {
      ascii = *r;
    }
    bool any = false;
    for (char c : ascii) {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        words.back() += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        any = true;
      }
    }
    // Apostrophes keep a word together ("Alice's"); anything else parts words.
    if (!any && u != '\'' && u != 0x2019 && !words.back().empty()) words.emplace_back();
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// The tags of the temporary files of an import: a book's parts, and the
// list of imports and the record of a placing. Written only with the books
// folder locked.
constexpr char kPartTempTag[] = "import-";

kw::host::WriteRules ListRules() {
  kw::host::WriteRules rules;
  rules.temp_tag = kListTempTag;
  return rules;
}

// Largest file a placing record may name.
constexpr unsigned long long kMaxBookFileBytes = 1ull << 30;

struct ImportList {
  std::map<std::string, std::vector<std::string>> books;  // key -> names
};

using kw::host::FileResult;
using kw::host::SafeDir;

// A source key as SourceKey makes it: 16 hex digits, '-', 8 hex digits,
// '-', the size in digits, "-s" when the licence was left out.
bool IsSourceKey(const std::string& key) {
  if (key.size() < 27 || key.size() > 48 || key[16] != '-' || key[25] != '-') return false;
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  for (size_t i = 0; i < 25; ++i) {
    if (i != 16 && !hex(key[i])) return false;
  }
  std::string size = key.substr(26);
  if (size.size() > 2 && size.compare(size.size() - 2, 2, "-s") == 0) size.resize(size.size() - 2);
  return !size.empty() && size.find_first_not_of("0123456789") == std::string::npos;
}

// A name a book's file can have in the books folder: a valid 8.3 name in
// capitals, no device name, no path.
bool IsBookName(const std::string& name) {
  if (!kw::host::IsValidDosName(name) || kw::host::UpperAscii(name) != name) return false;
  return !kw::host::IsDosDeviceName(name.substr(0, name.find('.')));
}

// The records of `text`; a record with anything else than book names is
// dropped (its book, when still there, is found again by its text).
ImportList ParseImportList(const std::string& text) {
  ImportList list;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::istringstream words(text.substr(pos, end - pos));
    pos = end + 1;
    std::string key, name;
    if (!(words >> key) || !IsSourceKey(key)) continue;
    std::vector<std::string> names;
    bool good = true;
    while (good && words >> name) {
      good = IsBookName(name);
      names.push_back(name);
    }
    if (good && !names.empty()) list.books[key] = names;
  }
  return list;
}

// Reads the folder's list of imports. Missing, or something else than a
// regular file (a link, a pipe, a device): an empty list, the entry replaced
// when the list is written. False with a message when it cannot be read or
// is too large: the import must not replace it.
bool ReadImportList(const SafeDir& books, ImportList* list, std::string* error) {
  std::string text;
  int err = 0;
  FileResult r = kw::host::ReadRegularAt(books.fd(), kImportList, kMaxImportListBytes, &text, &err);
  if (r == FileResult::Ok) {
    *list = ParseImportList(text);
    return true;
  }
  if (r == FileResult::Missing || r == FileResult::NotRegular) return true;
  *error = "the list of imports " + books.Shown(kImportList) + " " +
           (r == FileResult::Folder ? std::string("is a folder")
                                    : "cannot be used (" + kw::host::DescribeResult(r, err, kMaxImportListBytes) + ")") +
           "; nothing was imported";
  return false;
}

// An entry of the books folder: its host name and type.
struct Present {
  std::string host_name;
  mode_t type = 0;
};

// The folder's entries by upper-cased name.
bool FolderNames(const SafeDir& books, std::map<std::string, Present>* names, std::string* error) {
  std::vector<kw::host::FolderEntry> entries;
  if (!kw::host::ListFolder(books.fd(), &entries)) {
    *error = Errno("cannot read the books folder " + books.shown());
    return false;
  }
  for (kw::host::FolderEntry& e : entries) names->emplace(Upper(e.name), Present{e.name, e.type});
  return true;
}

// True when entry `name` of `dir` is a regular file holding just `bytes`;
// read without blocking, never more than its size.
bool SameFile(int dir, const std::string& name, std::string_view bytes) {
  kw::host::UniqueFd fd = kw::host::OpenBeneath(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  struct stat st;
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<unsigned long long>(st.st_size) != bytes.size())
    return false;
  std::string data;
  int err = 0;
  return kw::host::ReadBounded(fd.get(), bytes.size(), &data, &err) == FileResult::Ok && data == bytes;
}

// A file's size and checksum as the record of a placing has them.
std::string PartSum(std::string_view bytes) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%zu %08lx", bytes.size(), static_cast<unsigned long>(Crc32(0, bytes)));
  return buf;
}

// Takes back what a killed placing left: files named by its record that no
// import lists and that still hold what the record says, the record itself
// and every temporary file of an import. Called with the folder locked, so
// that no import is under way.
void RemoveLeftovers(const SafeDir& books, const ImportList& list) {
  const int dir = books.fd();
  std::string text;
  int err = 0;
  FileResult r = kw::host::ReadRegularAt(dir, kPlacingRecord, kMaxImportListBytes, &text, &err);
  if (r == FileResult::Ok) {
    std::set<std::string> listed;
    for (const auto& [k, names] : list.books) listed.insert(names.begin(), names.end());
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string name, size, crc;
      if (!(words >> name >> size >> crc) || !IsBookName(name) || listed.count(name)) continue;
      unsigned long long want = std::strtoull(size.c_str(), nullptr, 10);
      if (want > kMaxBookFileBytes) continue;
      kw::host::UniqueFd fd = kw::host::OpenBeneath(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
      struct stat st;
      std::string data;
      if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
          static_cast<unsigned long long>(st.st_size) != want ||
          kw::host::ReadBounded(fd.get(), want, &data, &err) != FileResult::Ok || PartSum(data) != size + " " + crc)
        continue;
      kw::host::RemoveAt(dir, name);
    }
  }
  if (r != FileResult::Missing) kw::host::RemoveAt(dir, kPlacingRecord);
  // The temporary files of imports, and those of imports before the safe
  // file layer (.kwimport-*), in one look at the folder.
  const std::string part = std::string(kw::host::kTempPrefix) + kPartTempTag;
  const std::string list_temp = std::string(kw::host::kTempPrefix) + kListTempTag;
  std::vector<kw::host::FolderEntry> entries;
  if (!kw::host::ListFolder(dir, &entries)) return;
  for (const kw::host::FolderEntry& e : entries) {
    if (e.type == S_IFDIR) continue;
    if (e.name.rfind(part, 0) == 0 || e.name.rfind(list_temp, 0) == 0 || e.name.rfind(".kwimport-", 0) == 0)
      kw::host::RemoveAt(dir, e.name);
  }
  kw::host::FlushFolder(dir);
}

// Files written to hidden temporary files and then given their names; taken
// back again unless committed.
class Transaction {
 public:
  explicit Transaction(const SafeDir& dir) : dir_(dir) {}
  ~Transaction() {
    for (const std::string& t : temps_) kw::host::RemoveAt(dir_.fd(), t);
    if (!committed_) {
      bool all = true;
      for (const std::string& f : finals_) all = kw::host::RemoveAt(dir_.fd(), f) && all;
      // A file that stayed is left to the next import, which knows it by the
      // record.
      if (record_ && all) kw::host::RemoveAt(dir_.fd(), kPlacingRecord);
    }
  }

  // Writes `bytes` into a new temporary file, flushed to the disk.
  bool Write(std::string_view bytes, std::string* temp, std::string* error) {
    kw::host::TempFile t = kw::host::CreateTempAt(dir_.fd(), kPartTempTag);
    if (!t.fd.ok()) {
      *error = Errno("cannot write into " + dir_.shown());
      return false;
    }
    temps_.push_back(t.name);
    mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(t.fd.get(), 0666 & ~mask) == 0 && kw::host::WriteAllAndFlush(t.fd.get(), bytes);
    int saved = errno;
    if (::close(t.fd.Release()) != 0 && ok) {
      ok = false;
      saved = errno;
    }
    if (!ok) {
      errno = saved;
      *error = Errno("cannot write the book into " + dir_.shown());
      return false;
    }
    *temp = t.name;
    return true;
  }

  // Writes the record of the placing: what the names will hold.
  bool Record(const std::string& text, std::string* error) {
    record_ = true;
    int err = 0;
    FileResult r = kw::host::WriteAtomicAt(dir_.fd(), kPlacingRecord, text, ListRules(), &err);
    if (r != FileResult::Ok) {
      *error = "cannot write " + dir_.Shown(kPlacingRecord) + ": " + kw::host::DescribeResult(r, err);
      return false;
    }
    return true;
  }

  // Gives temporary file `temp` the name `name`, which must be free: it
  // fails where a file of that name appeared meanwhile.
  bool Name(const std::string& temp, const std::string& name, std::string* error) {
    if (!kw::host::RenameNoReplaceAt(dir_.fd(), temp, name)) {
      *error = Errno("cannot name the book " + dir_.Shown(name));
      return false;
    }
    temps_.erase(std::find(temps_.begin(), temps_.end(), temp));
    finals_.push_back(name);
    return true;
  }

  // Writes the list of imports: from now on the book is there.
  bool WriteList(const std::string& text, std::string* error) {
    int err = 0;
    FileResult r = kw::host::WriteAtomicAt(dir_.fd(), kImportList, text, ListRules(), &err);
    if (r != FileResult::Ok) {
      *error = "cannot write " + dir_.Shown(kImportList) + ": " + kw::host::DescribeResult(r, err);
      return false;
    }
    return true;
  }

  void Commit() {
    committed_ = true;
    if (record_) kw::host::RemoveAt(dir_.fd(), kPlacingRecord);
    kw::host::FlushFolder(dir_.fd());
  }

 private:
  SafeDir dir_;
  std::vector<std::string> temps_, finals_;
  bool record_ = false;
  bool committed_ = false;
};

}  // namespace

std::string BookStem(const std::string& title, std::string_view file_name, size_t length) {
  std::vector<std::string> words = AsciiWords(title);
  if (words.empty()) {
    std::string name(file_name.substr(file_name.find_last_of('/') + 1));
    size_t dot = name.find('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    words = AsciiWords(name);
  }
  if (words.size() > 1 && (words[0] == "THE" || words[0] == "A" || words[0] == "AN")) words.erase(words.begin());
  std::string stem;
  for (const std::string& w : words) stem += w;
  stem = stem.substr(0, length);
  if (stem.empty()) stem = "BOOK";
  if (kw::host::IsDosDeviceName(stem) || stem == "CLOCK") stem += '_';
  return stem;
}

std::vector<std::string> BookFileNames(const std::string& stem, int k, size_t count, const std::string& ext) {
  if (count == 0 || k < 1) return {};
  std::string suffix = k == 1 ? "" : std::to_string(k);
  size_t width = count == 1 ? 0 : std::to_string(count).size();
  if (width + suffix.size() >= 8 || stem.empty()) return {};
  std::string base = stem.substr(0, 8 - width - suffix.size()) + suffix;
  std::vector<std::string> names =
      count == 1 ? std::vector<std::string>{base + "." + ext} : kwtools::PartNames(base + "." + ext, count);
  for (const std::string& n : names) {
    if (!IsBookName(n)) return {};
  }
  return names;
}

std::string SourceKey(std::string_view source, bool strip_licence) {
  uint64_t fnv = 1469598103934665603ull;
  for (unsigned char c : source) fnv = (fnv ^ c) * 1099511628211ull;
  unsigned long crc = Crc32(0, source);
  char buf[80];
  std::snprintf(buf, sizeof buf, "%016llx-%08lx-%zu%s", static_cast<unsigned long long>(fnv), crc,
                source.size(), strip_licence ? "-s" : "");
  return buf;
}

namespace {

// The text of one of the book's files: a piece of the book's text, after
// the line that names where it begins when it has one.
struct Body {
  std::string owned;       // the context line and the piece, when the part has a context line
  std::string_view piece;  // else the piece of the book's text
  operator std::string_view() const { return owned.empty() ? piece : std::string_view(owned); }
};

// The texts of the book's files, each made when it is wanted, so that a long
// book is not held twice.
class Bodies {
 public:
  Bodies(const std::string& text, std::vector<kwtools::SplitPart> parts) : text_(text), parts_(std::move(parts)) {}
  size_t size() const { return parts_.size(); }
  Body operator[](size_t i) const {
    const kwtools::SplitPart& p = parts_[i];
    Body b;
    b.piece = std::string_view(text_).substr(p.begin, p.end - p.begin);
    if (!p.context.empty()) b.owned = p.context + std::string(b.piece);
    return b;
  }

 private:
  const std::string& text_;
  std::vector<kwtools::SplitPart> parts_;
};

// The parts of the book's files: the whole text, or its parts when it does
// not fit the page table in every font, each with the line that names where
// it begins when it begins inside a chapter.
bool BookFiles(const ImportedBook& book, const PlaceOptions& options, std::vector<kwtools::SplitPart>* files,
               std::string* error) {
  std::vector<kwtools::SplitPart>& parts = *files;
  if (!options.split.fonts.empty()) {
    std::string why;
    if (!kwtools::SplitText(book.text, book.headings, options.split, &parts, &why)) {
      *error = "cannot lay the book out to split it: " + why;
      return false;
    }
  }
  if (parts.empty()) {
    kwtools::SplitPart whole;
    whole.end = book.text.size();
    parts.push_back(whole);
  }
  return true;
}

// The names for a new book of `bodies` (or, with `*adopt` set, of the same
// book already there under them): its old names when it had some and they
// are free, else the first free candidate of its stem. Empty when none is free.
std::vector<std::string> ChooseNames(const SafeDir& books, const std::string& stem,
                                     const Bodies& bodies, const std::vector<std::string>* old,
                                     const std::map<std::string, Present>& present,
                                     const std::set<std::string>& claimed, const std::string& extension,
                                     bool* adopt) {
  *adopt = false;
  auto taken = [&](const std::string& n) { return present.count(Upper(n)) || claimed.count(Upper(n)); };
  if (old && old->size() == bodies.size() && std::none_of(old->begin(), old->end(), taken)) return *old;
  for (int k = 1; k < 10000; ++k) {
    std::vector<std::string> candidate = BookFileNames(stem, k, bodies.size(), extension);
    if (candidate.empty()) {
      // No room left for the stem: a longer number leaves less.
      if ((bodies.size() == 1 ? 0 : std::to_string(bodies.size()).size()) + std::to_string(k + 1).size() >= 8) break;
      continue;
    }
    bool free = true, same = true;
    for (size_t i = 0; i < candidate.size(); ++i) {
      auto it = present.find(Upper(candidate[i]));
      bool exists = it != present.end();
      free = free && !taken(candidate[i]);
      same = same && exists && it->second.type == S_IFREG && !claimed.count(Upper(candidate[i])) &&
             SameFile(books.fd(), it->second.host_name, bodies[i]);
    }
    // A book already in the folder with the same text (imported before the
    // list of imports knew it) is taken as it is.
    *adopt = same;
    if (free || same) return candidate;
  }
  return {};
}

std::string ImportListText(const ImportList& list) {
  std::string text;
  for (const auto& [k, names] : list.books) {
    text += k;
    for (const std::string& n : names) text += " " + n;
    text += "\n";
  }
  return text;
}

}  // namespace

bool FindPlacedBook(const SafeDir& books, std::string_view source, bool strip_licence, PlacedBook* placed) {
  return FindPlacedBookByKey(books, SourceKey(source, strip_licence), placed);
}

bool FindPlacedBookByKey(const SafeDir& books, const std::string& key, PlacedBook* placed) {
  *placed = PlacedBook{};
  if (!books.ok()) return false;
  kw::host::FolderLock lock(books.fd());
  ImportList list;
  std::string error;
  if (!ReadImportList(books, &list, &error)) return false;
  // An import that finds its book takes away what a killed one left, as a
  // placing does.
  RemoveLeftovers(books, list);
  auto known = list.books.find(key);
  if (known == list.books.end()) return false;
  std::map<std::string, Present> present;
  if (!FolderNames(books, &present, &error)) return false;
  for (const std::string& n : known->second) {
    auto it = present.find(Upper(n));
    if (it == present.end() || it->second.type != S_IFREG) return false;
  }
  placed->names = known->second;
  placed->already_there = true;
  return true;
}

bool PlaceBook(const SafeDir& books, std::string_view source, std::string_view file_name,
               const ImportedBook& book, const PlaceOptions& options, PlacedBook* placed,
               std::string* error) {
  *placed = PlacedBook{};
  if (!books.ok()) {
    *error = "the books folder is not there";
    return false;
  }
  kw::host::FolderLock lock(books.fd());
  ImportList list;
  if (!ReadImportList(books, &list, error)) return false;
  RemoveLeftovers(books, list);
  std::map<std::string, Present> present;
  if (!FolderNames(books, &present, error)) return false;
  std::string key = options.source_key.empty() ? SourceKey(source, options.strip_licence) : options.source_key;
  auto known = list.books.find(key);
  const std::vector<std::string>* old = known == list.books.end() ? nullptr : &known->second;
  auto there = [&](const std::string& n) {
    auto it = present.find(Upper(n));
    return it != present.end() && it->second.type == S_IFREG;
  };
  if (old && std::all_of(old->begin(), old->end(), there)) {
    placed->names = *old;
    placed->already_there = true;
    return true;
  }

  std::vector<kwtools::SplitPart> parts;
  if (!BookFiles(book, options, &parts, error)) return false;
  Bodies bodies(book.text, std::move(parts));
  std::set<std::string> claimed;
  for (const auto& [k, names] : list.books) {
    if (k != key) {
      for (const std::string& n : names) claimed.insert(Upper(n));
    }
  }
  bool adopt = false;
  std::vector<std::string> names = ChooseNames(books, BookStem(book.title, file_name, 8), bodies, old, present,
                                               claimed, options.extension, &adopt);
  if (names.empty()) {
    *error = "no free name for the book in " + books.shown();
    return false;
  }

  // Every file written whole before any gets its name, the record of the
  // placing before the first name is given, the list of imports last.
  Transaction t(books);
  std::vector<std::string> temps(names.size());
  std::string record;
  for (size_t i = 0; !adopt && i < names.size(); ++i) {
    if (!t.Write(bodies[i], &temps[i], error)) return false;
    record += names[i] + " " + PartSum(bodies[i]) + "\n";
  }
  if (!adopt && !t.Record(record, error)) return false;
  for (size_t i = 0; !adopt && i < names.size(); ++i) {
    if (!t.Name(temps[i], names[i], error)) return false;
  }
  list.books[key] = names;
  if (!t.WriteList(ImportListText(list), error)) return false;
  t.Commit();
  placed->names = names;
  return true;
}

}  // namespace kwimport
