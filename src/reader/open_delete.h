// The open and delete commands, through the file selector.
#pragma once

namespace kw {

struct TextView;

// Lets the user choose a text; returns the view to go on with.
TextView* OpenTextCommand(TextView* view);
// Lets the user delete a text with its page-index file; returns the view to
// go on with (none when the open text was deleted).
TextView* DeleteTextCommand(TextView* view);

}  // namespace kw
