// The table of configured fonts and their roles.
#include "fonts/font_table.h"

#include <cstdio>
#include <cstring>

#include "config/config.h"
#include "fonts/font.h"

namespace kw {

Font* FontSlots[kFontSlots];
Font* MenuFont = nullptr;
Font* TitleFont = nullptr;
Font* StatusFont = nullptr;
Font* TextFonts[kFontSlots];
int16_t CurrentTextFont = 0;

namespace {

// The slot named by an integer key, or none when it is out of range or empty.
Font* SlotOf(int16_t slot) {
  return slot >= 0 && slot < kFontSlots ? FontSlots[slot] : nullptr;
}

}  // namespace

bool BuildFontPath(char* out, const char* dir, const char* name) {
  size_t dir_length = std::strlen(dir);
  bool need_separator = dir_length > 0 && dir[dir_length - 1] != '\\';
  size_t length = dir_length + (need_separator ? 1 : 0) + std::strlen(name);
  if (length > static_cast<size_t>(kDosPathSize - 1)) return false;
  // Copied piece by piece: the length is checked above.
  char* p = out;
  std::memcpy(p, dir, dir_length);
  p += dir_length;
  if (need_separator) *p++ = '\\';
  std::memcpy(p, name, std::strlen(name) + 1);
  return true;
}

void LoadFontSlots(const char* default_dir) {
  const char* dir = GetConfigString("Fonts", "Fontdir", default_dir);
  for (int n = 0; n < kFontSlots; ++n) {
    FontSlots[n] = nullptr;
    char key[16];
    std::snprintf(key, sizeof key, "Font%d", n);
    const char* name = GetConfigString("Fonts", key, nullptr);
    if (name == nullptr) continue;
    // A path that does not fit is never cut short (it would name another
    // file); its slot stays empty.
    char path[kDosPathSize];
    if (!BuildFontPath(path, dir, name)) continue;
    FontSlots[n] = LoadFont(path);
  }
}

int16_t LoadFonts() {
  LoadFontSlots(ProgramDir);

  MenuFont = SlotOf(GetConfigInt("Fonts", "MenuFont", 0));
  if (MenuFont == nullptr) return 1;
  TitleFont = SlotOf(GetConfigInt("Fonts", "TitleFont", 0));
  if (TitleFont == nullptr) return 2;
  StatusFont = SlotOf(GetConfigInt("Fonts", "StatusFont", 0));
  if (StatusFont == nullptr) return 3;

  for (int n = 0; n < kFontSlots; ++n) {
    char key[16];
    std::snprintf(key, sizeof key, "TextFont%d", n);
    TextFonts[n] = SlotOf(GetConfigInt("Fonts", key, -1));
  }
  if (TextFonts[0] == nullptr) return 4;

  int16_t def = GetConfigInt("Texts", "DefFont", 0);
  CurrentTextFont = def >= 0 && def < kFontSlots && TextFonts[def] != nullptr ? def : 0;
  return 0;
}

void NextTextFont() {
  int next = CurrentTextFont + 1;
  if (next >= kFontSlots || TextFonts[next] == nullptr) next = 0;
  CurrentTextFont = static_cast<int16_t>(next);
}

void ResetFontTablesForTesting() {
  for (int n = 0; n < kFontSlots; ++n) {
    FreeFont(FontSlots[n]);
    FontSlots[n] = nullptr;
    TextFonts[n] = nullptr;
  }
  MenuFont = nullptr;
  TitleFont = nullptr;
  StatusFont = nullptr;
  CurrentTextFont = 0;
}

}  // namespace kw
