// The frontend a run uses (a window, the terminal, or headless) and the host
// it makes. The interactive frontends are modules loaded only when chosen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontends/frontend_modules.h"
#include "host/key_script.h"
#include "host/palmtop_host.h"
#include "launcher/options.h"

namespace kw::launcher {

struct Frontend {
  std::string ui;  // "sdl", "term" or "headless"
  host::MakeWindowHostFn make_window = nullptr;
  host::MakeTerminalHostFn make_terminal = nullptr;
};

// The directory holding the running kw binary; empty when unknown.
std::string BinaryDir();

// The folders a frontend module is looked for in, in order: beside the kw
// binary (a build tree), then the installed modules' folder (lib/kw beside
// the installed bin/).
std::vector<std::string> ModuleDirs();

// Picks the frontend of `options`: the one named by --ui; without --ui, a
// key script runs headless, else a window when its module loads and a
// display is there, else the terminal when its module loads, else headless.
// False with the reason in `error` when the named frontend was not built or
// its module cannot be loaded.
bool ChooseFrontend(const LauncherOptions& options, Frontend* frontend, std::string* error);

// The host of the chosen frontend (a headless one plays `script`); none when
// the frontend cannot start (it has said why on stderr).
std::unique_ptr<host::PalmtopHost> MakeHost(const Frontend& frontend, const LauncherOptions& options,
                                            std::vector<host::ScriptItem> script);

}  // namespace kw::launcher
