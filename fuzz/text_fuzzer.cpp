// Fuzz target: the word reader and page layout.
//
// The input's first byte picks the font, the window and where words are
// pushed back; the rest is the text file. The word reader's events are
// compared with a reference reader written from the reading rules, then the
// text is laid out page by page in both modes: the two agree, every page
// moves forwards, and the status line can be drawn for each.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "display/window.h"
#include "fonts/font_table.h"
#include "fonts/window_title.h"
#include "fuzz_support.h"
#include "reader/page_layout.h"
#include "reader/status_line.h"
#include "reader/text_doc.h"
#include "shell/startup.h"

namespace {

using kw::fuzz::Host;
using kw::fuzz::PutFile;

// The reference word reader: a text-mode line reader and the event rules,
// over a buffer laid out as the document's.
class ModelReader {
 public:
  explicit ModelReader(std::string_view file) {
    for (char c : file) {
      if (c == 26) break;
      if (c != '\r') text_.push_back(c);
    }
  }

  int16_t Next(std::string* word) {
    if (parse_ < 0 || line_[static_cast<size_t>(parse_)] == 0) {
      if (pos_ >= text_.size()) {
        parse_ = -1;
        return kw::EndOfText;
      }
      size_t n = 0;
      while (n < 255 && pos_ + n < text_.size()) {
        ++n;
        if (text_[pos_ + n - 1] == '\n') break;
      }
      std::memset(line_, 0, sizeof line_);
      std::memcpy(line_, text_.data() + pos_, n);
      pos_ += n;
      parse_ = 0;
      if (line_[0] == '\n') return kw::EndOfLine;
      line_[std::strlen(line_) + 1] = 0;
    }
    size_t p = static_cast<size_t>(parse_);
    while (IsDelimiter(line_[p])) ++p;
    if (line_[p] == 0) {
      parse_ = static_cast<int>(p);
      return kw::EndOfLine;
    }
    size_t e = p;
    while (line_[e] != 0 && !IsDelimiter(line_[e])) ++e;
    int next = -1;
    if (line_[e] != 0) {
      line_[e] = 0;
      next = static_cast<int>(e + 1);
    }
    last_ = static_cast<int>(p);
    parse_ = next;
    *word = std::string(line_ + p);
    return kw::WordFound;
  }

  void PushBack() {
    parse_ = last_;
    line_[static_cast<size_t>(last_) + std::strlen(line_ + last_)] = ' ';
  }

 private:
  static bool IsDelimiter(char c) { return c == ' ' || c == '\t' || c == '\n'; }
  std::string text_;
  size_t pos_ = 0;
  char line_[258] = {};
  int parse_ = -1;
  int last_ = 0;
};

kw::Window* windows[4];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Host();
  kw::fuzz::SetUpTwoFonts();
  const int16_t h = kw::StatusWindow->FrameTop;
  windows[0] = kw::CreateTitledWindow(kw::VideoMemory, 0, 0, 128, h, false, "W.TXT");
  windows[1] = kw::CreateWindow(kw::VideoMemory, 0, 0, 128, h, false);
  windows[2] = kw::CreateTitledWindow(kw::VideoMemory, 10, 3, 40, 6, false, "narrow");
  windows[3] = kw::CreateWindow(kw::VideoMemory, 0, 0, 128, 2, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Host();
  if (size == 0) return 0;
  const uint8_t options = data[0];
  std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  PutFile("W.TXT", file);

  // Word events against the reference reader.
  kw::TextDoc* doc = kw::OpenTextDoc("C:\\W.TXT");
  KW_FUZZ_CHECK(doc != nullptr);
  KW_FUZZ_CHECK(doc->FileSize == static_cast<int32_t>(file.size()));
  ModelReader model(file);
  std::string want;
  size_t events = 0;
  bool pushed = false;
  for (;;) {
    int16_t status = -1;
    char* got = kw::NextWord(doc, status);
    int16_t expected = model.Next(&want);
    KW_FUZZ_CHECK(status == expected);
    if (status == kw::EndOfText) break;
    if (status == kw::WordFound) {
      KW_FUZZ_CHECK(got >= doc->Line && got < doc->Line + sizeof doc->Line);
      KW_FUZZ_CHECK(want == got);
      // Push back now and then: right after a fresh word, and once only.
      if (!pushed && ((events * 7 + options) & 3) == 0) {
        kw::PushBackWord(doc);
        model.PushBack();
        pushed = true;
      } else {
        pushed = false;
      }
    } else {
      pushed = false;
    }
    ++events;
    KW_FUZZ_CHECK(events <= 3 * file.size() + 8);
  }
  int16_t after_end = -1;
  kw::NextWord(doc, after_end);
  KW_FUZZ_CHECK(after_end == kw::EndOfText);  // once exhausted, always exhausted
  kw::CloseTextDoc(doc);

  // Pages, as the reading view and the page scanner lay them out.
  kw::CurrentTextFont = (options & 0x10) ? 1 : 0;
  kw::Window* w = windows[(options >> 5) & 3];
  doc = kw::OpenTextDoc("C:\\W.TXT");
  KW_FUZZ_CHECK(doc != nullptr);
  for (int16_t page = 0; page < kw::kMaxPages; ++page) {
    KW_FUZZ_CHECK(kw::SeekPage(doc, page) == 1);
    int16_t drawn = kw::RenderPage(doc, w, true);
    int32_t drawn_end = drawn ? kw::ParsePosition(doc) : -1;
    KW_FUZZ_CHECK(kw::SeekPage(doc, page) == 1);
    int16_t laid = kw::RenderPage(doc, w, false);
    int32_t laid_end = laid ? kw::ParsePosition(doc) : -1;
    KW_FUZZ_CHECK(drawn == laid && drawn_end == laid_end);
    kw::ShowStatus(doc);
    if (laid == 0) break;
    KW_FUZZ_CHECK(laid_end > doc->PageStarts[page]);
    if (page + 1 < kw::kMaxPages) {
      doc->PageStarts[page + 1] = laid_end;
      doc->PageCount = static_cast<int16_t>(page + 2);
    }
  }
  for (int32_t pos : {int32_t{-1}, int32_t{0}, doc->FileSize, INT32_MAX}) {
    int16_t p = kw::PageOfPosition(doc, pos);
    KW_FUZZ_CHECK(p >= -1 && p < doc->PageCount);
  }
  kw::CloseTextDoc(doc);
  return 0;
}
