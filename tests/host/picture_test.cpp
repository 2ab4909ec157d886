/*
 * Checks the two ways the screen memory is saved: a raw dump that must match it byte for byte, and
 * a PNG of the upright page. Each test fills the host's video memory, writes a file and reads it
 * back by other means, a plain stream or libpng.
 */
#include "host/picture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "display/palmtop.h"
#include "support/test_host.h"

namespace kw::host {
namespace {

TEST(PictureTest, VramIsWrittenInPhysicalOrder) {
  kw::testing::TestHost h;
  // The factor 7 makes neighbouring bytes differ, also after the cut to 8 bits (37 * 7 = 259 gives
  // 3), so bytes written out of order show up.
  for (int i = 0; i < kVideoBytes; ++i) h.vram()[i] = static_cast<uint8_t>(i * 7);
  std::string path = h.HostPath("V.BIN");
  ASSERT_TRUE(WriteVram(h.vram(), path));
  std::ifstream f(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kVideoBytes));
  EXPECT_EQ(std::memcmp(bytes.data(), h.vram(), kVideoBytes), 0);
  EXPECT_FALSE(WriteVram(h.vram(), h.HostPath("NO/DIR/V.BIN")));
}

TEST(PictureTest, PngShowsThePageAsTheReaderHoldsIt) {
  kw::testing::TestHost h;
  // Ink at page (0, 0), (127, 0), (5, 239) and the 8 pixels of column 10, byte 3.
  *ScreenByte(h.vram(), 0, 0) |= 0x80;
  *ScreenByte(h.vram(), 127, 0) |= 0x80;
  *ScreenByte(h.vram(), 5, 29) |= 0x01;
  *ScreenByte(h.vram(), 10, 3) = 0xFF;
  EXPECT_TRUE(PageInk(h.vram(), 0, 0));
  EXPECT_FALSE(PageInk(h.vram(), 0, 1));
  // Positions just outside the 128 by 240 page count as blank.
  EXPECT_FALSE(PageInk(h.vram(), 128, 0));
  EXPECT_FALSE(PageInk(h.vram(), 0, 240));
  EXPECT_FALSE(PageInk(h.vram(), 0, -1));
  std::string path = h.HostPath("P.PNG");
  ASSERT_TRUE(WritePagePng(h.vram(), path));

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 128u);
  EXPECT_EQ(image.height, 240u);
  image.format = PNG_FORMAT_GRAY;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * 128 + x]; };
  int ink = 0;
  for (uint8_t v : px) ink += v == kPngInk;
  // Counting over the whole picture also proves that no other pixel is inked.
  EXPECT_EQ(ink, 3 + 8);
  EXPECT_EQ(at(0, 0), kPngInk);
  EXPECT_EQ(at(127, 0), kPngInk);
  // Byte 29 holds rows 232 to 239 with the top row in the high bit, so 0x01 is row 239.
  EXPECT_EQ(at(5, 239), kPngInk);
  for (int y = 24; y < 32; ++y) EXPECT_EQ(at(10, y), kPngInk);
  EXPECT_EQ(at(1, 0), kPngBackground);
}

}  // namespace
}  // namespace kw::host
