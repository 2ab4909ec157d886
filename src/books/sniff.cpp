#include "books/sniff.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kwimport {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EndsWithCi(std::string_view name, std::string_view ext) {
  return name.size() >= ext.size() && Lower(name.substr(name.size() - ext.size())) == ext;
}

// Windows-1252's characters for 0x80..0x9F (0 where it has none); above,
// it is ISO 8859-1, whose codes are the Unicode characters themselves.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char32_t Cp1252(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b; }

enum class Script { None, Latin, Greek, Cyrillic };

Script ScriptOf(char32_t u) {
  if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return Script::Latin;
  if (u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7) return Script::Latin;
  if (u >= 0x386 && u <= 0x3CE) return Script::Greek;
  if (u >= 0x400 && u <= 0x45F) return Script::Cyrillic;
  return Script::None;
}

bool IsLetter(char32_t u) { return ScriptOf(u) != Script::None; }

bool IsUpper(char32_t u) {
  if (u < 0x80) return u >= 'A' && u <= 'Z';
  if (u >= 0xC0 && u <= 0xDE) return true;
  if (u >= 0x100 && u <= 0x17F) return u % 2 == 0;
  if (u >= 0x386 && u <= 0x3AB) return true;
  return u >= 0x400 && u <= 0x42F;
}

bool IsLower(char32_t u) { return IsLetter(u) && !IsUpper(u); }

// Punctuation and signs that stand at the edges of words.
bool IsEdgePunctuation(char32_t u) {
  switch (u) {
    case 0xA0: case 0xA1: case 0xA3: case 0xA7: case 0xA9: case 0xAB: case 0xAE:
    case 0xB0: case 0xB6: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
    case 0x2013: case 0x2014: case 0x2018: case 0x2019: case 0x201A: case 0x201C:
    case 0x201D: case 0x201E: case 0x2022: case 0x2026: case 0x20AC: case 0x2122:
    case 0x2039: case 0x203A:
      return true;
    default:
      return false;
  }
}

// How plausible character u[i] (from a byte above 127) is in its place: a
// letter among letters of its own script and case, punctuation at a word's
// edge (an apostrophe inside one) score; a letter of another script or a
// capital inside a small word, punctuation inside a word, a box or math sign
// touching letters, an undefined code or a control count against.
int Plausibility(const std::vector<char32_t>& u, size_t i) {
  char32_t c = u[i];
  char32_t prev = i > 0 ? u[i - 1] : ' ';
  char32_t next = i + 1 < u.size() ? u[i + 1] : ' ';
  bool prev_letter = IsLetter(prev), next_letter = IsLetter(next);
  if (c == 0 || (c >= 0x80 && c < 0xA0)) return -3;
  if (IsLetter(c)) {
    // No language writes one accented letter three times in a row; a rule
    // of box-drawing lines does.
    if (prev == c && next == c) return -1;
    int score = prev_letter || next_letter ? 2 : 1;
    if (prev_letter && (ScriptOf(prev) != ScriptOf(c) || (IsUpper(c) && IsLower(prev)))) score = -1;
    if (next_letter && (ScriptOf(next) != ScriptOf(c) || (IsLower(c) && IsUpper(next)))) score = -1;
    return score;
  }
  if (IsEdgePunctuation(c)) {
    if (!prev_letter || !next_letter) return 1;
    return c == 0x2019 ? 2 : -1;
  }
  // Box drawing, away from letters: the frames and rules of a DOS text.
  if (c >= 0x2500 && c <= 0x259F) return prev_letter || next_letter ? -1 : 2;
  return prev_letter || next_letter ? -1 : 0;
}

int ScoreReading(std::string_view bytes, const std::vector<char32_t>& u) {
  int score = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) score += Plausibility(u, i);
  }
  return score;
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t u = b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      unsigned char c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      u = (u << 6) | (c & 0x3F);
    }
    if ((n == 3 && (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))) || (n == 4 && (u < 0x10000 || u > 0x10FFFF)))
      return false;
    i += n;
  }
  return true;
}

SniffedFormat SniffFormat(std::string_view bytes, std::string_view file_name, std::string* what) {
  if (StartsWith(bytes, "PK\x03\x04") || StartsWith(bytes, std::string_view("PK\x05\x06", 4)))
    return SniffedFormat::Zip;
  struct Magic {
    std::string_view bytes;
    const char* what;
  };
  static const Magic kMagic[] = {
      {"%PDF-", "a PDF document"},
      {"\x89PNG", "a PNG picture"},
      {"\xFF\xD8\xFF", "a JPEG picture"},
      {"GIF8", "a GIF picture"},
      {"{\\rtf", "an RTF document"},
      {"\xD0\xCF\x11\xE0", "an Office document"},
      {"\x1F\x8B", "a compressed file"},
  };
  for (const Magic& m : kMagic) {
    if (StartsWith(bytes, m.bytes)) {
      *what = m.what;
      return SniffedFormat::Unknown;
    }
  }
  if (bytes.size() >= 68 && bytes.substr(60, 8) == "BOOKMOBI") {
    *what = "a Mobipocket book";
    return SniffedFormat::Unknown;
  }
  bool utf16 = StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF");
  std::string head = Lower(bytes.substr(0, 2048));
  size_t start = StartsWith(head, "\xEF\xBB\xBF") ? 3 : 0;
  while (start < head.size() && std::strchr(" \t\r\n\f", head[start])) ++start;
  if (!utf16 && start < head.size() && head[start] == '<') {
    if (head.find("<!doctype html", start) != std::string::npos ||
        head.find("<html", start) != std::string::npos || EndsWithCi(file_name, ".html") ||
        EndsWithCi(file_name, ".htm") || EndsWithCi(file_name, ".xhtml")) {
      return SniffedFormat::Html;
    }
  }
  if (!utf16 && std::memchr(bytes.data(), '\0', std::min<size_t>(bytes.size(), 1u << 16)) != nullptr) {
    *what = LooksLikeUtf16(bytes) ? "UTF-16 without a byte-order mark: use --from utf16le or --from utf16be"
                                  : "a binary file";
    return SniffedFormat::Unknown;
  }
  return SniffedFormat::Text;
}

bool LooksLikeUtf16(std::string_view bytes) {
  size_t n = std::min<size_t>(bytes.size(), 4096), even = 0, odd = 0;
  for (size_t i = 0; i < n; ++i) {
    if (bytes[i] == 0) ++(i % 2 ? odd : even);
  }
  return (odd > n / 8 && even < odd / 8) || (even > n / 8 && odd < even / 8);
}

TextEncoding RecogniseEncoding(std::string_view bytes, kwtools::CodePage dos_code_page) {
  TextEncoding e;
  if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
    e.from = kwtools::InputEncoding::Utf16;
    e.name = "UTF-16";
    return e;
  }
  if (StartsWith(bytes, "\xEF\xBB\xBF") || IsValidUtf8(bytes)) {
    e.name = "UTF-8";
    return e;
  }
  std::vector<char32_t> as1252(bytes.size()), asdos(bytes.size());
  bool dos_candidate = kwtools::IsDosCodePage(dos_code_page);
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    as1252[i] = Cp1252(b);
    asdos[i] = b < 0x80 ? b : dos_candidate ? kwtools::CodeToUnicode(dos_code_page, b, false) : 0;
  }
  if (dos_candidate && ScoreReading(bytes, asdos) > ScoreReading(bytes, as1252)) {
    e.from = kwtools::InputEncoding::Charset;
    std::string name = kwtools::CodePageName(dos_code_page);
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    e.charset = name;
    e.name = name + " (DOS)";
    return e;
  }
  e.from = kwtools::InputEncoding::Latin1;
  e.name = "Windows-1252";
  return e;
}

std::string DeclaredCharset(std::string_view bytes) {
  if (StartsWith(bytes, "\xEF\xBB\xBF")) return "UTF-8";
  if (StartsWith(bytes, "\xFF\xFE")) return "UTF-16LE";
  if (StartsWith(bytes, "\xFE\xFF")) return "UTF-16BE";
  std::string head = Lower(bytes.substr(0, 2048));
  // The value after `key` (charset= or encoding=), quoted or not.
  auto value_after = [&](size_t at, size_t key_length) {
    size_t i = at + key_length;
    while (i < head.size() && (head[i] == ' ' || head[i] == '"' || head[i] == '\'')) ++i;
    size_t end = i;
    while (end < head.size() && (std::isalnum(static_cast<unsigned char>(head[end])) ||
                                 std::strchr("-_.:", head[end]))) {
      ++end;
    }
    return head.substr(i, end - i);
  };
  for (size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 1)) {
    size_t close = head.find('>', at);
    size_t cs = head.find("charset=", at);
    if (cs != std::string::npos && cs < close) return value_after(cs, 8);
  }
  if (StartsWith(head, "<?xml")) {
    size_t close = head.find("?>");
    size_t enc = head.find("encoding=");
    if (enc != std::string::npos && enc < close) return value_after(enc, 9);
  }
  return {};
}

bool DecodeToUtf8(std::string_view bytes, const std::string& charset, std::string* out,
                  std::string* error) {
  out->clear();
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *error = "unknown character set \"" + charset + "\"";
    return false;
  }
  std::vector<char> buf(65536);
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  bool ok = true;
  while (ok) {
    char* outp = buf.data();
    size_t out_left = buf.size();
    size_t r = in_left > 0 ? iconv(cd, &in, &in_left, &outp, &out_left)
                           : iconv(cd, nullptr, nullptr, &outp, &out_left);
    out->append(buf.data(), static_cast<size_t>(outp - buf.data()));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      *error = "not valid " + charset + " at byte offset " + std::to_string(bytes.size() - in_left);
      ok = false;
    } else if (r != static_cast<size_t>(-1) && in_left == 0) {
      if (outp == buf.data()) break;  // flushed
    }
  }
  iconv_close(cd);
  if (ok && StartsWith(*out, "\xEF\xBB\xBF")) out->erase(0, 3);
  return ok;
}

}  // namespace kwimport
