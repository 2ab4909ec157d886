// Page layout's drawing engine: a page drawn word by word with DrawText.
#pragma once

#include <cstdint>

namespace kw {

struct Font;
struct TextDoc;
struct Window;

// RenderPage in drawing mode for `font` (not none), from the window's home:
// each word placed with DrawText, which stops at the client's right edge; a
// word that is not the first on its line must fit strictly left of
// ClientRight. Every line used is drawn over its whole width, and at the end
// of the text the lines below are blanked. Returns 1 when the window was
// full, 0 when the text ended on this page.
int16_t DrawPage(TextDoc* doc, Window* window, const Font* font);

}  // namespace kw
