// The palmtop's services: machine identification, keyboard, video mode and the
// display memory with its quarter-turned window space. Everything below DOS's
// file services goes through these six operations.
#pragma once

#include <cstdint>

#include "machine/keys.h"
#include "machine/video.h"

namespace kw {

// 1 once start-up has found an HP 95LX or HP 100LX, else 0.
extern int16_t IsPalmtop;
// The display memory (3840 bytes), set at start-up.
extern uint8_t* VideoMemory;

// 1 when the machine is the HP 95LX (model 95) or HP 100LX (model 100).
int16_t DetectPalmtop(int16_t model);
// 1 when a key is waiting; the key stays in the buffer.
int16_t KeyWaiting();
// Waits for one key and takes it.
KeyCode ReadKey();
// Sets the video mode from the low byte of `mode`.
void SetVideoMode(int16_t mode);
// Mode 0x20, the 240 x 128 graphics mode.
void EnterGraphicsMode();
// Mode 0xFF on the palmtop, mode 3 elsewhere.
void RestoreTextMode();

}  // namespace kw
