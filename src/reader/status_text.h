// The status strip's text: the first line for the open text, and the
// version line under it.
#pragma once

#include "reader/text_doc.h"

namespace kw {

// The strip's second line.
inline constexpr char kStatusVersionLine[] = " KW V1.05 by the KW team";

// The room of a first line, its terminator included.
inline constexpr int kStatusLineBytes = kPathSize;

// The first line for doc into `line` (kStatusLineBytes bytes), terminated:
// " PAG:<page>/<pages> (<percent>%) FNT:<text font>", then " BMK:<n>" for
// the lowest bookmark on the current page; " [No text selected]" for none.
// Returns its length.
int StatusFirstLine(const TextDoc* doc, char* line);

}  // namespace kw
