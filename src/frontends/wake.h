// The wake descriptor: a pipe that a waiting frontend polls beside its own
// input, so that an ending signal (or anything that calls Wake) ends its wait.
#pragma once

namespace kw::host {

// Makes the descriptor (non-blocking, closed on exec) once; later calls do
// nothing. False when no pipe could be made: WakeDescriptor is then -1 and
// Wake does nothing.
bool OpenWakeDescriptor();
// A descriptor that turns readable when Wake was called, for poll; -1 before
// OpenWakeDescriptor or when none could be made. DrainWakes empties it.
int WakeDescriptor();
void DrainWakes();
// Makes WakeDescriptor readable; safe in a signal handler.
void Wake();

}  // namespace kw::host
