#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_kw.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

TEST(LauncherTest, BadHostOptionsEndWithUsageAndStatusTwo) {
  fs::path tmp = fs::temp_directory_path();
  fs::path script = tmp / "kw-launcher-no-such-script.txt";
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--ui=tv"},
      {"--model=200"},
      {"--model"},
      {"--drive=B:" + tmp.string()},
      {"--drive=C:/no/such/directory/anywhere"},
      {"--drive=C"},
      {"--cwd=C:\\NO\\SUCH\\DIR", "--drive=C:" + tmp.string()},
      {"--cwd=B:\\", "--drive=C:" + tmp.string()},
      {"--exe=KW.EXE"},
      {"--exe=C:\\" + std::string(100, 'A') + "\\KW.EXE"},
      {"--keys={Nope}"},
      {"--keys={"},
      {"--keys-file=" + script.string()},
      {"--keys=q", "--keys-file=" + script.string()},
      {"--keys=q", "--ui=term"},
      {"stray-argument"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0]);
    RunResult r = RunKw(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("kw: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(LauncherTest, APlainPcEndsStartUpWithTheFatalError) {
  fs::path tmp = fs::temp_directory_path();
  RunResult r = RunKw({"--model=pc", "--keys=q", "--drive=C:" + tmp.string()});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Fatal error: HP95 or HP100 required in this version.\n");
}

TEST(LauncherTest, HelpGoesToStandardOutput) {
  RunResult r = RunKw({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("--keys-file"), std::string::npos);
}

}  // namespace
}  // namespace kw::testing
