// The program's own memory in the session target. A run ends wherever its
// keys run out, often inside a dialog, whose window and list the program
// would free only on leaving it; the process would then grow with every run.
// Every block the program proper allocates (it allocates only through
// nothrow new) is noted while a run lasts, forgotten when it is freed (the
// sanitizer's free hook sees every block freed), and what a run leaves is
// released after it. Without AddressSanitizer nothing is noted.
#pragma once

#include <cstddef>

namespace kw::fuzz {

// Notes the program's blocks from now on.
void BeginProgramRun();
// Releases every block the program allocated since BeginProgramRun and
// still holds (none of them needs a destructor run: the run's open text was
// closed by the program's own quit), stops noting; the number released.
size_t ReleaseProgramLeftovers();

}  // namespace kw::fuzz
