// The launcher's command line: the host's own options (frontend, drives,
// program path, start directory, machine model, key script, window zoom) and
// the books to import.
#pragma once

#include <string>
#include <vector>

#include "host/file_io.h"
#include "host/dos_drives.h"
#include "host/key_script.h"
#include "host/palmtop_host.h"

namespace kw::launcher {

// A key script file larger than this is refused (a script of keys, not data).
inline constexpr size_t kMaxKeyScriptBytes = 16u << 20;

struct LauncherOptions {
  std::string ui;                        // "", "sdl", "term" or "headless"
  std::vector<host::DriveMapping> drives;  // --drive mappings, later ones winning
  std::string exe;                       // --exe: DOS path of argument 0; empty: default
  std::string cwd;                       // --cwd: DOS path; empty: default
  host::Model model = host::Model::Hp100;
  bool scripted = false;                 // --keys or --keys-file given
  std::string keys;                      // --keys
  std::string keys_file;                 // --keys-file (empty: none)
  int scale = 0;                         // --scale; 0: fit the screen
  std::string term_graphics;             // --term-graphics; empty: KW_TERM_GRAPHICS or auto
  std::vector<std::string> books;        // BOOK arguments (host paths)
  bool import_only = false;              // --import
  bool strip_licence = false;            // --strip-licence

  // True when --drive mapped drive C: (otherwise C: is the library).
  bool MapsDriveC() const;
};

enum class ParseStatus {
  Run,   // options read: go on
  Help,  // --help or --version: `text` is the help or the version, for standard output
  Bad,   // a bad option: `text` is the message (UsageText gives the usage)
};

struct ParseOutcome {
  ParseStatus status = ParseStatus::Run;
  std::string text;
};

// Reads the command line into `options`. An option's value is what follows
// its '=', even when empty: `--keys=` is the empty script and never takes the
// next argument; an option that cannot be empty (every other one) is a bad
// option when given empty. Checks each value on its own (drive letters, DOS
// path forms and lengths, the frontend and model names, a key script with an
// interactive frontend); whether directories exist is checked later.
ParseOutcome ParseOptions(int argc, char** argv, LauncherOptions* options);

// The usage, as --help prints it: made only when asked for, since making it
// costs more than reading the options.
std::string UsageText();

// The key script of `options` (from --keys, or read from --keys-file) parsed
// into `items`. A script file must be a regular file of at most
// kMaxKeyScriptBytes; anything else (a folder, a device, a pipe, a missing or
// unreadable file) and a malformed script give false with the reason in
// `error`.
bool LoadKeyScript(const LauncherOptions& options, std::vector<host::ScriptItem>* items,
                   std::string* error);

// Reads a regular file of at most `max_bytes` bytes into `out`: false with the
// reason in `error` for anything else. Never blocks on a pipe or device.
using kwtools::ReadRegularFile;

}  // namespace kw::launcher
