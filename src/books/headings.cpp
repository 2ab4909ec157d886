#include "books/headings.h"

#include <algorithm>
#include <iterator>

namespace kwtools {
namespace {

constexpr size_t kMaxHeadingChars = 60;

// Latin Extended-A pairs its letters capital then small, with the pairs
// shifted by one in 0x139..0x148 and 0x179..0x17E.
bool ExtendedACapital(char32_t u) {
  if (u == 0x138 || u == 0x149 || u == 0x17F) return false;  // small letters without a pair
  if (u == 0x178) return true;                                // Ÿ
  if ((u >= 0x139 && u <= 0x148) || (u >= 0x179 && u <= 0x17E)) return u % 2 == 1;
  return u % 2 == 0;
}

// Small and capital letters of the scripts the DOS code pages hold (Latin,
// Greek, Cyrillic), by Unicode block.
bool IsCapital(char32_t u) {
  return (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7) ||
         (u >= 0x100 && u <= 0x17F && ExtendedACapital(u)) || u == 0x386 || (u >= 0x388 && u <= 0x38F) ||
         (u >= 0x391 && u <= 0x3AB) || (u >= 0x400 && u <= 0x42F);
}
bool IsSmall(char32_t u) {
  return (u >= 'a' && u <= 'z') || (u >= 0xDF && u <= 0xFF && u != 0xF7) ||
         (u >= 0x100 && u <= 0x17F && !ExtendedACapital(u)) || (u >= 0x3AC && u <= 0x3CE) ||
         (u >= 0x430 && u <= 0x45F);
}
bool IsLetter(char32_t u) { return IsCapital(u) || IsSmall(u); }

char32_t ToSmall(char32_t u) {
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7) || (u >= 0x391 && u <= 0x3AB) ||
      (u >= 0x410 && u <= 0x42F))
    return u + 0x20;
  if (u >= 0x400 && u <= 0x40F) return u + 0x50;
  if (u >= 0x100 && u <= 0x17F && ExtendedACapital(u)) return u == 0x178 ? 0xFF : u + 1;
  if (u == 0x386) return 0x3AC;
  if (u >= 0x388 && u <= 0x38A) return u + 0x25;
  if (u == 0x38C) return 0x3CC;
  if (u == 0x38E || u == 0x38F) return u + 0x3F;
  return u;
}

struct Keyword {
  const char32_t* word;
  int level;
};

// First words of headings (small letters).
constexpr Keyword kKeywords[] = {
    {U"book", 1}, {U"part", 1}, {U"volume", 1}, {U"buch", 1}, {U"teil", 1}, {U"band", 1},
    {U"livre", 1}, {U"partie", 1}, {U"tome", 1}, {U"libro", 1}, {U"parte", 1}, {U"kniha", 1},
    {U"\u010D\u00E1st", 1}, {U"ksi\u0119ga", 1}, {U"cz\u0119\u015B\u0107", 1},
    {U"\u043A\u043D\u0438\u0433\u0430", 1}, {U"\u0447\u0430\u0441\u0442\u044C", 1}, {U"\u0442\u043E\u043C", 1},
    {U"\u03B2\u03B9\u03B2\u03BB\u03AF\u03BF", 1}, {U"\u03BC\u03AD\u03C1\u03BF\u03C2", 1},
    {U"chapter", 2}, {U"section", 2}, {U"canto", 2}, {U"act", 2}, {U"scene", 2}, {U"prologue", 2},
    {U"epilogue", 2}, {U"preface", 2}, {U"introduction", 2}, {U"foreword", 2}, {U"afterword", 2},
    {U"appendix", 2}, {U"kapitel", 2}, {U"abschnitt", 2}, {U"chapitre", 2}, {U"cap\u00EDtulo", 2},
    {U"capitulo", 2}, {U"capitolo", 2}, {U"kapitola", 2}, {U"rozdzia\u0142", 2},
    {U"\u0433\u043B\u0430\u0432\u0430", 2}, {U"\u043F\u0440\u043E\u043B\u043E\u0433", 2},
    {U"\u044D\u043F\u0438\u043B\u043E\u0433", 2}, {U"\u03BA\u03B5\u03C6\u03AC\u03BB\u03B1\u03B9\u03BF", 2},
    {U"\u03C0\u03C1\u03CC\u03BB\u03BF\u03B3\u03BF\u03C2", 2},
};

bool RomanOrNumber(const std::u32string& s) {
  std::u32string t = s;
  if (!t.empty() && t.back() == '.') t.pop_back();
  if (t.empty()) return false;
  bool roman = std::all_of(t.begin(), t.end(), [](char32_t c) { return std::u32string_view(U"IVXLCDM").find(c) != std::u32string_view::npos; });
  bool number = t.size() <= 4 && std::all_of(t.begin(), t.end(), [](char32_t c) { return c >= '0' && c <= '9'; });
  // A bare number is as likely a page number as a chapter's: only "12." counts.
  return roman || (number && s.back() == '.');
}

// The level of `line` (its characters, blanks trimmed) as a heading, or 0.
int HeadingLevel(const std::u32string& line) {
  if (line.empty() || line.size() > kMaxHeadingChars) return 0;
  if (std::u32string_view(U",;:!?-").find(line.back()) != std::u32string_view::npos) return 0;
  std::u32string first;
  for (char32_t u : line) {
    if (!IsLetter(u)) break;
    first.push_back(ToSmall(u));
  }
  if (!first.empty() && (first.size() == line.size() || !IsLetter(line[first.size()]))) {
    for (const Keyword& k : kKeywords) {
      if (first == k.word) return k.level;
    }
  }
  if (RomanOrNumber(line)) return 2;
  int capitals = 0;
  for (char32_t u : line) {
    if (IsSmall(u)) return 0;
    if (IsCapital(u)) ++capitals;
  }
  return capitals >= 2 ? 1 : 0;
}

// The line from `ls` to its line end (LF, a CR before it excluded); `next`
// is where the following line starts.
std::string_view LineAt(std::string_view text, size_t ls, size_t* next) {
  size_t lf = text.find('\n', ls);
  size_t end = lf == std::string_view::npos ? text.size() : lf;
  *next = lf == std::string_view::npos ? text.size() : lf + 1;
  if (end > ls && text[end - 1] == '\r') --end;
  return text.substr(ls, end - ls);
}

bool Blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
}

std::u32string Decode(std::string_view line, CodePage cp) {
  size_t a = 0, b = line.size();
  while (a < b && (line[a] == ' ' || line[a] == '\t')) ++a;
  while (b > a && (line[b - 1] == ' ' || line[b - 1] == '\t')) --b;
  std::u32string out;
  for (size_t i = a; i < b; ++i) out.push_back(CodeToUnicode(cp, static_cast<unsigned char>(line[i]), false));
  return out;
}

// The heading's line, blanks trimmed.
std::string_view Trimmed(std::string_view text, const Heading& h) {
  std::string_view line = text.substr(h.begin, h.end - h.begin);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return line;
}

}  // namespace

std::vector<Heading> FindHeadings(std::string_view text, CodePage cp) {
  std::vector<Heading> headings;
  bool previous_blank = true;  // the start of the text counts as an empty line
  size_t ls = 0;
  while (ls < text.size()) {
    size_t next;
    std::string_view line = LineAt(text, ls, &next);
    bool blank = Blank(line);
    if (!blank && previous_blank) {
      size_t after;
      bool alone = next >= text.size() || Blank(LineAt(text, next, &after));
      if (alone) {
        if (int level = HeadingLevel(Decode(line, cp))) headings.push_back({ls, ls + line.size(), level});
      }
    }
    previous_blank = blank;
    ls = next;
  }
  return headings;
}

std::string ContextLine(std::string_view text, const std::vector<Heading>& headings, size_t position) {
  const Heading* book = nullptr;
  const Heading* chapter = nullptr;
  const Heading* at = nullptr;
  for (const Heading& h : headings) {
    if (h.begin == position) at = &h;
    if (h.begin >= position) break;
    if (h.level == 1) {
      book = &h;
      chapter = nullptr;
    } else {
      chapter = &h;
    }
  }
  std::string line;
  if (at != nullptr) {
    if (at->level == 2 && book != nullptr) line = std::string(Trimmed(text, *book));
  } else if (book != nullptr || chapter != nullptr) {
    if (book) line = std::string(Trimmed(text, *book));
    if (chapter) line += (line.empty() ? "" : " - ") + std::string(Trimmed(text, *chapter));
    line += " ...";
  }
  return line.empty() ? line : line + "\r\n\r\n";
}

}  // namespace kwtools
