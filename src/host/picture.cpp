/*
 * Turns display memory into a host file, either raw or as a PNG encoded wholly in memory, so the
 * path is not touched unless encoding succeeded. The error text of WriteFileAtomic is dropped:
 * callers learn only true or false.
 */
#include "host/picture.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "host/file_io.h"
#include "machine/video.h"
#include "machine/machine.h"

namespace kw::host {

bool WriteVram(const uint8_t* vram, const std::string& path) {
  std::string error;
  return kwtools::WriteFileAtomic(path, std::string(reinterpret_cast<const char*>(vram), kVideoBytes), &error);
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
  png_alloc_size_t size = 0;
  // With a null buffer libpng only stores the size needed in size; the second call then fills a
  // string of that length.
  bool ok = png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr) != 0;
  std::string png(ok ? size : 0, '\0');
  ok = ok && png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  std::string error;
  return ok && kwtools::WriteFileAtomic(path, png.substr(0, size), &error);
}

}  // namespace kw::host
