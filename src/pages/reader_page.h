// The reader's own page layout and drawing, for the tools: a palmtop
// whose drive C: is a scratch directory, KW fonts in their roles, and texts
// opened in the reading view as the reader opens them (its window, its frame,
// its status strip), so that page counts and pictures are the reader's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kw {
struct Font;
struct TextView;
namespace host {
class PalmtopHost;
}
}  // namespace kw

namespace kwtools {

struct ReaderSetup {
  std::vector<std::string> text_fonts;  // KW font files: text fonts 0, 1, ...
  // KW font files of the title and status fonts; empty: a font of
  // `title_height` / `status_height` (1 or 2) that draws nothing, which lays
  // the page out as any font of that height would.
  std::string title_font;
  std::string status_font;
  int title_height = 1;
  int status_height = 1;
  bool no_frame = false;  // the configuration's TextFrame=0
};

class ReaderPages {
 public:
  ReaderPages();
  ~ReaderPages();
  ReaderPages(const ReaderPages&) = delete;
  ReaderPages& operator=(const ReaderPages&) = delete;

  // Sets the machinery up. False with a message when a font cannot be loaded
  // (read as the reader loads it) or the scratch drive cannot be made. Only
  // one ReaderPages may be started at a time: the reader's state is global.
  bool Start(const ReaderSetup& setup, std::string* error);
  size_t font_count() const { return text_fonts_.size(); }
  const kw::Font* text_font(size_t f) const { return text_fonts_[f]; }

  // Writes `text` (DOS bytes) as the scratch file C:\NAME.
  bool Write(const std::string& name, const std::string& text, std::string* error);
  // Opens the scratch file C:\NAME in the reading view, closing the text
  // opened before. False with a message.
  bool Open(const std::string& name, std::string* error);
  // Write, then Open.
  bool Open(const std::string& name, const std::string& text, std::string* error) {
    return Write(name, text, error) && Open(name, error);
  }

  // Lays out pages of the open text from position `start` in text font `f`,
  // each page reached by a seek to its start as the reader does: at most
  // `limit` pages, and none that starts at `stop_at` or later. Fills
  // `starts` with the page starts (and, when the limit or `stop_at` is
  // reached, where the next page would start: at or after `stop_at` when
  // that stopped it); true when the text ends within them.
  bool Scan(size_t f, int32_t start, int limit, std::vector<int32_t>* starts, int32_t stop_at = INT32_MAX);

  // Shows page `page` (from 0) of the open text in text font `f` as the
  // reader shows it after paging there from the first page: the page in the
  // window and the status strip below. `*pages` is the text's number of
  // pages (1001 standing for more than the table holds); false, with nothing
  // drawn, when that is `page` or fewer.
  bool ShowPage(size_t f, int page, int* pages);

  // The display memory (3840 bytes).
  const uint8_t* display() const;

 private:
  void CloseText();

  std::string dir_;
  std::unique_ptr<kw::host::PalmtopHost> host_;
  std::vector<kw::Font*> text_fonts_;
  kw::Font* title_font_ = nullptr;
  kw::Font* status_font_ = nullptr;
  kw::TextView* view_ = nullptr;
};

}  // namespace kwtools
