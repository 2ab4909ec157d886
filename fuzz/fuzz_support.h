// Shared pieces of the fuzz targets: a palmtop host whose keys come from the
// fuzz input and whose exit unwinds back to the target, a scratch drive C: in
// memory-backed storage, and the test fonts.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "display/palmtop.h"
#include "fonts/font_table.h"
#include "host/palmtop_host.h"
#include "shell/startup.h"
#include "support/fixture_font.h"

namespace kw::fuzz {

// Thrown by FuzzHost::Exit: the program ended with `status`.
struct HostExit {
  int status;
};
// Thrown when the program waits for a key and the input has none left.
struct KeysExhausted {};

struct FuzzKey {
  uint16_t code = 0;
  bool ahead = false;  // typed while the program was busy: KeyWaiting sees it
};

class FuzzHost : public kw::host::PalmtopHost {
 public:
  FuzzHost() : PalmtopHost(kw::host::Model::Hp100) {}
  [[noreturn]] void Exit(int status) override { throw HostExit{status}; }
  // The keys of the next run. With `quit_at_end`, a wait for a key after
  // the last one ends the run as a closed window does: the program's own
  // quit (the open text closed with its page index saved, its memory and
  // files released), then Exit. Without one installed, or otherwise, the
  // wait throws KeysExhausted.
  void SetKeys(std::vector<FuzzKey> keys, bool quit_at_end = false) {
    keys_ = std::move(keys);
    next_ = 0;
    quit_at_end_ = quit_at_end;
  }

 protected:
  uint16_t WaitKey() override {
    if (next_ >= keys_.size()) {
      if (quit_at_end_) {
        quit_at_end_ = false;  // once: the quit itself waits for no key
        RequestQuit();
      }
      throw KeysExhausted{};
    }
    return keys_[next_++].code;
  }
  bool PollKey() override { return next_ < keys_.size() && keys_[next_].ahead; }
  uint16_t WaitingKey() override { return PollKey() ? keys_[next_].code : 0; }

 private:
  std::vector<FuzzKey> keys_;
  size_t next_ = 0;
  bool quit_at_end_ = false;
};

// The scratch drive: a fresh directory in /dev/shm (or /tmp) mapped as C:,
// removed when the process ends.
inline const std::string& DriveRoot() {
  // Never destroyed, so that the clean-up at exit can still read it.
  static const std::string* root = [] {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    auto* dir = new std::string(base + "/kwfuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(*dir);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(DriveRoot(), ec);
    });
    return dir;
  }();
  return *root;
}

inline void PutFile(const std::string& rel, std::string_view bytes) {
  std::filesystem::path p = std::filesystem::path(DriveRoot()) / rel;
  std::filesystem::create_directories(p.parent_path());
  FILE* f = std::fopen(p.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::abort();
  }
  std::fclose(f);
}

inline void PutFile(const std::string& rel, const std::vector<uint8_t>& bytes) {
  PutFile(rel, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline void RemoveFile(const std::string& rel) {
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(DriveRoot()) / rel, ec);
}

// The one host of the process, with C: over DriveRoot(), installed as the
// current host, VideoMemory pointing at its display memory. Standard output
// (the font loader's progress lines) goes to /dev/null.
inline FuzzHost& Host() {
  static FuzzHost* host = [] {
    auto* h = new FuzzHost;
    std::string error;
    if (!h->drives().Configure({{'C', DriveRoot()}}, "C:\\", &error)) {
      std::fprintf(stderr, "fuzz drive: %s\n", error.c_str());
      std::abort();
    }
    kw::SetCurrentHost(h);
    kw::VideoMemory = h->DisplayMemory();
    std::fflush(stdout);
    FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
    return h;
  }();
  return *host;
}

// The set-up of the targets that lay out pages: the 8- and 16-pixel test
// fonts on C: as FONT8.FNT and FONT16.FNT, a configuration naming them as
// Font0 and Font1 and as text fonts 0 and 1, followed by `more_config` (more
// lines, more sections), read with the program's folder C:\; the fonts loaded
// (aborts when they do not load) and the status window made.
inline void SetUpTwoFonts(const std::string& more_config = "") {
  PutFile("FONT8.FNT", kw::testing::BuildFont(kw::testing::CodeFontDesign8()));
  PutFile("FONT16.FNT", kw::testing::BuildFont(kw::testing::CodeFontDesign16()));
  PutFile("KW.CFG", "[Fonts]\r\nFont0=FONT8.FNT\r\nFont1=FONT16.FNT\r\nTextFont0=0\r\nTextFont1=1\r\n" +
                        more_config);
  std::strcpy(kw::ProgramDir, "C:\\");
  kw::ReadConfigFile("C:\\KW.CFG");
  if (kw::LoadFonts() != 0) std::abort();
  kw::CreateStatusWindow();
}

// Aborts with a message: a property of the program did not hold.
#define KW_FUZZ_CHECK(cond)                                                      \
  do {                                                                           \
    if (!(cond)) {                                                               \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                              \
    }                                                                            \
  } while (0)

}  // namespace kw::fuzz
