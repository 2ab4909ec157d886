/*
 * Finds the reader's library folder from the environment and the default set-up from the binary's
 * place, both giving an empty string when there is none.
 */
#include "launcher/library.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "launcher/choose_frontend.h"

namespace kw::launcher {

namespace fs = std::filesystem;

std::string LibraryDir() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/kw";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/kw";
  return {};
}

std::string SetupDir() {
  std::string bin = BinaryDir();
  if (bin.empty()) return {};
  for (const std::string& rel : {std::string(KW_SETUP_DIR_FROM_BIN), std::string("dos")}) {
    fs::path dir = fs::path(bin) / rel;
    std::error_code ec;
    // With an error_code a missing or unreadable folder counts as no match and does not throw.
    if (fs::is_regular_file(dir / "KW" / "KW.cfg", ec)) return fs::weakly_canonical(dir, ec).string();
  }
  return {};
}

}  // namespace kw::launcher
