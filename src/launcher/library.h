// The reader's own library: the DOS drive C: of a run without --drive for
// C:, a folder in the user's data directory made from the installed default
// set-up on the first run.
#pragma once

#include <string>

#include "books/library_setup.h"

namespace kw::launcher {

// The library folder: $XDG_DATA_HOME/kw when XDG_DATA_HOME is an absolute
// path, else $HOME/.local/share/kw; empty when neither is known.
std::string LibraryDir();

// The default set-up this kw was installed or built with: share/kw/setup
// beside the installed bin/ folder, else dos/ beside the binary (a build
// tree); empty when there is none. It holds the program's folder KW/ (KW.cfg
// and the fonts), the welcome texts in TEXTS/ and more books.
std::string SetupDir();

// The DOS folder of the library that imported books go to, and the folder
// whose texts the reader starts on when nothing else is chosen.
inline constexpr char kBooksFolder[] = "BOOKS";
inline constexpr char kWelcomeFolder[] = "TEXTS";
// The program file of the library, argument 0 of the program.
inline constexpr char kLibraryExe[] = "C:\\KW\\KW.EXE";

// Makes the library when missing (kwimport::PrepareLibrary).
using kwimport::PrepareLibrary;

}  // namespace kw::launcher
