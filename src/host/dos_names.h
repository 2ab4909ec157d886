// DOS names: which host names are valid 8.3 names, DOS wildcard patterns, and
// the 8.3 aliases under which the other host names are shown.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace kw::host {

// `c` in upper case when it is an ASCII letter, else `c`.
char UpperAscii(char c);
// `s` with its ASCII letters in upper case.
std::string UpperAscii(std::string_view s);

// True when `name` is a valid DOS 8.3 name once upper-cased.
bool IsValidDosName(const std::string& name);

// DOS wildcard match of an 8.3 name against a pattern ("*.TXT", "A?.*"),
// ignoring case. '*' fills the rest of the name or extension with '?'; a
// pattern without a dot matches only names without an extension.
bool MatchDosPattern(const char* pattern, const char* name);

// The DOS names given to the entries of one folder. Each name is given once:
// no two entries share one, and a name given stays with its entry until that
// entry is released.
class DosNameTable {
 public:
  // Gives `host_name` its own name, upper-cased, when that is a valid DOS
  // name no entry has yet. The name given, or empty when it cannot be had.
  std::string TakeOwnName(const std::string& host_name);
  // Gives `host_name` an alias of the usual form: up to six characters of
  // the name (fewer when the number is long), '~', a number, and up to three
  // characters of the last extension ("War and Peace.txt" is WARAND~1.TXT).
  // The number is the lowest one of that alias prefix not given before, so
  // an alias once given is never handed to another entry.
  std::string GiveAlias(const std::string& host_name);
  // The entry's own name when it can have it, else an alias.
  std::string Give(const std::string& host_name);
  // The entry holding `dos_name` has left the folder: the name is free again
  // for an entry whose own name it is (an alias number is not given again).
  void Release(const std::string& dos_name);
  bool Taken(const std::string& dos_name) const { return taken_.count(dos_name) != 0; }

 private:
  std::unordered_set<std::string> taken_;
  // For each alias prefix and extension, every number below the value has
  // been given already, so that a search starts there: a folder of many like
  // names is aliased in one pass instead of in quadratic time.
  std::unordered_map<std::string, unsigned long> next_number_;
};

}  // namespace kw::host
