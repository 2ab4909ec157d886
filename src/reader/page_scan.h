// Scanning ahead: laying out the rest of a text to learn its page starts.
#pragma once

namespace kw {

struct TextView;

// Lays out pages from the current one to the end of the text or a key press;
// the view stays on its page.
void ScanPages(TextView* view);
// ScanPages from the first page; the view ends on the first page.
void RescanAll(TextView* view);

}  // namespace kw
