/*
 * Locates a book's text between its licence header and footer in one forward pass over the lines.
 * Each line is trimmed, dropped early by its first character, then capitalised and compared with
 * fixed prefixes. Until a start line turns up, the pass also collects title and author; after it,
 * only an end line matters. The result holds byte offsets into the caller's text, so the body
 * itself is not copied.
 */
#include "books/licence.h"

#include <string>

namespace kwimport {

namespace {

// The line's start in ASCII capitals: the lines looked for are short.
std::string Upper(std::string_view s) {
  std::string out(s.substr(0, 160));
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Only lines that start so can be one of those looked for.
bool MayMatter(std::string_view line) {
  // The set holds the first characters of all prefixes tested below, so a new prefix needs its own
  // added here.
  return !line.empty() && std::string_view("*TtAaEe").find(line.front()) != std::string_view::npos;
}

bool IsStartLine(const std::string& up) {
  return (up.rfind("*** START OF", 0) == 0 && up.find("PROJECT GUTENBERG") != std::string::npos) ||
         up.rfind("*END*THE SMALL PRINT", 0) == 0;
}

bool IsEndLine(const std::string& up) {
  return (up.rfind("*** END OF", 0) == 0 && up.find("PROJECT GUTENBERG") != std::string::npos) ||
         up.rfind("END OF THE PROJECT GUTENBERG EBOOK", 0) == 0 ||
         up.rfind("END OF PROJECT GUTENBERG", 0) == 0;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

}  // namespace

LicenceFrame FindLicenceFrame(std::string_view text) {
  LicenceFrame frame;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    std::string_view line = Trim(text.substr(pos, next - pos));
    if (!MayMatter(line)) {
      pos = next;
      continue;
    }
    std::string up = Upper(line);
    if (!frame.found) {
      // The value is cut from `line`, not `up`, which keeps its case and its full length; the
      // first non-empty value wins.
      if (up.rfind("TITLE:", 0) == 0 && frame.title.empty()) frame.title = Trim(line.substr(6));
      if (up.rfind("AUTHOR:", 0) == 0 && frame.author.empty()) frame.author = Trim(line.substr(7));
      if (IsStartLine(up)) {
        frame.found = true;
        frame.body_begin = next;
        frame.body_end = text.size();
      }
    } else if (IsEndLine(up)) {
      frame.body_end = pos;
      break;
    }
    pos = next;
  }
  // Title and author gathered without a start line are dropped too.
  if (!frame.found) return LicenceFrame{};
  // The blank lines after the start line belong to the header.
  while (frame.body_begin < frame.body_end) {
    size_t nl = text.find('\n', frame.body_begin);
    if (nl == std::string_view::npos || nl >= frame.body_end ||
        !Trim(text.substr(frame.body_begin, nl - frame.body_begin)).empty()) {
      break;
    }
    frame.body_begin = nl + 1;
  }
  return frame;
}

}  // namespace kwimport
