// Page layout: one page of the text reflowed into a window.
#pragma once

#include <cstdint>

namespace kw {

struct TextDoc;
struct Window;

// Lays out one page of doc, from where it stands (a page start reached with
// SeekPage), in `window` and the font TextFonts[CurrentTextFont]: words are
// reflowed, and a line breaks when the next word does not fit or at an empty
// line. With `draw` every line used is drawn over its whole width (at the end
// of the text the lines below are blanked); without it nothing is written to
// the display and nothing is allocated, and the same decisions are taken.
// Returns 1 when the window was full (ParsePosition(doc) is then the start of
// the next page), 0 when the text ended on this page (also for a current text
// font that holds no font). The window's cursor is left where the layout
// ended.
int16_t RenderPage(TextDoc* doc, Window* window, bool draw);

}  // namespace kw
