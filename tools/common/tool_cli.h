// What the tools' main functions share: their messages on the error stream,
// the exit status each kind of failure ends with, and reading the command
// line with CLI11 (header-only, so this header is all of it).
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "host/shown_text.h"

namespace kwtools {

// A tool's name, put before each of its messages ("kwtext: ...").
struct Tool {
  const char* name;

  // Prints "NAME: message" on stderr, on one line with the control
  // characters of names from outside escaped (kw::host::OneLine); returns 1, the status of a failure
  // (a file that cannot be read or written, an input that cannot be used).
  int Error(const std::string& message) const {
    kw::host::PrintLine(stderr, std::string(name) + ": ", message);
    return 1;
  }
  // The same for a bad option value; returns 2, as for any bad option.
  int UsageError(const std::string& message) const {
    kw::host::PrintLine(stderr, std::string(name) + ": ", message);
    return 2;
  }
};

// What ParseCommandLine returns when the tool goes on to its work.
inline constexpr int kGoOn = -1;

// Reads the command line into the options `app` declares, and --version
// ("NAME VERSION", NAME the program file's name). Returns kGoOn when the tool
// goes on; else the status to exit with: 0 after --help or --version
// (printed), 2 after a bad command line (CLI11's message printed).
inline int ParseCommandLine(CLI::App& app, int argc, char** argv) {
  std::string name = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  name.erase(0, name.rfind('/') + 1);
  app.set_version_flag("--version", (name.empty() ? std::string("KW") : name) + " " KW_VERSION,
                       "print the version and end");
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    // CLI11's own words, with an argument from outside escaped on one line.
    kw::host::PrintLine(stderr, "", e.what());
    std::fprintf(stderr, "Run with --help for more information.\n");
    return 2;
  }
  return kGoOn;
}

}  // namespace kwtools
