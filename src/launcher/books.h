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
  std::vector<std::string> lines;  // one line per book, for --import
};

// Imports options.books into the BOOKS folder of drive C: of `drives` (made
// when missing), in the code page and split for the fonts of the
// configuration beside `exe` (argument 0 of the program; its KW.cfg). Stops
// at the first book that cannot be imported, with "FILE: reason" in `error`
// (the books before it stay imported; nothing of the failed one is left).
bool ImportBooks(const LauncherOptions& options, const host::DosDrives& drives, const std::string& exe,
                 ImportReport* report, std::string* error);

// Writes `dos_path` as the last text read (KW.SAV in the program's folder,
// the folder of `exe`), so that the file selector starts on it. A read-only
// KW.SAV is left as it is. False with a message in `error` when it cannot be
// written.
bool SetLastText(const host::DosDrives& drives, const std::string& exe, const std::string& dos_path,
                 std::string* error);

}  // namespace kw::launcher
