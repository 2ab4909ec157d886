#include "host/dos_names.h"

#include <algorithm>
#include <cstring>

namespace kw::host {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpperAscii(c);
  return r;
}

namespace {

// Characters DOS accepts in a file name besides letters and digits.
bool IsDosNameChar(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= 'a' && c <= 'z') return true;
  if (c >= '0' && c <= '9') return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// The alias stem of a name that is not a DOS name: up to eight characters of
// the name before its last dot (leading dots, blanks and dots dropped, other
// characters DOS refuses written as '_'), upper-cased; and up to three of
// its last extension in `ext_out`.
std::string AliasStem(const std::string& host_name, std::string* ext_out) {
  size_t start = 0;
  while (start < host_name.size() && host_name[start] == '.') ++start;
  std::string rest = host_name.substr(start);
  size_t dot = rest.rfind('.');
  std::string base = dot == std::string::npos ? rest : rest.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
  auto clean = [](const std::string& s, size_t limit) {
    std::string out;
    for (unsigned char c : s) {
      if (out.size() >= limit) break;
      if (c == ' ' || c == '.') continue;
      out.push_back(IsDosNameChar(c) ? UpperAscii(static_cast<char>(c)) : '_');
    }
    return out;
  };
  std::string b = clean(base, 8);
  if (b.empty()) b = "_";
  *ext_out = clean(ext, 3);
  return b;
}

// The eleven-character blank-padded form of a name or pattern, as DOS keeps
// it in a file control block; '*' becomes a run of '?'.
void ToFcb(const char* s, char out[11]) {
  std::memset(out, ' ', 11);
  if (std::strcmp(s, ".") == 0 || std::strcmp(s, "..") == 0) {
    std::memcpy(out, s, std::strlen(s));
    return;
  }
  int i = 0;
  const char* p = s;
  for (; *p && *p != '.'; ++p) {
    if (*p == '*') {
      while (i < 8) out[i++] = '?';
    } else if (i < 8) {
      out[i++] = UpperAscii(*p);
    }
  }
  if (*p == '.') {
    ++p;
    i = 8;
    for (; *p && *p != '.'; ++p) {
      if (*p == '*') {
        while (i < 11) out[i++] = '?';
      } else if (i < 11) {
        out[i++] = UpperAscii(*p);
      }
    }
  }
}

}  // namespace

bool IsValidDosName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  size_t dot = name.find('.');
  std::string_view base = std::string_view(name).substr(0, dot);
  std::string_view ext;
  if (dot != std::string::npos) {
    ext = std::string_view(name).substr(dot + 1);
    if (ext.empty() || ext.size() > 3) return false;
  }
  if (base.empty() || base.size() > 8) return false;
  for (unsigned char c : base)
    if (!IsDosNameChar(c)) return false;
  for (unsigned char c : ext)
    if (!IsDosNameChar(c)) return false;
  return true;
}

bool IsDosDeviceName(std::string_view base) {
  std::string up = UpperAscii(base);
  if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL" || up == "CLOCK$") return true;
  return up.size() == 4 && (up.compare(0, 3, "COM") == 0 || up.compare(0, 3, "LPT") == 0) &&
         up[3] >= '1' && up[3] <= '9';
}

bool MatchDosPattern(const char* pattern, const char* name) {
  char p[11];
  char n[11];
  ToFcb(pattern, p);
  ToFcb(name, n);
  for (int i = 0; i < 11; ++i) {
    if (p[i] != '?' && p[i] != n[i]) return false;
  }
  return true;
}

std::string DosNameTable::Give(const std::string& host_name, const Taken& taken) {
  if (IsValidDosName(host_name)) {
    std::string up = UpperAscii(host_name);
    if (!taken(up)) return up;
  }
  std::string ext;
  std::string stem = AliasStem(host_name, &ext);
  for (unsigned long n = 1;;) {
    std::string num = "~" + std::to_string(n);
    std::string candidate = stem.substr(0, std::min(stem.size(), 8 - std::min<size_t>(num.size(), 7)));
    unsigned long& free_from = next_number_[candidate + "." + ext];
    if (n < free_from) {
      n = free_from;
      continue;
    }
    candidate += num;
    if (!ext.empty()) candidate += "." + ext;
    if (!taken(candidate)) {
      free_from = n + 1;
      return candidate;
    }
    ++n;
  }
}

}  // namespace kw::host
