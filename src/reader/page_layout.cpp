// Page layout: the engine for a page chosen, and the cache it keeps.
//
// The engines share every decision. Drawing mode places each word with
// DrawText, which stops at the client's right edge; layout-only mode moves an
// int cursor by the measured widths and may pass the right edge. Either way a
// word that is not the first on its line must fit strictly left of
// ClientRight, so all of them break lines at the same words wherever
// TextWidth measures what DrawText draws.
#include "reader/page_layout.h"

#include <new>

#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "reader/layout_by_calls.h"
#include "reader/layout_by_table.h"
#include "reader/page_draw.h"
#include "reader/text_doc.h"

namespace kw {

PageLayoutCache* NewPageLayoutCache() { return new (std::nothrow) PageLayoutCache(); }

void FreePageLayoutCache(PageLayoutCache* cache) { delete cache; }

int16_t RenderPage(TextDoc* doc, Window* window, bool draw) {
  if (CurrentTextFont < 0 || CurrentTextFont >= kFontSlots) return 0;
  const Font* font = TextFonts[CurrentTextFont];
  if (font == nullptr) return 0;
  ResetCursor(window);
  PageLayoutCache* cache = doc->Layout.get();
  if (draw) {
    if (cache != nullptr) ++cache->pages[static_cast<int>(LayoutEngine::Draw)];
    return DrawPage(doc, window, font);
  }
  if (cache == nullptr) return LayoutByCalls(doc, window, font);
  if (font != cache->asked || font->Serial != cache->asked_serial ||
      font->TextWidth != cache->asked_op) {
    cache->asked = font;
    cache->asked_serial = font->Serial;
    cache->asked_op = font->TextWidth;
    cache->asked_widths = TextWidthTableOf(font);
  }
  const uint32_t* widths = cache->asked_widths;
  // A space without width (no font of the set-up has one) is measured by
  // calls: the table engine takes every cursor after a word to be past the
  // line's start.
  if (widths == nullptr || widths[' '] == 0) {
    ++cache->pages[static_cast<int>(LayoutEngine::ByCalls)];
    return LayoutByCalls(doc, window, font);
  }
  ++cache->pages[static_cast<int>(LayoutEngine::ByTable)];
  return LayoutByTable(doc, window, font, widths, cache->table);
}

}  // namespace kw
