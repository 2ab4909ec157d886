#include "books/sniff.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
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

// --- UTF-8 ------------------------------------------------------------------

// The length of the valid UTF-8 sequence at `i` (2..4), or 0.
size_t ValidSequence(std::string_view s, size_t i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  char32_t u = b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    u = (u << 6) | (c & 0x3F);
  }
  if ((n == 3 && (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF))) || (n == 4 && (u < 0x10000 || u > 0x10FFFF)))
    return 0;
  return n;
}

struct Utf8Count {
  size_t valid = 0;    // valid sequences of two bytes or more
  size_t invalid = 0;  // bytes that begin no valid sequence
};

Utf8Count CountUtf8(std::string_view s) {
  Utf8Count c;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    // Eight ASCII bytes at a time.
    if (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t len = ValidSequence(s, i);
    if (len) {
      ++c.valid;
      i += len;
      continue;
    }
    // One bad sequence: a lead byte and the continuation bytes after it.
    ++c.invalid;
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t announced = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    ++i;
    for (size_t k = 1; k < announced && i < n && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; ++k) ++i;
  }
  return c;
}

// --- Single-byte encodings ----------------------------------------------------

enum class Script : uint8_t { None, Latin, Greek, Cyrillic };

Script ScriptOf(char32_t u) {
  if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return Script::Latin;
  if (u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7) return Script::Latin;
  if (u >= 0x386 && u <= 0x3CE && u != 0x387) return Script::Greek;
  if (u >= 0x400 && u <= 0x45F) return Script::Cyrillic;
  if (u == 0x490 || u == 0x491) return Script::Cyrillic;  // Ґ ґ
  return Script::None;
}

bool IsLetter(char32_t u) { return ScriptOf(u) != Script::None; }

// Latin Extended-A pairs its letters capital then small, with the pairs
// shifted by one in 0x139..0x148 and 0x179..0x17E.
bool ExtendedACapital(char32_t u) {
  if (u == 0x138 || u == 0x149 || u == 0x17F) return false;
  if (u == 0x178) return true;
  if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return u % 2 == 1;
  return u % 2 == 0;
}

bool IsUpper(char32_t u) {
  if (u < 0x80) return u >= 'A' && u <= 'Z';
  if (u >= 0xC0 && u <= 0xDE) return u != 0xD7;
  if (u >= 0x100 && u <= 0x17F) return ExtendedACapital(u);
  if (u == 0x386 || (u >= 0x388 && u <= 0x38F) || (u >= 0x391 && u <= 0x3AB)) return true;
  if (u == 0x490) return true;
  return u >= 0x400 && u <= 0x42F;
}

bool IsLower(char32_t u) { return IsLetter(u) && !IsUpper(u); }

char32_t Fold(char32_t u) {
  if (!IsUpper(u)) return u;
  if (u < 0x80 || (u >= 0xC0 && u <= 0xDE) || (u >= 0x391 && u <= 0x3AB) || (u >= 0x410 && u <= 0x42F))
    return u + 0x20;
  if (u >= 0x400 && u <= 0x40F) return u + 0x50;
  if (u >= 0x100 && u <= 0x17F) return u == 0x178 ? 0xFF : u + 1;
  if (u == 0x386) return 0x3AC;
  if (u >= 0x388 && u <= 0x38A) return u + 0x25;
  if (u == 0x38C) return 0x3CC;
  if (u == 0x38E || u == 0x38F) return u + 0x3F;
  if (u == 0x490) return 0x491;
  return u;
}

// Punctuation and signs that stand at the edges of words.
bool IsEdgePunctuation(char32_t u) {
  switch (u) {
    case 0xA0: case 0xA1: case 0xA3: case 0xA7: case 0xA9: case 0xAB: case 0xAE:
    case 0xB0: case 0xB6: case 0xBB: case 0xBC: case 0xBD: case 0xBE: case 0xBF:
    case 0x2013: case 0x2014: case 0x2018: case 0x2019: case 0x201A: case 0x201C:
    case 0x201D: case 0x201E: case 0x2022: case 0x2026: case 0x20AC: case 0x2122:
    case 0x2039: case 0x203A: case 0x2116:
      return true;
    default:
      return false;
  }
}

// The letters beyond ASCII of the languages written in these encodings
// (small letters), the common ones before the '|', the rarer after it: a
// reading whose letters one language has is likelier than one that mixes
// alphabets, and likelier when they are its common ones.
constexpr std::u32string_view kAlphabets[] = {
    U"é|èàçêëïîôöüñäâû",           // English: loanwords (café, naïve, façade)
    U"éèàçê|âæëîïôœùûüÿ",         // French
    U"äöüß|",                      // German
    U"áéíñóú|ü",                   // Spanish
    U"ãçéáóíêõ|àâôú",              // Portuguese
    U"àèéìòù|íîó",                 // Italian
    U"åäöæø|éáíóúýðþ",             // Nordic
    U"àçèéíòóú|ïü",                // Catalan
    U"áčéěířšýžů|ďňóťú",           // Czech
    U"áéíýčšžôäľú|ďĺňóŕť",         // Slovak
    U"ąćęłńóśźż|",                 // Polish
    U"áéíóöőúüű|",                 // Hungarian
    U"čćđšž|",                     // Croatian, Slovenian, Bosnian
    U"ăâîșțşţ|",                   // Romanian
    U"çğıöşü|âî",                  // Turkish
    U"ëç|",                        // Albanian
    U"оеаинтсрвлкмдпуяыьгзбчйхжшюцщэфъё|",   // Russian
    U"оанивітерсклдмупяьзбгчйхжшюцщєїфґ|",   // Ukrainian
    U"аоеніырсквтлдмуйпзяьгбчўшхжэцёюф|",    // Belarusian
    U"оаеинтрслвкдпмзгяъбчуйхжшщцюьф|",      // Bulgarian
    U"аоеиснрјтвдклупмзгбчшцљњћжхђџфѓќѕ|",   // Serbian, Macedonian
    U"αεοιτνσςηκρπμυλάέίόήύώγδθχφβξζψω|ϊϋΐΰ",  // Greek
};

struct Candidate {
  const char* iconv;  // its iconv name
  const char* name;   // for messages
};

// In the order that decides a tie.
constexpr Candidate kCandidates[] = {
    {"WINDOWS-1252", "Windows-1252"}, {nullptr, nullptr},  // the library's DOS code page
    {"WINDOWS-1250", "Windows-1250"}, {"ISO-8859-2", "ISO-8859-2"},  {"WINDOWS-1251", "Windows-1251"},
    {"KOI8-R", "KOI8-R"},             {"KOI8-U", "KOI8-U"},          {"ISO-8859-5", "ISO-8859-5"},
    {"CP866", "CP866 (DOS)"},         {"ISO-8859-7", "ISO-8859-7"},  {"WINDOWS-1253", "Windows-1253"},
    {"WINDOWS-1254", "Windows-1254"}, {"CP437", "CP437 (DOS)"},      {"CP850", "CP850 (DOS)"},
    {"CP852", "CP852 (DOS)"},         {"CP737", "CP737 (DOS)"},      {"CP857", "CP857 (DOS)"},
};

// Characters of a single-byte encoding, as iconv has them (a DOS code page
// as the converter's table has it); 0 undefined.
std::array<char32_t, 256> TableOf(const char* iconv_name, kwtools::CodePage dos, bool is_dos) {
  std::array<char32_t, 256> t{};
  for (unsigned b = 0; b < 128; ++b) t[b] = b;
  if (is_dos) {
    for (unsigned b = 128; b < 256; ++b) t[b] = kwtools::CodeToUnicode(dos, b, false);
    return t;
  }
  iconv_t cd = iconv_open("UTF-32LE", iconv_name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return t;
  for (unsigned b = 128; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8];
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(out);
    size_t in_left = 1, out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &in_left, &outp, &out_left) != static_cast<size_t>(-1) && sizeof out - out_left == 4) {
      t[b] = out[0] | out[1] << 8 | out[2] << 16 | static_cast<char32_t>(out[3]) << 24;
    }
  }
  iconv_close(cd);
  return t;
}

// How plausible the character from a byte above 127 is between `prev` and
// `next`, apart from which letter it is.
int Context(char32_t c, char32_t prev, char32_t next) {
  bool prev_letter = IsLetter(prev), next_letter = IsLetter(next);
  if (c == 0 || c < 0x20 || (c >= 0x7F && c < 0xA0)) return -4;
  // The no-break space stands between words and before or after signs.
  if (c == 0xA0) return prev_letter && next_letter ? 0 : 2;
  if (IsLetter(c)) {
    // No language writes one accented letter three times in a row; a rule
    // of box-drawing lines does.
    if (prev == c && next == c) return -4;
    int score = 0;
    if (prev_letter && ScriptOf(prev) != ScriptOf(c)) score -= 3;
    if (next_letter && ScriptOf(next) != ScriptOf(c)) score -= 3;
    if (prev_letter && IsUpper(c) && IsLower(prev)) score -= 2;
    if (next_letter && IsLower(c) && IsUpper(next) && !(prev_letter && IsUpper(prev))) score -= 2;
    return score;
  }
  if (IsEdgePunctuation(c)) {
    if (!prev_letter || !next_letter) return 1;
    return c == 0x2019 ? 2 : -2;
  }
  // Box drawing: in runs, away from letters, it is the frames and rules of a
  // DOS text.
  auto box = [](char32_t u) { return u >= 0x2500 && u <= 0x259F; };
  if (box(c)) return prev_letter || next_letter ? -2 : box(prev) || box(next) ? 1 : 0;
  return prev_letter || next_letter ? -2 : 0;
}

// Up to this many bytes above 127 are weighed, spread over the text.
constexpr size_t kSampleBytes = 1 << 16;

struct Sample {
  std::vector<size_t> at;               // offsets of weighed bytes above 127
  std::array<size_t, 256> count = {};   // how often each byte value is among them
  std::array<size_t, 256> inside = {};  // of those, how often next to a letter or another such byte
};

bool LetterOrHigh(unsigned char b) { return b >= 0x80 || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }

Sample SampleHighBytes(std::string_view bytes) {
  Sample s;
  size_t high = 0;
  for (unsigned char b : bytes) high += b >> 7;
  size_t step = std::max<size_t>(1, high / kSampleBytes);
  size_t seen = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) continue;
    if (seen++ % step) continue;
    s.at.push_back(i);
    ++s.count[b];
    if ((i > 0 && LetterOrHigh(static_cast<unsigned char>(bytes[i - 1]))) ||
        (i + 1 < bytes.size() && LetterOrHigh(static_cast<unsigned char>(bytes[i + 1])))) {
      ++s.inside[b];
    }
  }
  return s;
}

int64_t Score(std::string_view bytes, const Sample& sample, const std::array<char32_t, 256>& t) {
  auto at = [&](size_t i) { return t[static_cast<unsigned char>(bytes[i])]; };
  int64_t score = 0, capitals = 0, smalls = 0;
  for (size_t i : sample.at) {
    char32_t c = at(i);
    score += Context(c, i > 0 ? at(i - 1) : U' ', i + 1 < bytes.size() ? at(i + 1) : U' ');
  }
  // Which letters they are: those of the language that has most of them.
  int64_t best = INT64_MIN;
  for (std::u32string_view alphabet : kAlphabets) {
    const size_t rare = alphabet.find(U'|');
    int64_t fit = 0;
    for (unsigned b = 128; b < 256; ++b) {
      if (!sample.count[b] || !IsLetter(t[b])) continue;
      // A letter standing alone weighs half: few words are one accented letter.
      int64_t inside = static_cast<int64_t>(sample.inside[b]);
      int64_t n = inside * 2 + (static_cast<int64_t>(sample.count[b]) - inside);
      size_t k = alphabet.find(Fold(t[b]));
      fit += k == std::u32string_view::npos ? -n : k < rare ? n : n / 2;
    }
    best = std::max(best, fit);
  }
  for (unsigned b = 128; b < 256; ++b) {
    if (!IsLetter(t[b])) continue;
    (IsUpper(t[b]) ? capitals : smalls) += static_cast<int64_t>(sample.count[b]);
  }
  score += best;
  if (capitals > smalls) score -= 2 * (capitals - smalls);
  return score;
}

bool IsControlByte(unsigned char b) {
  return b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v' && b != 0x1A && b != 0x1B;
}

// Bytes with more control codes than a text has, even a damaged one.
bool LooksBinary(std::string_view bytes) {
  size_t n = std::min<size_t>(bytes.size(), 1u << 16), controls = 0;
  for (size_t i = 0; i < n; ++i) controls += IsControlByte(static_cast<unsigned char>(bytes[i]));
  return controls > n / 32;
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

const char* Utf16WithoutMark(std::string_view bytes) {
  size_t n = std::min<size_t>(bytes.size(), 1u << 16) & ~size_t{1};
  size_t units = n / 2;
  if (units < 2) return nullptr;
  // The high bytes of a script's characters take a few values (0 for ASCII,
  // 4 for Cyrillic, 3 for Greek, 0x20 for punctuation), its ASCII characters'
  // high bytes are zero: many zeros at one parity, nearly none at the other,
  // and the bytes at that parity nearly all among four values.
  std::array<size_t, 256> at_even{}, at_odd{};
  for (size_t i = 0; i < n; i += 2) {
    ++at_even[static_cast<unsigned char>(bytes[i])];
    ++at_odd[static_cast<unsigned char>(bytes[i + 1])];
  }
  auto high_bytes = [&](const std::array<size_t, 256>& high, const std::array<size_t, 256>& low) {
    if (high[0] < std::max<size_t>(2, units / 16) || low[0] > high[0] / 16) return false;
    std::array<size_t, 256> sorted = high;
    std::partial_sort(sorted.begin(), sorted.begin() + 4, sorted.end(), std::greater<size_t>());
    return (sorted[0] + sorted[1] + sorted[2] + sorted[3]) * 10 >= units * 9;
  };
  if (high_bytes(at_odd, at_even)) return "UTF-16LE";
  if (high_bytes(at_even, at_odd)) return "UTF-16BE";
  return nullptr;
}

TextEncoding RecogniseEncoding(std::string_view bytes, kwtools::CodePage dos_code_page) {
  TextEncoding e;
  if (StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF")) {
    e.from = kwtools::InputEncoding::Utf16;
    e.name = "UTF-16";
    return e;
  }
  if (const char* utf16 = Utf16WithoutMark(bytes)) {
    e.from = kwtools::InputEncoding::Charset;
    e.charset = utf16;
    e.name = utf16;
    return e;
  }
  e.name = "UTF-8";
  if (StartsWith(bytes, "\xEF\xBB\xBF")) return e;
  Utf8Count utf8 = CountUtf8(bytes);
  if (utf8.invalid == 0 || (utf8.valid > 0 && utf8.invalid * 4 <= utf8.valid)) return e;

  Sample sample = SampleHighBytes(bytes);
  const bool dos_candidate = kwtools::IsDosCodePage(dos_code_page);
  std::string dos_name = kwtools::CodePageName(dos_code_page);
  for (char& c : dos_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int64_t best_score = 0;
  const Candidate* best = nullptr;
  for (const Candidate& c : kCandidates) {
    bool is_library_dos = c.iconv == nullptr;
    if (is_library_dos && !dos_candidate) continue;
    if (!is_library_dos && dos_candidate && dos_name == c.iconv) continue;  // weighed as the library's
    auto table = TableOf(c.iconv, dos_code_page, is_library_dos);
    int64_t score = Score(bytes, sample, table);
    if (!best || score > best_score) {
      best = &c;
      best_score = score;
    }
  }
  if (best == &kCandidates[0]) {
    e.from = kwtools::InputEncoding::Latin1;
    e.name = "Windows-1252";
  } else if (best->iconv == nullptr) {
    e.from = kwtools::InputEncoding::Charset;
    e.charset = dos_name;
    e.name = dos_name + " (DOS)";
  } else {
    e.from = kwtools::InputEncoding::Charset;
    e.charset = best->iconv;
    e.name = best->name;
  }
  return e;
}

namespace {

// What a file of a known format that is no book is, or null.
const char* KnownFormat(std::string_view bytes) {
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
      {"\x7F" "ELF", "a program"},
  };
  for (const Magic& m : kMagic) {
    if (StartsWith(bytes, m.bytes)) return m.what;
  }
  if (bytes.size() >= 68 && bytes.substr(60, 8) == "BOOKMOBI") return "a Mobipocket book";
  return nullptr;
}

}  // namespace

Sniffed SniffBook(std::string_view bytes, std::string_view file_name, const SniffOptions& options) {
  Sniffed s;
  if (StartsWith(bytes, "PK\x03\x04") || StartsWith(bytes, std::string_view("PK\x05\x06", 4))) {
    s.format = SniffedFormat::Zip;
    return s;
  }
  if (const char* what = KnownFormat(bytes)) {
    s.format = SniffedFormat::Unknown;
    s.what = what;
    return s;
  }
  const char* utf16 = StartsWith(bytes, "\xFF\xFE")   ? "UTF-16LE"
                      : StartsWith(bytes, "\xFE\xFF") ? "UTF-16BE"
                                                      : Utf16WithoutMark(bytes);
  std::string head = Lower(bytes.substr(0, 2048));
  size_t start = StartsWith(head, "\xEF\xBB\xBF") ? 3 : 0;
  while (start < head.size() && std::strchr(" \t\r\n\f", head[start])) ++start;
  if (!utf16 && start < head.size() && head[start] == '<') {
    if (head.find("<!doctype html", start) != std::string::npos ||
        head.find("<html", start) != std::string::npos || EndsWithCi(file_name, ".html") ||
        EndsWithCi(file_name, ".htm") || EndsWithCi(file_name, ".xhtml")) {
      s.format = SniffedFormat::Html;
      s.charset = DeclaredCharset(bytes);
      if (s.charset.empty() && IsValidUtf8(bytes)) s.charset = "UTF-8";
      if (s.charset.empty()) {
        // A page is decoded whole by iconv, which takes no damaged UTF-8:
        // such a page is read as Windows-1252, as pages of old were.
        TextEncoding e = RecogniseEncoding(bytes, kwtools::CodePage::Latin1);
        s.charset = e.from == kwtools::InputEncoding::Charset ? e.charset : "WINDOWS-1252";
      }
      return s;
    }
  }
  if (options.from) {
    // The user's word: read as a text in it, whatever the bytes look like.
    s.encoding.from = *options.from;
    s.encoding.charset = options.charset;
    return s;
  }
  if (!utf16 && LooksBinary(bytes)) {
    s.format = SniffedFormat::Unknown;
    s.what = "a binary file";
    return s;
  }
  s.encoding = RecogniseEncoding(bytes, options.dos_code_page);
  return s;
}

std::string PageCharset(std::string_view bytes) {
  std::string charset = DeclaredCharset(bytes);
  if (charset.empty()) charset = IsValidUtf8(bytes) ? "UTF-8" : "WINDOWS-1252";
  return charset;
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
