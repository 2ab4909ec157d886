// The configuration reader and its store: a chain of entries in file order.
#include "config/config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "machine/machine.h"

namespace kw {

char ProgramDir[kDosPathSize];

namespace {

// One read of a line: up to and including the line end, at most 131
// characters and the terminator.
constexpr int kLineBufferSize = 132;

// The section of entries read before the first section line. No heap copy.
const char kNoSection[] = "";

ConfigEntry* head = nullptr;
ConfigEntry* tail = nullptr;
uint32_t changes = 0;  // ConfigChanges

// The section copies the reader made, so that the test reset can release
// them (entries added directly may point to any string at all). The store is
// read once at start-up and used until KW ends, so a run never releases it;
// copies past the last place are left to the end of the run like the rest.
constexpr int kTrackedSections = 64;
char* section_copies[kTrackedSections];
int section_copy_count = 0;

bool IsWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

[[noreturn]] void OutOfMemory(const char* message) {
  std::fputs(message, stderr);
  std::fflush(stderr);
  CurrentHost().Exit(255);
  std::abort();  // Exit does not return
}

}  // namespace

char* TrimSpace(char* text) {
  while (IsWhite(*text)) ++text;
  if (*text == '\0') return text;
  char* end = text + std::strlen(text) - 1;
  while (end > text && IsWhite(*end)) {
    *end = '\0';
    --end;
  }
  return text;
}

char* Unquote(char* text) {
  size_t length = std::strlen(text);
  if (length < 2) return text;
  if (text[0] == '\'' && text[length - 1] == '\'') {
    text[length - 1] = '\0';
    return text + 1;
  }
  return text;
}

char* db_strdup(const char* text) {
  if (text == nullptr) OutOfMemory("out of mem in db_strdup\n");
  size_t size = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[size];
  if (copy == nullptr) OutOfMemory("out of mem in db_strdup\n");
  std::memcpy(copy, text, size);
  return copy;
}

void AddConfigEntry(const char* section, char* key, char* value, int16_t line) {
  ConfigEntry* entry = new (std::nothrow) ConfigEntry;
  if (entry == nullptr) OutOfMemory("out of mem in AddConfigEntry\n");
  entry->Next = nullptr;
  entry->Section = section;
  entry->Key = key;
  entry->Value = value;
  entry->LineNumber = line;
  if (tail == nullptr) {
    head = entry;
  } else {
    tail->Next = entry;
  }
  tail = entry;
  ++changes;
}

int16_t ReadConfigFile(const char* path) {
  DosFile file = CurrentHost().Open(path, OpenMode::ReadText);
  if (!file) return 0;

  int16_t line_number = 0;
  const char* section = kNoSection;
  char line[kLineBufferSize];
  // A read error ends the file like its end does: ReadLine gives 0 for both.
  while (file->ReadLine(line, kLineBufferSize) > 0) {
    ++line_number;
    char* s = TrimSpace(line);
    if (*s == '\0' || *s == ';') continue;

    size_t length = std::strlen(s);
    if (s[0] == '[' && s[length - 1] == ']') {
      s[length - 1] = '\0';
      char* copy = db_strdup(s + 1);
      if (section_copy_count < kTrackedSections) section_copies[section_copy_count++] = copy;
      section = copy;
      continue;
    }

    const char* key;
    const char* value;
    char* equals = std::strchr(s, '=');
    if (equals != nullptr) {
      *equals = '\0';
      value = Unquote(TrimSpace(equals + 1));
      key = TrimSpace(s);
    } else {
      value = Unquote(TrimSpace(s));
      key = "";
    }
    char* value_copy = db_strdup(value);
    char* key_copy = db_strdup(key);
    AddConfigEntry(section, key_copy, value_copy, line_number);
  }
  return static_cast<int16_t>(file->Close());
}

const char* GetConfigString(const char* section, const char* key, const char* def) {
  for (const ConfigEntry* entry = head; entry != nullptr; entry = entry->Next) {
    // The first characters first: most entries differ there, and the
    // status line looks a setting up for every page a scan lays out.
    if (entry->Key[0] != key[0] || entry->Section[0] != section[0]) continue;
    if (std::strcmp(section, entry->Section) == 0 && std::strcmp(key, entry->Key) == 0) {
      return entry->Value;
    }
  }
  return def;
}

int16_t GetConfigInt(const char* section, const char* key, int16_t def) {
  const char* s = GetConfigString(section, key, "");
  if (*s < '0' || *s > '9') return def;
  uint32_t number = 0;  // wraps modulo 2^32; its low 16 bits are all that count
  for (; *s >= '0' && *s <= '9'; ++s) {
    number = number * 10u + static_cast<uint32_t>(*s - '0');
  }
  return static_cast<int16_t>(static_cast<uint16_t>(number));
}

uint32_t ConfigChanges() { return changes; }

const ConfigEntry* ConfigEntries() { return head; }

void ResetConfigForTesting() {
  for (ConfigEntry* entry = head; entry != nullptr;) {
    ConfigEntry* next = entry->Next;
    delete[] entry->Key;
    delete[] entry->Value;
    delete entry;
    entry = next;
  }
  for (int i = 0; i < section_copy_count; ++i) delete[] section_copies[i];
  section_copy_count = 0;
  head = nullptr;
  tail = nullptr;
  ++changes;
}

}  // namespace kw
