// The two-line status strip at the bottom of the page.
#pragma once

namespace kw {

struct TextDoc;

// Redraws StatusWindow from scratch in StatusFont: for doc the page, page
// count, percentage through the file, text font and the lowest bookmark on
// the page, or " [No text selected]" for none; then the version line. The
// strip is inverted unless Options/InvStat is 0 (looked up on every call).
// Does nothing while there is no status window or status font.
void ShowStatus(const TextDoc* doc);

}  // namespace kw
