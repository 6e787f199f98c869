// Despeckling: dots up to the size go, larger ones and strokes stay; size 0 changes nothing;
// bad geometry is refused.
#include "app/images/page_filters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Page {
  int32_t width = 64, height = 40, stride = 12;  // stride wider than the row
  std::vector<uint8_t> rows = std::vector<uint8_t>(size_t(12 * 40), 0);
  void dot(int32_t x, int32_t y, int32_t side) {
    for (int32_t j = 0; j < side; ++j)
      for (int32_t i = 0; i < side; ++i) rows[size_t((y + j) * stride + (x + i) / 8)] |= uint8_t(0x80 >> ((x + i) % 8));
  }
  bool ink(int32_t x, int32_t y) const { return rows[size_t(y * stride + x / 8)] >> (7 - x % 8) & 1; }
};

}  // namespace

TEST(Despeckle, RemovesDotsUpToTheSize) {
  Page p;
  p.dot(2, 2, 1);    // 1 pixel
  p.dot(10, 2, 2);   // 4 pixels
  p.dot(20, 2, 3);   // 9 pixels
  for (int32_t x = 5; x < 60; ++x) p.dot(x, 30, 1);  // a stroke of 55 pixels
  const std::vector<uint8_t> before = p.rows;
  EXPECT_EQ(pbm_despeckle(p.rows.data(), p.height, p.width, p.stride, 0), 0);
  EXPECT_EQ(p.rows, before);
  EXPECT_EQ(pbm_despeckle(p.rows.data(), p.height, p.width, p.stride, 4), 0);
  EXPECT_FALSE(p.ink(2, 2));
  EXPECT_FALSE(p.ink(10, 2));
  EXPECT_TRUE(p.ink(20, 2));
  EXPECT_TRUE(p.ink(30, 30));
  EXPECT_EQ(pbm_despeckle(p.rows.data(), p.height, p.width, 4, 4), -1) << "stride shorter than a row";
}
