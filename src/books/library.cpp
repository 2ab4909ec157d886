#include "books/library.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "convert/codepage.h"
#include "books/checksum.h"

namespace kwimport {

namespace {

constexpr char kImportList[] = ".kwbooks";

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

struct ImportList {
  std::map<std::string, std::vector<std::string>> books;  // key -> names
};

ImportList ReadImportList(const std::string& path) {
  ImportList list;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, name;
    if (!(words >> key)) continue;
    std::vector<std::string> names;
    while (words >> name) names.push_back(name);
    if (!names.empty()) list.books[key] = names;
  }
  return list;
}

std::set<std::string> FolderNames(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d)) names.insert(Upper(e->d_name));
    ::closedir(d);
  }
  return names;
}

bool SameFile(const std::string& path, std::string_view bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return data == bytes;
}

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// Flushes `fd` to the disk. Not in the browser: there, the C library's
// flush would write the whole drive to the browser's storage in the middle
// of placing a book; the page writes it, all the book's files or none, once
// the book is placed.
int Flush(int fd) {
#ifdef __EMSCRIPTEN__
  (void)fd;
  return 0;
#else
  return ::fsync(fd);
#endif
}

// Files written to hidden temporary files and then linked to their names;
// removed again unless committed.
class Transaction {
 public:
  explicit Transaction(std::string dir) : dir_(std::move(dir)) {}
  ~Transaction() {
    for (const std::string& t : temps_) ::unlink(t.c_str());
    if (!committed_) {
      for (const std::string& f : finals_) ::unlink(f.c_str());
    }
  }

  // Writes `bytes` into a new temporary file, flushed to the disk.
  bool Write(std::string_view bytes, std::string* temp, std::string* error) {
    // A number of its own before mkstemp's letters: where the C library
    // makes those from a clock that moves only once a millisecond (the
    // browser's), files made within one would all try the same name.
    static unsigned made = 0;
    std::string tmpl = dir_ + "/.kwimport-" + std::to_string(++made) + "-XXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0) {
      *error = Errno("cannot write into " + dir_);
      return false;
    }
    temps_.push_back(tmpl);
    mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = ENOSPC;
        ok = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (ok && Flush(fd) != 0) ok = false;
    int saved = errno;
    if (::close(fd) != 0 && ok) {
      ok = false;
      saved = errno;
    }
    if (!ok) {
      errno = saved;
      *error = Errno("cannot write the book into " + dir_);
      return false;
    }
    *temp = tmpl;
    return true;
  }

  // Gives temporary file `temp` the name `name`, which must be free: a link
  // fails where a file of that name appeared meanwhile. On a file system
  // without hard links (the browser's), the temporary file is renamed once
  // the name is seen free, while the folder is locked.
  bool Name(const std::string& temp, const std::string& name, std::string* error) {
    std::string final_path = dir_ + "/" + name;
    if (::link(temp.c_str(), final_path.c_str()) != 0) {
      bool no_links = errno == EMLINK || errno == EPERM || errno == ENOSYS || errno == EOPNOTSUPP;
      struct stat st;
      if (no_links && ::lstat(final_path.c_str(), &st) == 0) errno = EEXIST;
      if (!no_links || errno != ENOENT || ::rename(temp.c_str(), final_path.c_str()) != 0) {
        *error = Errno("cannot name the book " + final_path);
        return false;
      }
    }
    finals_.push_back(final_path);
    return true;
  }

  // Replaces file `name` with a temporary file written before.
  bool Replace(const std::string& temp, const std::string& name, std::string* error) {
    std::string final_path = dir_ + "/" + name;
    if (::rename(temp.c_str(), final_path.c_str()) != 0) {
      *error = Errno("cannot write " + final_path);
      return false;
    }
    temps_.erase(std::find(temps_.begin(), temps_.end(), temp));
    return true;
  }

  void Commit() {
    committed_ = true;
    int fd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      Flush(fd);
      ::close(fd);
    }
  }

 private:
  std::string dir_;
  std::vector<std::string> temps_, finals_;
  bool committed_ = false;
};

// The folder's lock, held while the folder's imports are read and written.
class FolderLock {
 public:
  // The folder itself is locked: no lock file is left behind.
  explicit FolderLock(const std::string& dir) {
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

// The names of a book of `count` parts with stem `stem` and `suffix`.
std::vector<std::string> NamesFor(const std::string& stem, const std::string& suffix, size_t count,
                                  const std::string& ext) {
  size_t width = count == 1 ? 0 : count < 10 ? 1 : count < 100 ? 2 : 3;
  std::string base = stem.substr(0, 8 - width - suffix.size()) + suffix;
  if (count == 1) return {base + "." + ext};
  return kwtools::PartNames(base + "." + ext, count);
}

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
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK", "COM1", "COM2", "COM3",
                                         "COM4", "LPT1", "LPT2", "LPT3", "LPT4"};
  for (const char* d : kDevices) {
    if (stem == d) stem += '_';
  }
  return stem;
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

// The texts of the book's files: the whole text, or its parts when it does
// not fit the page table in every font, each with the line that names where
// it begins when it begins inside a chapter.
bool BookFiles(const ImportedBook& book, const PlaceOptions& options, std::vector<std::string>* bodies,
               std::string* error) {
  std::vector<kwtools::SplitPart> parts;
  if (!options.split.fonts.empty()) {
    std::string why;
    if (!kwtools::SplitText(book.text, options.split, &parts, &why)) {
      *error = "cannot lay the book out to split it: " + why;
      return false;
    }
  }
  if (parts.empty()) {
    kwtools::SplitPart whole;
    whole.end = book.text.size();
    parts.push_back(whole);
  }
  for (const kwtools::SplitPart& p : parts) bodies->push_back(p.context + book.text.substr(p.begin, p.end - p.begin));
  return true;
}

// The names for a new book of `bodies` (or, with `*adopt` set, of the same
// book already there under them): its old names when it had some and they
// are free, else the first free candidate of its stem. Empty when none is free.
std::vector<std::string> ChooseNames(const std::string& books_dir, const std::string& stem,
                                     const std::vector<std::string>& bodies, const std::vector<std::string>* old,
                                     const std::set<std::string>& present, const std::set<std::string>& claimed,
                                     const std::string& extension, bool* adopt) {
  *adopt = false;
  auto taken = [&](const std::string& n) { return present.count(Upper(n)) || claimed.count(Upper(n)); };
  if (old && old->size() == bodies.size() && std::none_of(old->begin(), old->end(), taken)) return *old;
  for (int k = 1; k < 10000; ++k) {
    std::vector<std::string> candidate = NamesFor(stem, k == 1 ? "" : std::to_string(k), bodies.size(), extension);
    bool free = true, same = true;
    for (size_t i = 0; i < candidate.size(); ++i) {
      bool exists = present.count(Upper(candidate[i])) > 0;
      free = free && !taken(candidate[i]);
      same = same && exists && !claimed.count(Upper(candidate[i])) &&
             SameFile(books_dir + "/" + candidate[i], bodies[i]);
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

bool FindPlacedBook(const std::string& books_dir, std::string_view source, bool strip_licence,
                    PlacedBook* placed) {
  *placed = PlacedBook{};
  FolderLock lock(books_dir);
  ImportList list = ReadImportList(books_dir + "/" + kImportList);
  auto known = list.books.find(SourceKey(source, strip_licence));
  if (known == list.books.end()) return false;
  std::set<std::string> present = FolderNames(books_dir);
  for (const std::string& n : known->second) {
    if (present.count(Upper(n)) == 0) return false;
  }
  placed->names = known->second;
  placed->already_there = true;
  return true;
}

bool PlaceBook(const std::string& books_dir, std::string_view source, std::string_view file_name,
               const ImportedBook& book, const PlaceOptions& options, PlacedBook* placed,
               std::string* error) {
  *placed = PlacedBook{};
  FolderLock lock(books_dir);
  ImportList list = ReadImportList(books_dir + "/" + kImportList);
  std::set<std::string> present = FolderNames(books_dir);
  std::string key = SourceKey(source, options.strip_licence);
  auto known = list.books.find(key);
  const std::vector<std::string>* old = known == list.books.end() ? nullptr : &known->second;
  if (old && std::all_of(old->begin(), old->end(), [&](const std::string& n) { return present.count(Upper(n)) > 0; })) {
    placed->names = *old;
    placed->already_there = true;
    return true;
  }

  std::vector<std::string> bodies;
  if (!BookFiles(book, options, &bodies, error)) return false;
  std::set<std::string> claimed;
  for (const auto& [k, names] : list.books) {
    if (k != key) {
      for (const std::string& n : names) claimed.insert(Upper(n));
    }
  }
  bool adopt = false;
  std::vector<std::string> names = ChooseNames(books_dir, BookStem(book.title, file_name, 8), bodies, old, present,
                                               claimed, options.extension, &adopt);
  if (names.empty()) {
    *error = "no free name for the book in " + books_dir;
    return false;
  }

  // Every file written whole before any gets its name; the list of imports
  // replaced last.
  Transaction t(books_dir);
  std::vector<std::string> temps(names.size());
  for (size_t i = 0; !adopt && i < names.size(); ++i) {
    if (!t.Write(bodies[i], &temps[i], error)) return false;
  }
  list.books[key] = names;
  std::string list_temp;
  if (!t.Write(ImportListText(list), &list_temp, error)) return false;
  for (size_t i = 0; !adopt && i < names.size(); ++i) {
    if (!t.Name(temps[i], names[i], error)) return false;
  }
  if (!t.Replace(list_temp, kImportList, error)) return false;
  t.Commit();
  placed->names = names;
  return true;
}

}  // namespace kwimport
