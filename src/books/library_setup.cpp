#include "books/library_setup.h"

#include "books/library_config.h"

namespace kwimport {

namespace {

// The DOS folder of `exe` with its trailing backslash.
std::string ProgramDirOf(const std::string& exe) { return exe.substr(0, exe.rfind('\\') + 1); }

// The Height of the KW font at DOS path `dos` (1 or 2); `def` when it cannot
// be read.
int FontHeight(const kw::host::DosDrives& drives, const std::string& dos, int def) {
  std::string data;
  int err = 0;
  if (dos.empty() || drives.ReadWholeFile(dos.c_str(), 1 << 20, &data, &err) != kw::host::FileResult::Ok ||
      data.size() < 4)
    return def;
  int height = static_cast<unsigned char>(data[2]) | static_cast<unsigned char>(data[3]) << 8;
  return height == 1 || height == 2 ? height : def;
}

// C:\BOOKS held open, made when missing.
kw::host::SafeDir BooksFolder(const kw::host::DosDrives& drives, std::string* error) {
  kw::host::UniqueFd fd = drives.OpenFolderFd(kBooksFolder);
  if (!fd.ok() && drives.MakeFolder(kBooksFolder) == 0) fd = drives.OpenFolderFd(kBooksFolder);
  if (!fd.ok()) {
    *error = std::string("cannot make the books folder ") + kBooksFolder;
    return {};
  }
  std::string shown = drives.Resolve(kBooksFolder, true);
  return kw::host::SafeDir(std::move(fd), shown.empty() ? std::string(kBooksFolder) : shown);
}

}  // namespace

bool ReadLibrarySetup(const kw::host::DosDrives& drives, const std::string& exe, bool strip_licence,
                      LibrarySetup* setup, std::string* error) {
  *setup = LibrarySetup{};
  std::string cfg_dos = exe;
  size_t dot = cfg_dos.rfind('.');
  if (dot != std::string::npos && dot > cfg_dos.rfind('\\')) cfg_dos.erase(dot);
  cfg_dos += ".cfg";
  std::string text;
  int err = 0;
  kw::host::FileResult read = drives.ReadWholeFile(cfg_dos.c_str(), 1 << 20, &text, &err);
  if (read != kw::host::FileResult::Ok && read != kw::host::FileResult::Missing) {
    *error = cfg_dos + ": " + kw::host::DescribeResult(read, err, 1 << 20);
    return false;
  }
  ReaderConfig config = ReadReaderConfig(text, ProgramDirOf(exe));
  if (!config.code_page_error.empty()) {
    *error = cfg_dos + ": " + config.code_page_error;
    return false;
  }
  PlaceOptions& place = setup->place;
  for (const std::string& font : config.text_fonts) {
    std::string path = drives.Resolve(font.c_str(), true);
    if (!path.empty()) place.split.fonts.push_back(path);
  }
  place.split.title_height = FontHeight(drives, config.title_font, 1);
  place.split.status_height = FontHeight(drives, config.status_font, 1);
  place.split.no_frame = !config.frame;
  place.split.code_page = config.code_page;
  place.extension = config.extension;
  place.strip_licence = strip_licence;
  setup->import.code_page = config.code_page;
  setup->import.strip_licence = strip_licence;
  setup->books = BooksFolder(drives, error);
  return setup->books.ok();
}

}  // namespace kwimport
