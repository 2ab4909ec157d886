#include "fonts/text_font_list.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "config/config.h"
#include "dialogs/select_list.h"
#include "fonts/font_table.h"

namespace kw {

int16_t SelectTextFont() {
  ListItem list[kFontSlots + 1];
  int count = 0;
  char work[kDosPathSize];  // a font's file name, as the configuration has it
  char key[16];
  for (int i = 0; i < kFontSlots && TextFonts[i] != nullptr; ++i) {
    snprintf(key, sizeof key, "TextFont%d", i);
    int slot = GetConfigInt("Fonts", key, 0);
    snprintf(key, sizeof key, "Font%d", slot);
    const char* name = GetConfigString("Fonts", key, nullptr);
    snprintf(work, sizeof work, "%s", name != nullptr ? name : "ERR");
    size_t len = strlen(work);
    char* label = new (std::nothrow) char[len + 1];
    // Out of memory: the list ends before the entry that could not be made.
    if (label == nullptr) break;
    memcpy(label, work, len + 1);
    list[count++] = ListItem{label, 0, static_cast<uint16_t>(i)};
  }
  list[count] = ListItem{nullptr, 0, 0};

  int16_t result = RunList(3, 1, "Select text font", list, CurrentTextFont);

  for (int i = 0; i < count; ++i) delete[] list[i].Label;
  return result;
}

int16_t ChooseTextFont() {
  int16_t result = SelectTextFont();
  // A negative result leaves the current font as it was.
  if (result >= 0) CurrentTextFont = result;
  return result;
}

}  // namespace kw
