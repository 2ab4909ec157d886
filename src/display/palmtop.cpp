/*
 * Each service loads AX, raises an interrupt through the current Host and reads any answer from
 * the registers; IsPalmtop selects the key and video calls, so it must be settled first.
 */
#include "display/palmtop.h"

#include "machine/machine.h"

namespace kw {

int16_t IsPalmtop = 0;
uint8_t* VideoMemory = nullptr;

int16_t DetectPalmtop(int16_t model) {
  CpuRegs regs;
  regs.ax = kIdentifyCall;
  CurrentHost().Interrupt(0x15, regs);
  if (regs.bx != kPalmtopSignature) return 0;
  if (model == 95) return regs.cx == kHp95Version ? 1 : 0;
  if (model == 100) return regs.cx == kHp100Version ? 1 : 0;
  return 0;
}

int16_t KeyWaiting() {
  CpuRegs regs;
  regs.ax = IsPalmtop ? 0x1100 : 0x0100;
  CurrentHost().Interrupt(0x16, regs);
  return regs.zero_flag ? 0 : 1;
}

KeyCode ReadKey() {
  CpuRegs regs;
  regs.ax = IsPalmtop ? 0x1000 : 0x0000;
  CurrentHost().Interrupt(0x16, regs);
  uint8_t al = static_cast<uint8_t>(regs.ax & 0xFF);
  // A nonzero AL is returned alone, below 256; otherwise the whole AX is kept, so 0x4800 stays
  // distinct from characters.
  return al != 0 ? al : regs.ax;
}

void SetVideoMode(int16_t mode) {
  CpuRegs regs;
  regs.ax = static_cast<uint16_t>(mode) & 0x00FF;  // AH = 0: set mode
  CurrentHost().Interrupt(IsPalmtop ? 0x5F : 0x10, regs);
}

void EnterGraphicsMode() { SetVideoMode(0x20); }

// IsPalmtop picks both this mode and SetVideoMode's interrupt, so it must not change after
// EnterGraphicsMode.
void RestoreTextMode() { SetVideoMode(IsPalmtop ? 0xFF : 3); }

}  // namespace kw
