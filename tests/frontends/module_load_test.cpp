// The interactive frontends are modules that kw loads from beside its binary.
// A copy of kw in a folder of its own, with the modules missing, broken or
// wrong, must behave as a kw built without them: an explicit --ui ends with a
// message and status 2, the default choice falls back to what is left.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontends/frontend_modules.h"
#include "support/run_kw.h"
#include "support/temp_dir.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

class ModuleLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "drive");
    fs::copy_file(KW_BINARY, dir_ / "kw");
  }

  // Puts `bytes` beside the copy under the module name `name`.
  void WriteModule(const char* name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // A built module of this build put beside the copy under `name`.
  void CopyModule(const char* built, const char* name) {
    fs::copy_file(fs::path(KW_BINARY).parent_path() / built, dir_ / name,
                  fs::copy_options::overwrite_existing);
  }
  RunResult Run(std::vector<std::string> args) {
    args.push_back("--drive=C:" + (dir_ / "drive").string());
    // A display is "there", so that the default choice tries the window first.
    RunOptions o;
    o.env = {"DISPLAY=:77", "WAYLAND_DISPLAY"};
    return RunProgram((dir_ / "kw").string(), args, o);
  }

  kw::testing::TempDir folder_{"kw-modules"};
  fs::path dir_ = folder_.path();
};

// The explicit choice `ui` ended as when its frontend is not built.
void ExpectExplicitChoiceRefused(const std::string& ui, const char* what, const RunResult& r) {
  SCOPED_TRACE(ui + ": " + what);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("kw: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(ui), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Usage:"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(ModuleLoadTest, ExplicitFrontendWithoutItsModuleEndsWithStatusTwo) {
  for (const char* ui : {"--ui=term", "--ui=sdl"}) {
    ExpectExplicitChoiceRefused(ui, "missing", Run({ui}));
  }
  WriteModule(kw::host::kTerminalModule, "not a module\n");
  WriteModule(kw::host::kWindowModule, std::string(4096, '\x7f'));
  for (const char* ui : {"--ui=term", "--ui=sdl"}) {
    ExpectExplicitChoiceRefused(ui, "not loadable", Run({ui}));
  }
}

TEST_F(ModuleLoadTest, ModuleWithoutTheEntryPointIsRefused) {
#if defined(KW_HAVE_TERM) && defined(KW_HAVE_SDL)
  // Each frontend's module is a real module, but not the other's.
  CopyModule(kw::host::kTerminalModule, kw::host::kWindowModule);
  CopyModule(kw::host::kWindowModule, kw::host::kTerminalModule);
  RunResult sdl = Run({"--ui=sdl"});
  ExpectExplicitChoiceRefused("--ui=sdl", "wrong module", sdl);
  EXPECT_NE(sdl.err.find(kw::host::kWindowMakeEntry), std::string::npos) << sdl.err;
  RunResult term = Run({"--ui=term"});
  ExpectExplicitChoiceRefused("--ui=term", "wrong module", term);
  EXPECT_NE(term.err.find(kw::host::kTerminalEntry), std::string::npos) << term.err;
#else
  GTEST_SKIP() << "needs both frontends built";
#endif
}

TEST_F(ModuleLoadTest, DefaultChoiceFallsBackToHeadless) {
  // A plain PC ends right after start-up, headless, with its fatal error
  // alone: no word about the modules that could not be loaded.
  const std::string fatal = "Fatal error: HP95 or HP100 required in this version.\n";
  RunResult missing = Run({"--model=pc"});
  EXPECT_EQ(missing.status, 255);
  EXPECT_EQ(missing.err, fatal);
  WriteModule(kw::host::kTerminalModule, "not a module\n");
  WriteModule(kw::host::kWindowModule, "not a module\n");
  RunResult broken = Run({"--model=pc"});
  EXPECT_EQ(broken.status, 255);
  EXPECT_EQ(broken.err, fatal);
}

}  // namespace
}  // namespace kw::testing
