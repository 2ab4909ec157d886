#include "dialogs/file_selector.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "config/config.h"
#include "dialogs/select_list.h"
#include "machine/machine.h"

namespace kw {

namespace {

constexpr const char* kDriveList = "A:;C:";

// The result path, and the work buffer in which each label is formatted.
char SelectedPath[kDosPathSize];

// The entries of one listing. It starts with the usual 80 slots and grows
// when a directory holds more, so that every entry can be reached.
struct Listing {
  ListItem* items = nullptr;
  int count = 0;
  int capacity = 0;
};

void ReleaseListing(Listing& listing) {
  for (int i = 0; i < listing.count; ++i) delete[] listing.items[i].Label;
  delete[] listing.items;
  listing = Listing{};
}

// Appends an entry labelled with the text in SelectedPath. Returns 0 when
// memory ran out (the entry is left out), else 1.
int AddEntry(Listing& listing, KeyCode hotkey) {
  if (listing.count + 1 >= listing.capacity) {
    int capacity = listing.capacity == 0 ? kMaxSelectorItems : listing.capacity * 2;
    ListItem* grown = new (std::nothrow) ListItem[capacity];
    if (grown == nullptr) return 0;
    for (int i = 0; i < listing.count; ++i) grown[i] = listing.items[i];
    delete[] listing.items;
    listing.items = grown;
    listing.capacity = capacity;
  }
  size_t len = strlen(SelectedPath);
  char* label = new (std::nothrow) char[len + 1];
  if (label == nullptr) return 0;
  memcpy(label, SelectedPath, len + 1);
  listing.items[listing.count] =
      ListItem{label, hotkey, static_cast<uint16_t>(listing.count)};
  ++listing.count;
  return 1;
}

// Size in KiB as listed: rounded down, but a file of 1 to 1023 bytes shows 1.
unsigned long SizeInKiB(uint32_t size) {
  unsigned long kib = size / 1024;
  if (kib == 0 && size != 0) kib = 1;
  return kib;
}

// Calls `visit` with each piece of `list` cut at ';', empty pieces skipped.
// The list is cut in place.
template <typename Visit>
void ForEachPiece(char* list, Visit visit) {
  for (char* piece = list; *piece != '\0';) {
    char* end = strchr(piece, ';');
    if (end != nullptr) *end = '\0';
    if (*piece != '\0') visit(piece);
    if (end == nullptr) break;
    piece = end + 1;
  }
}

// The subdirectories of the current directory, "<NAME>", in search order;
// the parent directory is "<..>", the directory itself is left out.
void AddDirectories(Listing& listing) {
  Host& host = CurrentHost();
  DosFindData found;
  for (int r = host.FindFirst("*.*", kAttrDirectory, found); r == 0;
       r = host.FindNext(found)) {
    if ((found.attrib & kAttrDirectory) == 0 || strcmp(found.name, ".") == 0) continue;
    snprintf(SelectedPath, sizeof SelectedPath, "<%s>", found.name);
    AddEntry(listing, 0);
  }
}

// The plain files matching each of `patterns` in turn, with their sizes.
// Sets `preselect` to the position of the last file named `name` (ignoring
// case); leaves it alone when no file is.
void AddFiles(Listing& listing, const char* patterns, const char* name, int16_t& preselect) {
  // Patterns that do not fit their work area list no files at all, rather
  // than a cut (and so different) pattern.
  char work[kDosPathSize];
  if (strlen(patterns) >= sizeof work) return;
  strcpy(work, patterns);
  Host& host = CurrentHost();
  ForEachPiece(work, [&](const char* pattern) {
    DosFindData found;
    for (int r = host.FindFirst(pattern, 0, found); r == 0; r = host.FindNext(found)) {
      if (strcasecmp(found.name, name) == 0) preselect = static_cast<int16_t>(listing.count);
      snprintf(SelectedPath, sizeof SelectedPath, "%-12.12s [%3luK]", found.name,
               SizeInKiB(found.size));
      AddEntry(listing, 0);
    }
  });
}

// The drives "[A:]" and "[C:]", each with its letter in lower case as hotkey.
void AddDrives(Listing& listing) {
  char drives[sizeof "A:;C:"];
  strcpy(drives, kDriveList);
  ForEachPiece(drives, [&](const char* drive) {
    snprintf(SelectedPath, sizeof SelectedPath, "[%s]", drive);
    AddEntry(listing, static_cast<KeyCode>(tolower(static_cast<unsigned char>(*drive))));
  });
}

// Builds the listing of the current directory of the default drive:
// directories, the files matching `patterns`, then the drives. Sets
// `preselect` to the position of the last file named `name` (ignoring case),
// else 0. Returns 0 when not even the list's array could be made.
int BuildListing(Listing& listing, const char* patterns, const char* name,
                 int16_t& preselect) {
  preselect = 0;
  AddDirectories(listing);
  AddFiles(listing, patterns, name, preselect);
  AddDrives(listing);
  if (listing.items == nullptr) return 0;
  listing.items[listing.count] = ListItem{nullptr, 0, 0};
  if (preselect >= listing.count) preselect = 0;
  return 1;
}

// Makes SelectedPath the full path of the file whose label is `label`.
// Returns 0, with SelectedPath unusable, when the path would not fit.
int ComposeResult(const char* label) {
  if (CurrentHost().GetCurDir(SelectedPath, sizeof SelectedPath) != 0) return 0;
  if (!AppendBackslash(SelectedPath, sizeof SelectedPath)) return 0;
  size_t name_len = strcspn(label, " ");
  size_t dir_len = strlen(SelectedPath);
  if (dir_len + name_len >= sizeof SelectedPath) return 0;
  memcpy(SelectedPath + dir_len, label, name_len);
  SelectedPath[dir_len + name_len] = '\0';
  return 1;
}

// Changes to the directory of the file `start` names, when it names one, and
// returns the file's name: the part after the last backslash, or all of
// `start` without one. The default drive stays, so a file on another drive
// only changes that drive's directory.
const char* EnterDirectoryOf(const char* start) {
  const char* slash = strrchr(start, '\\');
  if (slash == nullptr) return start;
  char dir[kDosPathSize];
  size_t dir_len = static_cast<size_t>(slash - start);
  // A file in a root directory ("C:\BOOK.TXT", "\BOOK.TXT") keeps its
  // backslash, so that the change of directory reaches the root.
  if (dir_len == 0 || start[dir_len - 1] == ':') ++dir_len;
  memcpy(dir, start, dir_len);
  dir[dir_len] = '\0';
  CurrentHost().ChDir(dir);
  return slash + 1;
}

// Acts on the chosen entry labelled `label`: a directory is entered, a drive
// made the default one, and a file's full path composed in SelectedPath.
// Returns 1 when a file was chosen, 0 when the selector lists again (also for
// a file whose path does not fit SelectedPath: it is refused and the user may
// choose something else).
int FollowEntry(const char* label) {
  Host& host = CurrentHost();
  if (label[0] == '<') {
    char dir[kDosPathSize];
    snprintf(dir, sizeof dir, "%s", label + 1);
    char* close = strrchr(dir, '>');
    if (close != nullptr) *close = '\0';
    host.ChDir(dir);
    return 0;
  }
  if (label[0] == '[') {
    host.SetDrive(toupper(static_cast<unsigned char>(label[1])) - 'A');
    return 0;
  }
  return ComposeResult(label);
}

}  // namespace

int AppendBackslash(char* path, int size) {
  size_t len = strlen(path);
  if (len == 0 || path[len - 1] == '\\') return 1;
  if (static_cast<int>(len) + 2 > size) return 0;
  path[len] = '\\';
  path[len + 1] = '\0';
  return 1;
}

const char* SelectFile(int16_t x, int16_t y, const char* title, const char* patterns,
                       const char* current) {
  Host& host = CurrentHost();
  if (patterns == nullptr) patterns = "";

  const int saved_drive = host.GetDrive();
  char saved_dir[kDosPathSize];
  const bool have_saved_dir = host.GetCurDir(saved_dir, sizeof saved_dir) == 0;

  // The starting file is copied first: the caller may pass a path that lives
  // in SelectedPath, which the labels overwrite. A path too long for its
  // area counts as none.
  char start[kDosPathSize] = "";
  if (current != nullptr && strlen(current) < sizeof start) strcpy(start, current);
  const char* name = EnterDirectoryOf(start);

  const char* result = nullptr;
  for (bool finished = false; !finished;) {
    Listing listing;
    int16_t preselect = 0;
    if (!BuildListing(listing, patterns, name, preselect)) break;

    int16_t r = RunList(x, y, title, listing.items, preselect);
    if (r < 0 || r >= listing.count) {
      finished = true;
    } else if (FollowEntry(listing.items[r].Label)) {
      result = SelectedPath;
      finished = true;
    }
    ReleaseListing(listing);
  }

  host.SetDrive(saved_drive);
  if (have_saved_dir) host.ChDir(saved_dir);
  return result;
}

const char* SelectTextFile(int16_t x, int16_t y, const char* title, const char* current) {
  return SelectFile(x, y, title, GetConfigString("Texts", "TextExt", "*.txt"), current);
}

}  // namespace kw
