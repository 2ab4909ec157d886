// A display memory for tests, with guard bytes on both sides that show any
// write outside the 3840 bytes.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "machine/machine.h"

namespace kw::testing {

class GuardedDisplay {
 public:
  static constexpr int kGuard = 4096;
  static constexpr uint8_t kGuardByte = 0xA5;

  GuardedDisplay() {
    memory_.fill(kGuardByte);
    Fill(0);
  }
  uint8_t* video() { return memory_.data() + kGuard; }
  // Sets every display byte to value, or to a pattern that differs from byte
  // to byte when value is negative.
  void Fill(int value) {
    for (int i = 0; i < kVideoBytes; ++i) {
      video()[i] = value >= 0 ? static_cast<uint8_t>(value) : static_cast<uint8_t>(i * 7 + 3);
    }
  }
  std::array<uint8_t, kVideoBytes> Snapshot() {
    std::array<uint8_t, kVideoBytes> copy;
    std::copy(video(), video() + kVideoBytes, copy.begin());
    return copy;
  }
  // True while no byte outside the display memory has changed.
  bool GuardsIntact() const {
    for (int i = 0; i < kGuard; ++i) {
      if (memory_[i] != kGuardByte || memory_[kGuard + kVideoBytes + i] != kGuardByte) {
        return false;
      }
    }
    return true;
  }

 private:
  std::array<uint8_t, kGuard * 2 + kVideoBytes> memory_;
};

}  // namespace kw::testing
