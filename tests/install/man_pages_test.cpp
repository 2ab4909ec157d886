// The man pages against the programs: each lists exactly the options that
// its program's --help lists (kwfont's, command by command), and names the
// version that --version prints; --version prints "NAME VERSION" and ends
// with status 0.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_kw.h"
#include "tools/tool_test_util.h"

namespace kw::testing {
namespace {

using Names = std::set<std::string>;

// The options of a --help text: the names at the start of each line of its
// Options section ("  -q,--quiet   ...", "  --ui TEXT ...").
Names HelpOptions(const std::string& help) {
  Names names;
  std::istringstream in(help);
  std::string line;
  bool options = false;
  static const std::regex kOption(R"(^  (-[-a-z0-9,]*))");
  while (std::getline(in, line)) {
    if (line.empty() || line[0] != ' ') options = line == "Options:";
    std::smatch m;
    if (!options || !std::regex_search(line, m, kOption)) continue;
    std::stringstream list(m[1].str());
    std::string name;
    while (std::getline(list, name, ',')) names.insert(name);
  }
  return names;
}

// A man page's OPTIONS section as options by part: "" for those before the
// first .SS, else the .SS heading's last word (kwfont's commands). An option
// is a name in the line after a .TP ("\-\-ui=sdl", ".BR \-q ", " \-\-quiet").
std::map<std::string, Names> ManOptions(const std::string& page) {
  std::map<std::string, Names> parts;
  std::istringstream in(page);
  std::string line;
  bool options = false;
  bool tagged = false;
  std::string part;
  static const std::regex kName(R"((^|[\s,"|])(--?[a-z][-a-z0-9]*))");
  while (std::getline(in, line)) {
    if (line.rfind(".SH", 0) == 0) {
      options = line == ".SH OPTIONS";
      continue;
    }
    if (!options) continue;
    if (line.rfind(".SS", 0) == 0) {
      part = line.substr(line.rfind(' ') + 1);
      parts[part];
      continue;
    }
    if (line == ".TP") {
      tagged = true;
      continue;
    }
    if (!tagged) continue;
    tagged = false;
    std::string plain = std::regex_replace(line, std::regex(R"(\\f[BIRP])"), " ");
    plain = std::regex_replace(plain, std::regex(R"(\\-)"), "-");
    for (std::sregex_iterator it(plain.begin(), plain.end(), kName), end; it != end; ++it) {
      parts[part].insert((*it)[2].str());
    }
  }
  return parts;
}

std::string Join(const Names& names) {
  std::string out;
  for (const std::string& n : names) out += n + " ";
  return out;
}

struct Program {
  const char* name;
  const char* binary;
  std::vector<std::string> commands;  // subcommands, each with options of its own
};

TEST(ManPagesTest, ListExactlyTheOptionsOfHelpAndTheVersion) {
  const Program programs[] = {{"kw", KW_BINARY, {}},
                              {"kwtext", KWTEXT_BINARY, {}},
                              {"kwfont", KWFONT_BINARY, {"convert", "info", "preview", "chart"}}};
  std::string version;
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    RunResult v = RunProgram(p.binary, {"--version"});
    EXPECT_EQ(v.status, 0) << v.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(v.out, m, std::regex(std::string(p.name) + R"( (\d+\.\d+)\n)")))
        << v.out;
    if (version.empty()) version = m[1].str();
    EXPECT_EQ(m[1].str(), version) << "the programs' versions differ";

    std::string page = ReadBytes(std::string(KW_SOURCE_DIR) + "/data/man/" + p.name + ".1");
    ASSERT_FALSE(page.empty());
    EXPECT_NE(page.find("\"KW " + version + "\""), std::string::npos) << "the .TH line names another version";
    std::map<std::string, Names> man = ManOptions(page);
    RunResult help = RunProgram(p.binary, {"--help"});
    ASSERT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(Join(man[""]), Join(HelpOptions(help.out)));
    EXPECT_NE(man[""].count("--version"), 0u);
    for (const std::string& command : p.commands) {
      SCOPED_TRACE(command);
      RunResult sub = RunProgram(p.binary, {command, "--help"});
      ASSERT_EQ(sub.status, 0) << sub.err;
      // --help, on every command, is told once, before them.
      Names want = HelpOptions(sub.out);
      want.erase("-h");
      want.erase("--help");
      EXPECT_EQ(Join(man[command]), Join(want));
    }
    EXPECT_EQ(man.size(), p.commands.size() + 1) << "a part of OPTIONS names no command";
  }
}

}  // namespace
}  // namespace kw::testing
