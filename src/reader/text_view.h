// The reading view: an open text with its window, the page loop and the main
// menu.
#pragma once

#include <cstdint>

#include "display/palmtop.h"
#include "display/window.h"

namespace kw {

struct TextDoc;
struct Window;
struct ListItem;

struct TextView {
  TextDoc* Doc;
  Window* TextWindow;
};

extern int16_t LastMenuPos;
extern const ListItem MainMenu[];
extern const KeyCode MenuCommands[];

// Where the reading view puts its window: the page's whole width above the
// status strip, whose top is `status_top` (StatusWindow's FrameTop).
constexpr WindowPlace TextWindowPlace(int16_t status_top) { return WindowPlace{0, 0, 128, status_top}; }

// Opens the text, loads its page index, creates its window; none on failure.
// The window has a frame with `title` unless Options/TextFrame is 0.
TextView* OpenTextView(const char* path, int16_t x, int16_t y, int16_t w, int16_t h,
                       bool save, const char* title);
// Saves the page index when `save`, closes the text, frees the window.
void CloseTextView(TextView* view, bool save);
// The page loop; returns the command key that ended it.
KeyCode ReadPages(TextView* view);
// A key, Esc as F9, the main menu for F10 / 0xC800; 0 for a cancelled menu.
KeyCode GetCommandKey();

}  // namespace kw
