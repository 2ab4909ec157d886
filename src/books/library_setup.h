// What a reader's library asks of the books imported into it: the code page,
// fonts and window of the configuration beside the program, and the books
// folder C:\BOOKS. Shared by the launcher (kw BOOK...) and the browser's host.
#pragma once

#include <string>

#include "host/dos_drives.h"
#include "books/book_import.h"
#include "books/library.h"

namespace kwimport {

// Largest book file imported.
inline constexpr size_t kMaxBookBytes = 256u << 20;

// The books folder of a library, on drive C:, and its name in the library.
inline constexpr char kBooksFolder[] = "C:\\BOOKS";
inline constexpr char kBooksFolderName[] = "BOOKS";

struct LibrarySetup {
  ImportOptions import;   // code_page and strip_licence
  PlaceOptions place;     // the split for the text fonts and window, the extension
  kw::host::SafeDir books;  // C:\BOOKS, held open (shown as its host path)
};

// Reads the configuration beside `exe` (argument 0 of the program, a DOS
// path; its .cfg) on `drives` as ReadReaderConfig does (no file: the
// defaults): the code page the books are converted into, the text fonts
// (host paths) and the title and status fonts' heights and the frame that
// the parts of a split book must fit, the extension of the books' files.
// Makes C:\BOOKS when missing and holds it open, so that nothing swapped
// in for it later is written to. False with a message in `error` ("CFG:
// reason", "cannot make the books folder C:\BOOKS").
bool ReadLibrarySetup(const kw::host::DosDrives& drives, const std::string& exe, bool strip_licence,
                      LibrarySetup* setup, std::string* error);

// Makes sure that host folder `library` is a library: when it does not
// exist, it is made whole from the set-up folder `setup` in a folder
// `.kw-new-*` beside it, which is then renamed (an interrupted first run
// leaves no half library), with an empty BOOKS folder; when it exists, files
// of the set-up's program folder KW and its folders (the set-ups for other
// code pages) that are missing there (KW.cfg, a font) are copied again and a
// missing BOOKS folder is made; nothing there is ever
// replaced, so a user's edited KW.cfg stays. A set-up's KW.SAV and
// page-index files (.KWP) are never copied: the reader's state is the user's.
// First runs take the lock of the folder holding the library, one at a
// time, and remove the `.kw-new-*` folders that killed runs left there
// (links in them removed, never followed). Everything is written through the
// safe file layer: a file of the set-up is copied under a temporary name and
// named only where the name is still free. An empty `setup` makes a library
// without fonts. False with a message in `error`.
bool PrepareLibrary(const std::string& library, const std::string& setup, std::string* error);

}  // namespace kwimport
