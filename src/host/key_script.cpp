#include "host/key_script.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace kw::host {
namespace {

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct NamedKey {
  const char* name;  // lower case
  uint16_t code;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", 13},     {"esc", 27},       {"tab", 9},       {"space", 32},
    {"f9", 0x4300},    {"f10", 0x4400},   {"up", 0x4800},   {"down", 0x5000},
    {"left", 0x4B00},  {"right", 0x4D00}, {"del", 0x5300},  {"menu", 0xC800},
};

bool ParseHex(const std::string& digits, uint16_t* out) {
  if (digits.empty() || digits.size() > 4) return false;
  unsigned v = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  *out = static_cast<uint16_t>(v);
  return true;
}

// What the text between a pair of braces stands for.
enum class Braced {
  kItem,   // an item of the script: a key, {poll} or a picture
  kAhead,  // {ahead}, which marks the key after it
  kBad,    // no item a script can hold
};

// Reads the text `body` of a braced item, "enter" for {enter}: names and
// codes of keys, {ahead}, {poll} and the pictures {vram:FILE} and {png:FILE}.
// kItem with the item in `item`; kBad with a message in `error`.
Braced ReadBraced(const std::string& body, ScriptItem& item, std::string& error) {
  std::string low = Lower(body);
  for (const NamedKey& k : kNamedKeys) {
    if (low == k.name) {
      item.key = k.code;
      return Braced::kItem;
    }
  }
  if (low.size() > 2 && low.compare(0, 2, "0x") == 0) {
    if (ParseHex(body.substr(2), &item.key) && item.key != 0) return Braced::kItem;
    error = "bad key code {" + body + "} in the key script";
    return Braced::kBad;
  }
  if (low == "ahead") return Braced::kAhead;
  if (low == "poll") {
    item.kind = ScriptItem::Kind::Poll;
    return Braced::kItem;
  }
  bool vram = low.compare(0, 5, "vram:") == 0;
  bool png = low.compare(0, 4, "png:") == 0;
  if (vram || png) {
    item.kind = vram ? ScriptItem::Kind::Vram : ScriptItem::Kind::Png;
    item.file = body.substr(vram ? 5 : 4);
    if (!item.file.empty()) return Braced::kItem;
    error = "{" + body + "} names no file in the key script";
    return Braced::kBad;
  }
  error = "unknown item {" + body + "} in the key script";
  return Braced::kBad;
}

}  // namespace

bool ParseKeyScript(const std::string& text, std::vector<ScriptItem>* items,
                    std::string* error) {
  std::vector<ScriptItem> out;
  bool ahead = false;
  auto fail = [&](const std::string& msg) {
    if (error) *error = msg;
    return false;
  };
  // Keys take the mark of an {ahead} before them; other items leave it.
  auto add = [&](ScriptItem item) {
    if (item.kind == ScriptItem::Kind::Key) {
      item.ahead = ahead;
      ahead = false;
    }
    out.push_back(std::move(item));
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') continue;
    ScriptItem item;
    // A NUL byte is no key (the program would take key 0 for the end of
    // the script), as {0x0} is not.
    if (c == '\0')
      return fail("a NUL byte at offset " + std::to_string(i) + " of the key script is no key");
    if (c != '{') {
      item.key = static_cast<unsigned char>(c);
      add(std::move(item));
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      item.key = '{';
      add(std::move(item));
      ++i;
      continue;
    }
    size_t close = text.find('}', i + 1);
    if (close == std::string::npos)
      return fail("unterminated '{' at offset " + std::to_string(i) + " of the key script");
    std::string message;
    Braced braced = ReadBraced(text.substr(i + 1, close - i - 1), item, message);
    i = close;
    if (braced == Braced::kBad) return fail(message);
    if (braced == Braced::kAhead) {
      ahead = true;
      continue;
    }
    add(std::move(item));
  }
  if (ahead) return fail("{ahead} is not followed by a key in the key script");
  items->insert(items->end(), std::make_move_iterator(out.begin()),
                std::make_move_iterator(out.end()));
  return true;
}

namespace {
bool IsPicture(const ScriptItem& item) {
  return item.kind == ScriptItem::Kind::Vram || item.kind == ScriptItem::Kind::Png;
}
}  // namespace

void KeyScriptPlayer::Append(std::vector<ScriptItem> items) {
  script_.insert(script_.end(), std::make_move_iterator(items.begin()),
                 std::make_move_iterator(items.end()));
}

size_t KeyScriptPlayer::NextNonPicture() const {
  size_t j = next_;
  while (j < script_.size() && IsPicture(script_[j])) ++j;
  return j;
}

uint16_t KeyScriptPlayer::NextKey() {
  while (next_ < script_.size()) {
    const ScriptItem& item = script_[next_++];
    if (IsPicture(item)) take_(context_, item);
    if (item.kind == ScriptItem::Kind::Key) return item.key;
  }
  return 0;
}

bool KeyScriptPlayer::Poll() {
  size_t j = NextNonPicture();
  if (j >= script_.size()) return false;
  const ScriptItem& item = script_[j];
  if (item.kind == ScriptItem::Kind::Poll) {
    // The pictures before it wait for the next key test or read: the poll
    // is moved before them and passed, which costs the pictures waiting,
    // not the whole script (a script of many polls stays linear).
    std::rotate(script_.begin() + static_cast<std::ptrdiff_t>(next_),
                script_.begin() + static_cast<std::ptrdiff_t>(j),
                script_.begin() + static_cast<std::ptrdiff_t>(j + 1));
    ++next_;
    return false;
  }
  if (!item.ahead) return false;
  while (next_ < j) take_(context_, script_[next_++]);
  return true;
}

uint16_t KeyScriptPlayer::WaitingKey() const {
  size_t j = NextNonPicture();
  if (j < script_.size() && script_[j].kind == ScriptItem::Kind::Key && script_[j].ahead)
    return script_[j].key;
  return 0;
}

}  // namespace kw::host
