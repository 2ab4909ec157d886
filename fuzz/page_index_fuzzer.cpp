// Fuzz target: the page-index loader.
//
// The input is a text's page-index file. Whatever it holds, loading keeps the
// document within its limits (1 to 1000 known pages, the current page among
// them, page 0 at the start) and the current text font on a configured font;
// the pages, the status line and the bookmarks can be shown; and saving the
// document writes a file that loads back to the same values, with no stray
// file left beside it.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "display/window.h"
#include "fonts/font_table.h"
#include "fonts/window_title.h"
#include "fuzz_support.h"
#include "reader/page_index.h"
#include "reader/page_layout.h"
#include "reader/status_line.h"
#include "reader/text_doc.h"
#include "shell/startup.h"

namespace {

using kw::fuzz::Host;
using kw::fuzz::PutFile;

kw::Window* text_window = nullptr;

std::string BookText() {
  std::string t;
  for (int i = 0; i < 400; ++i) {
    t += "Line " + std::to_string(i) + " of the book, with a few words on it.\r\n";
    if (i % 9 == 0) t += "\r\n";
  }
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Host();
  PutFile("T/BOOK.TXT", BookText());
  kw::fuzz::SetUpTwoFonts("TextFont3=1\r\n[Options]\r\nSaveStatus=1\r\n");
  text_window = kw::CreateTitledWindow(kw::VideoMemory, 0, 0, 128, kw::StatusWindow->FrameTop,
                                       false, "BOOK.TXT");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Host();
  PutFile("T/BOOK.KWP", std::string_view(reinterpret_cast<const char*>(data), size));
  kw::CurrentTextFont = 1;
  kw::TextDoc* doc = kw::OpenTextDoc("C:\\T\\BOOK.TXT");
  KW_FUZZ_CHECK(doc != nullptr);
  kw::LoadPageIndex(doc);

  KW_FUZZ_CHECK(doc->PageCount >= 1 && doc->PageCount <= kw::kMaxPages);
  KW_FUZZ_CHECK(doc->CurrentPage >= 0 && doc->CurrentPage < doc->PageCount);
  KW_FUZZ_CHECK(doc->PageStarts[0] == 0);
  KW_FUZZ_CHECK(kw::CurrentTextFont >= 0 && kw::CurrentTextFont < kw::kFontSlots);
  KW_FUZZ_CHECK(kw::TextFonts[kw::CurrentTextFont] != nullptr);

  // Show the current page and a few others, as the reading view would.
  KW_FUZZ_CHECK(kw::SeekPage(doc, doc->CurrentPage) == 1);
  kw::RenderPage(doc, text_window, true);
  kw::ShowStatus(doc);
  for (int16_t p : {int16_t{0}, static_cast<int16_t>(doc->PageCount - 1),
                    static_cast<int16_t>(doc->PageCount / 2)}) {
    KW_FUZZ_CHECK(kw::SeekPage(doc, p) == 1);
    kw::RenderPage(doc, text_window, false);
  }
  for (int b = 0; b < kw::kBookmarks; ++b) {
    int16_t page = kw::PageOfPosition(doc, doc->Bookmarks[b]);
    KW_FUZZ_CHECK(page >= -1 && page < doc->PageCount);
  }
  KW_FUZZ_CHECK(kw::SeekPage(doc, doc->CurrentPage) == 1);

  // What is saved loads back unchanged.
  kw::SavePageIndex(doc);
  const int16_t font = kw::CurrentTextFont;
  kw::CurrentTextFont = font == 0 ? 1 : 0;
  kw::TextDoc* again = kw::OpenTextDoc("C:\\T\\BOOK.TXT");
  KW_FUZZ_CHECK(again != nullptr);
  kw::LoadPageIndex(again);
  KW_FUZZ_CHECK(kw::CurrentTextFont == font);
  KW_FUZZ_CHECK(again->PageCount == doc->PageCount);
  KW_FUZZ_CHECK(again->CurrentPage == doc->CurrentPage);
  KW_FUZZ_CHECK(std::memcmp(again->PageStarts, doc->PageStarts,
                            sizeof(int32_t) * static_cast<size_t>(doc->PageCount)) == 0);
  KW_FUZZ_CHECK(std::memcmp(again->Bookmarks, doc->Bookmarks, sizeof doc->Bookmarks) == 0);
  const char* last = kw::ReadLastText();
  KW_FUZZ_CHECK(last != nullptr && std::strcmp(last, "C:\\T\\BOOK.TXT") == 0);
  kw::CloseTextDoc(again);
  kw::CloseTextDoc(doc);

  // The save left the text and its page index, and nothing else.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kw::fuzz::DriveRoot() + "/T")) {
    std::string name = entry.path().filename().string();
    KW_FUZZ_CHECK(name == "BOOK.TXT" || name == "BOOK.KWP");
    ++files;
  }
  KW_FUZZ_CHECK(files == 2);
  return 0;
}
