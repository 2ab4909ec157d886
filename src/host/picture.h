// Pictures of the display memory: the raw 3840 bytes and a PNG of the page as
// the reader holds it (128 wide, 240 tall, ink dark).
#pragma once

#include <cstdint>
#include <string>

namespace kw::host {

// Pixel of the reading page at (px, py), px 0..127 across, py 0..239 down.
bool PagePixel(const uint8_t* vram, int px, int py);
bool WriteVram(const uint8_t* vram, const std::string& path);
bool WritePagePng(const uint8_t* vram, const std::string& path);

}  // namespace kw::host
