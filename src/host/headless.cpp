/*
 * Runs the machine from a key script: WaitKey asks the player for the next key, and the player
 * calls TakePicture for picture items on the way.
 */
#include "host/headless.h"

#include <cstdio>

#include "host/picture.h"

namespace kw::host {

void HeadlessHost::TakePicture(void* self, const ScriptItem& item) {
  const uint8_t* vram = static_cast<HeadlessHost*>(self)->vram_;
  bool ok = item.kind == ScriptItem::Kind::Vram ? WriteVram(vram, item.file)
                                                : WritePagePng(vram, item.file);
  // A failed write is only reported; the script goes on.
  if (!ok) std::fprintf(stderr, "kw: cannot write %s\n", item.file.c_str());
}

uint16_t HeadlessHost::WaitKey() {
  uint16_t key = player_.NextKey();
  if (key != 0) return key;
  std::fprintf(stderr, "kw: key script ran out while waiting for a key\n");
  Exit(3);
  return 0;  // not reached
}

}  // namespace kw::host
