// A reader's library on the host: a folder of books into which imported
// books are written once, under DOS names of their own.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The identity of a source: the same bytes imported the same way give the
// same key, other bytes another.
std::string SourceKey(std::string_view source, bool strip_licence);

// Whether `source`, imported with `strip_licence` as given, was placed into
// `books_dir` before and its files are all still there: then true, with
// `placed` as PlaceBook would give it (the names, already there), so that
// the book need not be imported again to learn it. False otherwise.
bool FindPlacedBook(const std::string& books_dir, std::string_view source, bool strip_licence,
                    PlacedBook* placed);

// Places `book`, made from `source`, into the host folder `books_dir`. A
// source placed before (its key is in the folder's hidden list of imports,
// .kwbooks) whose files are still there is not written again; one whose
// files were deleted is written again under the same names. A new book takes
// the first free name from BookStem (the stem, then the stem cut shorter
// with 2, 3, ...), a split book its parts numbered in reading order
// (STEM1..STEM9, STEM01..), never a name that a file in the folder or
// another import has. Each file is written to a hidden temporary file in the
// folder, flushed and then linked to its name, so that a failure (a full
// disk) leaves the folder as it was. False with a message in `error`.
bool PlaceBook(const std::string& books_dir, std::string_view source, std::string_view file_name,
               const ImportedBook& book, const PlaceOptions& options, PlacedBook* placed,
               std::string* error);

}  // namespace kwimport
