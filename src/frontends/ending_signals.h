// The signals that end a run of an interactive frontend.
#pragma once

namespace kw::host {

// Hang-up, termination, interrupt, quit, the user signals, a broken pipe and
// the timers end a run the way 'q' does (EndingSignalArrived turns true and
// the waiting frontend wakes through the wake descriptor, frontends/wake.h,
// which this opens); a crash (segmentation fault, bus error, arithmetic
// error, illegal instruction, abort, bad system call, trap, resource limits)
// runs `restore` (which must be safe in a signal handler; none for nothing)
// and dies of the same signal. `restore` also runs at exit. Installs once;
// later calls only replace `restore`.
void InstallEndingSignals(void (*restore)());
// True once an ending signal came.
bool EndingSignalArrived();

}  // namespace kw::host
