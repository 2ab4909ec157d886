// Conversion of today's texts (UTF-8, UTF-16, ISO 8859-1 or any charset the
// C library's iconv reads) into DOS texts: one code page, CR LF line ends,
// lines short enough for the reader's 255-character chunks.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "convert/codepage.h"

namespace kwtools {

enum class InputEncoding {
  // UTF-8; a text that starts with a UTF-16 byte-order mark is read as UTF-16.
  Utf8,
  // ISO 8859-1; bytes 0x80..0x9F, which are unused control codes there, are
  // read as the Windows-1252 characters that such files nearly always mean
  // (curly quotes, dashes, the euro sign).
  Latin1,
  // UTF-16 in the byte order of its byte-order mark; little-endian without one.
  Utf16,
  // The charset named in ConvertOptions::charset, read by iconv.
  Charset,
};

struct ConvertOptions {
  CodePage code_page = CodePage::Cp437;
  InputEncoding from = InputEncoding::Utf8;
  std::string charset;  // InputEncoding::Charset: an iconv name ("CP1251", "KOI8-R", "UTF-16BE")
  // Cyrillic and Greek letters in Latin letters (Romanize), for a Latin-only
  // font, even where the code page has some of them.
  bool romanize = false;
  // Longest line written, in bytes before the CR LF; longer lines are broken
  // at a blank (the reader reflows single line ends like blanks). 0: never.
  // The reader takes at most 255 characters a chunk, line end included, and a
  // line of exactly 255 characters would read as a paragraph break: 254 is
  // the longest safe length.
  size_t wrap = 254;
  // Invalid input: false fails the conversion at the first bad byte; true
  // writes '?' for each invalid sequence (what U+FFFD stands for) and counts
  // it in ConvertResult::replaced, with its offset.
  bool replace_invalid = false;
  // Offsets in `input` (ascending) whose place in the DOS text is wanted:
  // ConvertResult::marks gives, for each, the DOS offset of what the input
  // from there became. Kept for UTF-8 and Latin-1 input (not for input that
  // iconv reads first).
  std::vector<size_t> marks;
  // Called now and then (each megabyte or so, and at the end) with an offset
  // of the input before which it is not read again: the caller may give
  // those bytes back. None: not called.
  std::function<void(size_t)> consumed;
  // When not empty: the code page written is the one of these that holds
  // most of the text's characters (the first of the best on a tie), and
  // `code_page` is not used; a text written mostly in a right-to-left script
  // is refused (the reader lays every line left to right).
  std::vector<CodePage> choose_from;
};

// How many offsets of replaced sequences a result names.
inline constexpr size_t kReplacedOffsets = 8;

struct ConvertResult {
  bool ok = false;
  std::string error;       // when not ok: what was wrong, with its byte offset
  size_t error_offset = 0;
  std::string text;        // the DOS text
  bool had_bom = false;
  std::string encoding;    // what the input was read as: "UTF-8", "UTF-16LE", "ISO-8859-1", ...
  size_t lines = 0;            // lines written
  size_t transliterated = 0;   // characters written as a look-alike or a text
  size_t unmapped = 0;         // characters written as '?'
  size_t controls_dropped = 0; // control characters left out (Ctrl-Z, ...)
  size_t lines_wrapped = 0;    // long lines broken
  size_t long_words = 0;       // words longer than the wrap limit, each left whole on a line of its own
  size_t replaced = 0;         // invalid sequences written as '?' (replace_invalid)
  std::vector<size_t> replaced_at;  // input offsets of the first kReplacedOffsets of them
  std::vector<size_t> marks;   // ConvertOptions::marks in the DOS text (empty when not kept)
  std::map<char32_t, size_t> unmapped_chars;  // which, and how often
  CodePage code_page = CodePage::Cp437;        // the code page written
  // Characters the code page does not hold, written as another letter (é as
  // e), a text or '?': all but the typographic ones (quotes, dashes, special
  // spaces, ligatures, combining marks), which cost the reader nothing.
  size_t not_in_code_page = 0;
  std::map<char32_t, size_t> not_in_code_page_chars;
};

// Converts `input`. Line ends LF, CR LF and CR (and U+2028) become CR LF,
// U+2029 an empty line; tabs stay; other control characters (Ctrl-Z, which
// would end the text for the reader, among them) are dropped; a leading
// byte-order mark is dropped; the soft hyphen U+00AD is dropped (the reader
// would draw it in the middle of the word). A byte sequence that is invalid
// in the input's encoding fails the conversion with the offset of the first
// bad byte in the input (or, with replace_invalid, becomes '?'); an encoding
// that iconv does not know fails it. Lines longer than `wrap` are broken at
// their last blank within it, the blanks at the break left out; a line that
// begins with blanks keeps them; a word longer than the limit stands whole
// on its own line (counted in long_words). Time linear in the input.
// Combining marks and variation selectors are dropped (after a letter with
// which they make a precomposed one, that letter is written).
ConvertResult ConvertToDos(std::string_view input, const ConvertOptions& options);

}  // namespace kwtools
