// The JPEG and Group 4 saves: a grey page becomes a one-component JPEG and a colour page a
// three-component one, each read back close to what was saved; the bilevel area resize
// goes through grey and back, so a stroke keeps its place; Group 4 takes 1-bit pages only.
#include "platform/imaging/imaging_save.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string scratch(const char* name) {
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/imaging_save_test_" + name;
}

}  // namespace

TEST(KitSave, JpegKeepsTheDepthAndThePixels) {
  for (int32_t bits : {8, 24}) {
    SCOPED_TRACE(bits);
    KitBitmap bm{};
    ASSERT_EQ(kit_create(&bm, 37, 21, bits, kKitTopDown), kKitOk);  // sizes not multiples of 8
    for (int32_t y = 0; y < bm.height; ++y) {
      uint8_t* row = kit_row(&bm, y);
      for (int32_t i = 0; i < bm.width * bits / 8; ++i) row[i] = uint8_t(40 + 4 * y + (i % 3) * 20);
    }
    const std::string path = scratch("page.jpg");
    ASSERT_EQ(kit_save_jpeg(path.c_str(), &bm, bits, 90), kKitOk);
    KitFileInfo info{};
    ASSERT_EQ(kit_file_info(path.c_str(), &info), kKitOk);
    EXPECT_EQ(info.format, kKitFmtJpeg);
    EXPECT_EQ(info.bits_per_pixel, bits);
    EXPECT_EQ(info.width, 37);
    KitBitmap back{};
    ASSERT_EQ(kit_load(path.c_str(), &back, bits, kKitRgb, 1), kKitOk);
    double error = 0;
    for (int32_t y = 0; y < bm.height; ++y) {
      for (int32_t i = 0; i < bm.width * bits / 8; ++i) error += std::abs(kit_row(&bm, y)[i] - kit_row(&back, y)[i]);
    }
    EXPECT_LT(error / (bm.height * bm.width * bits / 8), 4.0);
    kit_free(&back);
    kit_free(&bm);
    std::remove(path.c_str());
  }
}

TEST(KitSave, BilevelAreaResizeAveragesThenThresholds) {
  KitBitmap bm{};
  ASSERT_EQ(kit_create(&bm, 64, 64, 1, kKitTopDown), kKitOk);
  for (int32_t y = 0; y < 64; ++y) kit_row(&bm, y)[2] = 0x30;  // a stroke two pixels wide at x 18..19
  ASSERT_EQ(kit_resize_averaged(&bm, 32, 32), kKitOk);
  EXPECT_EQ(bm.bits_per_pixel, 1);
  EXPECT_EQ(bm.width, 32);
  EXPECT_EQ(kit_row(&bm, 10)[1], 0x40);  // x 9 holds the stroke, alone
  EXPECT_EQ(kit_row(&bm, 10)[0], 0);
  EXPECT_EQ(kit_save_g4(scratch("x.g4").c_str(), &bm), kKitOk);
  std::remove(scratch("x.g4").c_str());
  KitBitmap grey{};
  ASSERT_EQ(kit_create(&grey, 8, 8, 8, kKitTopDown), kKitOk);
  EXPECT_EQ(kit_save_g4(scratch("y.g4").c_str(), &grey), kKitBadArgument);  // Group 4 takes 1 bit only
  kit_free(&grey);
  kit_free(&bm);
}
