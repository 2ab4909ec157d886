#include "launcher/library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "launcher/choose_frontend.h"
#include "reader/page_index_format.h"

namespace kw::launcher {

namespace fs = std::filesystem;

namespace {

bool IsDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// The reader's state, which a set-up never hands on.
bool IsReaderState(const fs::path& p) {
  std::string name = p.filename().string();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto ends_in = [&name](std::string_view ext) {
    return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
  };
  return name == kLastTextFile || ends_in(kPageIndexExtension) || ends_in(".KW$");
}

// Copies the files and folders of `from` into `to` that `to` lacks, the
// reader's state left out.
bool CopyMissing(const fs::path& from, const fs::path& to, bool recursive, std::string* error) {
  std::error_code ec;
  fs::create_directories(to, ec);
  for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& src = it->path();
    fs::path dst = to / src.filename();
    if (IsReaderState(src) || fs::symlink_status(dst, ec).type() != fs::file_type::not_found) {
      ec.clear();
      continue;
    }
    ec.clear();
    if (it->is_directory(ec)) {
      if (recursive && !CopyMissing(src, dst, true, error)) return false;
    } else if (it->is_regular_file(ec)) {
      fs::copy_file(src, dst, ec);
      if (ec) {
        *error = "cannot copy " + src.string() + " into the library " + to.string() + ": " + ec.message();
        return false;
      }
    }
  }
  if (ec) {
    *error = "cannot read the default set-up " + from.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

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
    if (fs::is_regular_file(dir / "KW" / "KW.cfg", ec)) return fs::weakly_canonical(dir, ec).string();
  }
  return {};
}

bool PrepareLibrary(const std::string& library, const std::string& setup, std::string* error) {
  fs::path lib(library);
  std::error_code ec;
  if (!IsDir(lib)) {
    if (fs::exists(lib, ec)) {
      *error = "the library " + library + " is not a folder";
      return false;
    }
    fs::create_directories(lib.parent_path(), ec);
    std::string tmpl = (lib.parent_path() / (".kw-new-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      *error = "cannot make the library " + library + ": " + std::strerror(errno);
      return false;
    }
    bool ok = setup.empty() || CopyMissing(setup, tmpl, true, error);
    if (ok) {
      fs::create_directories(fs::path(tmpl) / "KW", ec);
      fs::create_directories(fs::path(tmpl) / kBooksFolder, ec);
      ::chmod(tmpl.c_str(), 0755 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }());
    }
    // Another run may have made the library meanwhile: then its own stays.
    if (ok && ::rename(tmpl.c_str(), library.c_str()) != 0 && !IsDir(lib)) {
      *error = "cannot make the library " + library + ": " + std::strerror(errno);
      ok = false;
    }
    fs::remove_all(tmpl, ec);
    if (!ok) return false;
  }
  // Its folders too: the text fonts of the set-ups for other code pages.
  if (!setup.empty() && !CopyMissing(fs::path(setup) / "KW", lib / "KW", true, error)) return false;
  fs::create_directories(lib / kBooksFolder, ec);
  if (!IsDir(lib / kBooksFolder)) {
    *error = "cannot make the books folder " + (lib / kBooksFolder).string();
    return false;
  }
  return true;
}

}  // namespace kw::launcher
