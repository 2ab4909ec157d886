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

constexpr int kPathBytes = 80;
constexpr const char* kDriveList = "A:;C:";

// The result path, and the work buffer in which each label is formatted.
char SelectedPath[kPathBytes];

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

// Builds the listing of the current directory of the default drive:
// directories, the files matching `patterns`, then the drives. Sets
// `preselect` to the position of the last file named `name` (ignoring case),
// else 0. Returns 0 when not even the list's array could be made.
int BuildListing(Listing& listing, const char* patterns, const char* name,
                 int16_t& preselect) {
  Host& host = CurrentHost();
  DosFindData found;
  preselect = 0;

  for (int r = host.FindFirst("*.*", kAttrDirectory, found); r == 0;
       r = host.FindNext(found)) {
    if ((found.attrib & kAttrDirectory) == 0 || strcmp(found.name, ".") == 0) continue;
    snprintf(SelectedPath, sizeof SelectedPath, "<%s>", found.name);
    AddEntry(listing, 0);
  }

  // Patterns that do not fit their work area list no files at all, rather
  // than a cut (and so different) pattern.
  char work[kPathBytes];
  if (strlen(patterns) < sizeof work) {
    strcpy(work, patterns);
    for (char* piece = work; *piece != '\0';) {
      char* end = strchr(piece, ';');
      if (end != nullptr) *end = '\0';
      if (*piece != '\0') {
        for (int r = host.FindFirst(piece, 0, found); r == 0; r = host.FindNext(found)) {
          if (strcasecmp(found.name, name) == 0) preselect = static_cast<int16_t>(listing.count);
          snprintf(SelectedPath, sizeof SelectedPath, "%-12.12s [%3luK]", found.name,
                   SizeInKiB(found.size));
          AddEntry(listing, 0);
        }
      }
      if (end == nullptr) break;
      piece = end + 1;
    }
  }

  char drives[sizeof "A:;C:"];
  strcpy(drives, kDriveList);
  for (char* piece = drives; *piece != '\0';) {
    char* end = strchr(piece, ';');
    if (end != nullptr) *end = '\0';
    if (*piece != '\0') {
      snprintf(SelectedPath, sizeof SelectedPath, "[%s]", piece);
      AddEntry(listing, static_cast<KeyCode>(tolower(static_cast<unsigned char>(*piece))));
    }
    if (end == nullptr) break;
    piece = end + 1;
  }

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
  char saved_dir[kPathBytes];
  const bool have_saved_dir = host.GetCurDir(saved_dir, sizeof saved_dir) == 0;

  // The starting file is copied first: the caller may pass a path that lives
  // in SelectedPath, which the labels overwrite. A path too long for its
  // area counts as none.
  char start[kPathBytes] = "";
  if (current != nullptr && strlen(current) < sizeof start) strcpy(start, current);
  const char* name = start;
  char* slash = strrchr(start, '\\');
  if (slash != nullptr) {
    name = slash + 1;
    char dir[kPathBytes];
    size_t dir_len = static_cast<size_t>(slash - start);
    // A file in a root directory ("C:\BOOK.TXT", "\BOOK.TXT") keeps its
    // backslash, so that the change of directory reaches the root.
    if (dir_len == 0 || start[dir_len - 1] == ':') ++dir_len;
    memcpy(dir, start, dir_len);
    dir[dir_len] = '\0';
    host.ChDir(dir);
  }

  const char* result = nullptr;
  for (bool finished = false; !finished;) {
    Listing listing;
    int16_t preselect = 0;
    if (!BuildListing(listing, patterns, name, preselect)) break;

    int16_t r = RunList(x, y, title, listing.items, preselect);
    if (r < 0 || r >= listing.count) {
      finished = true;
    } else {
      const char* label = listing.items[r].Label;
      if (label[0] == '<') {
        char dir[kPathBytes];
        snprintf(dir, sizeof dir, "%s", label + 1);
        char* close = strrchr(dir, '>');
        if (close != nullptr) *close = '\0';
        host.ChDir(dir);
      } else if (label[0] == '[') {
        host.SetDrive(toupper(static_cast<unsigned char>(label[1])) - 'A');
      } else if (ComposeResult(label)) {
        result = SelectedPath;
        finished = true;
      }
      // A path too long for SelectedPath is refused: the listing is shown
      // again and the user may choose something else.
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
