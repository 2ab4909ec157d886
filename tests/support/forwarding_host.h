// A host that passes every service on to another host. Test hosts derive
// from it and override only the services they watch or make fail.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "machine/machine.h"

namespace kw::testing {

// The forwarding ends at inner_: when a service of the inner host calls another one of its own,
// that call does not come back through an override here or in a derived class. A derived host sees
// just the calls made on itself.
class ForwardingHost : public Host {
 public:
  explicit ForwardingHost(Host& inner) : inner_(inner) {}

  void Interrupt(uint8_t vector, CpuRegs& regs) override { inner_.Interrupt(vector, regs); }
  uint8_t* DisplayMemory() override { return inner_.DisplayMemory(); }
  // The abort keeps the noreturn promise should the inner Exit come back; an exception thrown by
  // it passes through.
  [[noreturn]] void Exit(int status) override {
    inner_.Exit(status);
    std::abort();
  }
  void SetQuitHandler(void (*handler)()) override { inner_.SetQuitHandler(handler); }
  DosFile Open(const char* path, OpenMode mode) override { return inner_.Open(path, mode); }
  DosFile CreateNew(const char* path, OpenMode mode) override {
    return inner_.CreateNew(path, mode);
  }
  DosFile CreateUnique(char* path, int size, OpenMode mode) override {
    return inner_.CreateUnique(path, size, mode);
  }
  int Remove(const char* path) override { return inner_.Remove(path); }
  int Replace(const char* from, const char* to) override { return inner_.Replace(from, to); }
  int GetDrive() override { return inner_.GetDrive(); }
  void SetDrive(int drive) override { inner_.SetDrive(drive); }
  int GetCurDir(char* buf, int size) override { return inner_.GetCurDir(buf, size); }
  int ChDir(const char* path) override { return inner_.ChDir(path); }
  int FindFirst(const char* pattern, uint8_t attrib, DosFindData& out) override {
    return inner_.FindFirst(pattern, attrib, out);
  }
  int FindNext(DosFindData& out) override { return inner_.FindNext(out); }

 protected:
  Host& inner() { return inner_; }

 private:
  // Held by reference and not owned, so the inner host must outlive this one.
  Host& inner_;
};

}  // namespace kw::testing
