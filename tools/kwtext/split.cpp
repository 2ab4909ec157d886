#include "kwtext/split.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "display/palmtop.h"
#include "display/window.h"
#include "common/file_io.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "host/headless.h"
#include "reader/page_layout.h"
#include "reader/text_doc.h"

namespace kwtools {
namespace {

// The reader's machinery for laying out pages: a palmtop host whose drive C:
// is a scratch directory, the text window, and the fonts.
class Layout {
 public:
  ~Layout() {
    for (kw::Font* f : fonts_) kw::FreeFont(f);
    kw::FreeWindow(window_);
    kw::TextFonts[0] = nullptr;
    if (host_) kw::SetCurrentHost(nullptr);
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }

  bool Start(const SplitOptions& options, std::string* error) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kwtext-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
      *error = "cannot make a scratch directory";
      return false;
    }
    dir_ = tmpl;
    host_ = std::make_unique<kw::host::HeadlessHost>(kw::host::Model::Hp100, std::vector<kw::host::ScriptItem>{});
    if (!host_->drives().Configure({{'C', dir_}}, "C:\\", error)) return false;
    kw::SetCurrentHost(host_.get());
    for (const auto& path : options.fonts) {
      std::string data;
      if (!ReadWholeFile(path, kw::kMaxFontFileBytes + 1, &data, error, false)) return false;
      kw::Font* f = kw::FontFromImage(reinterpret_cast<const uint8_t*>(data.data()), data.size());
      if (!f) {
        *error = path + ": not a usable KW font (see kwfont info)";
        return false;
      }
      fonts_.push_back(f);
    }
    // The reading view's window: the page above the status line; with a
    // frame, the client area lies inside it as CreateWindow puts it.
    int16_t h = static_cast<int16_t>(kw::kScreenColumns - 2 * options.status_height);
    window_ = kw::CreateWindow(host_->DisplayMemory(), 0, 0, 128, h, false, nullptr);
    if (!window_) {
      *error = "out of memory";
      return false;
    }
    if (!options.no_frame) {
      window_->ClientLeft = 3;
      window_->ClientRight = 125;
      window_->ClientTop = static_cast<int16_t>(options.title_height);
      window_->ClientBottom = static_cast<int16_t>(h - 1);
    }
    return true;
  }

  size_t font_count() const { return fonts_.size(); }

  // Writes `text` as the scratch file NAME and opens it.
  kw::TextDoc* Open(const std::string& name, const std::string& text, std::string* error) {
    if (!WriteFileAtomic(dir_ + "/" + name, text, error)) return nullptr;
    std::string dos = "C:\\" + name;
    kw::TextDoc* doc = kw::OpenTextDoc(dos.c_str());
    if (!doc) *error = "the reader cannot open the text (larger than 2 GB?)";
    return doc;
  }

  // Lays out pages from `start` in font `f` as the reader does, every page
  // reached by a seek to its start: at most `limit` pages. Fills `starts`
  // with the page starts; true when the text ends within them.
  bool Scan(kw::TextDoc* doc, size_t f, int32_t start, int limit, std::vector<int32_t>* starts) {
    kw::TextFonts[0] = fonts_[f];
    kw::CurrentTextFont = 0;
    starts->clear();
    int32_t pos = start;
    for (;;) {
      starts->push_back(pos);
      doc->PageStarts[0] = pos;
      doc->PageCount = 1;
      kw::SeekPage(doc, 0);
      if (kw::RenderPage(doc, window_, false) == 0) return true;
      int32_t next = kw::ParsePosition(doc);
      if (next <= pos) return false;  // no progress: cannot happen, but never loop
      pos = next;
      if (static_cast<int>(starts->size()) == limit) {
        starts->push_back(pos);  // where page limit + 1 would start
        return false;
      }
    }
  }

 private:
  std::string dir_;
  std::unique_ptr<kw::host::HeadlessHost> host_;
  std::vector<kw::Font*> fonts_;
  kw::Window* window_ = nullptr;
};

// True for a line (from `ls` to its CR LF) holding nothing but blanks.
bool BlankLine(const std::string& t, size_t ls, size_t* next) {
  size_t i = ls;
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
  if (i + 1 < t.size() && t[i] == '\r' && t[i + 1] == '\n') {
    *next = i + 2;
    return true;
  }
  if (i < t.size() && t[i] == '\n') {
    *next = i + 1;
    return true;
  }
  return false;
}

// The last place before `limit` (and after `start`) where a part may end:
// the start of an empty line that follows a line of text, else the start of
// any line. npos when the range holds no line end.
size_t FindCut(const std::string& t, size_t start, size_t limit, bool* paragraph) {
  size_t last_line_start = std::string::npos;
  size_t p = std::min(limit, t.size());
  // Walk the line starts backwards.
  while (p > start) {
    size_t lf = t.rfind('\n', p - 1);
    if (lf == std::string::npos || lf < start) break;
    size_t ls = lf + 1;  // a line starts here
    if (ls < limit && ls > start) {
      if (last_line_start == std::string::npos) last_line_start = ls;
      size_t next;
      size_t prev_lf = ls >= 2 ? t.rfind('\n', ls - 2) : std::string::npos;
      size_t prev_start = prev_lf == std::string::npos || prev_lf < start ? start : prev_lf + 1;
      if (BlankLine(t, ls, &next) && !BlankLine(t, prev_start, &next)) {
        *paragraph = true;
        return ls;
      }
    }
    p = lf;
  }
  *paragraph = false;
  return last_line_start;
}

}  // namespace

bool SplitText(const std::string& text, const SplitOptions& options, std::vector<SplitPart>* parts,
               std::string* error) {
  parts->clear();
  if (options.fonts.empty()) {
    *error = "no font to lay the text out in";
    return false;
  }
  if (text.size() > 0x7FFFFFF0u) {
    *error = "the text is larger than the reader's 32-bit positions";
    return false;
  }
  Layout layout;
  if (!layout.Start(options, error)) return false;
  kw::TextDoc* whole = layout.Open("WHOLE.TXT", text, error);
  if (!whole) return false;
  std::unique_ptr<kw::TextDoc, void (*)(kw::TextDoc*)> whole_guard(whole, kw::CloseTextDoc);

  const int max = options.max_pages;
  std::vector<int32_t> starts;
  size_t start = 0;
  while (start < text.size()) {
    // Where page max + 1 starts, in the font that gets there first.
    size_t limit = text.size();
    bool ends = true;
    std::vector<int32_t> page_starts;  // of the font that gives the limit
    for (size_t f = 0; f < layout.font_count(); ++f) {
      if (!layout.Scan(whole, f, static_cast<int32_t>(start), max, &starts)) {
        ends = false;
        if (static_cast<size_t>(starts.back()) < limit || page_starts.empty()) {
          limit = static_cast<size_t>(starts.back());
          page_starts = starts;
        }
      }
    }
    if (ends) {
      // The rest fits; count it once more on its own for the report.
      SplitPart last{start, text.size(), 0};
      kw::TextDoc* doc = layout.Open("PART.TXT", text.substr(start), error);
      if (!doc) return false;
      for (size_t f = 0; f < layout.font_count(); ++f) {
        layout.Scan(doc, f, 0, max + 1, &starts);
        last.pages = std::max(last.pages, static_cast<int>(starts.size()));
      }
      kw::CloseTextDoc(doc);
      parts->push_back(last);
      break;
    }
    // Cut, then lay the part out alone to make sure it fits; cut earlier when
    // it does not.
    size_t search = limit;
    SplitPart part;
    for (;;) {
      bool paragraph = false;
      size_t cut = FindCut(text, start, search, &paragraph);
      if (cut == std::string::npos) {
        // A line longer than a part: cut at the start of an earlier page.
        auto it = std::lower_bound(page_starts.begin(), page_starts.end(), static_cast<int32_t>(search));
        if (it == page_starts.begin() || static_cast<size_t>(*(it - 1)) <= start) {
          *error = "cannot cut the text into parts of " + std::to_string(max) + " pages";
          return false;
        }
        cut = static_cast<size_t>(*(it - 1));
      }
      kw::TextDoc* doc = layout.Open("PART.TXT", text.substr(start, cut - start), error);
      if (!doc) return false;
      bool fits = true;
      int pages = 0;
      for (size_t f = 0; f < layout.font_count() && fits; ++f) {
        fits = layout.Scan(doc, f, 0, max, &starts);
        pages = std::max(pages, static_cast<int>(starts.size()));
      }
      kw::CloseTextDoc(doc);
      if (fits) {
        part = SplitPart{start, cut, pages};
        break;
      }
      search = cut;
    }
    parts->push_back(part);
    // The next part begins after the empty lines at the cut.
    start = part.end;
    size_t next;
    while (start < text.size() && BlankLine(text, start, &next)) start = next;
  }
  return true;
}

int CountPages(const std::string& text, const std::string& font_path, const SplitOptions& options, int limit,
               std::string* error) {
  SplitOptions one = options;
  one.fonts = {font_path};
  Layout layout;
  if (!layout.Start(one, error)) return -1;
  kw::TextDoc* doc = layout.Open("COUNT.TXT", text, error);
  if (!doc) return -1;
  std::vector<int32_t> starts;
  bool ends = layout.Scan(doc, 0, 0, limit, &starts);
  kw::CloseTextDoc(doc);
  return ends ? static_cast<int>(starts.size()) : limit + 1;
}

std::vector<std::string> PartNames(const std::string& output, size_t count) {
  size_t slash = output.find_last_of('/');
  size_t dot = output.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = output.size();
  std::string stem = output.substr(0, dot), ext = output.substr(dot);
  size_t width = std::to_string(count).size();
  std::vector<std::string> names;
  for (size_t i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    if (count >= 10) n.insert(0, width - n.size(), '0');
    names.push_back(stem + n + ext);
  }
  return names;
}

}  // namespace kwtools
