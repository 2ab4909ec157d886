#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_kw.h"
#include "support/temp_dir.h"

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
      {"--import"},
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

// An option given with '=' takes what follows it, even nothing, and never the
// next argument: an empty key script is the empty script; an option that
// cannot be empty is refused with a message naming it.
TEST(LauncherTest, AnEmptyValueIsThatValueAndNeverTheNextArgument) {
  fs::path tmp = fs::temp_directory_path();
  // The empty script: start-up runs (--model=pc is read as the model, not
  // typed as keys) and ends with the fatal error of a plain PC.
  RunResult r = RunKw({"--keys=", "--model=pc", "--drive=C:" + tmp.string()});
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_EQ(r.err, "Fatal error: HP95 or HP100 required in this version.\n");

  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> refused = {
      {{"--cwd=", "--keys=q", "--drive=C:" + tmp.string()}, "--cwd wants a DOS path"},
      {{"--drive=", "--keys=q"}, "--drive wants L:DIR"},
      {{"--exe=", "--keys=q", "--drive=C:" + tmp.string()}, "--exe wants a DOS path"},
      {{"--keys-file=", "--keys=q"}, "--keys"},
      {{"--keys-file=", "--model=pc"}, "--keys-file wants the name of a file"},
      {{"--ui=", "--keys=q"}, "--ui"},
      {{"--model=", "--keys=q"}, "--model"},
      {{"--scale=", "--keys=q"}, "--scale"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args[0]);
    r = RunKw(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("kw: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
  }
}

// A key script file is read only when it is a regular file of a sane size:
// a device, a folder, a pipe or a huge file is refused at once, with the
// reason, and nothing blocks or reads without end.
TEST(LauncherTest, KeyScriptFileMustBeARegularFileOfSaneSize) {
  TempDir folder("kw-keysfile");
  fs::path dir = folder.path();
  fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::path big = dir / "big.txt";
  std::ofstream(big).close();
  ASSERT_EQ(::truncate(big.c_str(), 64 << 20), 0);  // 64 MiB of zeros, sparse
  struct Case {
    std::string file;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"/dev/zero", "not a regular file"},
      {dir.string(), "a folder"},
      {fifo.string(), "not a regular file"},
      {big.string(), "larger than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RunResult r = RunKw({"--keys-file=" + c.file, "--drive=C:" + dir.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read the key script file " + c.file + ": " + c.reason), std::string::npos)
        << r.err;
  }
}

TEST(LauncherTest, ANulByteInAKeyScriptFileIsABadOptionWithItsPlace) {
  TempDir folder("kw-keysnul");
  fs::path dir = folder.path();
  fs::path keys = dir / "keys.txt";
  {
    std::ofstream out(keys, std::ios::binary);
    out.write("{Down}\0q", 8);
  }
  RunResult r = RunKw({"--keys-file=" + keys.string(), "--drive=C:" + dir.string()});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_NE(r.err.find("a NUL byte at offset 6 of the key script is no key"), std::string::npos) << r.err;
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
