// What the frontends share: the keyboard buffer, the open text's name, the
// test hook's picture of the display memory.
#if defined(KW_HAVE_TERM) || defined(KW_HAVE_SDL)
#include "frontends/frontend_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "frontends/reader_keys.h"
#include "machine/video.h"

namespace kw::host {
namespace {

TEST(KeyBufferTest, SixteenKeysFirstInFirstOutThenDropped) {
  KeyBuffer keys;
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(keys.Pop(), 0);
  EXPECT_FALSE(keys.Push(0)) << "0 is no key";
  // Twice round the ring: order kept, the 17th key dropped.
  for (int round = 0; round < 2; ++round) {
    // Round 1 pushes 2 to 17, so a key left over from round 0 would show up as a wrong value
    // below.
    for (KeyCode k = 1; k <= 16; ++k) EXPECT_TRUE(keys.Push(static_cast<KeyCode>(k + round)));
    // The buffer is full here; the pops that follow also prove that 99 pushed out none of the
    // stored keys.
    EXPECT_FALSE(keys.Push(99));
    EXPECT_EQ(keys.size(), KeyBuffer::kCapacity);
    for (KeyCode k = 1; k <= 16; ++k) {
      EXPECT_EQ(keys.Front(), k + round);
      EXPECT_EQ(keys.Pop(), k + round);
    }
    EXPECT_TRUE(keys.empty());
  }
}

TEST(ReaderKeysTest, PcKeysAndMouseGiveTheReadersKeys) {
  EXPECT_EQ(ReaderKeyFor(kPcPgDn), kKeySpace);
  EXPECT_EQ(ReaderKeyFor(kPcPgUp), kKeyLeft);
  EXPECT_EQ(ReaderKeyFor(kPcHome), '-');
  EXPECT_EQ(ReaderKeyFor(kPcEnd), '+');
  EXPECT_EQ(ReaderKeyFor(kKeyDown), kKeyDown);
  EXPECT_EQ(WheelKey(-1), kKeySpace);
  // Two wheel steps still give a single key: the sign picks it, and 0 gives none.
  EXPECT_EQ(WheelKey(2), kKeyLeft);
  EXPECT_EQ(WheelKey(0), 0);
  // The page is 128 wide, so x = 64 is the first column of the right half and 63 the last of the
  // left.
  EXPECT_EQ(ClickKey(64, 10, 128, 240), kKeySpace);
  EXPECT_EQ(ClickKey(63, 10, 128, 240), kKeyLeft);
  EXPECT_EQ(ClickKey(-1, 10, 128, 240), 0);
  // Rows run from 0 to 239, so y = 240 is just off the page and gives no key.
  EXPECT_EQ(ClickKey(10, 240, 128, 240), 0);
}

TEST(OpenTextTest, TextsAreAnyNameButKwsOwnFiles) {
  struct Case {
    const char* path;
    bool text;
  };
  const Case cases[] = {
      {"C:\\TEXTS\\BOOK.TXT", true}, {"C:\\TEXTS\\README", true},  {"BOOK.DOC", true},
      {"C:\\KW\\KW.CFG", false},     {"C:\\KW\\KW.SAV", false},    {"C:\\TEXTS\\BOOK.KWP", false},
      {"C:\\KW\\TEXT16.FNT", false}, {"c:\\kw\\text16.fnt", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsTextName(c.path), c.text) << c.path;
  // A backslash, a slash or a drive's colon ends the folder part; spaces in the name stay.
  EXPECT_EQ(NamePart("C:\\TEXTS\\BOOK.TXT"), "BOOK.TXT");
  EXPECT_EQ(NamePart("/home/me/War and Peace.txt"), "War and Peace.txt");
  EXPECT_EQ(NamePart("A:X.TXT"), "X.TXT");
}

TEST(VramHookTest, WritesTheWholeMemoryInOneStep) {
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char dir[] = "/tmp/kw-vramhook-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/vram.bin";
  uint8_t vram[kVideoBytes];
  // The cast keeps the product modulo 256: i = 37 gives 259, stored as 3.
  for (int i = 0; i < kVideoBytes; ++i) vram[i] = static_cast<uint8_t>(i * 7);
  setenv("KW_FRONTEND_VRAM", path.c_str(), 1);
  WriteVramForTests(vram);
  unsetenv("KW_FRONTEND_VRAM");
  std::ifstream in(path, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  // The explicit length matters because vram[0] is 0, which would end a C string at once.
  EXPECT_EQ(got.str(), std::string(reinterpret_cast<char*>(vram), kVideoBytes));
  EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "the temporary file is left";
  // rmdir removes only an empty folder, so the file goes first.
  std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace
}  // namespace kw::host
#endif
