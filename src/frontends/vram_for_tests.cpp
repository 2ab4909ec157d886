#include "frontends/vram_for_tests.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/picture.h"

namespace kw::host {

void WriteVramForTests(const uint8_t* vram) {
  const char* path = std::getenv("KW_FRONTEND_VRAM");
  if (path == nullptr || *path == '\0') return;
  std::string tmp = std::string(path) + ".tmp";
  if (WriteVram(vram, tmp)) std::rename(tmp.c_str(), path);
}

}  // namespace kw::host
