// Headings of a DOS text: the lines that start its books, parts and chapters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/codepage.h"

namespace kwtools {

struct Heading {
  size_t begin = 0;  // the heading line in the text (from its line start), its line end excluded
  size_t end = 0;
  // 1 the highest: a book's structure gives 1..6 (h1..h6); a plain text's
  // recognised headings are 1 for a book or part, 2 for a chapter, 3 and
  // below for numbered sections ("4.5 Title" 3, "4.5.2 Title" 4).
  int level = 2;
};

// The headings of `text` (CR LF line ends, in code page `cp`), in order. A
// heading is a line standing alone between empty lines (or the text's start
// and end), at most 60 characters, not ending in , ; : ! ? or -, without
// the signs of code or markup ({ } [ ] < > = ; $ # | \ ` ~ @ ^ _), that
//  - starts with a word like Book, Part, Volume (level 1) or Chapter,
//    Section, Canto, Act, Prologue (level 2), in English, German, French,
//    Spanish, Italian, Czech, Polish, Russian or Greek, alone or before a
//    word or number; or
//  - is a Roman numeral, or a number with a full stop (level 2); or, unless
//    it is indented like a line of text next to it (a block of code or
//    verse),
//  - is a numbered heading: "4 Title" (level 2), "4.5 Title" (3),
//    "4.5.2 Title" (4), groups of up to three digits and a title that starts
//    with a capital, of at most eight words, without a comma or a full stop
//    at its end (a verse or a numbered sentence is none); or
//  - has four letters or more and no small letter (level 1): "GENESIS", not
//    a shell's "EOF".
std::vector<Heading> FindHeadings(std::string_view text, CodePage cp);

// The line that names where a part starting at `position` stands: the
// headings above it, the last of each level down from the highest, joined by
// " - ", then " ...": "GENESIS - Chapter 3 ...". A part that starts with a
// heading gets the headings above that one alone (no " ..."); one that starts
// before any heading, or with a heading of the highest level, gets none
// (empty). Each name is cut to 60 characters, the line to about 200. With its
// CR LF and an empty line after it.
std::string ContextLine(std::string_view text, const std::vector<Heading>& headings, size_t position);

// For each heading, the index of the heading it stands under (the last one
// before it of a higher level), or kNoParent: what ContextLine walks, made
// once for a book.
inline constexpr size_t kNoParent = static_cast<size_t>(-1);
std::vector<size_t> HeadingParents(const std::vector<Heading>& headings);

// ContextLine with the book's HeadingParents: time in the levels, not the
// headings.
std::string ContextLine(std::string_view text, const std::vector<Heading>& headings,
                        const std::vector<size_t>& parents, size_t position);

}  // namespace kwtools
