#include "host/picture.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "display/palmtop.h"
#include "host/host.h"

namespace kw::host {

bool PagePixel(const uint8_t* vram, int px, int py) {
  if (py < 0) return false;
  const uint8_t* b = ScreenByte(const_cast<uint8_t*>(vram), px, py / 8);
  if (!b) return false;
  return (*b >> (7 - py % 8)) & 1;
}

bool WriteVram(const uint8_t* vram, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(vram, 1, kVideoBytes, f) == static_cast<size_t>(kVideoBytes);
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

bool WritePagePng(const uint8_t* vram, const std::string& path) {
  constexpr int kWidth = kScreenWidth;
  constexpr int kHeight = kScreenColumns * 8;
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight);
  for (int py = 0; py < kHeight; ++py)
    for (int px = 0; px < kWidth; ++px)
      pixels[static_cast<size_t>(py) * kWidth + px] = PagePixel(vram, px, py) ? kPngInk : kPngBackground;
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
