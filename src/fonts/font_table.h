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

// Loads every configured font and assigns the roles. Returns 0 when all roles
// and text font 0 are in place, else 1 (menu), 2 (title), 3 (status) or
// 4 (text font 0 empty).
int16_t LoadFonts();
// Fills FontSlots from the Fonts/FontN keys, relative to Fonts/Fontdir or
// `default_dir`.
void LoadFontSlots(const char* default_dir);
// Steps CurrentTextFont to the next configured text font, wrapping to 0.
void NextTextFont();

// Empties every table (tests only: the program fills them once).
void ResetFontTablesForTesting();

}  // namespace kw
