// Helpers of the tool tests: a temporary directory and whole-file access, and
// the names the tool tests use (kw::tool_testing).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/run_kw.h"

namespace kw::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kwtools-XXXXXX").string();
    char* made = ::mkdtemp(tmpl.data());
    path_ = made ? made : "";
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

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
