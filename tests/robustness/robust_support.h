// Helpers of the robustness tests: running a piece of work (a whole session
// of the program, say) in a forked child, a reader's drive laid out on disk,
// and a strict reader of page-index files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/page_index_file.h"
#include "support/temp_dir.h"

namespace kw::testing {

// How a child ended and what it wrote.
struct ChildResult {
  bool exited = false;  // ended by exit, with `status`
  int status = -1;
  int signal = 0;       // the signal that ended it, when it did not exit
  std::string out;      // standard output
  std::string err;      // standard error
  std::string Describe() const;
};

// Runs `work` in a forked child whose standard output and error go to files,
// and waits for it. The child ends with the value `work` returns, unless it
// exits or is killed first; a child still running after `timeout_s` seconds
// is killed with SIGALRM.
ChildResult RunInChild(const std::function<int()>& work, unsigned timeout_s = 60);

// Runs the program headless in a child: C: over `c_dir`, argument 0 `exe`,
// keys from `script` (the launcher's key-script syntax). `in_child` runs in
// the child just before the program starts.
ChildResult RunKwSession(const std::string& c_dir, const std::string& script,
                         const std::function<void()>& in_child = {}, unsigned timeout_s = 60,
                         const std::string& exe = "C:\\KW.EXE");


void WriteHostFile(const std::string& path, std::string_view bytes);
// The file's bytes, or nullopt when it cannot be read.
std::optional<std::string> ReadHostFile(const std::string& path);
// Names in a host directory (not . and ..), sorted.
std::vector<std::string> ListHostDir(const std::string& dir);

// A reader's drive: KW.CFG (8- and 16-pixel code fonts, SaveStatus 1,
// patterns *.TXT), FONT8.FNT, FONT16.FNT, TEXTS\STORY.TXT (many pages) and
// TEXTS\SHORT.TXT (one page), under `root`.
void LayOutReaderDrive(const std::string& root);
// The text of TEXTS\STORY.TXT.
std::string StoryText();

}  // namespace kw::testing
