// kw BOOK...: books imported into the library's books folder, and the first
// one made the text the file selector starts on.
#pragma once

#include <string>
#include <vector>

#include "host/dos_drives.h"
#include "books/library_setup.h"
#include "launcher/options.h"

namespace kw::launcher {

// Largest book file read.
using kwimport::kMaxBookBytes;

struct ImportReport {
  std::string first;  // DOS path of the first book's (first part's) file
  // Argument 0 of the program for the first book: `exe`, or the program of
  // the set-up for the first book's code page beside it.
  std::string exe;
  std::vector<std::string> lines;  // one line per book, for --import
  // "FILE: 12 characters not in cp437: ..." for each book that lost some.
  std::vector<std::string> losses;
};

// Imports options.books into the BOOKS folder of drive C: of `drives` (made
// when missing). Each book is written in the code page of one of the
// library's set-ups: the configuration beside `exe` (argument 0 of the
// program; its KW.cfg) and those of the other code pages beside it (KW866.cfg
// for the program KW866.EXE, ...; see kwimport::CodePageExe), the one that
// holds most of the book, and split for that set-up's fonts. A book in a
// right-to-left script is refused. Stops at the first book that cannot be
// imported, with "FILE: reason" in `error` (the books before it stay
// imported; nothing of the failed one is left).
bool ImportBooks(const LauncherOptions& options, const host::DosDrives& drives, const std::string& exe,
                 ImportReport* report, std::string* error);

// The program to run when no book is given: the set-up beside `exe` for the
// code page of the last text read (KW.SAV), when that text is a book that
// was imported into another code page than `exe`'s; else `exe`.
std::string ExeForLastText(const host::DosDrives& drives, const std::string& exe);

// Writes `dos_path` as the last text read (KW.SAV in the program's folder,
// the folder of `exe`), so that the file selector starts on it. A read-only
// KW.SAV is left as it is. False with a message in `error` when it cannot be
// written.
bool SetLastText(const host::DosDrives& drives, const std::string& exe, const std::string& dos_path,
                 std::string* error);

}  // namespace kw::launcher
