/*
 * Cuts a path to its last part and tells a text from KW's own files by extension, in either letter
 * case.
 */
#include "frontends/text_name.h"

#include <strings.h>

namespace kw::host {

std::string NamePart(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool IsTextName(const char* dos_path) {
  if (dos_path == nullptr || *dos_path == '\0') return false;
  std::string name = NamePart(dos_path);
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return !name.empty();
  const char* ext = name.c_str() + dot + 1;
  for (const char* own : {"CFG", "KWP", "SAV", "FNT"}) {
    if (strcasecmp(ext, own) == 0) return false;
  }
  // A name whose only dot comes first, such as .TXT, is no text.
  return dot > 0;
}

}  // namespace kw::host
