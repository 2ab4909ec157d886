// The two-line status strip at the bottom of the page.
#include "reader/status_line.h"

#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "reader/text_doc.h"

namespace kw {
namespace {

constexpr char kVersionLine[] = " KW V1.05 by the KW team";

// How far through the file the page reaches, in percent. The product is taken
// in 64 bits: ChunkPos * 100 overflows 32 bits for texts over about 21 MB.
int16_t Percentage(const TextDoc* doc) {
  if (doc->FileSize == 0) return 100;
  return static_cast<int16_t>(static_cast<int64_t>(doc->ChunkPos) * 100 / doc->FileSize);
}

}  // namespace

void ShowStatus(const TextDoc* doc) {
  Window* window = StatusWindow;
  if (window == nullptr || StatusFont == nullptr) return;
  char line[kPathSize];
  ClearAndHome(window);
  if (doc != nullptr) {
    int length = std::snprintf(line, sizeof line, " PAG:%2d/%2d (%02d%%) FNT:%d",
                               doc->CurrentPage + 1, doc->PageCount, Percentage(doc),
                               CurrentTextFont);
    if (length < 0) length = 0;
    if (length > static_cast<int>(sizeof line) - 1) length = sizeof line - 1;
    for (int b = 0; b < kBookmarks; ++b) {
      if (PageOfPosition(doc, doc->Bookmarks[b]) == doc->CurrentPage) {
        std::snprintf(line + length, sizeof line - static_cast<size_t>(length), " BMK:%d", b);
        break;
      }
    }
  } else {
    std::snprintf(line, sizeof line, " [No text selected]");
  }
  DrawText(StatusFont, line, window, window->CursorX, window->CursorY);
  LineFeed(StatusFont, window);
  DrawText(StatusFont, kVersionLine, window, window->CursorX, window->CursorY);
  if (GetConfigInt("Options", "InvStat", 1) != 0) InvertWindow(window);
}

}  // namespace kw
