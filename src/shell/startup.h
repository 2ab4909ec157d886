// Start-up and shutdown.
#pragma once

namespace kw {

// The entry point: Initialize, CommandLoop, Shutdown; returns 0.
int KwMain(int argc, char** argv);
// Start-up; ends the process on every failure.
void Initialize(int argc, char** argv);
// Text mode, "Fatal error: %s\n" on the error stream, exit status 255.
[[noreturn]] void FatalError(const char* message);
void CreateStatusWindow();
void Shutdown();

}  // namespace kw
