// What importing a book needs to know of a reader's configuration (KW.cfg):
// the code page of its fonts, its text fonts and the reading view's size,
// and the extension its file selector lists.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "convert/codepage.h"

namespace kwimport {

struct ReaderConfig {
  // [Texts] CodePage: the code page the fonts draw (cp437 when not given).
  kwtools::CodePage code_page = kwtools::CodePage::Cp437;
  std::string code_page_error;  // a CodePage value that names no code page
  // DOS paths of the fonts of the TextFont0..31 slots (each once), and of
  // the title and status fonts.
  std::vector<std::string> text_fonts;
  std::string title_font, status_font;
  bool frame = true;            // [Options] TextFrame
  std::string extension = "TXT";  // of [Texts] TextExt when it is "*.EXT"
};

// Reads the configuration text `cfg` (a DOS text) as the reader does: lines
// "[Section]" and "Key=Value" (blanks around both trimmed, a value in single
// quotes unquoted, ';' starting a comment line), the first entry of a key
// counting. Font paths are Fontdir (default `program_dir`, a DOS directory
// ending in '\') joined with each FontN name.
ReaderConfig ReadReaderConfig(std::string_view cfg, const std::string& program_dir);

// The configuration file of the program `exe` (a DOS path): its extension
// replaced by ".cfg" ("C:\KW\KW.EXE" gives "C:\KW\KW.cfg").
std::string ConfigPathOf(const std::string& exe);

// The program file of a library's set-up for books in code page `cp`, beside
// the program `exe` (a DOS path): "C:\KW\KW.EXE" and cp866 give
// "C:\KW\KW866.EXE", whose configuration KW866.cfg names that code page and
// text fonts that draw it. Latin-1, no DOS code page, gives `exe` itself.
std::string CodePageExe(const std::string& exe, kwtools::CodePage cp);

// The DOS code pages a library may have a set-up for, in the order in which
// a book's code page is chosen among those that hold it equally well.
std::span<const kwtools::CodePage> SetupCodePages();

}  // namespace kwimport
