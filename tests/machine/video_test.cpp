/*
 * Checks ScreenByte at two opposite corners and just past each edge.
 */
#include <gtest/gtest.h>

#include "machine/video.h"

namespace kw {
namespace {

// Both corners fit (127 - x) * 30 + y: (0, 0) gives 3810.
TEST(ScreenByteTest, MapsCornersAndRejectsOutside) {
  uint8_t video[3840];
  EXPECT_EQ(ScreenByte(video, 0, 0), video + 3810);
  EXPECT_EQ(ScreenByte(video, 127, 29), video + 29);
  EXPECT_EQ(ScreenByte(video, 128, 0), nullptr);
  EXPECT_EQ(ScreenByte(video, -1, 0), nullptr);
  EXPECT_EQ(ScreenByte(video, 0, 30), nullptr);
  EXPECT_EQ(ScreenByte(video, 0, -1), nullptr);
}

}  // namespace
}  // namespace kw
