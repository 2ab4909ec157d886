#include "books/headings.h"

#include <algorithm>
#include <iterator>

namespace kwtools {
namespace {

constexpr size_t kMaxHeadingChars = 60;
// The longest line, blanks around it included, that may hold a heading.
constexpr size_t kMaxHeadingLine = 512;
// The longest context line (well within a line the reader takes whole).
constexpr size_t kMaxContextChars = 200;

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

bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

// The level of a numbered heading ("4 Title", "4.5 Title", "4.5.2. Title":
// groups of at most three digits, a blank, a title that starts with a
// capital): one below a chapter for each group after the first; 0 for none.
int NumberedLevel(const std::u32string& line) {
  size_t i = 0, groups = 0;
  for (;;) {
    size_t digits = 0;
    while (i < line.size() && IsDigit(line[i])) ++i, ++digits;
    if (digits == 0 || digits > 3) return 0;
    ++groups;
    if (i < line.size() && line[i] == '.') ++i;
    if (i >= line.size() || !IsDigit(line[i])) break;
  }
  if (i >= line.size() || line[i] != ' ') return 0;
  while (i < line.size() && line[i] == ' ') ++i;
  if (i >= line.size() || !IsCapital(line[i])) return 0;
  // A title, not a numbered sentence or a verse: no comma, no full stop at
  // its end, a few words.
  std::u32string_view title = std::u32string_view(line).substr(i);
  if (title.find(U',') != std::u32string_view::npos || title.back() == U'.') return 0;
  if (std::count(title.begin(), title.end(), U' ') >= 8) return 0;
  // "1 SAMUEL" is a book's name in capitals, which the capitals decide.
  if (groups == 1 && std::none_of(line.begin() + static_cast<long>(i), line.end(), IsSmall)) return 0;
  return static_cast<int>(std::min<size_t>(groups + 1, 6));
}

// Signs of program code, markup or a shell, which no heading of a book has.
bool HasCodeSigns(const std::u32string& line) {
  return line.find_first_of(U"{}[]<>=;$#|\\`~@^_") != std::u32string::npos;
}

// The level of `line` (its characters, blanks trimmed) as a heading, or 0.
// `in_passage`: the line is indented like a line next to it (a block of
// code or verse), where only a heading word or a numeral makes a heading.
int HeadingLevel(const std::u32string& line, bool in_passage) {
  if (line.empty() || line.size() > kMaxHeadingChars) return 0;
  if (std::u32string_view(U",;:!?-").find(line.back()) != std::u32string_view::npos) return 0;
  if (HasCodeSigns(line)) return 0;
  std::u32string first;
  for (char32_t u : line) {
    if (!IsLetter(u)) break;
    first.push_back(ToSmall(u));
  }
  if (!first.empty() && (first.size() == line.size() || line[first.size()] == ' ')) {
    // The word alone, or before a number or a name ("Chapter 3", "BOOK II",
    // "Part the First"), not before a sign ("section .text").
    size_t rest = first.size();
    while (rest < line.size() && line[rest] == ' ') ++rest;
    if (rest == line.size() || IsLetter(line[rest]) || IsDigit(line[rest])) {
      for (const Keyword& k : kKeywords) {
        if (first == k.word) return k.level;
      }
    }
  }
  if (RomanOrNumber(line)) return 2;
  if (in_passage) return 0;
  if (int level = NumberedLevel(line)) return level;
  // A line in capitals: a book's name ("GENESIS"), not a word of code or a
  // shell's "EOF".
  int capitals = 0;
  for (char32_t u : line) {
    if (IsSmall(u)) return 0;
    if (IsCapital(u)) ++capitals;
  }
  return capitals >= 4 ? 1 : 0;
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

// The blanks that start `line`; npos for an empty or blank line.
size_t Indent(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i < line.size() ? i : std::string_view::npos;
}

}  // namespace

std::vector<Heading> FindHeadings(std::string_view text, CodePage cp) {
  std::vector<Heading> headings;
  bool previous_blank = true;  // the start of the text counts as an empty line
  size_t previous_indent = 0;  // of the last line of text
  size_t ls = 0;
  while (ls < text.size()) {
    size_t next;
    std::string_view line = LineAt(text, ls, &next);
    bool blank = Blank(line);
    // A line far longer than a heading (its blanks counted) is not looked at.
    if (!blank && previous_blank && line.size() <= kMaxHeadingLine) {
      // Alone: an empty line (or the text's end) after it.
      size_t after = next;
      std::string_view following = next < text.size() ? LineAt(text, next, &after) : std::string_view();
      if (Blank(following)) {
        // The next line of text, for its indent.
        size_t p = after;
        std::string_view later;
        while (p < text.size()) {
          size_t q;
          later = LineAt(text, p, &q);
          if (!Blank(later)) break;
          p = q;
        }
        size_t indent = Indent(line), later_indent = p < text.size() ? Indent(later) : 0;
        bool in_passage = indent > 0 && (previous_indent >= indent || later_indent >= indent);
        if (int level = HeadingLevel(Decode(line, cp), in_passage)) {
          headings.push_back({ls, ls + line.size(), level});
        }
      }
    }
    if (!blank) previous_indent = Indent(line);
    previous_blank = blank;
    ls = next;
  }
  return headings;
}

std::vector<size_t> HeadingParents(const std::vector<Heading>& headings) {
  std::vector<size_t> parents(headings.size(), kNoParent);
  std::vector<size_t> open;  // the headings above the place reached, one of each level
  for (size_t i = 0; i < headings.size(); ++i) {
    while (!open.empty() && headings[open.back()].level >= headings[i].level) open.pop_back();
    if (!open.empty()) parents[i] = open.back();
    open.push_back(i);
  }
  return parents;
}

std::string ContextLine(std::string_view text, const std::vector<Heading>& headings,
                        const std::vector<size_t>& parents, size_t position) {
  // The last heading before `position`, and whether one starts there.
  auto it = std::lower_bound(headings.begin(), headings.end(), position,
                             [](const Heading& h, size_t p) { return h.begin < p; });
  const Heading* at = it != headings.end() && it->begin == position ? &*it : nullptr;
  size_t last = static_cast<size_t>(it - headings.begin());
  if (last == 0) return {};
  // The headings above the place, from the highest: the last one before it
  // and its parents; a part that starts with a heading names only those
  // above that one.
  std::vector<size_t> above;
  for (size_t k = last - 1; k != kNoParent; k = parents[k]) {
    if (!at || headings[k].level < at->level) above.push_back(k);
  }
  if (above.empty()) return {};
  std::string line;
  for (auto k = above.rbegin(); k != above.rend(); ++k) {
    std::string_view name = Trimmed(text, headings[*k]);
    if (name.size() > kMaxHeadingChars) {
      size_t cut = name.rfind(' ', kMaxHeadingChars);
      name = name.substr(0, cut == std::string_view::npos || cut < kMaxHeadingChars / 2 ? kMaxHeadingChars : cut);
    }
    if (!line.empty()) line += " - ";
    if (line.size() + name.size() > kMaxContextChars) {
      line += "...";
      break;
    }
    line += name;
  }
  if (!at) line += " ...";
  return line + "\r\n\r\n";
}

std::string ContextLine(std::string_view text, const std::vector<Heading>& headings, size_t position) {
  return ContextLine(text, headings, HeadingParents(headings), position);
}

}  // namespace kwtools
