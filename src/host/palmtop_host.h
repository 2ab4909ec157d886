// The palmtop as a PC plays it: machine identification, keyboard, video mode,
// display memory and DOS drives. Frontends (headless, terminal, window) derive
// from it and supply the keys and the presentation.
#pragma once

#include <cstdint>

#include "host/dos_drives.h"
#include "machine/machine.h"

namespace kw::host {

enum class Model { Hp95, Hp100, Pc };

class PalmtopHost : public Host {
 public:
  explicit PalmtopHost(Model model) : model_(model) {}

  void Interrupt(uint8_t vector, CpuRegs& regs) override;
  uint8_t* DisplayMemory() override { return vram_; }
  [[noreturn]] void Exit(int status) override;
  void SetQuitHandler(void (*handler)()) override { quit_handler_ = handler; }

  DosFile Open(const char* path, OpenMode mode) override { return drives_.Open(path, mode); }
  DosFile CreateNew(const char* path, OpenMode mode) override {
    return drives_.CreateNew(path, mode);
  }
  DosFile CreateUnique(char* path, int size, OpenMode mode) override {
    return drives_.CreateUnique(path, size, mode);
  }
  int Remove(const char* path) override { return drives_.Remove(path); }
  int Replace(const char* from, const char* to) override { return drives_.Replace(from, to); }
  int GetDrive() override { return drives_.GetDrive(); }
  void SetDrive(int drive) override { drives_.SetDrive(drive); }
  int GetCurDir(char* buf, int size) override { return drives_.GetCurDir(buf, size); }
  int ChDir(const char* path) override { return drives_.ChDir(path); }
  int FindFirst(const char* pattern, uint8_t attrib, DosFindData& out) override {
    return drives_.FindFirst(pattern, attrib, out);
  }
  int FindNext(DosFindData& out) override { return drives_.FindNext(out); }

  DosDrives& drives() { return drives_; }
  Model model() const { return model_; }
  // The mode last set through interrupt 0x10 or 0x5F (3 at start).
  uint8_t video_mode() const { return video_mode_; }
  bool graphics() const { return video_mode_ == 0x20; }

 protected:
  // Blocks until a key; returns its KeyCode.
  virtual uint16_t WaitKey() = 0;
  // True when a key is waiting (it stays waiting).
  virtual bool PollKey() = 0;
  // The key PollKey last found waiting, for AX of the key test; 0 when the
  // frontend does not tell.
  virtual uint16_t WaitingKey() { return 0; }
  // Called after every mode switch.
  virtual void VideoModeChanged() {}
  // Called by Exit before the process ends (restore the terminal, ...).
  virtual void BeforeExit() {}
  // Runs the quit handler the program installed (window closed, hang-up);
  // true when there was one to run.
  bool RequestQuit();

  uint8_t vram_[kVideoBytes] = {};

 private:
  Model model_;
  uint8_t video_mode_ = 3;
  void (*quit_handler_)() = nullptr;
  DosDrives drives_;
};

}  // namespace kw::host
