// The two-line status strip at the bottom of the page.
#pragma once

namespace kw {

struct TextDoc;

// Redraws StatusWindow for doc (or " [No text selected]" for none).
void ShowStatus(const TextDoc* doc);

}  // namespace kw
