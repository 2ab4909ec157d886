// The two-line status strip at the bottom of the page.
#pragma once

#include <cstdint>

#include "display/window.h"
#include "reader/status_text.h"
#include "reader/text_doc.h"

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

// What the status strip shows after a ShowStatusAgain that drew it: the
// first line, where each of its characters ends, and what it was drawn with.
struct StatusShown {
  bool valid = false;  // nothing is known before the first call
  const Window* window = nullptr;
  uint64_t font = 0;  // StatusFont's Serial
  uint32_t config_changes = 0;  // ConfigChanges() when Options/InvStat was looked up
  bool inverted = false;
  int16_t left = 0, right = 0, top = 0;
  char line[kStatusLineSize] = {};
  int16_t length = 0;
  int16_t ends[kStatusLineSize] = {};  // the x after each character of `line`
  int16_t columns[256] = {};            // GlyphColumns of the font, for each code
  // How each call went (which the tests read, to see that the in-place
  // redraw is taken where it should be): the strip drawn from scratch, the
  // same first line left as it stood, its changed characters drawn in
  // place with every character keeping its place, or from the first change
  // on.
  struct Counts {
    uint32_t afresh = 0, unchanged = 0, in_place = 0, from_change = 0;
  } counts;
};

// ShowStatus for a caller that redraws the strip again and again with
// nothing else drawn over it in between (a page scan): when `shown` tells
// what the strip shows, only the columns of the first line whose characters
// changed are drawn again; otherwise the strip is drawn from scratch. Either
// way display memory is left as ShowStatus leaves it, and `shown` tells what
// the strip shows now.
void ShowStatusAgain(const TextDoc* doc, StatusShown& shown);

}  // namespace kw
