/*
 * Plays a key script as the machine's keyboard. WaitKey pulls keys through player_, which calls
 * TakePicture for picture items on the way, so a picture shows vram_ as it stands when the program
 * reads or tests for a key.
 */
#include "host/headless.h"

#include <cstdio>

#include "host/picture.h"
#include "host/shown_text.h"

namespace kw::host {

void HeadlessHost::TakePicture(void* self, const ScriptItem& item) {
  const uint8_t* vram = static_cast<HeadlessHost*>(self)->vram_;
  bool ok = item.kind == ScriptItem::Kind::Vram ? WriteVram(vram, item.file)
                                                : WritePagePng(vram, item.file);
  if (!ok) PrintLine(stderr, "kw: ", "cannot write " + item.file);
}

uint16_t HeadlessHost::WaitKey() {
  uint16_t key = player_.NextKey();
  // Key 0 can mean only the end here, as the script parser refuses it as a key.
  if (key != 0) return key;
  std::fprintf(stderr, "kw: key script ran out while waiting for a key\n");
  Exit(3);
  return 0;  // not reached
}

}  // namespace kw::host
