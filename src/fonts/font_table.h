// The table of configured fonts and their roles.
#pragma once

#include <cstdint>

namespace kw {

struct Font;

constexpr int kFontSlots = 32;

extern Font* FontSlots[kFontSlots];
extern Font* MenuFont;    // lists and message boxes
extern Font* TitleFont;   // window titles
extern Font* StatusFont;  // status line
extern Font* TextFonts[kFontSlots];
extern int16_t CurrentTextFont;

// Loads every configured font (relative to ProgramDir unless Fonts/Fontdir is
// set) and assigns the roles from Fonts/MenuFont, TitleFont, StatusFont and
// TextFont0..31, and CurrentTextFont from Texts/DefFont. Returns 0 when all
// roles and text font 0 are in place, else the first failure: 1 (menu),
// 2 (title), 3 (status) or 4 (text font 0 empty).
int16_t LoadFonts();
// Fills FontSlots from the Fonts/FontN keys (N = 0..31), each file relative to
// Fonts/Fontdir or, without that key, `default_dir`. A slot stays empty when
// its key is missing, its file does not load, or its path would not fit in
// 79 characters (no file is tried then).
void LoadFontSlots(const char* default_dir);
// Writes dir + name into out (80 bytes), with a backslash between them unless
// dir is empty or already ends in one. False, with out untouched, when the
// path would be longer than 79 characters.
bool BuildFontPath(char* out, const char* dir, const char* name);
// Steps CurrentTextFont to the next entry of TextFonts; back to 0 past entry
// 31 or at an empty entry.
void NextTextFont();

// Empties every table and releases the fonts in FontSlots, which LoadFontSlots
// made (tests only: the program fills the tables once). Fonts a test puts
// into the role or text-font tables directly stay the test's own.
void ResetFontTablesForTesting();

}  // namespace kw
