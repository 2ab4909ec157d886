// The install (cmake --install to a temporary prefix) and the Debian package:
// their files where they should be, and the installed reader reading a book
// from a temporary HOME.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/book_journey.h"
#include "support/run_kw.h"
#include "tools/tool_test_util.h"

namespace kw::testing {
namespace {

namespace fs = std::filesystem;

const std::string kBuild = KW_BUILD_DIR;
bool HaveSetup() { return FileExists(kBuild + "/dos/KW/KW.cfg"); }

// The files of an install below `root` ("" for a prefix, "/usr" inside a package).
std::vector<std::string> ExpectedFiles(const std::string& root) {
  std::vector<std::string> files = {
      root + "/bin/kw", root + "/bin/kwfont", root + "/bin/kwtext",
      root + "/share/man/man1/kw.1.gz", root + "/share/man/man1/kwfont.1.gz",
      root + "/share/man/man1/kwtext.1.gz", root + "/share/applications/kw.desktop"};
#ifdef KW_HAVE_TERM
  files.push_back(root + "/" KW_MODULE_INSTALL_DIR "/kw-term.so");
#endif
#ifdef KW_HAVE_SDL
  files.push_back(root + "/" KW_MODULE_INSTALL_DIR "/kw-sdl.so");
#endif
  if (HaveSetup()) {
    for (const char* f : {"KW/KW.cfg", "KW/MENU8.FNT", "KW/TEXT16.FNT", "TEXTS/README.TXT"})
      files.push_back(root + "/share/kw/setup/" + f);
  }
  return files;
}

TEST(InstallTest, InstalledReaderReadsABookFromATemporaryHome) {
  TempFolder dir;
  std::string prefix = dir / "prefix";
  RunResult r = RunProgram(KW_CMAKE, {"--install", kBuild, "--prefix", prefix});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const std::string& f : ExpectedFiles("")) EXPECT_TRUE(FileExists(prefix + f)) << f;
  std::string desktop = ReadBytes(prefix + "/share/applications/kw.desktop");
  EXPECT_NE(desktop.find("\nExec=kw --ui=sdl %F\n"), std::string::npos) << desktop;
  EXPECT_NE(desktop.find("\nMimeType=application/epub+zip;text/plain;text/html;\n"), std::string::npos);
  // No reader's state of the build tree came along.
  for (const auto& e : fs::recursive_directory_iterator(prefix + "/share/kw")) {
    std::string name = e.path().filename().string();
    EXPECT_TRUE(name != "KW.SAV" && e.path().extension() != ".KWP") << e.path();
  }
  if (!HaveSetup()) GTEST_SKIP() << "no default set-up in this build";

  fs::create_directories(dir / "home");
  RunOptions env;
  env.env = {"HOME=" + dir / "home", "XDG_DATA_HOME"};
#ifdef KW_HAVE_TERM
  // The installed kw finds its modules in their folder: the terminal
  // frontend starts (and the plain PC ends at once).
  RunResult term = RunProgram(prefix + "/bin/kw", {"--ui=term", "--model=pc"},
                              RunOptions{"", {"HOME=" + dir / "home", "XDG_DATA_HOME", "TERM=xterm"}, ""});
  EXPECT_EQ(term.err.find("cannot load"), std::string::npos) << term.err;
  EXPECT_EQ(term.status, 255) << term.err;
#endif
  BookJourney(prefix + "/bin/kw", dir / "home", env);
  // The install itself is never written to.
  EXPECT_FALSE(FileExists(prefix + "/share/kw/setup/KW/KW.SAV"));
}

TEST(InstallTest, DebianPackageHoldsTheInstallAndInstallsAndRemovesCleanly) {
  if (RunProgram("/usr/bin/dpkg-deb", {"--version"}).status != 0) GTEST_SKIP() << "no dpkg-deb";
  TempFolder dir;
  RunResult r = RunProgram(KW_CPACK, {"-G", "DEB", "-B", dir / "out", "--config", kBuild + "/CPackConfig.cmake"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string deb;
  for (const auto& e : fs::directory_iterator(dir / "out")) {
    if (e.path().extension() == ".deb") deb = e.path().string();
  }
  ASSERT_FALSE(deb.empty()) << r.out;
  RunResult list = RunProgram("/usr/bin/dpkg-deb", {"-c", deb});
  ASSERT_EQ(list.status, 0) << list.err;
  for (const std::string& f : ExpectedFiles("./usr")) EXPECT_NE(list.out.find(" " + f + "\n"), std::string::npos) << f;
  RunResult depends = RunProgram("/usr/bin/dpkg-deb", {"-f", deb, "Depends"});
  EXPECT_NE(depends.out.find("libminizip1"), std::string::npos) << depends.out;
  RunResult scripts = RunProgram("/usr/bin/dpkg-deb", {"-I", deb});
  EXPECT_EQ(scripts.out.find("postinst"), std::string::npos) << "the package needs no maintainer scripts";

  if (::geteuid() != 0) GTEST_SKIP() << "installing into a scratch root needs root";
  std::string root = dir / "root";
  fs::create_directories(root + "/var/lib/dpkg/info");
  fs::create_directories(root + "/var/lib/dpkg/updates");
  WriteBytes(root + "/var/lib/dpkg/status", "");
  // The scratch root has none of the libraries the package depends on.
  r = RunProgram("/usr/bin/dpkg", {"--root=" + root, "--force-depends", "--force-not-root", "-i", deb});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const std::string& f : ExpectedFiles("/usr")) EXPECT_TRUE(FileExists(root + f)) << f;
  r = RunProgram("/usr/bin/dpkg", {"--root=" + root, "--force-depends", "--purge", "kw"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(root + "/usr"));
}

}  // namespace
}  // namespace kw::testing
