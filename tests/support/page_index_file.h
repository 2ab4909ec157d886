// Page-index files (.KWP) as the tests read and write them: the one reader
// of the tests, by the format of reader/page_index_format.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kw::testing {

// The fields of a page-index file, in file order.
struct PageIndexFile {
  int page_count = 0;
  std::vector<long> starts;
  int current = 0;
  std::vector<long> bookmarks;
  int font = 0;
};

// A page-index file read strictly, as the reader writes one: CR LF lines of
// decimal numbers (an optional '-', digits, nothing else), a page count of 1
// to kMaxPages and exactly the lines that count asks for. None for anything
// else (no file read gives the empty string: none).
std::optional<PageIndexFile> ParsePageIndexFile(std::string_view bytes);
// The bytes of a page-index file with these values, CR LF lines.
std::string PageIndexBytes(const PageIndexFile& index);

}  // namespace kw::testing
