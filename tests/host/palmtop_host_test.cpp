#include "host/palmtop_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/palmtop.h"
#include "host/key_script.h"
#include "support/test_host.h"

namespace kw::host {
namespace {

using kw::testing::HostExit;
using kw::testing::TestHost;

TEST(PalmtopHostTest, IdentifiesTheModel) {
  struct Case {
    Model model;
    uint16_t bx, cx;
    int16_t is95, is100;
  } cases[] = {{Model::Hp95, 0x4850, 0x0101, 1, 0},
               {Model::Hp100, 0x4850, 0x0102, 0, 1},
               {Model::Pc, 0x1111, 0x2222, 0, 0}};
  for (const Case& c : cases) {
    TestHost h(c.model);
    CpuRegs regs;
    regs.ax = 0x4DD4;
    // Start values that differ from both palmtop answers, so the Pc row shows that a plain machine
    // hands BX and CX back untouched.
    regs.bx = 0x1111;
    regs.cx = 0x2222;
    h.Interrupt(0x15, regs);
    EXPECT_EQ(regs.bx, c.bx);
    EXPECT_EQ(regs.cx, c.cx);
    EXPECT_EQ(DetectPalmtop(95), c.is95);
    EXPECT_EQ(DetectPalmtop(100), c.is100);
  }
}

TEST(PalmtopHostTest, KeysThroughTheKeyboardInterrupt) {
  for (int16_t palmtop : {0, 1}) {
    TestHost h;
    IsPalmtop = palmtop;
    // The bare \r yields no key, so four keys are queued. {ahead} marks x, which is why KeyWaiting
    // says no before F10 and yes before x. The low byte of 0x1C0D is 0x0D, the 13 read last.
    h.PushKeys("{F10}\r{Enter}{ahead}x{0x1C0D}");
    EXPECT_EQ(KeyWaiting(), 0);
    EXPECT_EQ(ReadKey(), kKeyF10);
    EXPECT_EQ(ReadKey(), kKeyEnter);
    EXPECT_EQ(KeyWaiting(), 1);  // typed ahead, and stays waiting
    EXPECT_EQ(KeyWaiting(), 1);
    EXPECT_EQ(ReadKey(), 'x');
    // A whole BIOS word with a character byte gives the character.
    EXPECT_EQ(ReadKey(), 13);
    EXPECT_EQ(h.ItemsLeft(), 0u);
    IsPalmtop = 0;
  }
}

TEST(PalmtopHostTest, VideoModeSwitches) {
  TestHost h;
  EXPECT_EQ(h.video_mode(), 3);
  EnterGraphicsMode();
  EXPECT_TRUE(h.graphics());
  RestoreTextMode();
  EXPECT_EQ(h.video_mode(), 3);
  IsPalmtop = 1;
  EnterGraphicsMode();
  EXPECT_EQ(h.video_mode(), 0x20);
  RestoreTextMode();
  EXPECT_EQ(h.video_mode(), 0xFF);
  IsPalmtop = 0;
  // Any other function leaves the mode alone.
  CpuRegs regs;
  // AH is 0x0F, not the mode-setting function 0, while AL holds 0x20, a mode used above. A host
  // that looked at AL alone would switch.
  regs.ax = 0x0F20;
  h.Interrupt(0x10, regs);
  EXPECT_EQ(h.video_mode(), 0xFF);
}

TEST(HeadlessHostTest, RunningOutOfKeysEndsWithStatusThree) {
  TestHost h;
  h.PushKeys("a");
  EXPECT_EQ(ReadKey(), 'a');
  try {
    // The end of the program arrives as a HostExit exception, so FAIL is reached only if ReadKey
    // returns.
    ReadKey();
    FAIL() << "no exit";
  } catch (const HostExit& e) {
    EXPECT_EQ(e.status, 3);
  }
}

TEST(HeadlessHostTest, PollsAheadKeysAndPictures) {
  TestHost h;
  namespace fs = std::filesystem;
  std::string f1 = h.HostPathA("one.bin");
  std::string f2 = h.HostPathA("two.bin");
  std::string f3 = h.HostPathA("three.png");
  // ">" read; the scan polls: F1 is written at the first poll, x waits.
  h.PushKeys(">{vram:" + f1 + "}{ahead}x");
  EXPECT_EQ(ReadKey(), '>');
  EXPECT_FALSE(fs::exists(f1));
  h.vram()[0] = 0xA5;
  EXPECT_EQ(KeyWaiting(), 1);
  ASSERT_TRUE(fs::exists(f1));
  // One bit for each of 128 by 240 pixels: 30720 / 8 = 3840.
  EXPECT_EQ(fs::file_size(f1), 3840u);
  EXPECT_EQ(ReadKey(), 'x');

  // {poll} answers no once each; pictures before it wait for the next read.
  h.PushKeys("{poll}{vram:" + f2 + "}{poll}{ahead}y");
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(KeyWaiting(), 0);
  // The second call has used up the {poll} behind the picture, yet the picture is still held back;
  // the third call writes it.
  EXPECT_FALSE(fs::exists(f2));
  EXPECT_EQ(KeyWaiting(), 1);
  EXPECT_TRUE(fs::exists(f2));
  EXPECT_EQ(ReadKey(), 'y');

  // A key not typed ahead is not seen by the key test; ReadKey passes over
  // polls and writes the pictures on its way.
  h.PushKeys("{poll}{png:" + f3 + "}z");
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_EQ(KeyWaiting(), 0);
  EXPECT_FALSE(fs::exists(f3));
  h.PushKeys("{poll}");
  EXPECT_EQ(ReadKey(), 'z');
  EXPECT_TRUE(fs::exists(f3));
  EXPECT_EQ(h.ItemsLeft(), 1u);  // the last {poll}
}

struct ScriptCase {
  const char* text;
  std::vector<uint16_t> keys;  // the key items in order
  int polls;
};

TEST(KeyScriptTest, ParsesItems) {
  const ScriptCase cases[] = {
      {"q", {'q'}, 0},
      {"ab c", {'a', 'b', ' ', 'c'}, 0},
      {"{{", {'{'}, 0},
      {"}", {'}'}, 0},
      {"{Enter}{esc}{TAB}{Space}{F9}{f10}{Up}{Down}{Left}{Right}{Del}{Menu}",
       {13, 27, 9, 32, 0x4300, 0x4400, 0x4800, 0x5000, 0x4B00, 0x4D00, 0x5300, 0xC800},
       0},
      {"{0x4400}{0X41}{0xc800}", {0x4400, 0x41, 0xC800}, 0},
      {"a\n\tb\r\n", {'a', 'b'}, 0},
      {">{poll}{poll}{ahead}x y", {'>', 'x', ' ', 'y'}, 2},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ScriptItem> items;
    std::string error;
    ASSERT_TRUE(ParseKeyScript(c.text, &items, &error)) << error;
    std::vector<uint16_t> keys;
    int polls = 0;
    for (const ScriptItem& it : items) {
      if (it.kind == ScriptItem::Kind::Poll) ++polls;
      if (it.kind == ScriptItem::Kind::Key) keys.push_back(it.key);
    }
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(polls, c.polls);
  }
  std::vector<ScriptItem> items;
  std::string error;
  ASSERT_TRUE(ParseKeyScript("{ahead}a{vram:out dir/F.bin}b{png:P.PNG}{ahead}{poll}c", &items, &error));
  ASSERT_EQ(items.size(), 6u);
  EXPECT_TRUE(items[0].ahead);
  EXPECT_FALSE(items[2].ahead);
  EXPECT_EQ(items[1].kind, ScriptItem::Kind::Vram);
  EXPECT_EQ(items[1].file, "out dir/F.bin");
  EXPECT_EQ(items[3].kind, ScriptItem::Kind::Png);
  EXPECT_EQ(items[3].file, "P.PNG");
  EXPECT_EQ(items[4].kind, ScriptItem::Kind::Poll);
  EXPECT_TRUE(items[5].ahead);

  for (const char* bad : {"{", "{Enter", "{Foo}", "{0x}", "{0x12345}", "{0xZZ}", "{0x0}",
                          "{vram:}", "{png:}", "a{ahead}", "{}"}) {
    SCOPED_TRACE(bad);
    std::vector<ScriptItem> none;
    std::string message;
    EXPECT_FALSE(ParseKeyScript(bad, &none, &message));
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(none.empty());
  }
  // A NUL byte is no key either (it would read as the end of the keys), and
  // the message says where it is.
  std::vector<ScriptItem> none;
  std::string message;
  EXPECT_FALSE(ParseKeyScript(std::string("ab\0c", 4), &none, &message));
  EXPECT_NE(message.find("offset 2"), std::string::npos) << message;
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace kw::host
