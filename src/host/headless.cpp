#include "host/headless.h"

#include <cstdio>

#include "host/picture.h"

namespace kw::host {

void HeadlessHost::AppendScript(std::vector<ScriptItem> items) {
  script_.insert(script_.end(), std::make_move_iterator(items.begin()),
                 std::make_move_iterator(items.end()));
}

void HeadlessHost::RunDump(const ScriptItem& item) {
  bool ok = item.kind == ScriptItem::Kind::Vram ? WriteVram(vram_, item.file)
                                                : WritePagePng(vram_, item.file);
  if (!ok) std::fprintf(stderr, "kw: cannot write %s\n", item.file.c_str());
}

size_t HeadlessHost::NextNonDump() const {
  size_t j = next_;
  while (j < script_.size() && (script_[j].kind == ScriptItem::Kind::Vram ||
                                script_[j].kind == ScriptItem::Kind::Png)) {
    ++j;
  }
  return j;
}

uint16_t HeadlessHost::WaitKey() {
  while (next_ < script_.size()) {
    const ScriptItem& item = script_[next_++];
    switch (item.kind) {
      case ScriptItem::Kind::Vram:
      case ScriptItem::Kind::Png:
        RunDump(item);
        break;
      case ScriptItem::Kind::Poll:
        break;
      case ScriptItem::Kind::Key:
        return item.key;
    }
  }
  std::fprintf(stderr, "kw: key script ran out while waiting for a key\n");
  Exit(3);
  return 0;  // not reached
}

bool HeadlessHost::PollKey() {
  size_t j = NextNonDump();
  if (j >= script_.size()) return false;
  const ScriptItem& item = script_[j];
  if (item.kind == ScriptItem::Kind::Poll) {
    // The pictures before it wait for the next key test or read.
    script_.erase(script_.begin() + static_cast<std::ptrdiff_t>(j));
    return false;
  }
  if (!item.ahead) return false;
  while (next_ < j) RunDump(script_[next_++]);
  return true;
}

uint16_t HeadlessHost::WaitingKey() {
  size_t j = NextNonDump();
  if (j < script_.size() && script_[j].kind == ScriptItem::Kind::Key && script_[j].ahead)
    return script_[j].key;
  return 0;
}

}  // namespace kw::host
