// The licence header and footer that public-domain e-text collections put
// around each book's text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kwimport {

struct LicenceFrame {
  bool found = false;   // a start line was found
  size_t body_begin = 0;  // the text after the start line (and the blank lines after it)
  size_t body_end = 0;    // where the end line (or the text) begins
  std::string title;      // the header's "Title:" value, bytes as in the text
  std::string author;     // the header's "Author:" value
};

// Finds the lines that open and close the book in an ASCII-compatible text
// (UTF-8 or a DOS code page): "*** START OF THE PROJECT GUTENBERG EBOOK ...
// ***" and "*** END OF ...", in any case and with THIS instead of THE, or the
// older "*END*THE SMALL PRINT!" header. Without a start line, nothing is
// found; without an end line, the body runs to the end of the text.
LicenceFrame FindLicenceFrame(std::string_view text);

}  // namespace kwimport
