#include "frontends/web/web_keys.h"

#include "frontends/reader_keys.h"

namespace kw::host::web {

namespace {

struct NamedKey {
  std::string_view key;
  KeyCode code;
};

// The window frontend's table: the PC's paging keys (as the reader's own page
// commands, ReaderKeyFor), F11, F12 and the context-menu key for the
// palmtop's Menu key.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", kKeyEnter},     {"Escape", kKeyEsc},      {"Tab", 9},
    {"Backspace", 8},         {"ArrowUp", kKeyUp},      {"ArrowDown", kKeyDown},
    {"ArrowLeft", kKeyLeft},  {"ArrowRight", kKeyRight}, {"Delete", kKeyDel},
    {"Insert", 0x5200},       {"PageDown", kPcPgDn},    {"PageUp", kPcPgUp},
    {"Home", kPcHome},        {"End", kPcEnd},          {"F11", kKeyMenu},
    {"F12", kKeyMenu},        {"ContextMenu", kKeyMenu},
};

}  // namespace

KeyCode WebKeyCode(std::string_view key, unsigned mods) {
  const bool ctrl = (mods & kModCtrl) != 0;
  const bool alt = (mods & kModAlt) != 0;
  const bool meta = (mods & kModMeta) != 0;
  if (key.size() == 1) {
    unsigned char c = static_cast<unsigned char>(key[0]);
    if (ctrl && !alt && !meta) {
      if (c >= 'a' && c <= 'z') return static_cast<KeyCode>(c - 'a' + 1);
      if (c >= 'A' && c <= 'Z') return static_cast<KeyCode>(c - 'A' + 1);
      return 0;
    }
    if (meta || c < 32 || c > 126) return 0;
    return c;
  }
  // F1..F10: scan codes 0x3B..0x44.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
    unsigned n = 0;
    for (char d : key.substr(1)) {
      if (d < '0' || d > '9') {
        n = 0;
        break;
      }
      n = n * 10 + static_cast<unsigned>(d - '0');
    }
    if (n >= 1 && n <= 10) return static_cast<KeyCode>(0x3B00 + (n - 1) * 0x100);
  }
  for (const NamedKey& k : kNamedKeys)
    if (k.key == key) return ReaderKeyFor(k.code);
  return 0;
}

}  // namespace kw::host::web
