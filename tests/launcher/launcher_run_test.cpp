// The launcher running the whole program headless over a temporary drive.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/fixture_font.h"
#include "support/run_kw.h"
#include "support/temp_dir.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

// Every test starts from a fresh temporary folder that serves as drive C:, holding a
// configuration, the font it names and one short book.
class LauncherRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "KW");
    fs::create_directories(root_ / "TEXTS");
    Write("KW/KW.cfg", "[Fonts]\r\nFont0=F.FNT\r\nTextFont0=0\r\n");
    std::vector<uint8_t> font = BuildFont(CodeFontDesign8());
    Write("KW/F.FNT", std::string(font.begin(), font.end()));
    Write("TEXTS/BOOK.TXT", "Hello.\r\n");
  }
  // Binary mode keeps the "\r\n" pairs and the font bytes exactly as given; the folder in `rel`
  // must already exist.
  void Write(const std::string& rel, const std::string& bytes) {
    std::ofstream f(root_ / rel, std::ios::binary);
    f << bytes;
  }
  // A file that cannot be opened reads as an empty string, so a missing picture shows up as a
  // wrong size.
  std::string Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Args(std::vector<std::string> more) {
    std::vector<std::string> a = {"--drive=C:" + root_.string(), "--exe=C:\\KW\\KW.EXE"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
  }
  // Must stay declared before root_, whose initializer calls it: members are built in declaration
  // order.
  TempDir folder_{"kwrun"};
  fs::path root_ = folder_.path();
};

TEST_F(LauncherRunTest, KeyScriptRunningOutEndsWithStatusThree) {
  fs::path vram = root_ / "screen.bin";
  fs::path png = root_ / "screen.png";
  // The script takes two pictures but types no key, so the first wait for a key finds it used up.
  RunResult r = RunKw(Args({"--keys={vram:" + vram.string() + "}{png:" + png.string() + "}"}));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "kw: key script ran out while waiting for a key\n");
  EXPECT_NE(r.out.find("Loading font"), std::string::npos) << r.out;
  // The pictures were taken when the program first waited: the file selector.
  std::string bytes = Read(vram);
  ASSERT_EQ(bytes.size(), 3840u);
  // A blank screen would have the right size too, so some byte must be set.
  EXPECT_GT(std::count_if(bytes.begin(), bytes.end(), [](char c) { return c != 0; }), 0);
  EXPECT_TRUE(fs::exists(png));
}

TEST_F(LauncherRunTest, KeyScriptFromAFileAndRelativePicturePaths) {
  Write("keys.txt", "{vram:rel.bin}\n");
  RunOptions o;
  // rel.bin has no folder, so it lands in the working directory given here.
  o.cwd = root_.string();
  RunResult r = RunKw(Args({"--keys-file=" + (root_ / "keys.txt").string()}), o);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(Read(root_ / "rel.bin").size(), 3840u);
}

// KW.cfg lies in KW, not in TEXTS. Args() would name the program in KW, so the options are spelled
// out.
TEST_F(LauncherRunTest, ExeNamesTheConfigurationBesideIt) {
  // Without a configuration the fonts are missing: start-up fails.
  RunResult r = RunKw({"--drive=C:" + root_.string(), "--exe=C:\\TEXTS\\KW.EXE", "--keys=q"});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("Font initialization failed"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace kw::testing
