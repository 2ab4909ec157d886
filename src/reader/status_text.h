// The status strip's text: the first line for the open text, and the
// version line under it.
#pragma once

#include "reader/text_doc.h"

namespace kw {

// The strip's second line.
inline constexpr char kStatusVersionLine[] = " KW V1.05 by the KW team";

// The status line's text buffer, with its terminator: the longest first line
// is 45 characters (status_text.cpp), well inside it.
inline constexpr int kStatusLineSize = 80;

// The first line for doc into `line` (kStatusLineSize bytes), terminated:
// " PAG:<page>/<pages> (<percent>%) FNT:<text font>", then " BMK:<n>" for
// the lowest bookmark on the current page; " [No text selected]" for none.
// Returns its length.
int StatusFirstLine(const TextDoc* doc, char* line);

}  // namespace kw
