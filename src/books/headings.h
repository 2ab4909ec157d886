// Headings of a DOS text: the lines that start its books, parts and chapters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/codepage.h"

namespace kwtools {

struct Heading {
  size_t begin = 0;  // the heading line in the text, its line end excluded
  size_t end = 0;
  int level = 2;     // 1: a book or part; 2: a chapter or the like
};

// The headings of `text` (CR LF line ends, in code page `cp`), in order. A
// heading is a line standing alone between empty lines (or the text's start
// and end), at most 60 characters, not ending in , ; : ! ? or -, that
//  - starts with a word like Book, Part, Volume (level 1) or Chapter,
//    Section, Canto, Act, Prologue (level 2), in English, German, French,
//    Spanish, Italian, Czech, Polish, Russian or Greek; or
//  - is a Roman numeral or a number, with or without a full stop (level 2); or
//  - has two letters or more and no small letter (level 1).
std::vector<Heading> FindHeadings(std::string_view text, CodePage cp);

// The line that names where a part starting at `position` stands: the last
// level-1 heading before it and the last level-2 heading after that, joined
// by " - ", then " ...": "GENESIS - Chapter 3 ...". A part that starts with a
// level-2 heading gets the level-1 heading alone; one that starts with a
// level-1 heading, or before any heading, gets none (empty). With its CR LF
// and an empty line after it.
std::string ContextLine(std::string_view text, const std::vector<Heading>& headings, size_t position);

}  // namespace kwtools
