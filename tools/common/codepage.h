// DOS code pages for the tools: byte code <-> Unicode, and the fallbacks that
// carry a Unicode character into a code page that lacks it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kwtools {

enum class CodePage { Cp437, Cp850, Latin1 };

// "cp437" / "437", "cp850" / "850", "latin1" / "iso8859-1" / "iso-8859-1"
// (any case); none for another name.
std::optional<CodePage> ParseCodePage(std::string_view name);
// The canonical name ("cp437", "cp850", "latin1").
const char* CodePageName(CodePage cp);

// The character that byte `code` shows in the code page. With `glyphs` set,
// codes 1..31 and 127 give the pictures that the PC character set draws for
// them in CP437 and CP850 (smileys, arrows, the house); without it they are
// the control characters themselves. Latin-1's 0x80..0x9F are C1 controls.
char32_t CodeToUnicode(CodePage cp, unsigned code, bool glyphs);

// The byte code of Unicode character `u` in the code page, counting only
// printable codes (32..126 and 128..255, less Latin-1's C1 controls); none
// when the code page has no such character.
std::optional<unsigned char> UnicodeToCode(CodePage cp, char32_t u);

// A text for `u` made of characters that the code page has: curly quotes
// become straight ones, dashes hyphens, the ellipsis three dots, special
// spaces a plain space, letters with diacritics their base letter, and so
// on. Empty string: `u` is to be dropped without a trace (zero-width
// characters, the soft hyphen). None: no fallback is known.
std::optional<std::string> Transliterate(CodePage cp, char32_t u);

// The precomposed letter of an ASCII letter followed by a combining mark
// (e and U+0301 give é), or 0 when there is none.
char32_t Compose(char32_t base, char32_t mark);

}  // namespace kwtools
