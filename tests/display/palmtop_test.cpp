#include "display/palmtop.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/test_host.h"

namespace kw {
namespace {

using testing::TestHost;

// A test host that notes every software interrupt before serving it.
class RecordingHost : public TestHost {
 public:
  struct Call {
    int vector;
    uint16_t ax;
  };
  void Interrupt(uint8_t vector, CpuRegs& regs) override {
    calls.push_back({vector, regs.ax});
    TestHost::Interrupt(vector, regs);
  }
  std::vector<Call> calls;
};

// Each service goes to the palmtop's interrupt and function when IsPalmtop is
// set and to the plain PC's otherwise; the video mode's high byte is dropped.
TEST(PalmtopServicesTest, InterruptAndFunctionFollowIsPalmtop) {
  const struct {
    const char* name;
    int16_t palmtop;
    std::function<void()> call;
    int vector;
    uint16_t ax;
  } cases[] = {
      {"text mode on a PC", 0, [] { RestoreTextMode(); }, 0x10, 0x0003},
      {"text mode on the palmtop", 1, [] { RestoreTextMode(); }, 0x5F, 0x00FF},
      {"graphics on a PC", 0, [] { EnterGraphicsMode(); }, 0x10, 0x0020},
      {"graphics on the palmtop", 1, [] { EnterGraphicsMode(); }, 0x5F, 0x0020},
      {"mode low byte only", 1, [] { SetVideoMode(0x1234); }, 0x5F, 0x0034},
      {"key test on a PC", 0, [] { KeyWaiting(); }, 0x16, 0x0100},
      {"key test on the palmtop", 1, [] { KeyWaiting(); }, 0x16, 0x1100},
      {"key read on a PC", 0, [] { ReadKey(); }, 0x16, 0x0000},
      {"key read on the palmtop", 1, [] { ReadKey(); }, 0x16, 0x1000},
      {"identification", 0, [] { DetectPalmtop(100); }, 0x15, 0x4DD4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    host.PushKeys("k");
    IsPalmtop = c.palmtop;
    c.call();
    IsPalmtop = 0;
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].vector, c.vector);
    EXPECT_EQ(host.calls[0].ax, c.ax);
  }
}

}  // namespace
}  // namespace kw
