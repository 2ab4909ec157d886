// Page-index files (.KWP beside each text) and the last-text file KW.SAV.
#pragma once

namespace kw {

struct TextDoc;

// The page-index path of a text: the path with the extension of its file name
// (from the file name's last '.') replaced by ".KWP", or ".KWP" appended when
// the file name has none; a '.' in a directory name is never taken. Returned
// in a static buffer that the next call overwrites; none for none, or when
// the result would not fit 79 characters (never cut).
const char* PageIndexPath(const char* text_path);
// When Options/SaveStatus is nonzero, writes the page-index file of doc and
// then KW.SAV in ProgramDir naming doc's path. Each file is written as a new
// file beside it, under a name no file there has (DOS's "create unique
// file"), and replaces the old file only when every write and the close
// succeeded; on a failure the old file stays as it was, and a failed
// page-index file means KW.SAV is not written either. A read-only page-index
// file or KW.SAV is not replaced: such a failure ends the save silently.
// Nothing is written for a path whose page-index or KW.SAV path does not fit,
// nor when doc's page-index file was there but could not be read.
void SavePageIndex(const TextDoc* doc);
// Reads the text's page-index file, if there is one, into doc's PageCount,
// PageStarts, CurrentPage and Bookmarks and into CurrentTextFont (0 when the
// file's font lies outside 0..31 or names an empty text font). A file that
// ends early or holds a value outside a TextDoc's limits is ignored as a
// whole: doc and CurrentTextFont stay exactly as they were. A file that is
// there but cannot be opened sets doc's KeepIndexFile.
void LoadPageIndex(TextDoc* doc);
// The path of the text closed last, the first line of KW.SAV in ProgramDir
// without its line end, in a static buffer; none when there is no such file,
// it is empty or its line is empty, or its line is longer than 79 characters.
const char* ReadLastText();

}  // namespace kw
