// The letters of a UTF-8 text (Latin, Greek and Cyrillic, Ukrainian's
// included), in order, other characters left out: what a text converted into
// a code page and back must keep.
#pragma once

#include <cstddef>
#include <string>

namespace kw::testing {

inline std::u32string Utf8Letters(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t u = n == 1 ? b : b & (0xFF >> (n + 1));
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k) u = (u << 6) | (utf8[i + k] & 0x3F);
    i += n;
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7) ||
        (u >= 0x386 && u <= 0x3CE) || (u >= 0x400 && u <= 0x491))
      out.push_back(u);
  }
  return out;
}

}  // namespace kw::testing
