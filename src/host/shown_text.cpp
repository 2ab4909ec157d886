#include "host/shown_text.h"

namespace kw::host {

namespace {

// The length of the valid UTF-8 character at `s[i]`, 0 when there is none.
size_t Utf8Length(std::string_view s, size_t i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t u = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (size_t k = 1; k < n; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    u = (u << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are no characters.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (u < kLeast[n] || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return 0;
  if (u >= 0x80 && u <= 0x9F) return 0;  // C1 controls: shown byte by byte
  return n;
}

}  // namespace

std::string OneLine(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    size_t n = Utf8Length(text, i);
    if (n == 0 || b < 0x20 || b == 0x7F) {
      // A C1 control is two bytes, each escaped.
      size_t bytes = n == 0 && b == 0xC2 && i + 1 < text.size() &&
                             static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                             static_cast<unsigned char>(text[i + 1]) <= 0x9F
                         ? 2
                         : 1;
      for (size_t k = 0; k < bytes; ++k) {
        unsigned char c = static_cast<unsigned char>(text[i + k]);
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
      i += bytes;
      continue;
    }
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

void PrintLine(std::FILE* out, std::string_view prefix, std::string_view text) {
  std::string line(prefix);
  line += OneLine(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), out);
}

}  // namespace kw::host
