// Code pages for the tools: the tables come from the C library's iconv, read
// once, byte by byte; the only table of our own is the PC's pictures of the
// control codes, which iconv (rightly) reads as controls.
#include "convert/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

namespace kwtools {
namespace {

struct PageName {
  CodePage cp;
  const char* name;   // ours, canonical
  const char* iconv;  // the C library's
};

// The order here is the order of AllCodePages and CodePageNames, and the first row is what NameOf
// falls back on. Every name but latin1 must start with two letters before its number, because
// ParseCodePage compares from the third character.
constexpr PageName kPages[] = {
    {CodePage::Cp437, "cp437", "CP437"},   {CodePage::Cp737, "cp737", "CP737"},
    {CodePage::Cp775, "cp775", "CP775"},   {CodePage::Cp850, "cp850", "CP850"},
    {CodePage::Cp852, "cp852", "CP852"},   {CodePage::Cp855, "cp855", "CP855"},
    {CodePage::Cp857, "cp857", "CP857"},   {CodePage::Cp858, "cp858", "CP858"},
    {CodePage::Cp860, "cp860", "CP860"},   {CodePage::Cp861, "cp861", "CP861"},
    {CodePage::Cp862, "cp862", "CP862"},   {CodePage::Cp863, "cp863", "CP863"},
    {CodePage::Cp864, "cp864", "CP864"},   {CodePage::Cp865, "cp865", "CP865"},
    {CodePage::Cp866, "cp866", "CP866"},   {CodePage::Cp869, "cp869", "CP869"},
    {CodePage::Cp1125, "cp1125", "CP1125"}, {CodePage::Latin1, "latin1", "ISO-8859-1"},
};
constexpr size_t kPageCount = std::size(kPages);

// Built from kPages at compile time, so a row added there appears here too.
constexpr std::array<CodePage, kPageCount> kAll = [] {
  std::array<CodePage, kPageCount> all{};
  for (size_t i = 0; i < kPageCount; ++i) all[i] = kPages[i].cp;
  return all;
}();

// What the PC character set draws for codes 0..31 (0 draws nothing), the same
// in every DOS code page.
constexpr std::array<char32_t, 32> kPcLowGlyphs = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t kPcHouse = 0x2302;  // code 127

bool IsControl(char32_t u) { return u < 0x20 || (u >= 0x7F && u < 0xA0); }

// A zero in to_unicode stands for a code with no character, besides code 0 itself. from_unicode
// must stay sorted by character, as UnicodeToCode searches it by halves.
struct Table {
  bool available = false;
  std::array<char32_t, 256> to_unicode{};
  // (character, code) of the printable codes, sorted; the lowest code first
  // where a character has two.
  std::vector<std::pair<char32_t, unsigned char>> from_unicode;
};

// Each byte on its own through iconv, to UTF-32.
Table ReadTable(const char* iconv_name) {
  Table t;
  iconv_t cd = iconv_open("UTF-32LE", iconv_name);
  // A page iconv does not know keeps available false; ParseCodePage then rejects it and
  // CodePageNames leaves it out.
  if (cd == reinterpret_cast<iconv_t>(-1)) return t;
  t.available = true;
  for (unsigned code = 0; code < 256; ++code) {
    char in = static_cast<char>(code);
    unsigned char out[8];
    char* inp = &in;
    char* outp = reinterpret_cast<char*>(out);
    size_t in_left = 1, out_left = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh state for each byte
    // Exactly four bytes out means one character. A byte that gives an error, nothing, or two
    // characters keeps its zero.
    if (iconv(cd, &inp, &in_left, &outp, &out_left) == static_cast<size_t>(-1) || in_left != 0 ||
        sizeof out - out_left != 4) {
      continue;  // undefined in this code page
    }
    // The top byte is widened to unsigned first, so that the shift by 24 cannot reach the sign bit
    // of an int.
    t.to_unicode[code] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                               static_cast<uint32_t>(out[3]) << 24);
  }
  iconv_close(cd);
  // Codes below 32 get no way back from Unicode, nor do higher codes that decode to controls, so a
  // control character is never found by UnicodeToCode.
  for (unsigned code = 32; code < 256; ++code) {
    char32_t u = t.to_unicode[code];
    if (u != 0 && !IsControl(u)) t.from_unicode.emplace_back(u, static_cast<unsigned char>(code));
  }
  // Entries were added in rising code order and a stable sort keeps that among equals, which is
  // what puts the lowest code first for lower_bound to find.
  std::stable_sort(t.from_unicode.begin(), t.from_unicode.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return t;
}

// Each code page's table is read when it is first asked for: a start that
// uses one code page (the reader's own, checked at every start) reads one.
const Table& TableOf(CodePage cp) {
  // One flag for each table lets threads ask for pages at the same time, each table being filled
  // once. The tables are static, so the returned reference stays good. The enum value picks the
  // slot; the modulo keeps it inside the array, and a slot that no row matches stays unavailable.
  static std::array<Table, kPageCount> tables;
  static std::array<std::once_flag, kPageCount> read;
  const size_t index = static_cast<size_t>(cp) % kPageCount;
  std::call_once(read[index], [index] {
    for (const PageName& p : kPages) {
      if (static_cast<size_t>(p.cp) == index) tables[index] = ReadTable(p.iconv);
    }
  });
  return tables[index];
}

const PageName& NameOf(CodePage cp) {
  for (const PageName& p : kPages)
    if (p.cp == cp) return p;
  return kPages[0];
}

}  // namespace

std::span<const CodePage> AllCodePages() { return kAll; }

// Gives nothing both for a name it does not know and for a page whose table iconv could not
// supply, so a successful parse has already loaded the table.
std::optional<CodePage> ParseCodePage(std::string_view name) {
  std::string n;
  for (char c : name) n.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  std::optional<CodePage> found;
  if (n == "latin1" || n == "latin-1" || n == "iso8859-1" || n == "iso-8859-1" || n == "8859-1") {
    found = CodePage::Latin1;
  } else {
    std::string number = n;
    for (const char* prefix : {"cp", "ibm", "dos"}) {
      // Each prefix is tested against n, not number, so at most one is removed. "IBM-850" becomes
      // "ibm-850", then "-850", then "850", which matches "cp850" past its first two letters; a
      // bare "850" matches as well.
      if (n.rfind(prefix, 0) == 0) number = n.substr(std::char_traits<char>::length(prefix));
    }
    if (!number.empty() && number[0] == '-') number.erase(0, 1);
    for (const PageName& p : kPages) {
      if (p.cp != CodePage::Latin1 && number == p.name + 2) found = p.cp;
    }
  }
  if (found && !TableOf(*found).available) return std::nullopt;
  return found;
}

const char* CodePageName(CodePage cp) { return NameOf(cp).name; }

// Loads every table to learn which are available, unlike the other lookups, which load one.
std::string CodePageNames() {
  std::string names;
  for (CodePage cp : kAll) {
    if (!TableOf(cp).available) continue;
    if (!names.empty()) names += ", ";
    names += CodePageName(cp);
  }
  return names;
}

bool IsDosCodePage(CodePage cp) { return cp != CodePage::Latin1; }

// Only the low eight bits of code count. With glyphs set, a DOS page gives pictures for 1 to 31
// and 127; otherwise those codes come out as iconv reads them. Zero means there is nothing to
// show.
char32_t CodeToUnicode(CodePage cp, unsigned code, bool glyphs) {
  code &= 0xFF;
  if (glyphs && IsDosCodePage(cp)) {
    if (code < 32) return kPcLowGlyphs[code];
    if (code == 127) return kPcHouse;
  }
  return TableOf(cp).to_unicode[code];
}

std::optional<unsigned char> UnicodeToCode(CodePage cp, char32_t u) {
  const auto& list = TableOf(cp).from_unicode;
  auto it = std::lower_bound(list.begin(), list.end(), u,
                             [](const auto& entry, char32_t v) { return entry.first < v; });
  if (it == list.end() || it->first != u) return std::nullopt;
  return it->second;
}

// The Hebrew ranges step around 0x05BE, 0x05C0 and 0x05C3, which are punctuation and not marks.
// Variation selectors count as marks too.
bool IsCombiningMark(char32_t u) {
  // Hebrew points and cantillation, Arabic vowel marks.
  if ((u >= 0x0591 && u <= 0x05BD) || u == 0x05BF || u == 0x05C1 || u == 0x05C2 || u == 0x05C4 || u == 0x05C5 ||
      u == 0x05C7 || (u >= 0x064B && u <= 0x065F) || u == 0x0670)
    return true;
  return (u >= 0x0300 && u <= 0x036F) || (u >= 0x1AB0 && u <= 0x1AFF) || (u >= 0x1DC0 && u <= 0x1DFF) ||
         (u >= 0x20D0 && u <= 0x20FF) || (u >= 0xFE20 && u <= 0xFE2F) || (u >= 0xFE00 && u <= 0xFE0F) ||
         (u >= 0xE0100 && u <= 0xE01EF);
}

// CharactersNotIn does not hold these against a code page, and RightToLeftText does not count them
// as letters.
bool IsTypographic(char32_t u) {
  return u == 0xA0 || u == 0xAB || u == 0xAD || u == 0xBB || (u >= 0x02B9 && u <= 0x02BC) ||
         (u >= 0x2000 && u <= 0x206F) || u == 0x3000 || u == 0xFEFF || (u >= 0xFB00 && u <= 0xFB06) ||
         IsCombiningMark(u);
}

// Each script has a single return, so its name is always the same pointer; RightToLeftText relies
// on that when it compares names.
const char* RightToLeftScript(char32_t u) {
  if ((u >= 0x05D0 && u <= 0x05F2) || (u >= 0xFB1D && u <= 0xFB4F)) return "Hebrew";
  if ((u >= 0x0620 && u <= 0x064A) || (u >= 0x066E && u <= 0x06D3) || (u >= 0x06FA && u <= 0x06FF) ||
      (u >= 0x0750 && u <= 0x077F) || (u >= 0x08A0 && u <= 0x08C9) || (u >= 0xFB50 && u <= 0xFDFF) ||
      (u >= 0xFE70 && u <= 0xFEFC))
    return "Arabic";
  if (u >= 0x0710 && u <= 0x074F) return "Syriac";
  if (u >= 0x0780 && u <= 0x07B1) return "Thaana";
  if (u >= 0x07C0 && u <= 0x07FF) return "N'Ko";
  return nullptr;
}

CharCounts::CharCounts() : bmp_(0x10000, 0) {}

// Counts occurrences, not distinct characters. What Beyond gives is added alike for every page, so
// it cannot change which one ChooseCodePage prefers, though it does keep the result from reaching
// zero.
size_t CharactersNotIn(CodePage cp, const CharCounts& counts) {
  size_t missing = counts.Beyond();
  counts.ForEach([&](char32_t u, size_t n) {
    if (!IsTypographic(u) && !(u >= 0x80 && u < 0xA0) && !UnicodeToCode(cp, u)) missing += n;
  });
  return missing;
}

// candidates must not be empty. Only a strictly smaller count replaces the best, so ties go to the
// earlier candidate: with 5, 3 and 3 missing, the second wins. A page that lacks nothing ends the
// search.
CodePage ChooseCodePage(std::span<const CodePage> candidates, const CharCounts& counts) {
  CodePage best = candidates.front();
  size_t best_missing = CharactersNotIn(best, counts);
  for (CodePage cp : candidates.subspan(1)) {
    if (best_missing == 0) break;
    size_t missing = CharactersNotIn(cp, counts);
    if (missing < best_missing) best = cp, best_missing = missing;
  }
  return best;
}

const char* RightToLeftText(const CharCounts& counts) {
  size_t letters = 0;
  // ASCII letters are added here because the pass below skips everything under 0xC0. isalpha drops
  // the six signs between Z and a.
  for (char32_t u = 'A'; u <= 'z'; ++u) {
    if (std::isalpha(static_cast<int>(u))) letters += counts.Count(u);
  }
  struct Script {
    const char* name;
    size_t n;
  };
  std::vector<Script> rtl;
  counts.ForEach([&](char32_t u, size_t n) {
    if (u < 0xC0 || IsTypographic(u) || (u >= 0x2010 && u < 0x3000)) return;
    letters += n;
    if (const char* script = RightToLeftScript(u)) {
      auto it = std::find_if(rtl.begin(), rtl.end(), [&](const Script& s) { return s.name == script; });
      if (it == rtl.end()) rtl.push_back({script, n});
      else it->n += n;
    }
  });
  for (const Script& s : rtl) {
    // A script must make up at least a third of the letters: 40 Hebrew among 120 passes, 39 among
    // 120 does not. The test for zero keeps a text without letters from matching.
    if (s.n * 3 >= letters && s.n > 0) return s.name;
  }
  return nullptr;
}

}  // namespace kwtools
