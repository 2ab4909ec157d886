// Placeholder until the command loop is built.
#include "shell/command_loop.h"

namespace kw {
void CommandLoop() {}
void ShowAbout() {}
}  // namespace kw
