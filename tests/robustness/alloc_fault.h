// Allocation-failure injection for the program proper.
//
// KW's own code allocates only with `new (std::nothrow)`; the host layer, the
// tests and the standard library use the throwing forms. The test build
// replaces the nothrow operator new and new[] with versions that count the
// calls and can be told to fail one of them, or every one from some call on.
// The control block lives in memory shared across fork(), so a test can run a
// session in a child process and read the child's count afterwards.
//
// While nothing is armed the replacements only forward to the ordinary
// allocator; every other test in the binary is unaffected.
#pragma once

namespace kw::testing {

enum class AllocFaultMode {
  Off,         // count only
  FailOne,     // the k-th nothrow allocation fails, later ones succeed again
  FailFromOn,  // the k-th and every later nothrow allocation fail
};

// Starts counting nothrow allocations from 0 and fails per `mode` at the
// k-th one (k counts from 1).
void ArmAllocFaults(AllocFaultMode mode, long k);
// Stops counting and failing; the counts stay readable.
void DisarmAllocFaults();
// Nothrow allocations seen since the last ArmAllocFaults.
long NothrowAllocCount();
// Nothrow allocations that were made to fail since the last ArmAllocFaults.
long NothrowAllocFailures();

}  // namespace kw::testing
