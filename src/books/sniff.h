// What a book file is: its format from its first bytes, and for a plain text
// the encoding it was written in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "convert/codepage.h"
#include "convert/convert.h"

namespace kwimport {

enum class SniffedFormat {
  Text,     // a plain text (any of the encodings below)
  Html,     // an HTML or XHTML page
  Zip,      // a zip archive (an EPUB when it holds META-INF/container.xml)
  Unknown,  // something else: `what` says what it looks like
};

// How a plain text is to be read.
struct TextEncoding {
  kwtools::InputEncoding from = kwtools::InputEncoding::Utf8;
  std::string charset;  // InputEncoding::Charset: the iconv name
  // For messages: "UTF-8", "UTF-16LE", "Windows-1251", "KOI8-R", "CP437 (DOS)", ...
  std::string name;
};

// What the import knows before it sniffs: the user's word on a text's
// encoding, and the library's DOS code page.
struct SniffOptions {
  kwtools::CodePage dos_code_page = kwtools::CodePage::Cp437;  // a DOS text in it is one candidate
  std::optional<kwtools::InputEncoding> from;  // named by the user: obeyed, never second-guessed
  std::string charset;                         // with from == InputEncoding::Charset
};

// All the import needs to know of a book's bytes, found in one look.
struct Sniffed {
  SniffedFormat format = SniffedFormat::Text;
  std::string what;       // Unknown: what the bytes look like ("a PDF document", "a binary file")
  TextEncoding encoding;  // Text: how to read it
  // Html: the iconv name to read the page in: the one it declares, else
  // UTF-8 when it is valid UTF-8, else the single-byte encoding that
  // RecogniseEncoding finds (Windows-1252 for damaged UTF-8).
  std::string charset;
};

// Sniffs `bytes`: an archive, a known format that is no book, an HTML page
// (starting with a tag, named by a doctype or <html>, or by `file_name`'s
// extension), else a plain text, its encoding as options.from names it or
// as RecogniseEncoding finds it. Bytes with many control codes are a binary
// file; a few (NUL, ESC) do not make a text one. UTF-16 without a byte-order
// mark is a text when its zero bytes show it.
Sniffed SniffBook(std::string_view bytes, std::string_view file_name, const SniffOptions& options);

// The UTF-16 whose zero bytes `bytes` show ("UTF-16LE", "UTF-16BE": the zero
// bytes of its ASCII characters nearly all at odd, or at even, offsets), or
// none.
const char* Utf16WithoutMark(std::string_view bytes);

// Recognises the encoding of a plain text: a byte-order mark (UTF-8, UTF-16)
// decides; UTF-16 without one by its zero bytes; a text that is UTF-8 but
// for a few invalid sequences (at most one for every four valid ones) is
// UTF-8 (its bad bytes are replaced when converted); else the single-byte
// encodings people have (Windows-1252, -1250, -1251, -1253, -1254, ISO
// 8859-2, -5, -7, KOI8-R, KOI8-U, CP437, CP737, CP850, CP852, CP857, CP866
// and `dos_code_page`) are
// each scored on the text's bytes above 127 in their places: letters among
// letters of their script and case, in the alphabet of a language that uses
// them; punctuation at words' edges; box drawing away from letters; against:
// undefined codes, controls, symbols inside words, capitals inside small
// words, more capitals than small letters. The best wins; on a tie the one
// named first.
TextEncoding RecogniseEncoding(std::string_view bytes, kwtools::CodePage dos_code_page);

// The charset an HTML or XHTML page declares (a byte-order mark, <meta
// charset>, <meta http-equiv content="...; charset=...">, or the XML
// declaration's encoding) within its first 2048 bytes; empty when none.
std::string DeclaredCharset(std::string_view bytes);

// The charset to read an HTML page in: the one it declares (DeclaredCharset),
// else UTF-8 when it is valid UTF-8, else WINDOWS-1252.
std::string PageCharset(std::string_view bytes);

// `bytes` in `charset` (an iconv name) as UTF-8, a leading byte-order mark
// dropped. False with a message in `error` when the bytes are not valid in it
// or iconv does not know it.
bool DecodeToUtf8(std::string_view bytes, const std::string& charset, std::string* out,
                  std::string* error);

// True when `bytes` is valid UTF-8 throughout.
bool IsValidUtf8(std::string_view bytes);

}  // namespace kwimport
