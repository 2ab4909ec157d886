// Page layout: one page of the text reflowed into a window.
#pragma once

#include <cstdint>

namespace kw {

struct TextDoc;
struct Window;

// Lays out one page from where doc stands, in TextFonts[CurrentTextFont];
// draws it when `draw` is set, else only moves the cursor. 1 when the window
// was full (take ParsePosition as the next page's start), 0 when the text
// ended on this page.
int16_t RenderPage(TextDoc* doc, Window* window, bool draw);

}  // namespace kw
