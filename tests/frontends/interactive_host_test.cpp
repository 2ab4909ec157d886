// What the frontends share: the keyboard buffer, the open text's name, the
// test hook's picture of the display memory.
#if defined(KW_HAVE_TERM) || defined(KW_HAVE_SDL)
#include "frontends/interactive_host.h"
#include "frontends/key_buffer.h"
#include "frontends/text_name.h"
#include "frontends/vram_for_tests.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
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
    for (KeyCode k = 1; k <= 16; ++k) EXPECT_TRUE(keys.Push(static_cast<KeyCode>(k + round)));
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
  EXPECT_EQ(WheelKey(2), kKeyLeft);
  EXPECT_EQ(WheelKey(0), 0);
  EXPECT_EQ(ClickKey(64, 10, 128, 240), kKeySpace);
  EXPECT_EQ(ClickKey(63, 10, 128, 240), kKeyLeft);
  EXPECT_EQ(ClickKey(-1, 10, 128, 240), 0);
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
  EXPECT_EQ(NamePart("C:\\TEXTS\\BOOK.TXT"), "BOOK.TXT");
  EXPECT_EQ(NamePart("/home/me/War and Peace.txt"), "War and Peace.txt");
  EXPECT_EQ(NamePart("A:X.TXT"), "X.TXT");
}

// A frontend that shows nothing, over a drive C: of its own, for what the
// common host notes of the program's files.
class QuietFrontend : public InteractiveHost {
 public:
  QuietFrontend() : InteractiveHost(Model::Hp100) {
    std::string error;
    drives().Configure({{'C', dir_.path()}}, "C:\\", &error);
  }
  void Put(const std::string& name) { std::ofstream(dir_ / name) << "text\r\n"; }

 protected:
  void Present() override {}
  void Pump(int) override {}

 private:
  kw::testing::TempDir dir_{"kw-opentext"};
};

// The title's name follows the open text's stream: set when the program
// opens a text, kept while KW's own files come and go, gone once the text's
// stream is closed or let go; an earlier text's close leaves a later one.
TEST(OpenTextTest, NamedWhileItsStreamIsOpen) {
  QuietFrontend host;
  host.Put("War and Peace.txt");
  host.Put("OTHER.TXT");
  host.Put("KW.CFG");
  EXPECT_EQ(host.open_text_host_name(), "");
  DosFile book = host.Open("C:\\WARAND~1.TXT", OpenMode::ReadText);
  ASSERT_TRUE(book);
  EXPECT_EQ(host.open_text_host_name(), "War and Peace.txt");
  char line[16];
  EXPECT_EQ(book->ReadLine(line, sizeof line), 5) << "the stream reads as before";
  EXPECT_STREQ(line, "text\n");
  DosFile config = host.Open("C:\\KW.CFG", OpenMode::ReadText);
  ASSERT_TRUE(config);
  config->Close();
  EXPECT_EQ(host.open_text_host_name(), "War and Peace.txt") << "KW's own file is no text";
  EXPECT_EQ(book->Close(), 0);
  EXPECT_EQ(host.open_text_host_name(), "") << "closed";

  book = host.Open("C:\\WARAND~1.TXT", OpenMode::ReadText);
  EXPECT_EQ(host.open_text_host_name(), "War and Peace.txt");
  book.reset();
  EXPECT_EQ(host.open_text_host_name(), "") << "let go without Close";

  DosFile first = host.Open("C:\\WARAND~1.TXT", OpenMode::ReadText);
  DosFile second = host.Open("C:\\OTHER.TXT", OpenMode::ReadText);
  first->Close();
  EXPECT_EQ(host.open_text_host_name(), "OTHER.TXT") << "an earlier text's close";
  EXPECT_FALSE(host.Open("C:\\MISSING.TXT", OpenMode::ReadText));
  EXPECT_EQ(host.open_text_host_name(), "OTHER.TXT") << "a text that cannot be opened";
}

TEST(VramHookTest, WritesTheWholeMemoryInOneStep) {
  kw::testing::TempDir dir("kw-vramhook");
  std::string path = dir / "vram.bin";
  uint8_t vram[kVideoBytes];
  for (int i = 0; i < kVideoBytes; ++i) vram[i] = static_cast<uint8_t>(i * 7);
  setenv("KW_FRONTEND_VRAM", path.c_str(), 1);
  WriteVramForTests(vram);
  unsetenv("KW_FRONTEND_VRAM");
  std::ifstream in(path, std::ios::binary);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), std::string(reinterpret_cast<char*>(vram), kVideoBytes));
  EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0) << "the temporary file is left";
}

// A frontend whose picture of the page cannot be had (its allocation fails,
// as for a terminal that claims a screen far larger than any) ends the run
// the way 'q' does: the program's quit handler runs, which closes the text
// with its page index saved, and the status is 0.
class PictureFailsHost : public InteractiveHost {
 public:
  PictureFailsHost() : InteractiveHost(Model::Hp100) {}
  uint16_t Key() { return WaitKey(); }

 protected:
  void Present() override { throw std::bad_alloc(); }
  void Pump(int) override {}
};

TEST(FrontendHostTest, AFailedPictureEndsTheRunAsQuitDoes) {
  EXPECT_EXIT(
      {
        PictureFailsHost host;
        host.SetQuitHandler([] {
          std::fputs("place saved\n", stderr);
          std::exit(0);
        });
        host.Key();
        std::fputs("the run went on\n", stderr);
        std::exit(1);
      },
      ::testing::ExitedWithCode(0), "place saved");
}

}  // namespace
}  // namespace kw::host
#endif
