// Code pages for the tools: byte code <-> Unicode through the C library's
// iconv, and the fallbacks that carry a Unicode character into a code page
// that lacks it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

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

// The precomposed letter of a letter followed by a combining mark (e and
// U+0301 give é, и and U+0306 give й), or 0 when there is none.
char32_t Compose(char32_t base, char32_t mark);

}  // namespace kwtools
