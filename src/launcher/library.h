// The reader's own library: the DOS drive C: of a run without --drive for
// C:, a folder in the user's data directory made from the installed default
// set-up on the first run.
#pragma once

#include <string>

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

// Makes sure that `library` is a library: when it does not exist, it is made
// whole from `setup` (copied into a temporary folder beside it, which is
// then renamed: an interrupted first run leaves no half library) with an
// empty BOOKS folder; when it exists, files of the set-up's program folder (and its folders)
// that are missing there (KW.cfg, a font) are copied again and a missing
// BOOKS folder is made; nothing there is ever replaced, so a user's edited
// KW.cfg stays. A set-up's KW.SAV and page-index files (.KWP) are never
// copied: the reader's state is the user's. An empty `setup` makes a library
// without fonts. False with a message in `error`.
bool PrepareLibrary(const std::string& library, const std::string& setup, std::string* error);

}  // namespace kw::launcher
