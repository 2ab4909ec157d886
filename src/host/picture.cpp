/*
 * Writes display memory to a host file, either as the raw bytes or as a grey image that asks
 * PageInk for each page pixel and hands the result to libpng.
 */
#include "host/picture.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "machine/video.h"
#include "machine/machine.h"

namespace kw::host {

bool WriteVram(const uint8_t* vram, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(vram, 1, kVideoBytes, f) == static_cast<size_t>(kVideoBytes);
  // Buffered bytes may reach the file only at fclose, so a full disk can show here after a
  // complete fwrite.
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

bool WritePagePng(const uint8_t* vram, const std::string& path) {
  constexpr int kWidth = kPageWidth;
  constexpr int kHeight = kPageHeight;
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  for (int py = 0; py < kHeight; ++py)
    for (int px = 0; px < kWidth; ++px)
      pixels[static_cast<size_t>(py) * kWidth + px] = PageInk(vram, px, py) ? kPngInk : kPngBackground;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = kWidth;
  image.height = kHeight;
  image.format = PNG_FORMAT_GRAY;
  int ok = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
  png_image_free(&image);
  return ok != 0;
}

}  // namespace kw::host
