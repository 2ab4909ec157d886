// The file selector: directories, matching files and the drives A: and C:.
#pragma once

#include <cstdint>

namespace kw {

constexpr int kMaxSelectorItems = 80;

// Lets the user browse and pick a file matching `patterns` (';'-separated),
// starting in the directory of `current` with its file highlighted. Returns
// the full path in a static buffer, valid until the next call, or none when
// cancelled. The default drive and directory are put back on every return.
const char* SelectFile(int16_t x, int16_t y, const char* title, const char* patterns,
                       const char* current);
// SelectFile over the Texts/TextExt patterns (default "*.txt").
const char* SelectTextFile(int16_t x, int16_t y, const char* title, const char* current);
// Appends a backslash to a non-empty path that does not end in one; `size` is
// the buffer's size. Returns 0 when it did not fit (path unchanged), else 1.
int AppendBackslash(char* path, int size);

}  // namespace kw
