// DOS names: which host names are valid 8.3 names, DOS wildcard patterns, and
// the 8.3 aliases under which the other host names are shown.
#pragma once

#include <string>
#include <string_view>
#include <functional>
#include <unordered_map>

namespace kw::host {

// `c` in upper case when it is an ASCII letter, else `c`.
char UpperAscii(char c);
// `s` with its ASCII letters in upper case.
std::string UpperAscii(std::string_view s);

// True when `name` is a valid DOS 8.3 name once upper-cased.
bool IsValidDosName(const std::string& name);

// True when `base`, a name's part before its dot (any case), is a DOS
// device name: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, CLOCK$. DOS opens
// the device for such a name whatever its extension.
bool IsDosDeviceName(std::string_view base);

// DOS wildcard match of an 8.3 name against a pattern ("*.TXT", "A?.*"),
// ignoring case. '*' fills the rest of the name or extension with '?'; a
// pattern without a dot matches only names without an extension.
bool MatchDosPattern(const char* pattern, const char* name);

// The DOS names given to the entries of one folder. The folder knows which
// names its entries hold (`taken`); the table keeps which alias numbers were
// given, so that one once given is not handed to another entry.
class DosNameTable {
 public:
  using Taken = std::function<bool(const std::string&)>;
  // The DOS name for `host_name`, an entry that comes into the folder after
  // those already named: its own name, upper-cased, when that is a valid DOS
  // name not taken; else an alias of the usual form: up to six characters of
  // the name (fewer when the number is long), '~', a number, and up to three
  // characters of the last extension ("War and Peace.txt" is WARAND~1.TXT),
  // with the lowest number of that alias prefix not given before and not
  // taken.
  std::string Give(const std::string& host_name, const Taken& taken);

 private:
  // For each alias prefix and extension, every number below the value has
  // been given already, so that a search starts there: a folder of many like
  // names is aliased in one pass instead of in quadratic time.
  std::unordered_map<std::string, unsigned long> next_number_;
};

}  // namespace kw::host
