/*
 * Settles which user interface a run gets and builds the host for it. ChooseFrontend obeys
 * options.ui or, when that is empty, probes the window and then the terminal; loading a module
 * leaves its factory pointer in the Frontend. MakeHost later calls the pointer that matches
 * frontend.ui, so ChooseFrontend has to run first on the same Frontend. Modules are looked for
 * relative to the running binary, and headless needs none.
 */
#include "launcher/choose_frontend.h"

#include <dlfcn.h>
#include <unistd.h>

#include "host/headless.h"
#include "host/shown_text.h"

namespace kw::launcher {

namespace {

// The entry point `entry` of frontend module `module`, from the first of
// ModuleDirs() that holds the module; none (with `error` saying why) when it
// is missing or cannot be loaded. The module stays loaded for the rest of
// the run.
void* LoadFrontendEntry(const char* module, const char* entry, std::string* error) {
  std::vector<std::string> dirs = ModuleDirs();
  if (dirs.empty()) {
    *error = "cannot find the directory of the kw binary";
    return nullptr;
  }
  std::string path;
  // When no folder holds the module, `path` is left naming the last one tried, and the dlopen
  // below reports the failure.
  for (const std::string& dir : dirs) {
    path = dir + (dir.back() == '/' ? "" : "/") + module;
    if (::access(path.c_str(), F_OK) == 0) break;
  }
  // RTLD_NOW makes a module with unresolved symbols fail here, where an error can still be
  // returned, and not at a later call.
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

// The window frontend's entry points, and whether a display is there.
bool LoadWindowFrontend(Frontend* out, host::WindowDisplayAvailableFn* available,
                        std::string* error) {
#ifdef KW_HAVE_SDL
  std::string why;
  void* make = LoadFrontendEntry(host::kWindowModule, host::kWindowMakeEntry, &why);
  // Loading the module again only raises its reference count. After a failed first load this is
  // skipped, so `why` keeps the first reason and one null test covers both.
  void* avail = make == nullptr
                    ? nullptr
                    : LoadFrontendEntry(host::kWindowModule, host::kWindowAvailableEntry, &why);
  if (avail == nullptr) {
    *error = "cannot load the window frontend (--ui=sdl): " + why;
    return false;
  }
  // Written only once both entry points are found, so a failed load leaves make_window as it was.
  out->make_window = reinterpret_cast<host::MakeWindowHostFn>(make);
  *available = reinterpret_cast<host::WindowDisplayAvailableFn>(avail);
  return true;
#else
  (void)out;
  (void)available;
  *error = "this kw was built without the window frontend (--ui=sdl)";
  return false;
#endif
}

bool LoadTerminalFrontend(Frontend* out, std::string* error) {
#ifdef KW_HAVE_TERM
  std::string why;
  void* make = LoadFrontendEntry(host::kTerminalModule, host::kTerminalEntry, &why);
  if (make == nullptr) {
    *error = "cannot load the terminal frontend (--ui=term): " + why;
    return false;
  }
  out->make_terminal = reinterpret_cast<host::MakeTerminalHostFn>(make);
  return true;
#else
  (void)out;
  *error = "this kw was built without the terminal frontend (--ui=term)";
  return false;
#endif
}

}  // namespace

std::string BinaryDir() {
  std::vector<char> buf(4096);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  std::string path(buf.data(), static_cast<size_t>(n));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  // A binary directly in the root, such as "/kw", gives "/", because an empty result means
  // unknown.
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> ModuleDirs() {
  std::string dir = BinaryDir();
  if (dir.empty()) return {};
  std::vector<std::string> dirs = {dir};
#ifdef KW_MODULE_DIR_FROM_BIN
  dirs.push_back(dir + "/" + KW_MODULE_DIR_FROM_BIN);
#endif
  return dirs;
}

bool ChooseFrontend(const LauncherOptions& options, Frontend* frontend, std::string* error) {
  frontend->ui = options.ui;
  if (frontend->ui.empty()) {
    // Headless is the fallback, kept when neither probe below succeeds.
    frontend->ui = "headless";
    if (!options.scripted) {
      host::WindowDisplayAvailableFn available = nullptr;
      std::string ignored;
      // The module can load without a display; make_window then stays set, but `ui` decides what
      // MakeHost starts.
      if (LoadWindowFrontend(frontend, &available, &ignored) && available()) {
        frontend->ui = "sdl";
      } else if (LoadTerminalFrontend(frontend, &ignored)) {
        frontend->ui = "term";
      }
    }
    return true;
  }
  if (frontend->ui == "sdl") {
    host::WindowDisplayAvailableFn available = nullptr;
    // Display availability is not asked for here, so a named window frontend fails at this point
    // only when loading fails.
    return LoadWindowFrontend(frontend, &available, error);
  }
  if (frontend->ui == "term") return LoadTerminalFrontend(frontend, error);
  return true;
}

std::unique_ptr<host::PalmtopHost> MakeHost(const Frontend& frontend, const LauncherOptions& options,
                                            std::vector<host::ScriptItem> script) {
  std::unique_ptr<host::PalmtopHost> host;
  if (frontend.ui == "headless") {
    host = std::make_unique<host::HeadlessHost>(options.model, std::move(script));
  } else if (frontend.ui == "term" && frontend.make_terminal) {
    host.reset(frontend.make_terminal(options.model, options.term_graphics.c_str()));
  } else if (frontend.ui == "sdl" && frontend.make_window) {
    host.reset(frontend.make_window(options.model, options.scale));
  }
  // Reached both when the factory pointer was null and when the factory returned null.
  if (!host) host::PrintLine(stderr, "kw: ", "cannot start the " + frontend.ui + " frontend");
  return host;
}

}  // namespace kw::launcher
