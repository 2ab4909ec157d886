// The two-line status strip at the bottom of the page.
#pragma once

#include <cstdint>

#include "display/window.h"

namespace kw {

struct TextDoc;

// Where the status strip lies: the page's whole width at its bottom, two
// lines of the status font (of Height `status_height`) tall.
constexpr WindowPlace StatusWindowPlace(int16_t status_height) {
  return WindowPlace{0, static_cast<int16_t>(30 - 2 * status_height), 128,
                     static_cast<int16_t>(2 * status_height)};
}

// Redraws StatusWindow from scratch in StatusFont: for doc the page, page
// count, percentage through the file, text font and the lowest bookmark on
// the page, or " [No text selected]" for none; then the version line. The
// strip is inverted unless Options/InvStat is 0 (looked up on every call).
// Does nothing while there is no status window or status font.
void ShowStatus(const TextDoc* doc);

}  // namespace kw
