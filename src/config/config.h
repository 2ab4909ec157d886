// The configuration file and its in-memory store.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace kw {

// The program's directory with a trailing backslash, where its configuration
// lies: the fonts' default directory and the home of KW.SAV. Filled in by
// start-up from argument 0; empty for the current directory.
extern char ProgramDir[kDosPathSize];

struct ConfigEntry {
  ConfigEntry* Next;
  const char* Section;
  char* Key;
  char* Value;
  int16_t LineNumber;
};

// Reads the DOS text file at `path` (lines of at most 131 characters; longer
// ones are read in pieces) and appends its entries to the store. 0 when the
// file cannot be opened, else the status of closing it (0 on success).
int16_t ReadConfigFile(const char* path);
// Value of the first entry with this section and key, else `def` (none stays
// none). The string belongs to the store.
const char* GetConfigString(const char* section, const char* key, const char* def);
// The value as a decimal number when it begins with a digit (low 16 bits of a
// 32-bit accumulation), else `def`.
int16_t GetConfigInt(const char* section, const char* key, int16_t def);
// A heap copy of text; ends the process with "out of mem in db_strdup\n" when
// memory runs out or text is none.
char* db_strdup(const char* text);
// Appends an entry, taking the strings over (key and value must be heap
// copies, from db_strdup; section is not released by anyone); ends the process
// with "out of mem in AddConfigEntry\n" when memory runs out.
void AddConfigEntry(const char* section, char* key, char* value, int16_t line);
// Trims white space (space, tab, LF, VT, FF, CR; nothing from 128 up) at
// both ends, in place; returns the first kept character.
char* TrimSpace(char* text);
// Removes a pair of enclosing single quotes in place: for a text of at least
// two characters that starts and ends with ', the position after the first
// quote (the last one overwritten); else text itself.
char* Unquote(char* text);

// How many changes the store has seen (each entry added, each reset): a
// caller that keeps what it worked out from a setting may keep it while this
// stays the same.
uint32_t ConfigChanges();

// First entry of the store, or none.
const ConfigEntry* ConfigEntries();
// Empties the store and releases its strings and the reader's section copies
// (tests only: the program reads it once).
void ResetConfigForTesting();

}  // namespace kw
