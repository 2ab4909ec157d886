// Fuzz target: the configuration reader and its lookups.
//
// The input is the configuration file. After reading it, the store is
// compared entry by entry with a small reference reader written from the
// file format, every entry is looked up by its own section and key, and every
// key the program reads is looked up with its default.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "fuzz_support.h"

namespace {

struct ModelEntry {
  std::string section, key, value;
  int16_t line;
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string Trim(std::string s) {
  size_t b = 0;
  while (b < s.size() && IsSpace(s[b])) ++b;
  size_t e = s.size();
  while (e > b && IsSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string Unquote(std::string s) {
  if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') return s.substr(1, s.size() - 2);
  return s;
}

// The file as the configuration reader sees it, entry by entry.
std::vector<ModelEntry> ModelRead(std::string_view file) {
  std::string text;  // text mode: carriage returns dropped, Ctrl-Z ends the file
  for (char c : file) {
    if (c == 26) break;
    if (c != '\r') text.push_back(c);
  }
  std::vector<ModelEntry> out;
  std::string section;
  int16_t line_number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t n = 0;  // one line read of at most 131 characters, line end included
    while (n < 131 && pos + n < text.size()) {
      ++n;
      if (text[pos + n - 1] == '\n') break;
    }
    std::string piece = text.substr(pos, n);
    pos += n;
    line_number = static_cast<int16_t>(line_number + 1);
    piece = piece.substr(0, std::strlen(piece.c_str()));  // a string ends at a NUL
    std::string s = Trim(piece);
    if (s.empty() || s[0] == ';') continue;
    if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
      section = s.substr(1, s.size() - 2);
      continue;
    }
    size_t eq = s.find('=');
    if (eq != std::string::npos) {
      out.push_back({section, Trim(s.substr(0, eq)), Unquote(Trim(s.substr(eq + 1))), line_number});
    } else {
      out.push_back({section, "", Unquote(s), line_number});
    }
  }
  return out;
}

int16_t ModelInt(const std::string* value, int16_t def) {
  if (value == nullptr || value->empty() || (*value)[0] < '0' || (*value)[0] > '9') return def;
  uint32_t n = 0;
  for (char c : *value) {
    if (c < '0' || c > '9') break;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  return static_cast<int16_t>(static_cast<uint16_t>(n & 0xFFFF));
}

const std::string* ModelLookup(const std::vector<ModelEntry>& model, std::string_view section,
                               std::string_view key) {
  for (const ModelEntry& e : model) {
    if (e.section == section && e.key == key) return &e.value;
  }
  return nullptr;
}

void CheckLookup(const std::vector<ModelEntry>& model, const char* section, const char* key) {
  static const char kDefault[] = "<default>";
  const std::string* want = ModelLookup(model, section, key);
  const char* got = kw::GetConfigString(section, key, kDefault);
  if (want == nullptr) {
    KW_FUZZ_CHECK(got == kDefault);
    KW_FUZZ_CHECK(kw::GetConfigString(section, key, nullptr) == nullptr);
  } else {
    KW_FUZZ_CHECK(got != nullptr && *want == got);
  }
  KW_FUZZ_CHECK(kw::GetConfigInt(section, key, -7) == ModelInt(want, -7));
  KW_FUZZ_CHECK(kw::GetConfigInt(section, key, 31) == ModelInt(want, 31));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kw::fuzz::Host();
  std::string_view file(reinterpret_cast<const char*>(data), size);
  kw::fuzz::PutFile("FUZZ.CFG", file);
  kw::ResetConfigForTesting();
  KW_FUZZ_CHECK(kw::ReadConfigFile("C:\\FUZZ.CFG") == 0);

  // The store holds exactly the entries of the file, in file order.
  std::vector<ModelEntry> model = ModelRead(file);
  size_t i = 0;
  for (const kw::ConfigEntry* e = kw::ConfigEntries(); e != nullptr; e = e->Next, ++i) {
    KW_FUZZ_CHECK(i < model.size());
    KW_FUZZ_CHECK(e->Section != nullptr && e->Key != nullptr && e->Value != nullptr);
    KW_FUZZ_CHECK(model[i].section == e->Section);
    KW_FUZZ_CHECK(model[i].key == e->Key);
    KW_FUZZ_CHECK(model[i].value == e->Value);
    KW_FUZZ_CHECK(model[i].line == e->LineNumber);
  }
  KW_FUZZ_CHECK(i == model.size());

  // Every entry is found by its own section and key (the first one wins).
  for (const ModelEntry& e : model) CheckLookup(model, e.section.c_str(), e.key.c_str());

  // Every key that the program reads.
  char key[16];
  for (int n = 0; n < 32; ++n) {
    std::snprintf(key, sizeof key, "Font%d", n);
    CheckLookup(model, "Fonts", key);
    std::snprintf(key, sizeof key, "TextFont%d", n);
    CheckLookup(model, "Fonts", key);
  }
  for (const char* k : {"Fontdir", "MenuFont", "TitleFont", "StatusFont"}) CheckLookup(model, "Fonts", k);
  for (const char* k : {"DefFont", "TextExt"}) CheckLookup(model, "Texts", k);
  for (const char* k : {"InvStat", "SaveStatus", "TextFrame"}) CheckLookup(model, "Options", k);

  // The in-place helpers on the raw input as one string.
  std::vector<char> buf(file.begin(), file.end());
  buf.push_back('\0');
  size_t len = std::strlen(buf.data());
  std::string original(buf.data(), len);
  char* t = kw::TrimSpace(buf.data());
  KW_FUZZ_CHECK(t >= buf.data() && t <= buf.data() + len);
  KW_FUZZ_CHECK(Trim(original) == t);
  std::string before = t;
  char* u = kw::Unquote(t);
  KW_FUZZ_CHECK(Unquote(before) == u);
  return 0;
}
