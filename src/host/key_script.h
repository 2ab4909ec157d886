// The headless key script: keys, {ahead}, {poll}, {vram:FILE}, {png:FILE}.
//
// A character other than '{' is the key with that character code; "{{" is
// '{'; named keys ({Enter}, {Esc}, {Tab}, {Space}, {F9}, {F10}, {Up}, {Down},
// {Left}, {Right}, {Del}, {Menu}, any case) and {0xHHHH} give their codes.
// {ahead} marks the next key as typed ahead, {poll} is one key test that
// finds no key, {vram:FILE} and {png:FILE} ask for a picture. White space
// other than a plain space is ignored; a plain space is the space key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kw::host {

struct ScriptItem {
  enum class Kind { Key, Poll, Vram, Png };
  Kind kind = Kind::Key;
  uint16_t key = 0;     // Kind::Key
  bool ahead = false;   // Kind::Key: written after {ahead}
  std::string file;     // Kind::Vram, Kind::Png
};

// Parses a script and appends its items to `items`; false with a message in
// `error` (and `items` unchanged) for a malformed item: an unknown or
// unterminated {...}, a NUL byte, a code that is not 1 to 4 hex digits or is 0, a
// picture item without a file, or {ahead} with no key after it.
bool ParseKeyScript(const std::string& text, std::vector<ScriptItem>* items,
                    std::string* error);

// Plays a parsed script to the keyboard service: what ReadKey and KeyWaiting
// get, and when the pictures are taken. The headless host and the web page's
// URL-fragment script share it; each takes the pictures its own way.
class KeyScriptPlayer {
 public:
  // Takes a picture item (Kind::Vram or Kind::Png).
  using TakePicture = void (*)(void* context, const ScriptItem& item);

  KeyScriptPlayer(std::vector<ScriptItem> script, TakePicture take, void* context)
      : script_(std::move(script)), take_(take), context_(context) {}

  // Appends items to the end of the script.
  void Append(std::vector<ScriptItem> items);
  // Items not yet used (keys, polls and pictures).
  size_t ItemsLeft() const { return script_.size() - next_; }

  // ReadKey: takes the pictures at the head of the script, passes over {poll}
  // items and returns the next key; 0 when the script holds no key any more
  // (the pictures at its end are taken then).
  uint16_t NextKey();
  // KeyWaiting, skipping picture items: a {poll} next is used up and answers
  // false; a key written after {ahead} answers true once the pictures before
  // it are taken (the key stays); anything else answers false.
  bool Poll();
  // The key Poll found waiting; 0 when none.
  uint16_t WaitingKey() const;

 private:
  // Index of the first item at or after next_ that is not a picture.
  size_t NextNonPicture() const;
  std::vector<ScriptItem> script_;
  size_t next_ = 0;
  TakePicture take_;
  void* context_;
};

}  // namespace kw::host
