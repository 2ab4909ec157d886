// Fuzz target: the font loader, then drawing and measuring every character,
// list highlighting, line feeds, window titles and page layout in the font.
//
// The input is the font file. Whatever it holds, loading either refuses it or
// gives a font whose operations stay inside the font image and the display
// memory; line feeds end at the window's bottom; a page laid out in the font
// moves forwards through the text.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "display/palmtop.h"
#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "fonts/window_title.h"
#include "fuzz_support.h"
#include "reader/page_layout.h"
#include "reader/text_doc.h"

namespace {

using kw::fuzz::Host;

// A text with every byte value in words, long words, blank lines and tabs.
std::string LayoutText() {
  std::string t;
  for (int c = 1; c < 256; ++c) {
    if (c == '\n' || c == '\r' || c == 26) continue;
    t.push_back(static_cast<char>(c));
    if (c % 7 == 0) t += ' ';
    if (c % 40 == 0) t += "\r\n";
  }
  t += "\r\n\r\n";
  t += std::string(300, 'W') + "\r\n";
  for (int i = 0; i < 60; ++i) t += "the quick brown fox\tjumps over the lazy dog \r\n";
  t += "\r\n\r\n\r\nend";
  return t;
}

void CheckDrawing(const kw::Font* font, kw::Window* w) {
  const int16_t right = w->ClientRight;
  const int16_t xs[] = {static_cast<int16_t>(w->ClientLeft), 0, 60, static_cast<int16_t>(right - 1),
                        right, static_cast<int16_t>(right + 5), -3};
  const int16_t ys[] = {static_cast<int16_t>(w->ClientTop), 0, 28, 29, 30, -1};
  char s[2] = {0, 0};
  int32_t sum = 0;
  for (int c = 1; c < 256; ++c) {
    s[0] = static_cast<char>(c);
    int16_t width = kw::TextWidth(font, s);
    sum += width;
    for (int16_t x : xs) {
      for (int16_t y : ys) {
        int16_t end = kw::DrawText(font, s, w, x, y);
        if (x >= right) {
          KW_FUZZ_CHECK(end == x);
        } else {
          KW_FUZZ_CHECK(end >= x && end <= right);
        }
      }
    }
  }
  // Measuring is additive over the characters of a string, up to the
  // largest width a 16-bit result can hold, where it stays.
  char all[256];
  for (int c = 1; c < 256; ++c) all[c - 1] = static_cast<char>(c);
  all[255] = 0;
  KW_FUZZ_CHECK(kw::TextWidth(font, all) == (sum >= INT16_MAX ? INT16_MAX : sum));
  int16_t end = kw::DrawText(font, all, w, w->ClientLeft, w->ClientTop);
  KW_FUZZ_CHECK(end == w->ClientLeft || (end > w->ClientLeft && end <= right));
  KW_FUZZ_CHECK(kw::TextWidth(font, "") == 0);

  for (int16_t row = -2; row < 34; ++row) {
    kw::HighlightLine(font, row, w);
    kw::HighlightLine(font, row, w);
  }
  for (int16_t x : xs) {
    for (int16_t y : ys) kw::ClearToLineEnd(font, x, y, w);
  }
  // Line feeds stop at the bottom: never more than the 30 byte columns allow.
  kw::ResetCursor(w);
  int feeds = 0;
  while (kw::LineFeed(font, w) == 1) {
    ++feeds;
    KW_FUZZ_CHECK(feeds <= 30);
    KW_FUZZ_CHECK(w->CursorY >= w->ClientTop && w->CursorY < w->ClientBottom);
  }
}

// Lays the text out page by page in drawing and in layout-only mode.
void CheckLayout(kw::Font* font) {
  kw::TextFonts[0] = font;
  kw::CurrentTextFont = 0;
  kw::Window* w = kw::CreateWindow(kw::VideoMemory, 0, 0, 128, 28, false);
  KW_FUZZ_CHECK(w != nullptr);
  kw::TextDoc* doc = kw::OpenTextDoc("C:\\T.TXT");
  KW_FUZZ_CHECK(doc != nullptr);

  // Both modes agree where drawing draws what measuring counts: a
  // proportional font of glyphs no wider than the page.
  bool modes_agree = font->FixedWidth == 0;
  char s[2] = {0, 0};
  for (int c = 1; c < 256 && modes_agree; ++c) {
    s[0] = static_cast<char>(c);
    modes_agree = kw::TextWidth(font, s) <= 128;
  }

  int32_t start = 0;
  for (int page = 0; page < 200; ++page) {
    doc->PageStarts[page] = start;
    doc->PageCount = static_cast<int16_t>(page + 1);
    KW_FUZZ_CHECK(kw::SeekPage(doc, static_cast<int16_t>(page)) == 1);
    int16_t drawn = kw::RenderPage(doc, w, true);
    int32_t drawn_end = drawn ? kw::ParsePosition(doc) : -1;
    KW_FUZZ_CHECK(kw::SeekPage(doc, static_cast<int16_t>(page)) == 1);
    int16_t laid = kw::RenderPage(doc, w, false);
    int32_t laid_end = laid ? kw::ParsePosition(doc) : -1;
    if (modes_agree) {
      KW_FUZZ_CHECK(drawn == laid);
      KW_FUZZ_CHECK(drawn_end == laid_end);
    }
    if (laid == 0) break;
    KW_FUZZ_CHECK(laid_end > start);  // every page moves on
    start = laid_end;
  }
  kw::CloseTextDoc(doc);
  kw::FreeWindow(w);
  kw::TextFonts[0] = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Host();
  kw::fuzz::PutFile("T.TXT", LayoutText());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Host();
  kw::fuzz::PutFile("F.FNT", std::string_view(reinterpret_cast<const char*>(data), size));
  kw::Font* font = kw::LoadFont("C:\\F.FNT");
  if (font == nullptr) return 0;
  KW_FUZZ_CHECK(size > 0 && size <= static_cast<size_t>(kw::kMaxFontFileBytes));

  // Titles are drawn in TitleFont: let the fuzzed font frame some windows,
  // some of them reaching out of window space.
  kw::TitleFont = font;
  std::memset(kw::VideoMemory, 0xA5, kw::kVideoBytes);
  struct Geometry { int16_t x, y, w, h; } geometries[] = {
      {0, 0, 128, 30}, {3, 1, 60, 8}, {100, 20, 60, 20}, {-10, -2, 40, 6}, {0, 0, 1, 1}};
  for (const Geometry& g : geometries) {
    kw::Window* w = kw::CreateTitledWindow(kw::VideoMemory, g.x, g.y, g.w, g.h, true,
                                           "Title \x01\x7f\xff ~");
    KW_FUZZ_CHECK(w != nullptr);
    CheckDrawing(font, w);
    kw::FreeWindow(w);
  }
  CheckLayout(font);
  kw::TitleFont = nullptr;
  kw::FreeFont(font);
  return 0;
}
