// The host launcher: reads the host's own options (frontend, drives, program
// path, start directory, machine model, key script), sets the palmtop up and
// runs the program proper with argument 0 only.
#include <dlfcn.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/dos_drives.h"
#include "frontends/frontends.h"
#include "host/headless.h"
#include "host/key_script.h"
#include "host/palmtop_host.h"
#include "shell/startup.h"

namespace {

using kw::host::DriveMapping;
using kw::host::Model;

constexpr int kBadOption = 2;
// The program keeps paths in 80-byte buffers.
constexpr size_t kMaxDosPath = 79;

// The directory holding the running kw binary; empty when unknown.
std::string BinaryDir() {
  std::vector<char> buf(4096);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  std::string path(buf.data(), static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string DefaultDriveC() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  std::vector<char> buf(4096);
  if (::getcwd(buf.data(), buf.size())) return buf.data();
  return ".";
}

// A frontend module opened from beside the kw binary, and the entry point
// `entry` found in it; none (with `error` saying why) when this kw was built
// without it, or it is missing or cannot be loaded. The module stays loaded
// for the rest of the run.
void* LoadFrontendEntry(const char* module, const char* entry, std::string* error) {
  std::string dir = BinaryDir();
  if (dir.empty()) {
    *error = "cannot find the directory of the kw binary";
    return nullptr;
  }
  std::string path = dir + (dir.back() == '/' ? "" : "/") + module;
  void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = ::dlerror();
    *error = why ? why : ("cannot load " + path);
    return nullptr;
  }
  void* fn = ::dlsym(lib, entry);
  if (fn == nullptr) {
    *error = path + " has no " + entry;
    ::dlclose(lib);
    return nullptr;
  }
  return fn;
}

// The window frontend's entry points, when its module loads.
struct WindowFrontend {
  kw::host::MakeWindowHostFn make = nullptr;
  kw::host::WindowDisplayAvailableFn available = nullptr;
};

bool LoadWindowFrontend(WindowFrontend* out, std::string* error) {
#ifdef KW_HAVE_SDL
  std::string why;
  void* make = LoadFrontendEntry(kw::host::kWindowModule, kw::host::kWindowMakeEntry, &why);
  void* available = make == nullptr ? nullptr
                                    : LoadFrontendEntry(kw::host::kWindowModule,
                                                        kw::host::kWindowAvailableEntry, &why);
  if (available == nullptr) {
    *error = "cannot load the window frontend (--ui=sdl): " + why;
    return false;
  }
  out->make = reinterpret_cast<kw::host::MakeWindowHostFn>(make);
  out->available = reinterpret_cast<kw::host::WindowDisplayAvailableFn>(available);
  return true;
#else
  (void)out;
  *error = "this kw was built without the window frontend (--ui=sdl)";
  return false;
#endif
}

kw::host::MakeTerminalHostFn LoadTerminalFrontend(std::string* error) {
#ifdef KW_HAVE_TERM
  std::string why;
  void* make = LoadFrontendEntry(kw::host::kTerminalModule, kw::host::kTerminalEntry, &why);
  if (make == nullptr) *error = "cannot load the terminal frontend (--ui=term): " + why;
  return reinterpret_cast<kw::host::MakeTerminalHostFn>(make);
#else
  *error = "this kw was built without the terminal frontend (--ui=term)";
  return nullptr;
#endif
}

bool ReadWholeFile(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream s;
  s << f.rdbuf();
  if (f.bad()) return false;
  *out = s.str();
  return true;
}

// "L:\..." with a mapped-or-not drive letter; the program takes its own
// directory and configuration path from it.
bool LooksLikeDosPath(const std::string& p) {
  return p.size() >= 3 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
         p[2] == '\\' && p.find('/') == std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"KW, the text reader, on a PC playing the palmtop", "kw"};
  std::string ui;
  std::vector<std::string> drive_opts;
  std::string exe;
  std::string cwd;
  std::string model_opt = "100";
  std::string keys;
  std::string keys_file;
  app.add_option("--ui", ui, "frontend: sdl (a window), term (the terminal) or headless")
      ->check(CLI::IsMember({"sdl", "term", "headless"}));
  app.add_option("--drive", drive_opts, "L:DIR maps DOS drive L (A or C) to host directory DIR")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--exe", exe, "DOS path of the program file, argument 0 of the program");
  app.add_option("--cwd", cwd, "DOS path of the default drive and directory at start");
  app.add_option("--model", model_opt, "machine identification: 95, 100 or pc")
      ->check(CLI::IsMember({"95", "100", "pc"}));
  auto* keys_o = app.add_option("--keys", keys, "headless key script");
  auto* file_o = app.add_option("--keys-file", keys_file, "file holding the headless key script");
  keys_o->excludes(file_o);
  // Window frontend: the page's zoom factor (0: the largest that fits).
  int scale = 0;
  app.add_option("--scale", scale, "window: integer zoom factor 1..16 (default: fit the screen)")
      ->check(CLI::Range(1, 16));
  // Terminal frontend: how the page is drawn (auto asks the terminal).
  std::string term_graphics;
  app.add_option("--term-graphics", term_graphics,
                 "terminal: auto, sixel, kitty, iterm or braille (default: auto, or "
                 "KW_TERM_GRAPHICS)")
      ->check(CLI::IsMember(std::vector<std::string>(
          std::begin(kw::host::kTerminalGraphicsModes), std::end(kw::host::kTerminalGraphicsModes))));

  auto usage = [&](const std::string& message) {
    std::fprintf(stderr, "kw: %s\n", message.c_str());
    std::cerr << app.help();
    std::cerr.flush();
    return kBadOption;
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    return usage(e.what());
  }

  Model model = model_opt == "95" ? Model::Hp95 : model_opt == "pc" ? Model::Pc : Model::Hp100;
  bool scripted = keys_o->count() > 0 || file_o->count() > 0;
  WindowFrontend window;
  kw::host::MakeTerminalHostFn make_terminal = nullptr;
  std::string load_error;
  if (ui.empty()) {
    // A window when a display is there, else the terminal, else headless:
    // each only when its module loads.
    ui = "headless";
    if (!scripted) {
      if (LoadWindowFrontend(&window, &load_error) && window.available()) {
        ui = "sdl";
      } else if ((make_terminal = LoadTerminalFrontend(&load_error)) != nullptr) {
        ui = "term";
      }
    }
  }
  if (scripted && ui != "headless") return usage("a key script needs --ui=headless");
  if (ui == "sdl" && window.make == nullptr && !LoadWindowFrontend(&window, &load_error)) {
    return usage(load_error);
  }
  if (ui == "term" && make_terminal == nullptr &&
      (make_terminal = LoadTerminalFrontend(&load_error)) == nullptr) {
    return usage(load_error);
  }

  std::vector<DriveMapping> drives = {{'C', DefaultDriveC()}};
  for (const std::string& d : drive_opts) {
    if (d.size() < 3 || d[1] != ':' ||
        (std::toupper(static_cast<unsigned char>(d[0])) != 'A' &&
         std::toupper(static_cast<unsigned char>(d[0])) != 'C')) {
      return usage("--drive wants L:DIR with L either A or C, not '" + d + "'");
    }
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(d[0])));
    std::string dir = d.substr(2);
    bool replaced = false;
    for (DriveMapping& m : drives) {
      if (m.letter == letter) {
        m.host_dir = dir;
        replaced = true;
      }
    }
    if (!replaced) drives.push_back({letter, dir});
  }

  std::vector<kw::host::ScriptItem> script;
  if (scripted) {
    std::string text = keys;
    if (file_o->count() > 0 && !ReadWholeFile(keys_file, &text))
      return usage("cannot read the key script file " + keys_file);
    std::string error;
    if (!kw::host::ParseKeyScript(text, &script, &error)) return usage(error);
  }
  if (!exe.empty() && (!LooksLikeDosPath(exe) || exe.size() > kMaxDosPath))
    return usage("--exe wants a DOS path such as C:\\KW\\KW.EXE of at most 79 characters");
  if (!cwd.empty() && cwd.size() > kMaxDosPath) return usage("--cwd is longer than 79 characters");

  // Check the drives and the start directory before any frontend takes the
  // screen, so that a mistake is reported on a usable console.
  {
    kw::host::DosDrives check;
    std::string error;
    if (!check.Configure(drives, cwd, &error)) return usage(error);
    if (exe.empty()) {
      std::string dir = BinaryDir();
      std::string dos = dir.empty() ? std::string() : check.DosPathOf(dir);
      if (!dos.empty()) {
        if (dos.back() != '\\') dos += '\\';
        dos += "KW.EXE";
      }
      exe = (!dos.empty() && dos.size() <= kMaxDosPath) ? dos : "C:\\KW\\KW.EXE";
    }
  }

  std::unique_ptr<kw::host::PalmtopHost> host;
  if (ui == "headless") {
    host = std::make_unique<kw::host::HeadlessHost>(model, std::move(script));
  }
  if (ui == "term") host.reset(make_terminal(model, term_graphics.c_str()));
  if (ui == "sdl") host.reset(window.make(model, scale));
  if (!host) {
    std::fprintf(stderr, "kw: cannot start the %s frontend\n", ui.c_str());
    return kBadOption;
  }
  std::string error;
  if (!host->drives().Configure(drives, cwd, &error)) {
    std::fprintf(stderr, "kw: %s\n", error.c_str());
    host->Exit(kBadOption);
  }
  kw::SetCurrentHost(host.get());

  std::vector<char> arg0(exe.begin(), exe.end());
  arg0.push_back('\0');
  char* program_argv[] = {arg0.data(), nullptr};
  int status = kw::KwMain(1, program_argv);
  host->Exit(status);
}
