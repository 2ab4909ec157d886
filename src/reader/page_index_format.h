// The reader's own files: the page-index file (.KWP) beside each text and the
// last-text file KW.SAV in the program's folder. Their one definition, used
// by the reader (reader/page_index.cpp), the PC's side that hands a set-up on
// or names the last text, and the tests.
//
// Both are DOS text files: lines of characters, each ending in CR LF.
//
// A page-index file holds decimal numbers, one a line, in this order:
//
//   line            field
//   0               PageCount    pages of the text, 1..kMaxPages
//   1..PageCount    PageStarts   the byte where each page begins; the first
//                                is 0, none is negative
//   PageCount + 1   CurrentPage  the page open, 0..PageCount - 1
//   + 2 ..          Bookmarks    kBookmarks byte positions, the start of
//                                the page each marks (0, the first page,
//                                for one never dropped); none is negative
//   last            TextFont     the text font's place in the list of text
//                                fonts (another font is taken when it names
//                                none)
//
// PageIndexLines(PageCount) lines in all. A number is read as the C library
// reads one: white space skipped, an optional sign, the digits; the page
// count, the current page and the text font keep the low 16 bits of it. A
// file that ends early, has a line longer than kPageIndexLineSize - 1
// characters, or breaks a limit above is ignored as a whole.
//
// KW.SAV holds one line: the DOS path of the text closed last, at most
// kDosPathSize - 1 characters (machine/machine.h); a longer line or an empty
// one names no text.
#pragma once

namespace kw {

// The name of a page-index file: the text's with this extension.
inline constexpr char kPageIndexExtension[] = ".KWP";
// The last-text file's name, in the program's folder.
inline constexpr char kLastTextFile[] = "KW.SAV";

// The most pages a text has (and its page-index file lists).
constexpr int kMaxPages = 1000;
// The bookmarks of a text, each a line of its page-index file.
constexpr int kBookmarks = 10;
// The longest line of a page-index file that the reader takes, with its line
// end and terminator.
constexpr int kPageIndexLineSize = 80;

// The lines of a page-index file of `page_count` pages.
constexpr int PageIndexLines(int page_count) { return 1 + page_count + 1 + kBookmarks + 1; }
// Where the fields after the page starts lie, by line.
constexpr int CurrentPageLine(int page_count) { return 1 + page_count; }
constexpr int FirstBookmarkLine(int page_count) { return 2 + page_count; }
constexpr int TextFontLine(int page_count) { return 2 + page_count + kBookmarks; }
static_assert(PageIndexLines(1) == 14, "one page: count, start, page, bookmarks, font");

}  // namespace kw
