// The main command loop.
#pragma once

namespace kw {

struct TextView;

// Runs the reader until the user quits; closes the open text with its page
// index saved.
void CommandLoop();
// The About box.
void ShowAbout();

}  // namespace kw
