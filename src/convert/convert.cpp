#include "convert/convert.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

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

// Writes the DOS text straight into the result, breaking lines longer than
// the limit as they grow. Each character is appended once; a break moves
// only the characters after the line's last blank run, which no later break
// of the same line moves again, so the work is linear in the text.
class DosWriter {
 public:
  DosWriter(ConvertResult* result, size_t wrap) : result_(result), out_(result->text), wrap_(wrap) {}

  void Put(char c) {
    if (c == ' ' || c == '\t') {
      PutBlank(c);
      return;
    }
    skipping_ = false;
    if (in_blanks_) {
      in_blanks_ = false;
      blanks_end_ = out_.size();
    }
    out_.push_back(c);
    seen_word_ = true;
    if (wrap_ && out_.size() - line_ > wrap_ && run_ != kNone) Break();
  }
  void Put(std::string_view bytes) {
    for (char c : bytes) Put(c);
  }
  // A run of characters that are no blanks, as Put would write them one by one.
  void PutWord(const char* p, size_t n) {
    skipping_ = false;
    if (in_blanks_) {
      in_blanks_ = false;
      blanks_end_ = out_.size();
    }
    out_.append(p, n);
    seen_word_ = true;
    if (wrap_ && out_.size() - line_ > wrap_ && run_ != kNone) Break();
  }
  void EndLine() {
    // A word longer than the limit at the line's end.
    if (wrap_ && seen_word_ && out_.size() - line_ > wrap_) ++result_->long_words;
    // A break that fell into the blanks at a line's end leaves nothing to
    // write: the line was written by the break.
    if (!(continued_ && out_.size() == line_)) Emit();
    StartLine(false);
  }
  void Finish() {
    if (out_.size() > line_) EndLine();
  }
  // True at the start of a line that no break began.
  bool fresh() const { return out_.size() == line_ && !continued_; }
  // A whole line of `n` characters that Put would write as they are (no
  // longer than the limit), with its line end.
  void PutLine(const char* p, size_t n) {
    out_.append(p, n);
    out_ += "\r\n";
    ++result_->lines;
    line_ = out_.size();
  }
  // Where the next character goes.
  size_t position() const { return out_.size(); }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  void PutBlank(char c) {
    if (skipping_) return;  // the blanks after a break
    // A line of nothing but blanks: those past the limit are left out.
    if (wrap_ && !seen_word_ && out_.size() - line_ >= wrap_) return;
    if (!in_blanks_ && seen_word_) {
      // A blank run after a word: the line may break here. A word longer
      // than the limit ends here: the line breaks now.
      in_blanks_ = true;
      run_ = out_.size();
      blanks_end_ = kNone;
      if (wrap_ && out_.size() - line_ > wrap_) {
        ++result_->long_words;
        Break();
        return;
      }
    }
    out_.push_back(c);
    if (wrap_ && out_.size() - line_ > wrap_ && run_ != kNone) Break();
  }

  // Breaks the line at its last blank run: the blanks become the line end.
  void Break() {
    size_t tail = in_blanks_ ? out_.size() : blanks_end_;
    size_t head = run_;
    out_.replace(head, tail - head, "\r\n");
    ++result_->lines;
    ++result_->lines_wrapped;
    line_ = head + 2;
    run_ = kNone;
    continued_ = true;
    seen_word_ = out_.size() > line_;
    skipping_ = in_blanks_;
    in_blanks_ = false;
  }
  void Emit() {
    out_ += "\r\n";
    ++result_->lines;
  }
  void StartLine(bool continued) {
    line_ = out_.size();
    run_ = kNone;
    in_blanks_ = false;
    seen_word_ = false;
    skipping_ = false;
    continued_ = continued;
  }

  ConvertResult* result_;
  std::string& out_;
  size_t wrap_;
  size_t line_ = 0;           // where the line being written starts
  size_t run_ = kNone;        // where its last blank run after a word starts
  size_t blanks_end_ = kNone; // and ends (when a word follows it)
  bool in_blanks_ = false;    // the line ends in that run
  bool seen_word_ = false;    // the line has a word
  bool skipping_ = false;     // blanks after a break are left out
  bool continued_ = false;    // the line was started by a break
};

// Bytes of a character unit in `charset`: an invalid unit is skipped whole.
size_t UnitOf(const std::string& charset) {
  std::string up;
  for (char c : charset) up.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  if (up.rfind("UTF-16", 0) == 0 || up.rfind("UTF16", 0) == 0 || up.rfind("UCS-2", 0) == 0) return 2;
  if (up.rfind("UTF-32", 0) == 0 || up.rfind("UTF32", 0) == 0 || up.rfind("UCS-4", 0) == 0) return 4;
  return 1;
}

void NoteReplaced(size_t at, ConvertResult* result) {
  if (result->replaced_at.size() < kReplacedOffsets) result->replaced_at.push_back(at);
  ++result->replaced;
}

// Reads `input` in `charset` into UTF-8 with iconv, handing the UTF-8 to
// `sink` piece by piece (each piece whole characters), and `consumed` how far
// the input is read. False with a message and the offset of the first bad
// byte when the input is invalid there (unless `replace`: then each bad unit
// becomes U+FFFD, noted in `result` at `base` + its offset), or when iconv
// does not know the charset.
bool TranscodeToUtf8(std::string_view input, const std::string& charset, bool replace, size_t base,
                     const std::function<void(std::string_view)>& sink,
                     const std::function<void(size_t)>& consumed, std::string* error, size_t* error_offset,
                     ConvertResult* result) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *error = "unknown encoding \"" + charset + "\"";
    *error_offset = 0;
    return false;
  }
  const size_t unit = UnitOf(charset);
  char* in = const_cast<char*>(input.data());
  size_t in_left = input.size();
  char buffer[65536];
  bool ok = true;
  for (bool flushing = false;;) {
    char* outp = buffer;
    size_t out_left = sizeof buffer;
    size_t r = flushing ? iconv(cd, nullptr, nullptr, &outp, &out_left)
                        : iconv(cd, &in, &in_left, &outp, &out_left);
    if (outp > buffer) sink(std::string_view(buffer, static_cast<size_t>(outp - buffer)));
    if (consumed) consumed(base + input.size() - in_left);
    if (r != static_cast<size_t>(-1)) {
      if (flushing) break;
      flushing = true;  // the whole input is read: let iconv end its state
      continue;
    }
    if (errno == E2BIG) continue;
    size_t at = input.size() - in_left;
    if (replace) {
      NoteReplaced(base + at, result);
      sink("\xEF\xBF\xBD");
      size_t skip = std::min(unit, in_left);
      in += skip;
      in_left -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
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
  std::string_view text;    // the input to convert (not transcoded)
  bool utf8 = true;         // false: bytes are Latin-1 characters
  bool transcoded = false;  // iconv reads the input into UTF-8 (its U+FFFD are counted there)
  std::string charset;      // transcoded: iconv's name of the input's encoding
  size_t skip = 0;          // transcoded: the byte-order mark's bytes before the input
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
  d->transcoded = true;
  d->charset = charset;
  d->skip = skip;
  result->encoding = charset;
  return true;
}

// Writes character `u` (no line end) in the code page.
void PutChar(char32_t u, const ConvertOptions& options, DosWriter* out, ConvertResult* result) {
  if (u == '\t') {
    out->Put('\t');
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
    out->Put(' ');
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
    out->Put(static_cast<char>(*code));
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
  out->Put('?');
}

// The next character of `text` (UTF-8, or Latin-1 bytes) from *pos on, *pos moved past it:
// a letter and a combining mark after it (as decomposed texts write é) come
// as the precomposed letter, which the code page may have. False for a byte
// that begins no UTF-8 character, *pos left on it.
bool NextChar(std::string_view text, bool utf8, size_t* pos, char32_t* out) {
  char32_t u;
  size_t len = 1;
  if (utf8) {
    if (!DecodeUtf8(text, *pos, &u, &len)) return false;
  } else {
    u = static_cast<unsigned char>(text[*pos]);
    if (u >= 0x80 && u < 0xA0 && kCp1252C1[u - 0x80]) u = kCp1252C1[u - 0x80];
  }
  *pos += len;
  // Marks one after another (ι, dialytika, tonos: ΐ) compose as long as
  // there is a precomposed letter.
  while (utf8 && u < 0x500 && *pos < text.size()) {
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

// Bytes of the invalid sequence at `pos`: a lead byte with the continuation
// bytes that follow it (at most as many as it announces), else one byte.
size_t InvalidLength(std::string_view s, size_t pos) {
  unsigned char b = static_cast<unsigned char>(s[pos]);
  size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
  size_t len = 1;
  while (len < n && pos + len < s.size() && (static_cast<unsigned char>(s[pos + len]) & 0xC0) == 0x80) ++len;
  return len < n ? len : 1;
}

// One conversion of decoded input, step by step: the fast paths for plain
// ASCII, then character by character.
class Conversion {
 public:
  Conversion(std::string_view input, const Decoded& decoded, const ConvertOptions& options, ConvertResult* result)
      : input_(input), d_(decoded), text_(decoded.text), options_(options), result_(result),
        out_(result, options.wrap),
        // Offsets in errors count from the start of the input as given.
        base_(decoded.transcoded ? 0 : static_cast<size_t>(decoded.text.data() - input.data())),
        keep_marks_(!decoded.transcoded), report_(options.consumed && !decoded.transcoded) {
    // Room for the text with a CR before each LF, and some for the breaks
    // and the characters written as several, so that it is not copied as it
    // grows (a character a unit of transcoded input).
    std::string_view counted = decoded.transcoded ? input : text_;
    size_t line_feeds = static_cast<size_t>(std::count(counted.begin(), counted.end(), '\n'));
    size_t characters = decoded.transcoded ? input.size() / UnitOf(decoded.charset) : text_.size();
    result->text.reserve(characters + line_feeds + characters / 128 + 64);
    // The printable ASCII characters that the code page writes as themselves
    // go straight through (cp864, for one, has Arabic signs among them).
    same_[static_cast<unsigned char>('\t')] = true;
    for (char32_t c = 0x20; c < 0x7F; ++c) {
      auto code = UnicodeToCode(options.code_page, c);
      same_[c] = code && *code == c && !(options.romanize && Romanize(c));
      all_same_ = all_same_ && same_[c];
    }
    if (keep_marks_) result->marks.reserve(options.marks.size());
  }

  // The whole input. False when it is invalid (and not to be replaced).
  bool Run() { return Feed(text_) && Finish(); }

  // The next piece of transcoded UTF-8 (whole characters; a letter at its
  // end does not take a combining mark at the next one's start).
  bool Feed(std::string_view piece) {
    text_ = piece;
    pos_ = 0;
    constexpr size_t kReportEvery = 1u << 20;
    size_t next_report = kReportEvery;
    while (pos_ < text_.size()) {
      if (report_ && pos_ >= next_report) {
        options_.consumed(base_ + pos_);
        next_report = pos_ + kReportEvery;
      }
      NoteMarks(base_ + pos_);
      if (PlainLine() || PlainRun()) continue;
      if (!Character()) return false;
    }
    return true;
  }

  bool Finish() {
    NoteMarks(static_cast<size_t>(-1));
    out_.Finish();
    if (report_) options_.consumed(input_.size());
    return true;
  }

 private:
  // Where each mark up to input offset `upto` lands in the DOS text.
  void NoteMarks(size_t upto) {
    const std::vector<size_t>& marks = options_.marks;
    while (keep_marks_ && next_mark_ < marks.size() && marks[next_mark_] <= upto) {
      result_->marks.push_back(out_.position());
      ++next_mark_;
    }
  }
  // The text's end, or the next mark's place when that comes first.
  size_t Stop() const {
    size_t stop = text_.size();
    if (keep_marks_ && next_mark_ < options_.marks.size()) stop = std::min(stop, options_.marks[next_mark_] - base_);
    return stop;
  }

  // A line of plain ASCII that fits, written whole.
  bool PlainLine() {
    if (!all_same_ || !out_.fresh()) return false;
    const char* lf = static_cast<const char*>(std::memchr(text_.data() + pos_, '\n', Stop() - pos_));
    if (!lf) return false;
    size_t end = static_cast<size_t>(lf - text_.data());
    size_t n = end - pos_;
    if (n > 0 && text_[end - 1] == '\r') --n;
    if (options_.wrap != 0 && n > options_.wrap) return false;
    for (size_t i = pos_; i < pos_ + n; ++i) {
      unsigned char c = static_cast<unsigned char>(text_[i]);
      if (c >= 0x80 || !same_[c]) return false;
    }
    if (!(after_cr_ && n == 0 && pos_ == end)) out_.PutLine(text_.data() + pos_, n);
    after_cr_ = false;
    pos_ = end + 1;
    return true;
  }

  // A run of characters that go straight through, up to a blank, any other
  // character or the next mark, in one piece (its last one may take a
  // combining mark, and is left for Character); or one blank.
  bool PlainRun() {
    unsigned char b = static_cast<unsigned char>(text_[pos_]);
    if (b >= 0x80 || !same_[b]) return false;
    size_t stop = Stop(), end = pos_;
    while (end < stop) {
      unsigned char c = static_cast<unsigned char>(text_[end]);
      if (c >= 0x80 || !same_[c] || c == ' ' || c == '\t') break;
      ++end;
    }
    if (d_.utf8 && end < text_.size() && end > pos_ && (text_[end] == '\xCC' || text_[end] == '\xCD')) --end;
    if (end > pos_) {
      out_.PutWord(text_.data() + pos_, end - pos_);
      pos_ = end;
    } else if (b == ' ' || b == '\t') {
      out_.Put(static_cast<char>(b));
      ++pos_;
    } else {
      return false;
    }
    after_cr_ = false;
    return true;
  }

  // The next character, whatever it is. False when it is invalid and not to
  // be replaced.
  bool Character() {
    char32_t u;
    if (!NextChar(text_, d_.utf8, &pos_, &u)) return Invalid();
    if (u == '\n' && after_cr_) {  // the LF of a CR LF pair
      after_cr_ = false;
      return true;
    }
    after_cr_ = (u == '\r');
    if (u == '\r' || u == '\n' || u == 0x2028 || u == 0x85) {
      out_.EndLine();
    } else if (u == 0x2029) {
      out_.EndLine();
      out_.EndLine();
    } else if (u == 0xFFFD && d_.transcoded && options_.replace_invalid) {
      out_.Put('?');  // counted where iconv's input was invalid
    } else {
      PutChar(u, options_, &out_, result_);
    }
    return true;
  }

  bool Invalid() {
    if (options_.replace_invalid) {
      NoteReplaced(base_ + pos_, result_);
      out_.Put('?');
      pos_ += InvalidLength(text_, pos_);
      after_cr_ = false;
      return true;
    }
    char msg[96];
    std::snprintf(msg, sizeof msg, "invalid UTF-8 at byte offset %zu (byte 0x%02X)", base_ + pos_,
                  static_cast<unsigned char>(text_[pos_]));
    result_->error = msg;
    result_->error_offset = base_ + pos_;
    result_->text.clear();
    return false;
  }

  std::string_view input_;
  const Decoded& d_;
  std::string_view text_;
  const ConvertOptions& options_;
  ConvertResult* result_;
  DosWriter out_;
  const size_t base_;
  const bool keep_marks_;
  const bool report_;
  bool same_[128] = {};
  bool all_same_ = true;
  size_t next_mark_ = 0;
  size_t pos_ = 0;
  bool after_cr_ = false;
};

// Converts input that iconv reads, as it reads it: the UTF-8 is never held
// whole. The last character of each piece waits for the next one, so that a
// combining mark after it is seen.
bool ConvertTranscoded(std::string_view input, const Decoded& decoded, const ConvertOptions& options,
                       Conversion* conversion, ConvertResult* result) {
  std::string pending;
  bool first = true;
  auto sink = [&](std::string_view piece) {
    pending.append(piece);
    if (first && pending.size() >= 3) {
      // A byte-order mark that iconv kept (a charset named explicitly).
      if (pending.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        result->had_bom = true;
        pending.erase(0, 3);
      }
      first = false;
    }
    if (first) return;
    size_t keep = pending.size();
    while (keep > 0 && (static_cast<unsigned char>(pending[keep - 1]) & 0xC0) == 0x80) --keep;
    if (keep > 0) --keep;  // the last character's first byte
    conversion->Feed(std::string_view(pending).substr(0, keep));
    pending.erase(0, keep);
  };
  std::string error;
  size_t offset = 0;
  const std::string& charset = decoded.charset;
  const size_t skip = decoded.skip;
  if (!TranscodeToUtf8(input.substr(skip), charset, options.replace_invalid, skip, sink, options.consumed, &error,
                       &offset, result)) {
    if (skip) {
      offset += skip;
      char msg[128];
      std::snprintf(msg, sizeof msg, "invalid %s at byte offset %zu", charset.c_str(), offset);
      error = msg;
    }
    result->error = error;
    result->error_offset = offset;
    result->text.clear();
    return false;
  }
  if (first && pending.substr(0, 3) == "\xEF\xBB\xBF") {
    result->had_bom = true;
    pending.erase(0, 3);
  }
  conversion->Feed(pending);
  return conversion->Finish();
}

// Counts the characters of `text` (UTF-8, or Latin-1 bytes) as NextChar
// reads them, an invalid sequence passed over; NextChar is asked only where a
// combining mark follows (UTF-8 0xCC, 0xCD), the one place where it reads
// more than one character.
void CountText(std::string_view t, bool utf8, CharCounts* counts) {
  size_t pos = 0;
  while (pos < t.size()) {
    char32_t u;
    size_t len = 1;
    unsigned char b = static_cast<unsigned char>(t[pos]);
    if (!utf8) {
      NextChar(t, false, &pos, &u);
      counts->Add(u);
      continue;
    }
    if (b < 0x80) {
      u = b;
    } else if (!DecodeUtf8(t, pos, &u, &len)) {
      pos += InvalidLength(t, pos);
      continue;
    }
    if (pos + len < t.size() && (t[pos + len] == '\xCC' || t[pos + len] == '\xCD')) {
      if (!NextChar(t, true, &pos, &u)) {
        pos += InvalidLength(t, pos);
        continue;
      }
    } else {
      pos += len;
    }
    counts->Add(u);
  }
}

// Counts the characters of the decoded input: input that iconv reads is
// read once for it, piece by piece, nothing given back yet. False (the
// error in `result`) when iconv cannot read it.
bool CountChars(std::string_view input, const Decoded& d, const ConvertOptions& options, CharCounts* counts,
                ConvertResult* result) {
  if (!d.transcoded) {
    CountText(d.text, d.utf8, counts);
    return true;
  }
  ConvertResult scratch;  // the bad bytes are noted when the text is converted
  std::string error;
  size_t offset = 0;
  auto sink = [&](std::string_view piece) { CountText(piece, true, counts); };
  if (!TranscodeToUtf8(input.substr(d.skip), d.charset, options.replace_invalid, d.skip, sink, nullptr, &error,
                       &offset, &scratch)) {
    result->error = error;
    result->error_offset = offset + d.skip;
    return false;
  }
  return true;
}

}  // namespace

ConvertResult ConvertToDos(std::string_view input, const ConvertOptions& given) {
  ConvertResult result;
  Decoded decoded;
  if (!Decode(input, given, &decoded, &result)) return result;
  ConvertOptions options = given;
  if (!given.choose_from.empty()) {
    CharCounts counts;
    if (!CountChars(input, decoded, given, &counts, &result)) return result;
    if (const char* script = RightToLeftText(counts)) {
      result.error = std::string("written in ") + script +
                     ", a right-to-left script: KW lays every line left to right, so it would read mirrored";
      return result;
    }
    options.code_page = ChooseCodePage(given.choose_from, counts);
  }
  result.code_page = options.code_page;
  Conversion conversion(input, decoded, options, &result);
  result.ok = decoded.transcoded ? ConvertTranscoded(input, decoded, options, &conversion, &result)
                                 : conversion.Run();
  if (!result.ok) result.text.clear();
  return result;
}

}  // namespace kwtools
