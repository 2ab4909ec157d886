// What a book file is: its format from its first bytes, and for a plain text
// the encoding it was written in.
#pragma once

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

// The format of `bytes`; `file_name` (its extension) only tells an XHTML
// page from a text when the bytes leave it open. `what` names a known
// non-book format ("a PDF document", "a binary file").
SniffedFormat SniffFormat(std::string_view bytes, std::string_view file_name, std::string* what);

// True for bytes that look like UTF-16 without a byte-order mark: many zero
// bytes, nearly all at odd offsets (little-endian) or nearly all at even ones.
bool LooksLikeUtf16(std::string_view bytes);

// How a plain text is to be read.
struct TextEncoding {
  kwtools::InputEncoding from = kwtools::InputEncoding::Utf8;
  std::string charset;  // InputEncoding::Charset: the iconv name
  std::string name;     // for messages: "UTF-8", "UTF-16", "Windows-1252", "CP437 (DOS)"
};

// Recognises the encoding of a plain text: a byte-order mark (UTF-8, UTF-16)
// decides; then a text that is valid UTF-8 is UTF-8; else its bytes above
// 127 are weighed as letters and punctuation in Windows-1252 (which covers
// Latin-1) and in `dos_code_page`, in the words they stand in, and the more
// plausible reading wins (Windows-1252 on a tie).
TextEncoding RecogniseEncoding(std::string_view bytes, kwtools::CodePage dos_code_page);

// The charset an HTML or XHTML page declares (a byte-order mark, <meta
// charset>, <meta http-equiv content="...; charset=...">, or the XML
// declaration's encoding) within its first 2048 bytes; empty when none.
std::string DeclaredCharset(std::string_view bytes);

// `bytes` in `charset` (an iconv name) as UTF-8, a leading byte-order mark
// dropped. False with a message in `error` when the bytes are not valid in it
// or iconv does not know it.
bool DecodeToUtf8(std::string_view bytes, const std::string& charset, std::string* out,
                  std::string* error);

// True when `bytes` is valid UTF-8 throughout.
bool IsValidUtf8(std::string_view bytes);

}  // namespace kwimport
