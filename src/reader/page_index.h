// Page-index files (.KWP beside each text) and the last-text file KW.SAV.
#pragma once

namespace kw {

struct TextDoc;

// The page-index path of a text (its extension replaced by ".KWP"), in a
// static buffer; none when it would not fit 79 characters.
const char* PageIndexPath(const char* text_path);
// Writes the page-index file and KW.SAV when Options/SaveStatus is nonzero.
void SavePageIndex(const TextDoc* doc);
// Reads the text's page-index file, if any, into doc and CurrentTextFont.
void LoadPageIndex(TextDoc* doc);
// The path of the text closed last, in a static buffer, or none.
const char* ReadLastText();

}  // namespace kw
