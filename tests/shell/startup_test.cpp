/*
 * Runs the real Initialize, FatalError and Shutdown against a simulated machine and checks what
 * they leave behind: exit status, text on both streams, video mode and globals. A program exit
 * surfaces as a HostExit exception, which StartWith turns into an Outcome, so one run can be
 * judged whether it returned or not. Files written to the host before the start are what
 * configuration and font loading find. Start-up works on globals that outlive a test, so Reset has
 * to run before each start that follows another.
 */
#include "shell/startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "config/config.h"
#include "display/palmtop.h"
#include "display/window.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "support/fixture_font.h"
#include "support/test_host.h"

namespace kw {
namespace {

using testing::BuildFont;
using testing::HostExit;
using testing::TestHost;

// The iterator range keeps the zero bytes of the image, which a C string would stop at.
std::string FontFile(const testing::FontDesign& design) {
  auto image = BuildFont(design);
  return std::string(image.begin(), image.end());
}

// What one run of Initialize did.
struct Outcome {
  // A start that returns leaves status at -1; one that exits leaves returned false.
  bool returned = false;
  int status = -1;  // the exit status when it did not return
  std::string out;
  std::string err;
};

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  void Reset() {
    FreeWindow(StatusWindow);
    // Reset runs again in TearDown and inside some tests, so a pointer left standing here would be
    // freed twice.
    StatusWindow = nullptr;
    ResetFontTablesForTesting();
    ResetConfigForTesting();
    IsPalmtop = 0;
    ProgramDir[0] = '\0';
  }
  static Outcome Start(const char* program) {
    // Ends in a null pointer like a real argv, so argv[argc] can be read.
    char* argv[] = {const_cast<char*>(program), nullptr};
    return StartWith(1, argv);
  }
  static Outcome StartWith(int argc, char** argv) {
    Outcome o;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    try {
      Initialize(argc, argv);
      o.returned = true;
    } catch (const HostExit& e) {
      o.status = e.status;
    }
    // Both captures end on either way out, because gtest allows only one capture per stream at a
    // time.
    o.out = ::testing::internal::GetCapturedStdout();
    o.err = ::testing::internal::GetCapturedStderr();
    return o;
  }
  // An empty dir means the root of C:. The status font has slot 1 to itself, so a test can change
  // its height while text font 0 stays the 8-pixel one.
  void WriteGoodSetup(const std::string& dir, const std::string& cfg_name,
                      const testing::FontDesign& status_font = testing::CodeFontDesign8()) {
    std::string prefix = dir.empty() ? "" : dir + "/";
    host_.WriteFile(prefix + "A.FNT", FontFile(testing::CodeFontDesign8()));
    host_.WriteFile(prefix + "S.FNT", FontFile(status_font));
    host_.WriteFile(prefix + cfg_name,
                    "[Fonts]\r\nFont0=A.FNT\r\nFont1=S.FNT\r\nStatusFont=1\r\nTextFont0=0\r\n");
  }
  TestHost host_;
};

TEST_F(StartupTest, NeitherModelIsFatalBeforeAnythingElse) {
  // Built after host_, this host is the one start-up runs on. It has a configuration but no A.FNT,
  // so going past the model check would end in a font error instead.
  TestHost pc(host::Model::Pc);
  pc.WriteFile("KW/KW.cfg", "[Fonts]\nFont0=A.FNT\nTextFont0=0\n");
  Outcome o = Start("C:\\KW\\KW.EXE");
  EXPECT_FALSE(o.returned);
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, "Fatal error: HP95 or HP100 required in this version.\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(pc.video_mode(), 3);
  EXPECT_EQ(IsPalmtop, 0);
  EXPECT_EQ(ConfigEntries(), nullptr);  // no configuration was read
}

// Font names in the configuration are relative to the program's directory: A.FNT is loaded as
// C:\APPS\A.FNT. ProgramDir keeps its final backslash so that a name can be appended directly.
TEST_F(StartupTest, ConfigurationBesideTheProgramAndProgramDir) {
  WriteGoodSetup("APPS", "PROG.CFG");
  Outcome o = Start("C:\\APPS\\PROG.EXE");
  ASSERT_TRUE(o.returned) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out, "Loading font C:\\APPS\\A.FNT ...\nLoading font C:\\APPS\\S.FNT ...\n");
  EXPECT_STREQ(ProgramDir, "C:\\APPS\\");
  EXPECT_EQ(IsPalmtop, 1);
  EXPECT_EQ(host_.video_mode(), 0x20);
}

// The configuration names one font and no StatusFont, and has bare LF line ends; start-up must
// still succeed.
TEST_F(StartupTest, HpNinetyFiveIsAPalmtopToo) {
  TestHost hp95(host::Model::Hp95);
  hp95.WriteFile("KW.cfg", "[Fonts]\nFont0=A.FNT\nTextFont0=0\n");
  hp95.WriteFile("A.FNT", FontFile(testing::CodeFontDesign8()));
  Outcome o = Start("C:\\KW.EXE");
  ASSERT_TRUE(o.returned) << o.err;
  EXPECT_EQ(IsPalmtop, 1);
  EXPECT_EQ(hp95.video_mode(), 0x20);
}

struct PathCase {
  const char* name;
  std::string program;
  std::string cfg_dir;   // host directory of the configuration file
  std::string cfg_name;  // its name there
  std::string program_dir;
};

void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class StartupPathTest : public StartupTest, public ::testing::WithParamInterface<PathCase> {};

// The start can only return if the configuration was found, since without one it ends with code 1.
TEST_P(StartupPathTest, FindsTheConfigurationAndKeepsTheDirectory) {
  const PathCase& c = GetParam();
  WriteGoodSetup(c.cfg_dir, c.cfg_name);
  Outcome o = Start(c.program.c_str());
  ASSERT_TRUE(o.returned) << o.err;
  EXPECT_EQ(std::string(ProgramDir), c.program_dir);
}

// A directory of 64 characters in DOS form (C:\ + 64 + \ = 68) and in host form.
const std::string kLongDos = "DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\DDDDDDDD\\D";
// Seven names of eight characters, each with its separator, make 63, and the last D makes 64.
const std::string kLongHost = "DDDDDDDD/DDDDDDDD/DDDDDDDD/DDDDDDDD/DDDDDDDD/DDDDDDDD/DDDDDDDD/D";

// The dot in KW.D must not be taken for the start of an extension. The last case is the longest
// path that works: 3 + 64 + 1 + 7 + 4 = 79 characters.
INSTANTIATE_TEST_SUITE_P(
    Paths, StartupPathTest,
    ::testing::Values(
        PathCase{"no_extension", "C:\\KW\\KW", "KW", "KW.cfg", "C:\\KW\\"},
        PathCase{"no_backslash_is_the_current_directory", "KW.EXE", "", "KW.cfg", ""},
        PathCase{"dot_in_directory_name", "C:\\KW.D\\KW", "KW.D", "KW.cfg", "C:\\KW.D\\"},
        PathCase{"config_path_of_79", "C:\\" + kLongDos + "\\KKKKKKK.EXE", kLongHost,
                 "KKKKKKK.cfg", "C:\\" + kLongDos + "\\"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

TEST_F(StartupTest, ConfigurationPathTooLongIsNoConfiguration) {
  // C:\ + 64 + \ + KKKKKKKK + .cfg = 80 characters: no file is tried.
  WriteGoodSetup(kLongHost, "KKKKKKKK.cfg");
  // The temporary string lives until the end of the whole statement, so its c_str() stays valid
  // during the call.
  Outcome o = Start(("C:\\" + kLongDos + "\\KKKKKKKK.EXE").c_str());
  EXPECT_FALSE(o.returned);
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Font initialization failed, code = 1.\n");
  EXPECT_EQ(ConfigEntries(), nullptr);
}

// Without a program name (no argv, a null argv[0], or argc 0) the program is
// "": its configuration would be ".cfg" in the current directory, a name DOS
// has no file under, so start-up goes on without one (and ends on the missing
// menu font), with the current directory as the program's.
TEST_F(StartupTest, NoProgramNameIsNoConfiguration) {
  char program[] = "C:\\APPS\\PROG.EXE";
  char* named[] = {program, nullptr};
  char* unnamed[] = {nullptr};
  struct Case {
    const char* name;
    int argc;
    char** argv;
  } cases[] = {{"no argv", 1, nullptr}, {"null argv[0]", 1, unnamed}, {"argc 0", 0, named}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp cleared the globals only once; each case needs them fresh, or it could pass or fail on
    // what the one before left.
    Reset();
    WriteGoodSetup("APPS", "PROG.CFG");  // beside argv[0]: never read here
    WriteGoodSetup("", ".cfg");          // a host name DOS cannot open
    // Start passes an argc of 1 and a non-null argv, so these cases call StartWith directly.
    Outcome o = StartWith(c.argc, c.argv);
    EXPECT_FALSE(o.returned);
    EXPECT_EQ(o.status, 255);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "Font initialization failed, code = 1.\n");
    EXPECT_EQ(ConfigEntries(), nullptr);
    EXPECT_STREQ(ProgramDir, "");
  }
}

TEST_F(StartupTest, NoConfigurationEndsWithCodeOne) {
  Outcome o = Start("C:\\KW\\KW.EXE");
  EXPECT_FALSE(o.returned);
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Font initialization failed, code = 1.\n");
  EXPECT_EQ(host_.video_mode(), 3);  // never left text mode
}

// The progress line comes before the attempt to load, so NONE.FNT is still named on stdout. A
// listed font that fails to load gives code 2, where a missing configuration gives 1.
TEST_F(StartupTest, FontCodesAfterTheProgressLines) {
  host_.WriteFile("KW/A.FNT", FontFile(testing::CodeFontDesign8()));
  host_.WriteFile("KW/KW.cfg", "[Fonts]\nFont0=A.FNT\nFont1=NONE.FNT\nTitleFont=1\n");
  Outcome o = Start("C:\\KW\\KW.EXE");
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.out, "Loading font C:\\KW\\A.FNT ...\nLoading font C:\\KW\\NONE.FNT ...\n");
  EXPECT_EQ(o.err, "Font initialization failed, code = 2.\n");
  EXPECT_EQ(host_.video_mode(), 3);
}

// Heights count in byte rows of 8 pixels, 30 to the screen. Two lines of the 8-pixel font take 2
// rows, so the window starts at 28; two of the 16-pixel font take 4, so it starts at 26.
TEST_F(StartupTest, StatusWindowIsTheLastTwoLinesOfTheStatusFont) {
  for (bool tall : {false, true}) {
    SCOPED_TRACE(tall ? "16-pixel" : "8-pixel");
    Reset();
    WriteGoodSetup("KW", "KW.cfg", tall ? testing::CodeFontDesign16() : testing::CodeFontDesign8());
    // Filled just before the start, so that any byte cleared outside the status window shows up as
    // a change from 0xFF.
    std::memset(host_.vram(), 0xFF, kVideoBytes);
    Outcome o = Start("C:\\KW\\KW.EXE");
    ASSERT_TRUE(o.returned) << o.err;
    ASSERT_NE(StatusWindow, nullptr);
    int top = tall ? 26 : 28;
    EXPECT_EQ(StatusWindow->Video, host_.vram());
    EXPECT_EQ(StatusWindow->Saved, nullptr);
    EXPECT_EQ(StatusWindow->FrameLeft, 0);
    EXPECT_EQ(StatusWindow->FrameRight, 128);
    EXPECT_EQ(StatusWindow->FrameTop, top);
    EXPECT_EQ(StatusWindow->FrameBottom, 30);
    EXPECT_EQ(StatusWindow->ClientLeft, 0);
    EXPECT_EQ(StatusWindow->ClientRight, 128);
    EXPECT_EQ(StatusWindow->ClientTop, top);
    EXPECT_EQ(StatusWindow->ClientBottom, 30);
    // Its area is cleared, nothing else is touched.
    for (int x = 0; x < 128; ++x) {
      for (int y = 0; y < 30; ++y) {
        // ASSERT stops at the first wrong byte instead of reporting up to 3840 of them.
        ASSERT_EQ(*ScreenByte(host_.vram(), x, y), y >= top ? 0x00 : 0xFF) << x << "," << y;
      }
    }
  }
}

TEST_F(StartupTest, FatalErrorAndShutdownRestoreTextMode) {
  // Initialize is not run here, so the flag that decides which mode is restored is set by hand.
  IsPalmtop = 1;
  EnterGraphicsMode();
  ::testing::internal::CaptureStderr();
  try {
    FatalError("something");
    ADD_FAILURE() << "FatalError returned";
  } catch (const HostExit& e) {
    EXPECT_EQ(e.status, 255);
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Fatal error: something\n");
  EXPECT_EQ(host_.video_mode(), 0xFF);
  // FatalError has already left graphics mode; without entering it again, the next check would
  // pass even if Shutdown did nothing.
  EnterGraphicsMode();
  Shutdown();
  EXPECT_EQ(host_.video_mode(), 0xFF);
  // Off a palmtop the mode to restore is 3. The mode is still 0xFF at this point, so the check
  // shows that Shutdown changed it.
  IsPalmtop = 0;
  Shutdown();
  EXPECT_EQ(host_.video_mode(), 3);
}

}  // namespace
}  // namespace kw
