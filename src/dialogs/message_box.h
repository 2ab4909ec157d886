// Message boxes: centred framed windows of '|'-separated lines in the menu font.
#pragma once

#include <cstdint>

#include "display/palmtop.h"

namespace kw {

struct Window;

constexpr int kMaxBoxLines = 20;
constexpr int kBoxTextBytes = 512;

// F10, Enter, terminator.
extern const KeyCode DefaultBoxKeys[];

// Draws a box with the lines of `text` under `title` ("[Message]" when none)
// and leaves it up; the caller releases it with FreeWindow. None when the
// window cannot be created.
Window* OpenMessageBox(const char* text, const char* title);
// Shows a box until a key of `keys` (DefaultBoxKeys when none), Esc or F9 is
// pressed; returns the key's last position in `keys`, or -1 for Esc / F9.
int16_t MessageBox(const char* text, const char* title, const KeyCode* keys);

}  // namespace kw
