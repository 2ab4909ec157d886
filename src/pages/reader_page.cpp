#include "pages/reader_page.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "host/file_io.h"
#include "config/config.h"
#include "display/palmtop.h"
#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "host/palmtop_host.h"
#include "reader/page_layout.h"
#include "reader/status_line.h"
#include "reader/text_doc.h"
#include "reader/text_view.h"

namespace kwtools {
namespace {

// A KW font file read as the reader loads it (the loader's own checks). Only
// a regular file: a font of a library swapped for a pipe must not hold the
// import.
kw::Font* LoadKwFont(const std::string& path, std::string* error) {
  std::string data;
  if (!ReadRegularFile(path, static_cast<size_t>(kw::kMaxFontFileBytes) + 1, &data, error)) return nullptr;
  kw::Font* f = kw::FontFromImage(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  if (!f) *error = path + ": not a usable KW font (see kwfont info)";
  return f;
}

// A font of the given Height with no glyph entries: it loads, draws nothing
// and gives windows and lines the height of any font of that Height.
kw::Font* BlankFont(int height) {
  uint8_t image[kw::kFontHeaderBytes];
  kw::WriteFontHeader(kw::FontFileHeader{1, static_cast<int16_t>(height), 1, 0, 0}, image);
  return kw::FontFromImage(image, sizeof image);
}

// The palmtop the pages are laid out on: no keyboard (the layout waits for
// no key; a wait would end the process as a headless run out of keys does).
class PageHost final : public kw::host::PalmtopHost {
 public:
  PageHost() : PalmtopHost(kw::host::Model::Hp100) {}

 protected:
  uint16_t WaitKey() override {
    std::fprintf(stderr, "kw: key script ran out while waiting for a key\n");
    Exit(3);
  }
  bool PollKey() override { return false; }
};

}  // namespace

ReaderPages::ReaderPages() = default;

ReaderPages::~ReaderPages() {
  CloseText();
  kw::FreeWindow(kw::StatusWindow);
  kw::StatusWindow = nullptr;
  for (kw::Font*& f : kw::TextFonts) f = nullptr;
  kw::CurrentTextFont = 0;
  kw::TitleFont = nullptr;
  kw::StatusFont = nullptr;
  for (kw::Font* f : text_fonts_) kw::FreeFont(f);
  kw::FreeFont(title_font_);
  kw::FreeFont(status_font_);
  if (host_) {
    kw::ResetConfigForTesting();
    kw::VideoMemory = nullptr;
    kw::SetCurrentHost(nullptr);
  }
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

bool ReaderPages::Start(const ReaderSetup& setup, std::string* error) {
  if (setup.text_fonts.size() > static_cast<size_t>(kw::kFontSlots)) {
    *error = "at most " + std::to_string(kw::kFontSlots) + " text fonts";
    return false;
  }
  for (const auto& path : setup.text_fonts) {
    kw::Font* f = LoadKwFont(path, error);
    if (!f) return false;
    text_fonts_.push_back(f);
  }
  title_font_ = setup.title_font.empty() ? BlankFont(setup.title_height) : LoadKwFont(setup.title_font, error);
  status_font_ = setup.status_font.empty() ? BlankFont(setup.status_height) : LoadKwFont(setup.status_font, error);
  if (!title_font_ || !status_font_) {
    if (error->empty()) *error = "the title and status fonts are 1 or 2 (8 or 16 pixels) high";
    return false;
  }

  std::error_code ec;
  const std::string temp = std::filesystem::temp_directory_path(ec).string();
  kw::host::SafeDir parent = kw::host::SafeDir::AtPath(temp.empty() ? "/tmp" : temp);
  std::string name;
  if (!parent.ok() || !kw::host::MakeTempFolderAt(parent.fd(), "kwtools-", &name)) {
    *error = "cannot make a scratch directory";
    return false;
  }
  dir_ = parent.Shown(name);
  host_ = std::make_unique<PageHost>();
  if (!host_->drives().Configure({{'C', dir_}}, "C:\\", error)) return false;
  kw::SetCurrentHost(host_.get());
  kw::VideoMemory = host_->DisplayMemory();
  if (setup.no_frame) {
    kw::AddConfigEntry("Options", kw::db_strdup("TextFrame"), kw::db_strdup("0"), 0);
  }
  kw::TitleFont = title_font_;
  kw::StatusFont = status_font_;
  for (size_t f = 0; f < text_fonts_.size(); ++f) kw::TextFonts[f] = text_fonts_[f];
  // The status strip as start-up makes it.
  const kw::WindowPlace place = kw::StatusWindowPlace(status_font_->Height);
  kw::StatusWindow = kw::CreateWindow(kw::VideoMemory, place.X, place.Y, place.W, place.H, false);
  if (!kw::StatusWindow) {
    *error = "out of memory";
    return false;
  }
  return true;
}

void ReaderPages::CloseText() {
  kw::CloseTextView(view_, false);
  view_ = nullptr;
}

bool ReaderPages::Write(const std::string& name, const std::string& text, std::string* error) {
  return WriteFileAtomic(dir_ + "/" + name, text, error);
}

bool ReaderPages::Open(const std::string& name, std::string* error) {
  CloseText();
  std::string dos = "C:\\" + name;
  // The reading view's window, as the reader's open command places it.
  const kw::WindowPlace place = kw::TextWindowPlace(kw::StatusWindow->FrameTop);
  view_ = kw::OpenTextView(dos.c_str(), place.X, place.Y, place.W, place.H, false, name.c_str());
  if (!view_) *error = "the reader cannot open the text (larger than 2 GB?)";
  return view_ != nullptr;
}

bool ReaderPages::Scan(size_t f, int32_t start, int limit, std::vector<int32_t>* starts, int32_t stop_at) {
  kw::TextDoc* doc = view_->Doc;
  kw::CurrentTextFont = static_cast<int16_t>(f);
  starts->clear();
  int32_t pos = start;
  for (;;) {
    starts->push_back(pos);
    doc->PageStarts[0] = pos;
    doc->PageCount = 1;
    kw::SeekPage(doc, 0);
    if (kw::RenderPage(doc, view_->TextWindow, false) == 0) return true;
    int32_t next = kw::ParsePosition(doc);
    if (next <= pos) return false;  // no progress: cannot happen, but never loop
    pos = next;
    if (pos >= stop_at || static_cast<int>(starts->size()) == limit) {
      starts->push_back(pos);  // where page limit + 1 would start
      return false;
    }
  }
}

bool ReaderPages::ShowPage(size_t f, int page, int* pages) {
  std::vector<int32_t> starts;
  Scan(f, 0, kw::kMaxPages, &starts);
  // Without the end in sight, starts holds the start of page 1001 as well.
  const int known = static_cast<int>(starts.size());
  *pages = known;
  if (page >= known) return false;
  // Paging from the first page to `page` has made pages 0..page known.
  kw::TextDoc* doc = view_->Doc;
  doc->PageCount = static_cast<int16_t>(page + 1);
  for (int p = 0; p <= page; ++p) doc->PageStarts[p] = starts[static_cast<size_t>(p)];
  doc->CurrentPage = static_cast<int16_t>(page);
  // What the reading view does for a page: draw it, learn the next start,
  // show the status.
  kw::ClearWindow(view_->TextWindow);
  kw::SeekPage(doc, doc->CurrentPage);
  if (kw::RenderPage(doc, view_->TextWindow, true) == 1 && page + 1 < kw::kMaxPages) {
    doc->PageStarts[page + 1] = kw::ParsePosition(doc);
    doc->PageCount = static_cast<int16_t>(page + 2);
  }
  kw::ShowStatus(doc);
  return true;
}

const uint8_t* ReaderPages::display() const { return host_->DisplayMemory(); }

}  // namespace kwtools
