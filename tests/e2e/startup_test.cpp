// Start-up of the real binary, headless: every way it can end.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/fixture_font.h"
#include "support/run_kw.h"
#include "support/temp_dir.h"

namespace kw {
namespace {

namespace fs = std::filesystem;
using testing::RunKw;
using testing::RunResult;

// Maps a fresh temporary folder to drive C: for each test, holding only an empty KW directory. A
// test that writes no configuration therefore starts the program without one.
class E2eStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "KW");
  }
  // The parent directory must already exist, because an output stream creates files but not
  // directories. Binary mode keeps the "\r\n" line ends and the font bytes exactly as given.
  void Write(const std::string& rel, const std::string& bytes) {
    std::ofstream f(root_ / rel, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  void WriteFont(const std::string& rel) {
    auto image = testing::BuildFont(testing::CodeFontDesign8());
    Write(rel, std::string(image.begin(), image.end()));
  }
  RunResult Run(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--ui=headless", "--drive=C:" + root_.string(),
                                     "--exe=C:\\KW\\KW.EXE"};
    // Extra options go after the standard ones, so a test adds only what differs, such as the
    // model.
    args.insert(args.end(), extra.begin(), extra.end());
    return RunKw(args);
  }
  // Declared before root_, which is initialised from it; members are built in declaration order.
  testing::TempDir folder_{"kwe2e"};
  fs::path root_ = folder_.path();
};

// The font and configuration written here would load, so the failure can only come from the model.
// The empty standard output shows that no font was tried first.
TEST_F(E2eStartupTest, PcIsRefusedBeforeTheConfigurationIsRead) {
  WriteFont("KW/A.FNT");
  Write("KW/KW.cfg", "[Fonts]\r\nFont0=A.FNT\r\nTextFont0=0\r\n");
  RunResult r = Run({"--model=pc"});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Fatal error: HP95 or HP100 required in this version.\n");
  EXPECT_EQ(r.out, "");
}

TEST_F(E2eStartupTest, NoConfigurationFailsWithCodeOne) {
  RunResult r = Run();
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.err, "Font initialization failed, code = 1.\n");
  EXPECT_EQ(r.out, "");
}

struct CodeCase {
  const char* name;
  const char* config;
  const char* out;
  int code;
};

// googletest finds this by argument lookup and prints the case name in failure messages instead of
// raw bytes.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.name; }

class E2eFontCodeTest : public E2eStartupTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(E2eFontCodeTest, ReportsTheCodeAfterTheProgressLines) {
  WriteFont("KW/A.FNT");
  Write("KW/KW.cfg", GetParam().config);
  RunResult r = Run();
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(r.err, "Font initialization failed, code = " + std::to_string(GetParam().code) + ".\n");
}

// A progress line appears even for a file that is missing. Roles are checked in the order menu,
// title, status, text font 0, and the first one without a font gives the code. In "status", slots
// 1 and 3 satisfy menu and title, but slot 2 is empty, hence 3. In "text0", slot 0 loads before
// slot 2 although the file lists them the other way round, and the absent TextFont0 gives 4.
INSTANTIATE_TEST_SUITE_P(
    Codes, E2eFontCodeTest,
    ::testing::Values(
        CodeCase{"menu", "[Fonts]\r\nFont0=MISSING.FNT\r\nTextFont0=0\r\n",
                 "Loading font C:\\KW\\MISSING.FNT ...\n", 1},
        CodeCase{"title", "[Fonts]\r\nFont0=A.FNT\r\nTitleFont=1\r\nTextFont0=0\r\n",
                 "Loading font C:\\KW\\A.FNT ...\n", 2},
        CodeCase{"status",
                 "[Fonts]\r\nFont3=A.FNT\r\nFont1=A.FNT\r\nMenuFont=1\r\nTitleFont=3\r\n"
                 "StatusFont=2\r\nTextFont0=1\r\n",
                 "Loading font C:\\KW\\A.FNT ...\nLoading font C:\\KW\\A.FNT ...\n", 3},
        CodeCase{"text0",
                 "[Fonts]\r\nFontdir=C:\\KW\r\nFont2=none.fnt\r\nFont0=A.FNT\r\n",
                 "Loading font C:\\KW\\A.FNT ...\nLoading font C:\\KW\\none.fnt ...\n", 4}),
    [](const ::testing::TestParamInfo<CodeCase>& info) { return std::string(info.param.name); });

// The files are in capitals and the configuration names them in small letters: the lookup ignores
// case, while the progress lines keep the configured spelling.
TEST_F(E2eStartupTest, GoodConfigurationReachesGraphicsMode) {
  fs::create_directories(root_ / "FONTS");
  WriteFont("FONTS/A.FNT");
  WriteFont("FONTS/B.FNT");
  Write("KW/KW.cfg",
        "; fonts for the test\r\n[Fonts]\r\nFontdir=C:\\FONTS\r\nFont1=b.fnt\r\n"
        "Font0=a.fnt\r\nTextFont0=0\r\nTextFont1=1\r\n");
  for (const char* model : {"--model=100", "--model=95"}) {
    SCOPED_TRACE(model);
    RunResult r = Run({model});
    // The run ends normally (0), or, once the command loop waits for keys,
    // when the empty key script runs out (3); never as a failed start.
    EXPECT_TRUE(r.status == 0 || r.status == 3) << r.status << " " << r.err;
    EXPECT_EQ(r.out, "Loading font C:\\FONTS\\a.fnt ...\nLoading font C:\\FONTS\\b.fnt ...\n");
    // Standard error may hold other text when the key script runs out, so it is searched for the
    // two start-up failures instead of compared whole.
    EXPECT_EQ(r.err.find("Font initialization failed"), std::string::npos);
    EXPECT_EQ(r.err.find("Fatal error"), std::string::npos);
  }
}

}  // namespace
}  // namespace kw
