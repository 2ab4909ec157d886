// The host launcher: reads the host's own options, sets the palmtop up (its
// drives, the chosen frontend, the key script) and runs the program proper
// with argument 0 only.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/dos_drives.h"
#include "launcher/frontend.h"
#include "launcher/options.h"
#include "shell/startup.h"

namespace {

using kw::host::DriveMapping;
using kw::launcher::LauncherOptions;

constexpr int kBadOption = 2;

std::string DefaultDriveC() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  std::vector<char> buf(4096);
  if (::getcwd(buf.data(), buf.size())) return buf.data();
  return ".";
}

// The drives of the run: C: over its default unless --drive mapped it.
std::vector<DriveMapping> Drives(const LauncherOptions& options) {
  std::vector<DriveMapping> drives = options.drives;
  if (!options.MapsDriveC()) drives.insert(drives.begin(), {'C', DefaultDriveC()});
  return drives;
}

// Argument 0 when --exe is not given: KW.EXE in the kw binary's own directory
// when that lies on a mapped drive (so that KW.cfg beside the binary is
// found), else C:\KW\KW.EXE.
std::string DefaultExe(const kw::host::DosDrives& drives) {
  std::string dir = kw::launcher::BinaryDir();
  std::string dos = dir.empty() ? std::string() : drives.DosPathOf(dir);
  if (!dos.empty()) {
    if (dos.back() != '\\') dos += '\\';
    dos += "KW.EXE";
  }
  return (!dos.empty() && dos.size() <= kw::launcher::kMaxDosPath) ? dos : "C:\\KW\\KW.EXE";
}

// Runs the program proper on `host` with argument 0 `exe`; its exit status.
int RunProgram(kw::host::PalmtopHost* host, const std::string& exe) {
  kw::SetCurrentHost(host);
  std::vector<char> arg0(exe.begin(), exe.end());
  arg0.push_back('\0');
  char* program_argv[] = {arg0.data(), nullptr};
  return kw::KwMain(1, program_argv);
}

}  // namespace

int main(int argc, char** argv) {
  LauncherOptions options;
  kw::launcher::ParseOutcome parsed = kw::launcher::ParseOptions(argc, argv, &options);
  auto usage = [&](const std::string& message) {
    std::fprintf(stderr, "kw: %s\n", message.c_str());
    std::cerr << parsed.help;
    std::cerr.flush();
    return kBadOption;
  };
  if (parsed.status == kw::launcher::ParseStatus::Help) {
    std::cout << parsed.text;
    return 0;
  }
  if (parsed.status == kw::launcher::ParseStatus::Bad) return usage(parsed.text);
  if (!options.books.empty()) return usage("The following argument was not expected: " + options.books[0]);

  kw::launcher::Frontend frontend;
  std::string error;
  if (!kw::launcher::ChooseFrontend(options, &frontend, &error)) return usage(error);
  std::vector<kw::host::ScriptItem> script;
  if (options.scripted && !kw::launcher::LoadKeyScript(options, &script, &error)) return usage(error);

  // The drives and the start directory are checked before any frontend
  // takes the screen, so that a mistake is reported on a usable console.
  std::vector<DriveMapping> drives = Drives(options);
  std::string exe = options.exe;
  {
    kw::host::DosDrives check;
    if (!check.Configure(drives, options.cwd, &error)) return usage(error);
    if (exe.empty()) exe = DefaultExe(check);
  }

  std::unique_ptr<kw::host::PalmtopHost> host = kw::launcher::MakeHost(frontend, options, std::move(script));
  if (!host) return kBadOption;
  if (!host->drives().Configure(drives, options.cwd, &error)) {
    std::fprintf(stderr, "kw: %s\n", error.c_str());
    host->Exit(kBadOption);
  }
  host->Exit(RunProgram(host.get(), exe));
}
