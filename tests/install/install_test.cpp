// The install (cmake --install --strip to a temporary prefix) and the Debian
// package: their files where they should be, stripped, the package's
// description, changelog and lintian's verdict as Debian wants them, and the
// installed reader reading a book from a temporary HOME.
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
      root + "/share/man/man1/kwtext.1.gz", root + "/share/applications/kw.desktop",
      root + "/share/doc/kw/copyright", root + "/share/doc/kw/changelog.gz"};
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

// The sections of an ELF file that hold symbols or debugging information
// (readelf's names), empty when it is stripped.
std::string UnstrippedSections(const std::string& path) {
  RunResult r = RunProgram("/usr/bin/readelf", {"-S", "--wide", path});
  if (r.status != 0) return "not an ELF file: " + r.err;
  std::string found;
  for (const char* name : {".symtab", ".debug_info", ".debug_line"}) {
    if (r.out.find(std::string(" ") + name + " ") != std::string::npos) found += std::string(name) + " ";
  }
  return found;
}

// The programs and modules an install holds below `root`.
std::vector<std::string> Binaries(const std::string& root) {
  std::vector<std::string> out;
  for (const std::string& f : ExpectedFiles(root)) {
    if (f.find("/bin/") != std::string::npos || f.ends_with(".so")) out.push_back(f);
  }
  return out;
}

TEST(InstallTest, InstalledReaderReadsABookFromATemporaryHome) {
  TempDir dir;
  std::string prefix = dir / "prefix";
  RunResult r = RunProgram(KW_CMAKE, {"--install", kBuild, "--prefix", prefix, "--strip"});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  for (const std::string& f : ExpectedFiles("")) EXPECT_TRUE(FileExists(prefix + f)) << f;
  // --strip strips the programs and the modules.
  for (const std::string& f : Binaries("")) EXPECT_EQ(UnstrippedSections(prefix + f), "") << f;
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
  TempDir dir;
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
  EXPECT_NE(depends.out.find("libgumbo1"), std::string::npos) << depends.out;
  RunResult scripts = RunProgram("/usr/bin/dpkg-deb", {"-I", deb});
  EXPECT_EQ(scripts.out.find("postinst"), std::string::npos) << "the package needs no maintainer scripts";
  // The description as Debian writes it: the synopsis, then lines that each
  // start with one space, " ." for an empty one.
  RunResult description = RunProgram("/usr/bin/dpkg-deb", {"-f", deb, "Description"});
  std::vector<std::string> lines;
  for (size_t at = 0; at < description.out.size();) {
    size_t end = description.out.find('\n', at);
    if (end == std::string::npos) end = description.out.size();
    lines.push_back(description.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(lines.size(), 3u) << description.out;
  EXPECT_NE(lines[0][0], ' ');
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].size() >= 2 && lines[i][0] == ' ' && lines[i][1] != ' ' && lines[i][1] != ';')
        << "line " << i << ": '" << lines[i] << "'";
  }
  // The changelog's latest entry is this version.
  RunResult version = RunProgram("/usr/bin/dpkg-deb", {"-f", deb, "Version"});
  std::string changelog = ReadBytes(KW_SOURCE_DIR "/data/debian/changelog");
  EXPECT_EQ(changelog.substr(0, changelog.find('\n')),
            "kw (" + version.out.substr(0, version.out.find('\n')) + ") unstable; urgency=medium");
  // Stripped, as Debian's packages are.
  TempDir unpacked;
  ASSERT_EQ(RunProgram("/usr/bin/dpkg-deb", {"-x", deb, unpacked.path()}).status, 0);
  for (const std::string& f : Binaries("/usr")) EXPECT_EQ(UnstrippedSections(unpacked.path() + f), "") << f;
  // Debian's own checker finds no error and no warning.
  if (FileExists("/usr/bin/lintian")) {
    RunResult lintian = RunProgram("/usr/bin/lintian", {"--fail-on", "error,warning", deb});
    std::string complaints;
    for (size_t at = 0; at < lintian.out.size();) {
      size_t end = lintian.out.find('\n', at);
      if (end == std::string::npos) end = lintian.out.size();
      std::string line = lintian.out.substr(at, end - at);
      if (line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0) complaints += line + "\n";
      at = end + 1;
    }
    EXPECT_EQ(complaints, "");
    EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
  }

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
