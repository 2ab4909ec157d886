// Page layout's layout-only engine for any font: each word measured by a
// call to the font's TextWidth.
#pragma once

#include <cstdint>

namespace kw {

struct Font;
struct TextDoc;
struct Window;

// RenderPage without drawing for `font` (not none), from the window's
// cursor: the word reader's own events, the decisions of DrawPage, nothing
// written to the display. The cursor is kept in an int (TextWidth saturates
// at 32767, and a line may run far past the right edge here) and stored
// back clamped to 16 bits. Returns 1 when the window was full, 0 when the
// text ended on this page.
int16_t LayoutByCalls(TextDoc* doc, Window* window, const Font* font);

}  // namespace kw
