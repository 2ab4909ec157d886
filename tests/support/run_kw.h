// Runs the real kw binary (or any program) with an argument list, without a
// shell, and captures what it writes and how it ends.
#pragma once

#include <string>
#include <vector>

namespace kw::testing {

struct RunResult {
  int status = -1;  // exit status; 128 + signal number when killed; -1 when not started
  std::string out;  // standard output
  std::string err;  // standard error
};

struct RunOptions {
  std::string cwd;               // working directory of the child; empty: ours
  std::vector<std::string> env;  // "NAME=VALUE" set (or "NAME" removed) on top of ours
  std::string input;             // bytes fed to its standard input (then closed)
};

// Runs `program` with arguments `args` (argument 0 is `program` itself).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});

// Runs the kw binary of this build (KW_BINARY).
RunResult RunKw(const std::vector<std::string>& args, const RunOptions& options = {});

}  // namespace kw::testing
