// Text from outside (a file's name, a book's entry or title, a font's name)
// as the PC side's messages show it: on one line, with nothing a terminal
// would take as a command. kw, kwtext and kwfont print every message
// through here.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace kw::host {

// `text` with each control character (below 0x20, 0x7F, and U+0080..U+009F)
// and each byte that is not part of a valid UTF-8 character written as \xNN,
// so that the result is one line that a terminal shows as it stands. Other
// characters, a backslash included, stay as they are.
std::string OneLine(std::string_view text);

// Prints `prefix` (the program's own words, "kw: "), OneLine(text) and a
// line break on `out`.
void PrintLine(std::FILE* out, std::string_view prefix, std::string_view text);

}  // namespace kw::host
