#include "launcher/books.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/file_io.h"
#include "import/book_import.h"
#include "import/library.h"
#include "import/library_config.h"

namespace kw::launcher {

namespace {

// The DOS folder of `exe` with its trailing backslash.
std::string ProgramDirOf(const std::string& exe) { return exe.substr(0, exe.rfind('\\') + 1); }

// The Height of the KW font at DOS path `dos` (1 or 2); `def` when it cannot
// be read.
int FontHeight(const host::DosDrives& drives, const std::string& dos, int def) {
  std::string host = dos.empty() ? std::string() : drives.Resolve(dos.c_str(), true);
  std::string data, error;
  if (host.empty() || !ReadRegularFile(host, 1 << 20, &data, &error) || data.size() < 4) return def;
  int height = static_cast<unsigned char>(data[2]) | static_cast<unsigned char>(data[3]) << 8;
  return height == 1 || height == 2 ? height : def;
}

// What the configuration beside `exe` asks of imported books.
bool ReaderSetup(const host::DosDrives& drives, const std::string& exe, kwimport::ReaderConfig* config,
                 kwimport::PlaceOptions* place, std::string* error) {
  std::string cfg_dos = exe;
  size_t dot = cfg_dos.rfind('.');
  if (dot != std::string::npos && dot > cfg_dos.rfind('\\')) cfg_dos.erase(dot);
  cfg_dos += ".cfg";
  std::string host = drives.Resolve(cfg_dos.c_str(), true);
  std::string text;
  if (!host.empty() && !ReadRegularFile(host, 1 << 20, &text, error)) return false;
  *config = kwimport::ReadReaderConfig(text, ProgramDirOf(exe));
  if (!config->code_page_error.empty()) {
    *error = cfg_dos + ": " + config->code_page_error;
    return false;
  }
  for (const std::string& font : config->text_fonts) {
    std::string path = drives.Resolve(font.c_str(), true);
    if (!path.empty()) place->split.fonts.push_back(path);
  }
  place->split.title_height = FontHeight(drives, config->title_font, 1);
  place->split.status_height = FontHeight(drives, config->status_font, 1);
  place->split.no_frame = !config->frame;
  place->split.code_page = config->code_page;
  place->extension = config->extension;
  return true;
}

// The host folder of C:\BOOKS, made when missing.
std::string BooksFolder(const host::DosDrives& drives, std::string* error) {
  std::string dos = std::string("C:\\") + "BOOKS";
  std::string host = drives.Resolve(dos.c_str(), true);
  if (host.empty()) {
    std::string root = drives.HostRoot('C');
    if (!root.empty() && ::mkdir((root + "/BOOKS").c_str(), 0777) == 0) host = drives.Resolve(dos.c_str(), true);
  }
  if (host.empty()) *error = "cannot make the books folder C:\\BOOKS";
  return host;
}

}  // namespace

bool ImportBooks(const LauncherOptions& options, const host::DosDrives& drives, const std::string& exe,
                 ImportReport* report, std::string* error) {
  kwimport::ReaderConfig config;
  kwimport::PlaceOptions place;
  place.strip_licence = options.strip_licence;
  if (!ReaderSetup(drives, exe, &config, &place, error)) return false;
  std::string folder = BooksFolder(drives, error);
  if (folder.empty()) return false;
  kwimport::ImportOptions import;
  import.code_page = config.code_page;
  import.strip_licence = options.strip_licence;
  for (const std::string& path : options.books) {
    std::string bytes, why;
    if (!ReadRegularFile(path, kMaxBookBytes, &bytes, &why)) {
      *error = why;
      return false;
    }
    kwimport::ImportedBook book = kwimport::ImportBook(bytes, path, import);
    if (book.fault != kwimport::ImportFault::None) {
      *error = path + ": " + book.error;
      return false;
    }
    kwimport::PlacedBook placed;
    if (!kwimport::PlaceBook(folder, bytes, path, book, place, &placed, &why)) {
      *error = path + ": " + why;
      return false;
    }
    std::string first = "C:\\BOOKS\\" + placed.names.front();
    if (report->first.empty()) report->first = first;
    std::string line = path + ": " + first;
    if (placed.names.size() > 1) line += " (" + std::to_string(placed.names.size()) + " parts)";
    line += placed.already_there ? ", already in the library" : ", imported";
    report->lines.push_back(line);
  }
  return true;
}

bool SetLastText(const host::DosDrives& drives, const std::string& exe, const std::string& dos_path,
                 std::string* error) {
  std::string sav_dos = ProgramDirOf(exe) + "KW.SAV";
  std::string sav = drives.Resolve(sav_dos.c_str(), false);
  if (sav.empty()) {
    *error = "cannot write " + sav_dos + ": the program's folder is not there";
    return false;
  }
  if (::access(sav.c_str(), F_OK) == 0 && ::access(sav.c_str(), W_OK) != 0) return true;  // read-only
  return kwtools::WriteFileAtomic(sav, dos_path + "\r\n", error);
}

}  // namespace kw::launcher
