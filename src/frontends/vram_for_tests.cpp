#include "frontends/vram_for_tests.h"

#include <cstdlib>

#include "host/picture.h"

namespace kw::host {

void WriteVramForTests(const uint8_t* vram) {
  const char* path = std::getenv("KW_FRONTEND_VRAM");
  if (path == nullptr || *path == '\0') return;
  WriteVram(vram, path);  // whole or not at all: a reader never sees half
}

}  // namespace kw::host
