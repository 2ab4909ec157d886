// The host launcher: reads the host's own options, sets the palmtop up (its
// drives, the library, the books to import, the chosen frontend, the key
// script) and runs the program proper with argument 0 only.
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/dos_drives.h"
#include "host/shown_text.h"
#include "launcher/books.h"
#include "launcher/choose_frontend.h"
#include "launcher/library.h"
#include "launcher/options.h"
#include "shell/startup.h"

namespace {

using kw::host::DriveMapping;
using kw::launcher::LauncherOptions;

constexpr int kBadOption = 2;

// The drives, argument 0 and start directory of a run.
struct RunPlan {
  std::vector<DriveMapping> drives;
  std::string exe;
  std::string cwd;
};

// Drive C: is the library unless --drive mapped it; the library's program
// file is C:\KW\KW.EXE and its start folder the welcome texts' one.
bool PlanLibrary(const LauncherOptions& options, RunPlan* plan, std::string* error) {
  std::string library = kw::launcher::LibraryDir();
  if (library.empty()) {
    *error = "no library folder: set HOME (or XDG_DATA_HOME), or map C: with --drive";
    return false;
  }
  if (!kw::launcher::PrepareLibrary(library, kw::launcher::SetupDir(), error)) return false;
  plan->drives.insert(plan->drives.begin(), {'C', library});
  if (options.exe.empty()) plan->exe = kw::launcher::kLibraryExe;
  if (options.cwd.empty() && ::access((library + "/" + kw::launcher::kWelcomeFolder).c_str(), F_OK) == 0)
    plan->cwd = std::string("C:\\") + kw::launcher::kWelcomeFolder;
  return true;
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
  return (!dos.empty() && dos.size() < static_cast<size_t>(kw::kDosPathSize)) ? dos : kw::launcher::kLibraryExe;
}

// Imports the books and makes the first one the selector's start; with
// --import, reports each book. False (the reason on stderr) when one fails.
// The program run is the set-up for the first book's code page.
bool ImportBooks(const LauncherOptions& options, const kw::host::DosDrives& drives, RunPlan* plan) {
  kw::launcher::ImportReport report;
  std::string error;
  bool ok = kw::launcher::ImportBooks(options, drives, plan->exe, &report, &error) &&
            (options.import_only || kw::launcher::SetLastText(drives, plan->exe, report.first, &error));
  if (!ok) kw::host::PrintLine(stderr, "kw: ", error);
  if (options.import_only) {
    for (const std::string& line : report.lines) kw::host::PrintLine(stdout, "", line);
  } else {
    for (const std::string& line : report.losses) kw::host::PrintLine(stderr, "kw: ", line);
  }
  if (ok && !report.exe.empty()) plan->exe = report.exe;
  return ok;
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
    kw::host::PrintLine(stderr, "kw: ", message);
    std::cerr << kw::launcher::UsageText();
    std::cerr.flush();
    return kBadOption;
  };
  if (parsed.status == kw::launcher::ParseStatus::Help) {
    std::cout << parsed.text;
    return 0;
  }
  if (parsed.status == kw::launcher::ParseStatus::Bad) return usage(parsed.text);

  kw::launcher::Frontend frontend;
  std::string error;
  if (!options.import_only && !kw::launcher::ChooseFrontend(options, &frontend, &error)) return usage(error);
  std::vector<kw::host::ScriptItem> script;
  if (options.scripted && !kw::launcher::LoadKeyScript(options, &script, &error)) return usage(error);

  RunPlan plan{options.drives, options.exe, options.cwd};
  if (!options.MapsDriveC() && !PlanLibrary(options, &plan, &error)) {
    kw::host::PrintLine(stderr, "kw: ", error);
    return kBadOption;
  }
  // The drives and the start directory are checked, and the books imported,
  // before any frontend takes the screen, so that a mistake is reported on a
  // usable console.
  {
    kw::host::DosDrives check;
    if (!check.Configure(plan.drives, plan.cwd, &error)) return usage(error);
    if (plan.exe.empty()) plan.exe = DefaultExe(check);
    if (!options.books.empty() && !ImportBooks(options, check, &plan)) return kBadOption;
    // No book given: the set-up that reads the last text read.
    if (options.books.empty() && options.exe.empty()) plan.exe = kw::launcher::ExeForLastText(check, plan.exe);
    if (options.import_only) return 0;
  }

  std::unique_ptr<kw::host::PalmtopHost> host = kw::launcher::MakeHost(frontend, options, std::move(script));
  if (!host) return kBadOption;
  if (!host->drives().Configure(plan.drives, plan.cwd, &error)) {
    kw::host::PrintLine(stderr, "kw: ", error);
    host->Exit(kBadOption);
  }
  host->Exit(RunProgram(host.get(), plan.exe));
}
