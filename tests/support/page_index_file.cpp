#include "support/page_index_file.h"

#include "reader/page_index_format.h"

namespace kw::testing {

std::optional<PageIndexFile> ParsePageIndexFile(std::string_view bytes) {
  std::vector<long> numbers;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find("\r\n", pos);
    if (end == std::string_view::npos) return std::nullopt;  // every line ends in CR LF
    std::string line(bytes.substr(pos, end - pos));
    pos = end + 2;
    if (line.empty()) return std::nullopt;
    // Skips one leading minus, so "-5" passes, while "-" alone and "5-" are refused.
    size_t i = line[0] == '-' ? 1 : 0;
    if (i == line.size()) return std::nullopt;
    for (; i < line.size(); ++i) {
      if (line[i] < '0' || line[i] > '9') return std::nullopt;
    }
    numbers.push_back(std::stol(line));
  }
  if (numbers.empty()) return std::nullopt;
  PageIndexFile f;
  f.page_count = static_cast<int>(numbers[0]);
  // Checked first, because the expected number of lines is computed from this count.
  if (f.page_count < 1 || f.page_count > kMaxPages) return std::nullopt;
  if (numbers.size() != static_cast<size_t>(PageIndexLines(f.page_count))) return std::nullopt;
  auto line = [&numbers](int n) { return numbers.begin() + n; };
  f.starts.assign(line(1), line(1 + f.page_count));
  f.current = static_cast<int>(*line(CurrentPageLine(f.page_count)));
  f.bookmarks.assign(line(FirstBookmarkLine(f.page_count)),
                     line(FirstBookmarkLine(f.page_count) + kBookmarks));
  f.font = static_cast<int>(*line(TextFontLine(f.page_count)));
  return f;
}

// Writes the fields unchecked, so a test can also make a file the parser refuses, such as one with
// page_count 0.
std::string PageIndexBytes(const PageIndexFile& index) {
  std::string s = std::to_string(index.page_count) + "\r\n";
  for (long v : index.starts) s += std::to_string(v) + "\r\n";
  s += std::to_string(index.current) + "\r\n";
  for (long v : index.bookmarks) s += std::to_string(v) + "\r\n";
  s += std::to_string(index.font) + "\r\n";
  return s;
}

}  // namespace kw::testing
