// The ten bookmarks of a text.
#pragma once

#include <cstdint>

#include "display/palmtop.h"

namespace kw {

struct TextDoc;

extern int16_t LastBookmarkPos;
extern const KeyCode MismatchKeys[];

// The bookmark list; the chosen number 0..9, or -1 when cancelled.
int16_t ChooseBookmark(TextDoc* doc, const char* title);
// Sets a chosen bookmark to the start of the current page.
void DropBookmark(TextDoc* doc);
// Goes to a chosen bookmark's page; the page index, or -1 when cancelled.
int16_t GotoBookmark(TextDoc* doc);

}  // namespace kw
