// Start-up and shutdown: the program's entry point and its way out.
#include "shell/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "config/config.h"
#include "display/palmtop.h"
#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "reader/status_line.h"
#include "machine/machine.h"
#include "shell/command_loop.h"

namespace kw {

namespace {

// The free memory that must be left before the fonts are loaded.
constexpr size_t kMemoryProbeBytes = 30000;

[[noreturn]] void ExitFailed() {
  std::fflush(stdout);
  std::fflush(stderr);
  CurrentHost().Exit(255);
  std::abort();  // Exit does not return
}

// Builds the configuration path for the program file `program` in
// ProgramDir: the extension of the file name replaced by ".cfg" (appended
// when the name has none). False, with ProgramDir empty, when the path would
// not fit in 79 characters.
bool BuildConfigPath(const char* program) {
  const char* name = std::strrchr(program, '\\');
  name = name != nullptr ? name + 1 : program;
  const char* dot = std::strrchr(name, '.');
  size_t stem = dot != nullptr ? static_cast<size_t>(dot - program) : std::strlen(program);
  ProgramDir[0] = '\0';
  if (stem + 4 > static_cast<size_t>(kDosPathSize - 1)) return false;
  std::memcpy(ProgramDir, program, stem);
  std::memcpy(ProgramDir + stem, ".cfg", 5);
  return true;
}

// The program file's directory with its trailing backslash; the empty string
// (the current directory) for a path without one, or one too long to keep.
void KeepProgramDir(const char* program) {
  const char* last = std::strrchr(program, '\\');
  size_t length = last != nullptr ? static_cast<size_t>(last - program) + 1 : 0;
  if (length > static_cast<size_t>(kDosPathSize - 1)) length = 0;
  std::memcpy(ProgramDir, program, length);
  ProgramDir[length] = '\0';
}

}  // namespace

void FatalError(const char* message) {
  RestoreTextMode();
  std::fprintf(stderr, "Fatal error: %s\n", message);
  ExitFailed();
}

void Initialize(int argc, char** argv) {
  VideoMemory = CurrentHost().DisplayMemory();

  if (DetectPalmtop(95) == 1 || DetectPalmtop(100) == 1) {
    IsPalmtop = 1;
  } else {
    IsPalmtop = 0;
    FatalError("HP95 or HP100 required in this version.");
  }

  const char* program = argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : "";
  // A configuration path too long to build is no configuration at all; the
  // missing fonts then end start-up with their code.
  if (BuildConfigPath(program)) ReadConfigFile(ProgramDir);
  KeepProgramDir(program);

  char* probe = new (std::nothrow) char[kMemoryProbeBytes];
  if (probe == nullptr) {
    std::fputs("Insufficient memory", stderr);
    ExitFailed();
  }
  delete[] probe;

  int16_t code = LoadFonts();
  if (code != 0) {
    std::fprintf(stderr, "Font initialization failed, code = %d.\n", code);
    ExitFailed();
  }

  EnterGraphicsMode();
  CreateStatusWindow();
}

void CreateStatusWindow() {
  const WindowPlace place = StatusWindowPlace(StatusFont->Height);
  StatusWindow = CreateWindow(VideoMemory, place.X, place.Y, place.W, place.H, false);
  // The status line needs its window; without one the program cannot run.
  // FatalError puts the display back into text mode before it reports.
  if (StatusWindow == nullptr) FatalError("Insufficient memory");
}

void Shutdown() { RestoreTextMode(); }

int KwMain(int argc, char** argv) {
  Initialize(argc, argv);
  CommandLoop();
  Shutdown();
  return 0;
}

}  // namespace kw
