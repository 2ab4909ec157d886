// Pictures of the display memory: the raw 3840 bytes and a PNG of the page as
// the reader holds it (128 wide, 240 tall, ink dark).
#pragma once

#include <cstdint>
#include <string>

namespace kw::host {

// Page pixel grey levels of the PNG: black ink on white.
constexpr uint8_t kPngInk = 0x00;
constexpr uint8_t kPngBackground = 0xFF;

// Writes the 3840 bytes in physical order (row 0 first, 30 bytes a row) to
// host file `path`; true when the whole file was written.
bool WriteVram(const uint8_t* vram, const std::string& path);
// Writes the page as an 8-bit grey PNG, 128 wide and 240 tall; true on success.
bool WritePagePng(const uint8_t* vram, const std::string& path);

}  // namespace kw::host
