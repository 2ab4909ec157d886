/*
 * Turns the text of a reader's configuration into the settings an import needs, and derives the
 * paths of the configuration file and of code page specific programs from a program path. The text
 * is first gathered whole into a map keyed by section and key, and only then are settings looked
 * up, so the order of sections does not matter. A missing key falls back to a default. Paths are
 * handled as DOS paths, with a backslash as the separator.
 */
#include "books/library_config.h"

#include <map>
#include <utility>

namespace kwimport {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::string_view(" \t\r\n\v\f").find(s.front()) != std::string_view::npos) s.remove_prefix(1);
  while (!s.empty() && std::string_view(" \t\r\n\v\f").find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

std::string_view Unquote(std::string_view s) {
  // The size check keeps a lone quote from counting as both the opening and the closing one.
  return s.size() >= 2 && s.front() == '\'' && s.back() == '\'' ? s.substr(1, s.size() - 2) : s;
}

// The number at the start of `s` as the reader reads it; `def` when there is none.
int Number(const std::string* s, int def) {
  if (!s || s->empty() || (*s)[0] < '0' || (*s)[0] > '9') return def;
  uint32_t n = 0;
  for (char c : *s) {
    if (c < '0' || c > '9') break;
    n = n * 10u + static_cast<uint32_t>(c - '0');
  }
  // Keeps the low 16 bits as a signed number: "40000" gives -25536 and "65536" gives 0. Wrapping
  // of the 32-bit sum on long input does not change those bits.
  return static_cast<int16_t>(static_cast<uint16_t>(n));
}

}  // namespace

ReaderConfig ReadReaderConfig(std::string_view cfg, const std::string& program_dir) {
  std::map<std::pair<std::string, std::string>, std::string> entries;
  std::string section;
  size_t pos = 0;
  while (pos < cfg.size()) {
    size_t nl = cfg.find('\n', pos);
    size_t next = nl == std::string_view::npos ? cfg.size() : nl + 1;
    // The slice still holds its line end; Trim drops it, a carriage return included.
    std::string_view line = Trim(cfg.substr(pos, next - pos));
    pos = next;
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      continue;
    }
    size_t eq = line.find('=');
    std::string key(eq == std::string_view::npos ? std::string_view() : Trim(line.substr(0, eq)));
    // A line without '=' is stored whole as a value under an empty key. Trimming comes before
    // unquoting, so blanks inside the quotes survive.
    std::string value(Unquote(Trim(eq == std::string_view::npos ? line : line.substr(eq + 1))));
    entries.emplace(std::make_pair(section, key), value);  // the first one counts
  }
  // The pointers returned point into the map, which must not change from here on. Section and key
  // must match in case.
  auto get = [&](const char* s, const std::string& k) -> const std::string* {
    auto it = entries.find({s, k});
    return it == entries.end() ? nullptr : &it->second;
  };

  ReaderConfig c;
  if (const std::string* cp = get("Texts", "CodePage")) {
    if (auto parsed = kwtools::ParseCodePage(*cp)) {
      c.code_page = *parsed;
    } else {
      c.code_page_error = "unknown code page \"" + *cp + "\" in [Texts] CodePage";
    }
  }
  const std::string* dir_value = get("Fonts", "Fontdir");
  std::string dir = dir_value ? *dir_value : program_dir;
  auto slot_path = [&](int slot) -> std::string {
    if (slot < 0 || slot > 31) return {};
    const std::string* name = get("Fonts", "Font" + std::to_string(slot));
    if (!name) return {};
    // An empty Fontdir leaves the bare font name, with no backslash put before it.
    return dir + (dir.empty() || dir.back() == '\\' ? "" : "\\") + *name;
  };
  for (int n = 0; n < 32; ++n) {
    // An absent TextFont entry gives slot -1, hence an empty path, which is skipped below;
    // TitleFont and StatusFont fall back to slot 0 instead.
    std::string path = slot_path(Number(get("Fonts", "TextFont" + std::to_string(n)), -1));
    bool known = path.empty();
    for (const std::string& p : c.text_fonts) known = known || p == path;
    if (!known) c.text_fonts.push_back(path);
  }
  c.title_font = slot_path(Number(get("Fonts", "TitleFont"), 0));
  c.status_font = slot_path(Number(get("Fonts", "StatusFont"), 0));
  c.frame = Number(get("Options", "TextFrame"), 1) != 0;
  if (const std::string* ext = get("Texts", "TextExt")) {
    std::string e = *ext;
    // Accepts "*." and one to three letters or digits: "*.txt" gives "TXT", while "*.*" leaves the
    // extension as it was.
    bool plain = e.size() >= 3 && e.size() <= 5 && e.compare(0, 2, "*.") == 0;
    for (size_t i = 2; plain && i < e.size(); ++i) plain = std::isalnum(static_cast<unsigned char>(e[i])) != 0;
    if (plain) {
      c.extension = e.substr(2);
      for (char& ch : c.extension) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
  }
  return c;
}

std::string ConfigPathOf(const std::string& exe) {
  std::string cfg = exe;
  size_t dot = cfg.rfind('.');
  size_t slash = cfg.rfind('\\');
  // A dot before the last backslash belongs to a folder: "C:\A.B\KW" becomes "C:\A.B\KW.cfg".
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) cfg.erase(dot);
  return cfg + ".cfg";
}

std::string CodePageExe(const std::string& exe, kwtools::CodePage cp) {
  if (!kwtools::IsDosCodePage(cp)) return exe;
  size_t slash = exe.rfind('\\');
  std::string dir = slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
  // The first two characters of the code page's name are skipped; the folder keeps its trailing
  // backslash.
  return dir + "KW" + (kwtools::CodePageName(cp) + 2) + ".EXE";
}

std::span<const kwtools::CodePage> SetupCodePages() {
  using kwtools::CodePage;
  // Central European before Baltic (cp775 holds Polish too), Russian before
  // Ukrainian (cp1125 holds Russian too), the western pages first.
  static constexpr CodePage kOrder[] = {
      CodePage::Cp437, CodePage::Cp850, CodePage::Cp858, CodePage::Cp852, CodePage::Cp866, CodePage::Cp1125,
      CodePage::Cp855, CodePage::Cp737, CodePage::Cp869, CodePage::Cp857, CodePage::Cp775, CodePage::Cp860,
      CodePage::Cp861, CodePage::Cp863, CodePage::Cp865, CodePage::Cp862, CodePage::Cp864,
  };
  return kOrder;
}

}  // namespace kwimport
