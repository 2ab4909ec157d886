// Shared set-up of the dialog tests: the test host, code fonts as menu and
// title fonts, a copy of the display taken every time a key is awaited, and
// readers for the rows of a list or box drawn in the code font.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/palmtop.h"
#include "fonts/font.h"
#include "fonts/font_table.h"
#include "machine/machine.h"
#include "support/fixture_font.h"
#include "support/forwarding_host.h"
#include "support/test_host.h"

namespace kw::testing {

using Screen = std::array<uint8_t, kVideoBytes>;

// Passes every service on to the test host, and keeps a copy of the display
// memory each time the program asks for a key (interrupt 0x16, read).
class KeyWatchHost : public ForwardingHost {
 public:
  explicit KeyWatchHost(TestHost& inner) : ForwardingHost(inner), inner_(inner) {
    SetCurrentHost(this);
  }
  ~KeyWatchHost() override { SetCurrentHost(&inner_); }

  void Interrupt(uint8_t vector, CpuRegs& regs) override {
    uint8_t ah = static_cast<uint8_t>(regs.ax >> 8);
    if (vector == 0x16 && (ah == 0x00 || ah == 0x10)) {
      Screen s;
      std::memcpy(s.data(), inner_.vram(), kVideoBytes);
      screens.push_back(s);
      if (!raw_keys.empty()) {
        regs.ax = raw_keys.front();
        raw_keys.erase(raw_keys.begin());
        return;
      }
    }
    inner_.Interrupt(vector, regs);
  }

  std::vector<Screen> screens;
  // Register values answered to the next key reads before the test host's
  // script is asked (for values a key script cannot write, such as 0).
  std::vector<uint16_t> raw_keys;

 private:
  TestHost& inner_;
};

// A byte that none of the dialogs' drawings produce with the fixture
// labels: frame bytes, code-font characters and their inversions all differ
// from it. The display is filled with it to see what a dialog covered.
constexpr uint8_t kBackdrop = 0xA5;

struct Area {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;  // half-open; all 0 when nothing changed
  bool operator==(const Area&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Area& a) {
  return os << "x " << a.x0 << ".." << a.x1 << " y " << a.y0 << ".." << a.y1;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetFontTablesForTesting();
    UseFonts(1, 1);
  }
  void TearDown() override { ResetFontTablesForTesting(); }

  // Code fonts of the given heights (1: 8 pixels, 2: 16 pixels) as menu and
  // title font.
  void UseFonts(int menu_height, int title_height) {
    menu_ = MakeFont(menu_height == 1 ? CodeFontDesign8() : CodeFontDesign16());
    title_ = MakeFont(title_height == 1 ? CodeFontDesign8() : CodeFontDesign16());
    ASSERT_NE(menu_, nullptr);
    ASSERT_NE(title_, nullptr);
    MenuFont = menu_.get();
    TitleFont = title_.get();
  }

  void FillBackdrop() { std::memset(host_.vram(), kBackdrop, kVideoBytes); }

  // The part of `s` that differs from the backdrop.
  static Area Covered(const uint8_t* s) {
    Area a{kScreenWidth, -1, kScreenColumns, -1};
    for (int x = 0; x < kScreenWidth; ++x) {
      for (int y = 0; y < kScreenColumns; ++y) {
        if (*ScreenByte(const_cast<uint8_t*>(s), x, y) != kBackdrop) {
          a.x0 = std::min(a.x0, x);
          a.x1 = std::max(a.x1, x + 1);
          a.y0 = std::min(a.y0, y);
          a.y1 = std::max(a.y1, y + 1);
        }
      }
    }
    if (a.x1 < 0) return Area{};
    return a;
  }

  // The rows of a list drawn in a code font: `count` rows of `pitch` byte
  // columns from byte column `top`, read between x0 and x1. A highlighted row
  // (inverted, so its left margin byte at x0 is 0xFF) is marked with '*'.
  static std::vector<std::string> Rows(const uint8_t* s, int top, int pitch, int count, int x0,
                                       int x1) {
    std::vector<std::string> rows;
    for (int k = 0; k < count; ++k) {
      int y = top + k * pitch;
      const uint8_t* margin = ScreenByte(const_cast<uint8_t*>(s), x0, y);
      bool lit = margin != nullptr && *margin == 0xFF;
      rows.push_back((lit ? "*" : "") + ReadCodeText(s, y, x0, x1, lit));
    }
    return rows;
  }

  uint8_t* vram() { return host_.vram(); }

  TestHost host_;
  KeyWatchHost watch_{host_};
  FontPtr menu_;
  FontPtr title_;
};

}  // namespace kw::testing
