// A reader's library on the host: a folder of books into which imported
// books are written once, under DOS names of their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/safe_files.h"
#include "books/book_import.h"
#include "books/split.h"

namespace kwimport {

// What placing a book needs besides the book.
struct PlaceOptions {
  // The reader's text fonts and window: a book that passes the page table in
  // any of them is split into parts. No fonts: never split.
  kwtools::SplitOptions split;
  std::string extension = "TXT";  // of the book's file names
  bool strip_licence = false;     // how the book was made (part of its identity)
  // The source's key (SourceKey) when the caller has it: `source` is then
  // not read again.
  std::string source_key;
};

struct PlacedBook {
  std::vector<std::string> names;  // DOS file names in the books folder, in reading order
  bool already_there = false;      // the same source was imported before: nothing written
};

// The 8.3 stem a book is named by: the title's (else `file_name`'s stem)
// letters and digits in ASCII capitals, a leading article dropped, at most
// `length` characters; "BOOK" when nothing is left, a DOS device name
// followed by '_'.
std::string BookStem(const std::string& title, std::string_view file_name, size_t length);

// The file names of candidate `k` (1, 2, ...) for a book of `count` files
// with stem `stem` and extension `ext`: the stem (cut to leave room) followed
// by k when k > 1, and by the part number when count > 1, padded to the
// width of `count` (STEM.TXT; STEM2.TXT; STEM01.TXT..STEM12.TXT;
// STEM0001.TXT..). Empty when the candidate has no valid 8.3 names: no room
// is left for the stem, or a name is a DOS device name (COM2.TXT, LPT1.TXT).
std::vector<std::string> BookFileNames(const std::string& stem, int k, size_t count, const std::string& ext);

// The list of imports in a books folder and the record of a placing under
// way, both hidden.
inline constexpr char kImportList[] = ".kwbooks";
inline constexpr char kPlacingRecord[] = ".kwplace";
// The tag of the temporary files of the books folder's own lists (.kwbooks,
// .kwplace and the like), written only with the folder locked (FolderLock):
// an import takes those a killed writer left for leftovers.
inline constexpr char kListTempTag[] = "list-";
// Largest list of imports read; a larger one refuses the import.
inline constexpr size_t kMaxImportListBytes = 4u << 20;

// The identity of a source: the same bytes imported the same way give the
// same key, other bytes another.
std::string SourceKey(std::string_view source, bool strip_licence);

// Whether `source`, imported with `strip_licence` as given, was placed into
// the books folder `books` before and its files are all still there (as
// regular files): then true, with `placed` as PlaceBook would give it (the
// names, already there), so that the book need not be imported again to
// learn it. False otherwise (also when .kwbooks cannot be used). Like
// PlaceBook, it first removes what a killed import left in the folder.
bool FindPlacedBook(const kw::host::SafeDir& books, std::string_view source, bool strip_licence,
                    PlacedBook* placed);
// The same for the source whose key (SourceKey) the caller has made already.
bool FindPlacedBookByKey(const kw::host::SafeDir& books, const std::string& key, PlacedBook* placed);

// Places `book`, made from `source`, into the books folder `books` (held
// open: nothing is looked up by host path). A
// source placed before (its key is in the folder's hidden list of imports,
// .kwbooks) whose files are still there is not written again; one whose
// files were deleted is written again under the same names. A new book takes
// the first free name from BookStem (the stem, then the stem cut shorter
// with 2, 3, ...), a split book its parts numbered in reading order
// (STEM1..STEM9, STEM01..), never a name that a file in the folder or
// another import has.
//
// The folder is hostile input: .kwbooks is read only as a regular file of at
// most kMaxImportListBytes (a link, a pipe or a device there is ignored and
// replaced, never read or written through), and only records whose names
// are 8.3 book names count (others are dropped, the book found again by its
// text); an unreadable or too large .kwbooks refuses the import and nothing
// is written. A file under a chosen name is compared with the book only when
// it is a regular file, reading no more than the book's size.
//
// A book's files become the book together: each is written to a hidden
// temporary file, flushed, then a record of the placing (.kwplace: names,
// sizes and checksums) is written, the files are given their names and the
// new .kwbooks is written last. A failure (a full disk) takes back what was
// done; what a killed import left (temporary files, files named but not yet
// in .kwbooks) is recognised by the next import, under the folder's lock,
// and removed, so that it does not add a second copy. False with a message
// in `error`.
bool PlaceBook(const kw::host::SafeDir& books, std::string_view source, std::string_view file_name,
               const ImportedBook& book, const PlaceOptions& options, PlacedBook* placed,
               std::string* error);

}  // namespace kwimport
