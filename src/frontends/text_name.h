// The name of the text being read, as the frontends show it in their title.
#pragma once

#include <string>

namespace kw::host {

// True for a file the program opens for reading that is the text being read:
// any name but KW's own files (configuration .CFG, page index .KWP, last-text
// file .SAV, fonts .FNT). `dos_path` as the program passed it.
bool IsTextName(const char* dos_path);
// The name part of a DOS or host path (after the last '\', '/' or ':').
std::string NamePart(const std::string& path);

}  // namespace kw::host
