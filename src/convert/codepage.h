// Code pages for the tools: byte code <-> Unicode through the C library's
// iconv, and the fallbacks that carry a Unicode character into a code page
// that lacks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kwtools {

// The DOS code pages that the C library's iconv knows, and ISO 8859-1.
// The first three keep their places (older callers name them).
enum class CodePage {
  Cp437, Cp850, Latin1,
  Cp737,   // Greek
  Cp775,   // Baltic
  Cp852,   // Central European (Czech, Polish, Hungarian, ...)
  Cp855,   // Cyrillic (IBM)
  Cp857,   // Turkish
  Cp858,   // Western European with the euro sign
  Cp860,   // Portuguese
  Cp861,   // Icelandic
  Cp862,   // Hebrew
  Cp863,   // Canadian French
  Cp864,   // Arabic
  Cp865,   // Nordic
  Cp866,   // Russian (the DOS Cyrillic of the former Soviet Union)
  Cp869,   // Greek (IBM)
  Cp1125,  // Ukrainian
};

// Every code page: the DOS ones by number, then Latin-1.
std::span<const CodePage> AllCodePages();

// "cp866" / "866" / "ibm866" (any case) for each DOS code page, "latin1" /
// "iso8859-1" / "iso-8859-1" for Latin-1; none for another name or a code
// page that this system's iconv does not know.
std::optional<CodePage> ParseCodePage(std::string_view name);
// The canonical name ("cp437", ..., "latin1").
const char* CodePageName(CodePage cp);
// The names of all code pages, for messages: "cp437, cp737, ..., latin1".
std::string CodePageNames();
// True for the DOS code pages (all but Latin-1).
bool IsDosCodePage(CodePage cp);

// The character that byte `code` shows in the code page, as iconv has it;
// 0 for a code that the code page leaves undefined. With `glyphs` set, codes
// 1..31 and 127 of a DOS code page give the pictures that the PC draws for
// them (smileys, arrows, the house); without it they are the control
// characters themselves. Latin-1's 0x80..0x9F are C1 controls.
char32_t CodeToUnicode(CodePage cp, unsigned code, bool glyphs);

// The byte code of Unicode character `u` in the code page, counting only
// printable codes (32..126 and 128..255 whose character is no control); none
// when the code page has no such character.
std::optional<unsigned char> UnicodeToCode(CodePage cp, char32_t u);

// A text for `u` made of characters that the code page has: curly quotes
// become straight ones, dashes hyphens, the ellipsis three dots, special
// spaces a plain space, letters with diacritics their base letter (Greek
// ones too, when the code page has the base letter), and so on. Empty
// string: `u` is to be dropped without a trace (zero-width characters, the
// soft hyphen). None: no fallback is known.
std::optional<std::string> Transliterate(CodePage cp, char32_t u);

// The Latin (ASCII) spelling of a Cyrillic or Greek letter (Ж "Zh", ω "o",
// accented Greek letters as their base letter); none for other characters.
std::optional<std::string> Romanize(char32_t u);

// The letter that `u`, a letter with diacritics, is made of: é gives e, Ł
// gives L, ά gives α, й gives и. 0 for anything else (a letter without
// diacritics, a symbol).
char32_t BaseLetter(char32_t u);

// The Latin letter that a Greek or Cyrillic letter (or the micro sign) may
// be read as in a font that lacks it, when one letter stands for it: Σ gives
// S, α gives a, µ gives u, Д gives D. 0 for anything else. Such a letter is
// only a look-alike: it is drawn instead of another letter.
char32_t LookAlike(char32_t u);

// The precomposed letter of a letter followed by a combining mark (e and
// U+0301 give é, и and U+0306 give й), or 0 when there is none.
char32_t Compose(char32_t base, char32_t mark);

// True for characters that a code page's lack of costs a reader nothing:
// typographic spaces, dashes and quotes (guillemets and the modifier
// letters used as apostrophes too: written as plain ones), the soft
// hyphen, zero-width characters, ligatures (written as their letters),
// combining marks and variation selectors (dropped after their base letter).
bool IsTypographic(char32_t u);

// True for combining marks (accents written after their letter) and
// variation selectors.
bool IsCombiningMark(char32_t u);

// The right-to-left script `u` is a letter of ("Hebrew", "Arabic", ...), or
// none.
const char* RightToLeftScript(char32_t u);

// How often each character occurs in a text, for choosing its code page.
class CharCounts {
 public:
  CharCounts();
  void Add(char32_t u) {
    if (u < 0x10000) {
      ++bmp_[u];
    } else {
      ++beyond_;
    }
  }
  size_t Count(char32_t u) const { return u < 0x10000 ? bmp_[u] : 0; }
  // Characters above U+FFFF (none of them is in a DOS code page).
  size_t Beyond() const { return beyond_; }
  // Calls f(u, count) for each character of the text from U+0080 to U+FFFF.
  template <typename F>
  void ForEach(F f) const {
    for (char32_t u = 0x80; u < 0x10000; ++u) {
      if (bmp_[u]) f(u, static_cast<size_t>(bmp_[u]));
    }
  }

 private:
  std::vector<uint32_t> bmp_;
  size_t beyond_ = 0;
};

// The characters of a text that code page `cp` does not hold (typographic
// ones not counted), how many in all.
size_t CharactersNotIn(CodePage cp, const CharCounts& counts);

// Of `candidates` (not empty), the code page that holds most of the text's
// characters; the first of the best on a tie.
CodePage ChooseCodePage(std::span<const CodePage> candidates, const CharCounts& counts);

// The right-to-left script of a text whose letters are for a third or more
// in one (Hebrew, Arabic, ...), or none.
const char* RightToLeftText(const CharCounts& counts);

}  // namespace kwtools
