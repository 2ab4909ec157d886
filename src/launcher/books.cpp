#include "launcher/books.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <utility>

#include "host/file_io.h"
#include "books/book_import.h"
#include "books/library.h"
#include "books/library_config.h"
#include "books/library_setup.h"
#include "reader/page_index_format.h"

namespace kw::launcher {

namespace {

// The tag of the temporary files KW.SAV is written through.
constexpr char kSavTempTag[] = "sav-";

// The DOS folder of `exe` with its trailing backslash.
std::string ProgramDirOf(const std::string& exe) { return exe.substr(0, exe.rfind('\\') + 1); }

// A set-up of the library: a program beside `exe` and its configuration.
struct Setup {
  std::string exe;
  kwimport::LibrarySetup library;
};

// The set-ups of the library of `exe`: its own first, then one for each
// other code page whose configuration lies beside it and names that code page.
bool ReadSetups(const host::DosDrives& drives, const std::string& exe, bool strip_licence,
                std::vector<Setup>* setups, std::string* error) {
  setups->push_back({exe, {}});
  if (!kwimport::ReadLibrarySetup(drives, exe, strip_licence, &setups->front().library, error)) return false;
  const kwtools::CodePage own = setups->front().library.import.code_page;
  for (kwtools::CodePage cp : kwimport::SetupCodePages()) {
    std::string other = kwimport::CodePageExe(exe, cp);
    if (cp == own || other == exe) continue;
    std::string cfg = kwimport::ConfigPathOf(other);
    if (drives.Resolve(cfg.c_str(), true).empty()) continue;
    Setup s{other, {}};
    std::string why;
    // A set-up that cannot be read, or is for another code page, is none.
    if (!kwimport::ReadLibrarySetup(drives, other, strip_licence, &s.library, &why) ||
        s.library.import.code_page != cp)
      continue;
    setups->push_back(std::move(s));
  }
  return true;
}

// The books folder's list of books written in another code page than the
// library's own: "NAME.TXT cp866" lines, so that the set-up that reads them
// is known again when one is the last text read.
constexpr char kCodePageList[] = ".kwpages";

std::map<std::string, std::string> ReadCodePageList(const host::SafeDir& books) {
  std::map<std::string, std::string> list;
  std::string text;
  int err = 0;
  if (!books.ok() || host::ReadRegularAt(books.fd(), kCodePageList, 1 << 20, &text, &err) != host::FileResult::Ok)
    return list;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    size_t blank = line.find(' ');
    if (blank != std::string::npos && blank > 0) list[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return list;
}

// Notes the code page of a placed book's files (none: the library's own),
// with the books folder locked as an import locks it, so that the list's
// temporary file is one an import knows.
bool NoteCodePage(const host::SafeDir& books, const std::vector<std::string>& names, const char* code_page,
                  std::string* error) {
  host::FolderLock lock(books.fd());
  std::map<std::string, std::string> list = ReadCodePageList(books);
  size_t before = list.size();
  bool changed = false;
  // Books deleted since: their names may be taken by other files.
  for (auto it = list.begin(); it != list.end();) {
    struct stat st;
    const bool there = it->first.find('/') == std::string::npos &&
                       ::fstatat(books.fd(), it->first.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    it = there ? std::next(it) : list.erase(it);
  }
  for (const std::string& name : names) {
    if (code_page) {
      changed = changed || list[name] != code_page;
      list[name] = code_page;
    } else {
      changed = list.erase(name) > 0 || changed;
    }
  }
  if (!changed && list.size() == before) return true;
  std::string text;
  for (const auto& [name, cp] : list) text += name + " " + cp + "\n";
  host::WriteRules rules;
  rules.temp_tag = kwimport::kListTempTag;
  int err = 0;
  host::FileResult r = host::WriteAtomicAt(books.fd(), kCodePageList, text, rules, &err);
  if (r != host::FileResult::Ok) *error = "cannot write " + books.Shown(kCodePageList) + ": " + host::DescribeResult(r, err);
  return r == host::FileResult::Ok;
}

// "12 characters not in cp437: ☃ 5, ✓ 7": every character, most frequent first.
std::string Losses(const kwtools::ConvertResult& c) {
  std::vector<std::pair<size_t, char32_t>> chars;
  for (const auto& [u, n] : c.not_in_code_page_chars) chars.emplace_back(n, u);
  std::stable_sort(chars.begin(), chars.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::string s = std::to_string(c.not_in_code_page) + (c.not_in_code_page == 1 ? " character" : " characters") +
                  " not in " + kwtools::CodePageName(c.code_page) + ":";
  for (const auto& [n, u] : chars) {
    s += ' ';
    if (u < 0x80) {
      s += static_cast<char>(u);
    } else if (u < 0x800) {
      s += static_cast<char>(0xC0 | (u >> 6));
      s += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      s += static_cast<char>(0xE0 | (u >> 12));
      s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      s += static_cast<char>(0xF0 | (u >> 18));
      s += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      s += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      s += static_cast<char>(0x80 | (u & 0x3F));
    }
    if (n > 1) s += " " + std::to_string(n);
    if (s.size() > 400) {
      s += " ...";
      break;
    }
  }
  return s;
}

// The book's line of the report: where it went, and what the import did.
std::string ReportLine(const std::string& path, const std::string& first, const kwimport::ImportedBook& book,
                       const kwimport::PlacedBook& placed, bool own) {
  std::string line = path + ": " + first;
  if (placed.names.size() > 1) line += " (" + std::to_string(placed.names.size()) + " parts)";
  line += placed.already_there ? ", already in the library" : ", imported";
  if (!own) line += std::string(" in ") + kwtools::CodePageName(book.conversion.code_page);
  if (placed.already_there) return line;
  if (book.conversion.not_in_code_page) line += "; " + Losses(book.conversion);
  return line + kwimport::ImportNotes(book);
}

// Imports the book of `file` and places it into the library of the set-up
// whose code page it was written in (`*setup`). False with the message in
// `error`.
// `key` is the source's key (SourceKey), made before the import so that the
// import may give back the bytes it has read, and a long text and its DOS
// text are not held whole together.
bool ImportAndPlace(const std::string& path, kwtools::FileBytes* file, const std::string& key,
                    const std::vector<Setup>& setups, kwimport::ImportOptions* import,
                    kwimport::ImportedBook* book, const Setup** setup, kwimport::PlacedBook* placed,
                    std::string* error) {
  std::string_view bytes = file->view();
  import->consumed = [file](size_t offset) { file->Release(offset); };
  *book = kwimport::ImportBook(bytes, path, *import);
  if (book->fault != kwimport::ImportFault::None) {
    *error = path + ": " + book->error;
    return false;
  }
  for (const Setup& s : setups) {
    if (s.library.import.code_page == book->conversion.code_page) {
      *setup = &s;
      break;
    }
  }
  // The bytes the import gave back read as zeros now: PlaceBook has the
  // source's key and does not read them.
  kwimport::PlaceOptions place = (*setup)->library.place;
  place.source_key = key;
  std::string why;
  if (!kwimport::PlaceBook((*setup)->library.books, bytes, path, *book, place, placed, &why)) {
    *error = path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace

bool ImportBooks(const LauncherOptions& options, const host::DosDrives& drives, const std::string& exe,
                 ImportReport* report, std::string* error) {
  std::vector<Setup> setups;
  if (!ReadSetups(drives, exe, options.strip_licence, &setups, error)) return false;
  kwimport::ImportOptions import = setups.front().library.import;
  for (const Setup& s : setups) import.code_pages.push_back(s.library.import.code_page);
  for (const std::string& path : options.books) {
    std::string why;
    kwtools::FileBytes file;
    if (!ReadRegularFile(path, kMaxBookBytes, &file, &why)) {
      *error = why;
      return false;
    }
    kwimport::ImportedBook book;
    kwimport::PlacedBook placed;
    const Setup* setup = &setups.front();
    const std::string key = kwimport::SourceKey(file.view(), setup->library.place.strip_licence);
    // A book the library holds already is not converted again where one
    // library (one code page) can hold it: its names are all that is needed.
    const bool known = setups.size() == 1 && kwimport::FindPlacedBookByKey(setup->library.books, key, &placed);
    if (!known && !ImportAndPlace(path, &file, key, setups, &import, &book, &setup, &placed, error)) return false;
    const bool own = setup == &setups.front();
    if (!NoteCodePage(setup->library.books, placed.names,
                      own ? nullptr : kwtools::CodePageName(book.conversion.code_page), &why)) {
      *error = path + ": " + why;
      return false;
    }
    std::string first = std::string(kwimport::kBooksFolder) + "\\" + placed.names.front();
    if (report->first.empty()) {
      report->first = first;
      report->exe = setup->exe;
    }
    if (book.conversion.not_in_code_page && !placed.already_there) {
      report->losses.push_back(path + ": " + Losses(book.conversion));
    }
    report->lines.push_back(ReportLine(path, first, book, placed, own));
  }
  return true;
}

std::string ExeForLastText(const host::DosDrives& drives, const std::string& exe) {
  std::string last;
  int err = 0;
  if (drives.ReadWholeFile((ProgramDirOf(exe) + "KW.SAV").c_str(), 4096, &last, &err) != host::FileResult::Ok)
    return exe;
  last = last.substr(0, last.find_first_of("\r\n"));
  const std::string folder = std::string(kwimport::kBooksFolder) + "\\";
  if (last.size() <= folder.size() || last.compare(0, folder.size(), folder) != 0) return exe;
  host::SafeDir books(drives.OpenFolderFd(kwimport::kBooksFolder), kwimport::kBooksFolder);
  if (!books.ok()) return exe;
  std::string name = last.substr(folder.size());
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::map<std::string, std::string> list = ReadCodePageList(books);
  auto it = list.find(name);
  if (it == list.end()) return exe;
  auto cp = kwtools::ParseCodePage(it->second);
  if (!cp) return exe;
  std::string other = kwimport::CodePageExe(exe, *cp);
  return drives.Resolve(kwimport::ConfigPathOf(other).c_str(), true).empty() ? exe : other;
}

bool SetLastText(const host::DosDrives& drives, const std::string& exe, const std::string& dos_path,
                 std::string* error) {
  std::string sav_dos = ProgramDirOf(exe) + kLastTextFile;
  // Launchers write KW.SAV one at a time, holding the program folder's
  // lock, so that the temporary file a killed one left is known as such.
  std::string folder = ProgramDirOf(exe);
  if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  host::UniqueFd dir = drives.OpenFolderFd(folder.c_str());
  if (!dir.ok()) {
    *error = "cannot write " + sav_dos + ": the program's folder is not there";
    return false;
  }
  host::FolderLock lock(dir.get());
  host::RemoveTempFilesAt(dir.get(), kSavTempTag);
  host::WriteRules rules;
  rules.temp_tag = kSavTempTag;
  int err = 0;
  host::FileResult r = drives.WriteWholeFile(sav_dos.c_str(), dos_path + "\r\n", &err, rules);
  if (r == host::FileResult::Ok || r == host::FileResult::ReadOnly) return true;  // read-only: kept
  *error = "cannot write " + sav_dos + ": " +
           (r == host::FileResult::Missing ? std::string("the program's folder is not there")
                                           : host::DescribeResult(r, err));
  return false;
}

}  // namespace kw::launcher
