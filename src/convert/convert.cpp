#include "convert/convert.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace kwtools {
namespace {

// Windows-1252's characters for 0x80..0x9F; 0 where it has none.
constexpr char32_t kCp1252C1[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Decodes one UTF-8 character at `pos`; false for an invalid sequence
// (overlong forms, surrogates and values above U+10FFFF included).
bool DecodeUtf8(std::string_view s, size_t pos, char32_t* out, size_t* len) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    *out = b0;
    *len = 1;
    return true;
  }
  size_t n;
  char32_t u;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, u = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, u = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, u = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  if (pos + n > s.size()) return false;
  for (size_t i = 1; i < n; ++i) {
    unsigned char b = byte(pos + i);
    if ((b & 0xC0) != 0x80) return false;
    u = (u << 6) | (b & 0x3F);
  }
  if (u < min || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
  *out = u;
  *len = n;
  return true;
}

class DosWriter {
 public:
  DosWriter(ConvertResult* result, size_t wrap) : result_(result), wrap_(wrap) {}

  void Put(const std::string& bytes) {
    for (char c : bytes) {
      line_.push_back(c);
      if (wrap_ && line_.size() > wrap_) Wrap();
    }
  }
  void EndLine() {
    Emit(line_);
    line_.clear();
  }
  void Finish() {
    if (!line_.empty()) EndLine();
  }

 private:
  static bool Blank(char c) { return c == ' ' || c == '\t'; }

  // Breaks the over-long line at its last blank within the limit (or at the
  // first blank after it, when a single word is longer), dropping the run of
  // blanks at the break so that both pieces reflow as before.
  void Wrap() {
    size_t cut = std::string::npos;
    for (size_t i = wrap_ + 1; i-- > 0;) {
      if (Blank(line_[i])) {
        cut = i;
        break;
      }
    }
    if (cut == std::string::npos || cut == 0) {
      // Too long a word: wait for the blank after it.
      size_t i = 0;
      while (i < line_.size() && Blank(line_[i])) ++i;
      while (i < line_.size() && !Blank(line_[i])) ++i;
      if (i >= line_.size()) return;
      cut = i;
    }
    size_t head_end = cut;
    while (head_end > 0 && Blank(line_[head_end - 1])) --head_end;
    size_t tail = cut;
    while (tail < line_.size() && Blank(line_[tail])) ++tail;
    if (head_end == 0) return;  // nothing but blanks before the cut
    Emit(line_.substr(0, head_end));
    ++result_->lines_wrapped;
    line_.erase(0, tail);
  }
  void Emit(const std::string& line) {
    result_->text += line;
    result_->text += "\r\n";
    ++result_->lines;
  }

  ConvertResult* result_;
  size_t wrap_;
  std::string line_;
};

// Reads `input` in `charset` into UTF-8 with iconv. False with a message and
// the offset of the first bad byte when the input is invalid there, or when
// iconv does not know the charset.
bool TranscodeToUtf8(std::string_view input, const std::string& charset, std::string* out,
                     std::string* error, size_t* error_offset) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *error = "unknown encoding \"" + charset + "\"";
    *error_offset = 0;
    return false;
  }
  out->clear();
  char* in = const_cast<char*>(input.data());
  size_t in_left = input.size();
  char buffer[65536];
  bool ok = true;
  for (bool flushing = false;;) {
    char* outp = buffer;
    size_t out_left = sizeof buffer;
    size_t r = flushing ? iconv(cd, nullptr, nullptr, &outp, &out_left)
                        : iconv(cd, &in, &in_left, &outp, &out_left);
    out->append(buffer, static_cast<size_t>(outp - buffer));
    if (r != static_cast<size_t>(-1)) {
      if (flushing) break;
      flushing = true;  // the whole input is read: let iconv end its state
      continue;
    }
    if (errno == E2BIG) continue;
    size_t at = input.size() - in_left;
    char msg[128];
    std::snprintf(msg, sizeof msg, "invalid %s at byte offset %zu (byte 0x%02X)", charset.c_str(), at,
                  at < input.size() ? static_cast<unsigned char>(input[at]) : 0u);
    if (errno == EINVAL) {
      std::snprintf(msg, sizeof msg, "%s cut short at byte offset %zu", charset.c_str(), at);
    }
    *error = msg;
    *error_offset = at;
    ok = false;
    break;
  }
  iconv_close(cd);
  return ok;
}

// The input as UTF-8 (or, for Latin-1, as it is), with what it was read as:
// UTF-16 and other charsets go through iconv first.
struct Decoded {
  std::string storage;   // transcoded input, when it was
  std::string_view text;
  bool utf8 = true;      // false: bytes are Latin-1 characters
};

// The UTF-16 that a text's byte-order mark names, or none.
const char* Utf16Bom(std::string_view input) {
  if (input.size() >= 2 && input[0] == '\xFF' && input[1] == '\xFE') return "UTF-16LE";
  if (input.size() >= 2 && input[0] == '\xFE' && input[1] == '\xFF') return "UTF-16BE";
  return nullptr;
}

bool Decode(std::string_view input, const ConvertOptions& options, Decoded* d, ConvertResult* result) {
  std::string charset;
  size_t skip = 0;
  switch (options.from) {
    case InputEncoding::Latin1:
      d->text = input;
      d->utf8 = false;
      result->encoding = "ISO-8859-1";
      return true;
    case InputEncoding::Utf8:
      if (const char* bom = Utf16Bom(input)) {
        charset = bom;  // FF FE and FE FF never start a UTF-8 text
        skip = 2;
        break;
      }
      if (input.substr(0, 3) == "\xEF\xBB\xBF") {
        result->had_bom = true;
        input.remove_prefix(3);
      }
      d->text = input;
      result->encoding = "UTF-8";
      return true;
    case InputEncoding::Utf16:
      charset = "UTF-16LE";
      if (const char* bom = Utf16Bom(input)) {
        charset = bom;
        skip = 2;
      }
      break;
    case InputEncoding::Charset:
      charset = options.charset;
      break;
  }
  if (skip) result->had_bom = true;
  std::string error;
  size_t offset = 0;
  if (!TranscodeToUtf8(input.substr(skip), charset, &d->storage, &error, &offset)) {
    if (skip) {
      offset += skip;
      char msg[128];
      std::snprintf(msg, sizeof msg, "invalid %s at byte offset %zu", charset.c_str(), offset);
      error = msg;
    }
    result->error = error;
    result->error_offset = offset;
    return false;
  }
  d->text = d->storage;
  // A byte-order mark that iconv kept (a charset named explicitly).
  if (d->text.substr(0, 3) == "\xEF\xBB\xBF") {
    result->had_bom = true;
    d->text.remove_prefix(3);
  }
  result->encoding = charset;
  return true;
}

// Writes character `u` (no line end) in the code page.
void PutChar(char32_t u, const ConvertOptions& options, DosWriter* out, ConvertResult* result) {
  if (u == '\t') {
    out->Put("\t");
    return;
  }
  if (u < 32 || u == 127 || (u >= 0x80 && u < 0xA0)) {
    ++result->controls_dropped;
    return;
  }
  if (u == 0xA0) {
    // The reader breaks lines at plain blanks only; a no-break space code
    // would glue words into one that may not fit a line.
    ++result->transliterated;
    out->Put(" ");
    return;
  }
  if (IsCombiningMark(u)) {
    // A mark whose letter has no precomposed form: the letter stands alone.
    ++result->transliterated;
    return;
  }
  if (u == 0xAD) {
    // The soft hyphen: a code page that has it would have the reader draw it
    // in the middle of its word.
    ++result->transliterated;
    return;
  }
  if (options.romanize) {
    if (auto latin = Romanize(u)) {
      ++result->transliterated;
      out->Put(*latin);
      return;
    }
  }
  if (auto code = UnicodeToCode(options.code_page, u)) {
    out->Put(std::string(1, static_cast<char>(*code)));
    return;
  }
  if (!IsTypographic(u)) {
    ++result->not_in_code_page;
    ++result->not_in_code_page_chars[u];
  }
  if (auto text = Transliterate(options.code_page, u)) {
    ++result->transliterated;
    out->Put(*text);
    return;
  }
  ++result->unmapped;
  ++result->unmapped_chars[u];
  out->Put("?");
}

// The next character of the decoded text from *pos on, *pos moved past it:
// a letter and a combining mark after it (as decomposed texts write é) come
// as the precomposed letter, which the code page may have. False for a byte
// that begins no UTF-8 character, *pos left on it.
bool NextChar(const Decoded& d, size_t* pos, char32_t* out) {
  const std::string_view text = d.text;
  char32_t u;
  size_t len = 1;
  if (d.utf8) {
    if (!DecodeUtf8(text, *pos, &u, &len)) return false;
  } else {
    u = static_cast<unsigned char>(text[*pos]);
    if (u >= 0x80 && u < 0xA0 && kCp1252C1[u - 0x80]) u = kCp1252C1[u - 0x80];
  }
  *pos += len;
  // Marks one after another (ι, dialytika, tonos: ΐ) compose as long as
  // there is a precomposed letter.
  while (d.utf8 && u < 0x500 && *pos < text.size()) {
    char32_t mark;
    size_t mark_len;
    if (!DecodeUtf8(text, *pos, &mark, &mark_len) || mark < 0x300 || mark > 0x36F) break;
    char32_t composed = Compose(u, mark);
    if (!composed) break;
    u = composed;
    *pos += mark_len;
  }
  *out = u;
  return true;
}

// Counts the characters of the decoded text (up to a byte that begins none),
// as NextChar reads them; it is asked only where a combining mark follows
// (UTF-8 0xCC, 0xCD), the one place where it reads more than one character.
void CountChars(const Decoded& d, CharCounts* counts) {
  const std::string_view t = d.text;
  size_t pos = 0;
  while (pos < t.size()) {
    char32_t u;
    size_t len = 1;
    unsigned char b = static_cast<unsigned char>(t[pos]);
    if (!d.utf8) {
      if (!NextChar(d, &pos, &u)) return;
      counts->Add(u);
      continue;
    }
    if (b < 0x80) {
      u = b;
    } else if (!DecodeUtf8(t, pos, &u, &len)) {
      return;
    }
    if (pos + len < t.size() && (t[pos + len] == '\xCC' || t[pos + len] == '\xCD')) {
      if (!NextChar(d, &pos, &u)) return;
    } else {
      pos += len;
    }
    counts->Add(u);
  }
}

}  // namespace

ConvertResult ConvertToDos(std::string_view input, const ConvertOptions& given) {
  ConvertResult result;
  Decoded decoded;
  if (!Decode(input, given, &decoded, &result)) return result;
  ConvertOptions options = given;
  if (!given.choose_from.empty()) {
    CharCounts counts;
    CountChars(decoded, &counts);
    if (const char* script = RightToLeftText(counts)) {
      result.error = std::string("written in ") + script +
                     ", a right-to-left script: KW lays every line left to right, so it would read mirrored";
      return result;
    }
    options.code_page = ChooseCodePage(given.choose_from, counts);
  }
  result.code_page = options.code_page;
  std::string_view text = decoded.text;
  result.text.reserve(text.size() + text.size() / 32);
  DosWriter out(&result, options.wrap);
  // Offsets in errors count from the start of the input as given.
  const size_t base = decoded.storage.empty() ? static_cast<size_t>(text.data() - input.data()) : 0;
  size_t pos = 0;
  bool after_cr = false;
  while (pos < text.size()) {
    char32_t u;
    if (!NextChar(decoded, &pos, &u)) {
      char msg[96];
      std::snprintf(msg, sizeof msg, "invalid UTF-8 at byte offset %zu (byte 0x%02X)", base + pos,
                    static_cast<unsigned char>(text[pos]));
      result.error = msg;
      result.error_offset = base + pos;
      result.text.clear();
      return result;
    }
    if (u == '\n' && after_cr) {  // the LF of a CR LF pair
      after_cr = false;
      continue;
    }
    after_cr = (u == '\r');
    if (u == '\r' || u == '\n' || u == 0x2028 || u == 0x85) {
      out.EndLine();
      continue;
    }
    if (u == 0x2029) {
      out.EndLine();
      out.EndLine();
      continue;
    }
    PutChar(u, options, &out, &result);
  }
  out.Finish();
  result.ok = true;
  return result;
}

}  // namespace kwtools
