// Page layout: one page of the text reflowed into a window, by one of three
// engines that take the same decisions: drawing (page_draw.h), layout-only
// by a TextWidth call a word (layout_by_calls.h) and layout-only by the
// font's width table (layout_by_table.h).
#pragma once

#include <cstdint>

#include "fonts/font.h"
#include "reader/layout_by_table.h"

namespace kw {

struct TextDoc;
struct Window;

// The engines, as counted in PageLayoutCache::pages.
enum class LayoutEngine : uint8_t { Draw = 0, ByCalls = 1, ByTable = 2 };

// What page layout keeps from page to page for one text: which engine the
// font laid out last takes, the table engine's own cache, and how many pages
// each engine laid out (which the tests read, to see that the fast paths
// are taken where they should be). Held by the TextDoc, made when the text
// is opened: laying out a page allocates nothing.
struct PageLayoutCache {
  // The font asked last whether it measures by its width table, and the
  // answer (TextWidthTableOf): it depends on the font and its TextWidth
  // alone, and is asked again only for another.
  const Font* asked = nullptr;
  uint64_t asked_serial = 0;
  TextWidthOp asked_op = nullptr;
  const uint32_t* asked_widths = nullptr;
  TableLayoutCache table;
  uint32_t pages[3] = {};  // pages laid out, by LayoutEngine
};

// A cache for a new text, or none when it cannot be allocated; freed with
// FreePageLayoutCache (none does nothing).
PageLayoutCache* NewPageLayoutCache();
void FreePageLayoutCache(PageLayoutCache* cache);

// Lays out one page of doc, from where it stands (a page start reached with
// SeekPage), in `window` and the font TextFonts[CurrentTextFont]: words are
// reflowed, and a line breaks when the next word does not fit or at an empty
// line. With `draw` every line used is drawn over its whole width (at the end
// of the text the lines below are blanked); without it nothing is written to
// the display and nothing is allocated, and the same decisions are taken
// (by the font's width table where it has one, with the doc's cache; a doc
// without a cache is laid out by calls). Returns 1 when the window was full
// (ParsePosition(doc) is then the start of the next page), 0 when the text
// ended on this page (also for a current text font that holds no font). The
// window's cursor is left where the layout ended.
int16_t RenderPage(TextDoc* doc, Window* window, bool draw);

// The cursor as a window stores it: a layout-only cursor, an int that may
// run past the right edge, clamped to 16 bits.
inline int16_t ClampCursor(int x) {
  if (x > 32767) return 32767;
  if (x < -32768) return -32768;
  return static_cast<int16_t>(x);
}

}  // namespace kw
