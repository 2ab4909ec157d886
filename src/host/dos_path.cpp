/*
 * Takes DOS paths apart purely as strings, without looking at the disk. SplitDosPath yields a
 * drive and raw components, which WalkDosPath then applies to a current directory;
 * SplitFindPattern works on its own, straight from the pattern.
 */
#include "host/dos_path.h"

#include "host/dos_names.h"

namespace kw::host {

SplitPath SplitDosPath(const char* path, int default_drive) {
  SplitPath s;
  s.drive = default_drive;
  const char* p = path;
  if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') {
    s.drive = UpperAscii(p[0]) - 'A';
    p += 2;
  }
  if (*p == '\\' || *p == '/') s.rooted = true;
  std::string cur;
  for (;; ++p) {
    if (*p == '\\' || *p == '/' || *p == '\0') {
      // The closing NUL comes through here too, so the last component is stored before the loop
      // ends.
      if (!cur.empty()) s.parts.push_back(cur);
      cur.clear();
      if (*p == '\0') break;
    } else {
      cur.push_back(*p);
    }
  }
  return s;
}

bool WalkDosPath(const SplitPath& split, const std::vector<std::string>& cwd,
                 std::vector<std::string>* names) {
  // Built in a local list, so *names is left untouched when a component is refused.
  std::vector<std::string> parts = split.rooted ? std::vector<std::string>() : cwd;
  for (std::string p : split.parts) {
    if (p == ".") continue;
    if (p == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    // Must precede the trimming below, which would turn "..." into an empty name.
    if (p.find_first_not_of('.') == std::string::npos) return false;
    while (!p.empty() && p.back() == '.') p.pop_back();
    parts.push_back(std::move(p));
  }
  *names = std::move(parts);
  return true;
}

bool SplitFindPattern(const char* pattern, std::string* dir, std::string* name) {
  std::string pat(pattern);
  size_t cut = pat.find_last_of("\\/");
  dir->clear();
  if (cut != std::string::npos) {
    *dir = pat.substr(0, cut + 1);
    *name = pat.substr(cut + 1);
  } else if (pat.size() >= 2 && pat[1] == ':') {
    *dir = pat.substr(0, 2);
    *name = pat.substr(2);
  } else {
    *name = pat;
  }
  // "C:\TEXTS\" ends here, with *dir already set.
  if (name->empty()) return false;
  // A bare "C:" names the current directory of that drive.
  if (dir->empty() || (dir->size() == 2 && (*dir)[1] == ':')) *dir += ".";
  return true;
}

}  // namespace kw::host
