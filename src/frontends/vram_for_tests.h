// The interactive frontends' test hook: the display memory written to a file
// whenever the frontend waits for a key.
#pragma once

#include <cstdint>

namespace kw::host {

// When the environment variable KW_FRONTEND_VRAM names a file, writes the
// display memory there (3840 bytes, physical order); does nothing otherwise.
// The frontend calls it each time it has presented the display and is about
// to wait for a key. The file is replaced in one step (written beside it,
// then renamed), so a reader never sees half of it.
void WriteVramForTests(const uint8_t* vram);

}  // namespace kw::host
