#include "host/palmtop_host.h"

#include <cstdio>
#include <cstdlib>

namespace kw::host {

void PalmtopHost::Interrupt(uint8_t vector, CpuRegs& regs) {
  const uint8_t ah = static_cast<uint8_t>(regs.ax >> 8);
  switch (vector) {
    case 0x15:
      // A plain PC knows no identification call and leaves the registers.
      if (regs.ax == kIdentifyCall && model_ != Model::Pc) {
        regs.bx = kPalmtopSignature;
        regs.cx = model_ == Model::Hp95 ? kHp95Version : kHp100Version;
      }
      break;
    case 0x16:
      if (ah == 0x10 || ah == 0x00) {
        // A code below 256 is a character (AL, AH 0 as no scan code is
        // known); a larger code is the whole word, scan code in AH.
        regs.ax = WaitKey();
      } else if (ah == 0x11 || ah == 0x01) {
        bool waiting = PollKey();
        regs.zero_flag = !waiting;
        if (waiting) {
          uint16_t key = WaitingKey();
          if (key != 0) regs.ax = key;
        }
      }
      break;
    case 0x10:
    case 0x5F:
      if (ah == 0) {
        video_mode_ = static_cast<uint8_t>(regs.ax & 0xFF);
        VideoModeChanged();
      }
      break;
    default:
      break;
  }
}

void PalmtopHost::Exit(int status) {
  BeforeExit();
  std::fflush(nullptr);
  std::exit(status);
}

bool PalmtopHost::RequestQuit() {
  if (!quit_handler_) return false;
  quit_handler_();
  return true;
}

}  // namespace kw::host
