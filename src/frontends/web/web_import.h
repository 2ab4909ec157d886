// Books picked on the web page, stored as DOS texts in the drive's books
// folder under a DOS name of their own.
#pragma once

#include <string>
#include <string_view>

namespace kw::host::web {

// What the page is handed: texts, and zip archives (EPUB books).
enum class BookKind { Text, Epub, Unknown };

// The kind of a file from its first bytes: a zip archive (EPUB), binary data
// (a NUL byte in the first 4 KiB: Unknown), else a text.
BookKind DetectBook(std::string_view data);

// The 8.3 name a book is stored under, from the picked file's name: the
// letters and digits of its stem, upper case, at most 8 of them, with the
// extension ".TXT" ("War and Peace.epub" is "WARANDPE.TXT"; a name with none
// of them is "BOOK.TXT"). `taken` answers whether a name is in use; a taken
// name gets "~1".."~99" at the end of its stem. Empty when all are taken.
std::string BookDosName(std::string_view file_name, bool (*taken)(const std::string& name,
                                                                  void* context),
                        void* context);

struct ImportResult {
  bool ok = false;
  std::string error;     // when not ok: what the page tells the reader
  std::string dos_name;  // the stored file's 8.3 name
  bool existed = false;  // the same text was already stored under that name
};

// Stores `data` (the file picked as `file_name`) as a DOS text: a valid UTF-8
// text (plain ASCII too) is converted to one (code page 437, CR LF line ends,
// lines short enough for the reader), any other text is taken as a DOS text
// byte for byte. It is written into host
// directory `books_dir` as a new file with its own DOS name, made
// exclusively (an existing file is never overwritten). A text already stored
// with the same bytes under the name it would get is not stored again: its
// name comes back with `existed` set.
ImportResult ImportBook(std::string_view file_name, std::string_view data,
                        const std::string& books_dir);

}  // namespace kw::host::web
