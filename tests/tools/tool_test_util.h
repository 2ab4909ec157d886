// Helpers of the tool tests: a temporary folder and whole-file access, and
// the names the tool tests use (kw::tool_testing).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/run_kw.h"
#include "support/temp_dir.h"

namespace kw::testing {

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace kw::testing

namespace kwtools {}  // the tools' own names (the PC side's converter and import, kwfont, kwtext)

// What a tool test brings in with `using namespace kw::tool_testing;`: the
// helpers above, running a program, and the tools' own names.
namespace kw::tool_testing {
using kw::testing::FileExists;
using kw::testing::ReadBytes;
using kw::testing::RunProgram;
using kw::testing::TempDir;
using kw::testing::WriteBytes;
using namespace ::kwtools;
}  // namespace kw::tool_testing
