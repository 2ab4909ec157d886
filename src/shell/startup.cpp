// Placeholder until start-up is built.
#include "shell/startup.h"

namespace kw {
char ProgramDir[kProgramDirSize];
Window* StatusWindow = nullptr;
int KwMain(int, char**) { return 0; }
}  // namespace kw
