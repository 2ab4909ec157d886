#include "launcher/books.h"

#include "host/file_io.h"
#include "books/book_import.h"
#include "books/library.h"
#include "books/library_setup.h"

namespace kw::launcher {

namespace {

// The tag of the temporary files KW.SAV is written through.
constexpr char kSavTempTag[] = "sav-";

// The DOS folder of `exe` with its trailing backslash.
std::string ProgramDirOf(const std::string& exe) { return exe.substr(0, exe.rfind('\\') + 1); }

}  // namespace

bool ImportBooks(const LauncherOptions& options, const host::DosDrives& drives, const std::string& exe,
                 ImportReport* report, std::string* error) {
  kwimport::LibrarySetup setup;
  if (!kwimport::ReadLibrarySetup(drives, exe, options.strip_licence, &setup, error)) return false;
  for (const std::string& path : options.books) {
    std::string bytes, why;
    if (!ReadRegularFile(path, kMaxBookBytes, &bytes, &why)) {
      *error = why;
      return false;
    }
    kwimport::ImportedBook book = kwimport::ImportBook(bytes, path, setup.import);
    if (book.fault != kwimport::ImportFault::None) {
      *error = path + ": " + book.error;
      return false;
    }
    kwimport::PlacedBook placed;
    if (!kwimport::PlaceBook(setup.books, bytes, path, book, setup.place, &placed, &why)) {
      *error = path + ": " + why;
      return false;
    }
    std::string first = std::string(kwimport::kBooksFolder) + "\\" + placed.names.front();
    if (report->first.empty()) report->first = first;
    std::string line = path + ": " + first;
    if (placed.names.size() > 1) line += " (" + std::to_string(placed.names.size()) + " parts)";
    line += placed.already_there ? ", already in the library" : ", imported";
    report->lines.push_back(line);
  }
  return true;
}

bool SetLastText(const host::DosDrives& drives, const std::string& exe, const std::string& dos_path,
                 std::string* error) {
  std::string sav_dos = ProgramDirOf(exe) + "KW.SAV";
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
