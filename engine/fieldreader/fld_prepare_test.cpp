// Field image preparation on drawn grey fields: the caller's grey image stays as it came
// (the opening works on the copy), ruling structures leave the mask while the characters
// keep theirs, the stroke limits per type, and the 3 x 3 dilation and erosion at edges.
#include "engine/fieldreader/fld_prepare.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

using zeltest::ErrorCapture;
using zeltest::MovingAllocator;

namespace {

struct Field {
  int32_t rows, cols, bpr;
  std::vector<uint8_t> grey, copy, bits, mask;
  Field(int32_t r, int32_t c)
      : rows(r), cols(c), bpr((c + 31) / 32 * 4), grey(size_t(r) * c, 225), copy(grey.size()),
        bits(size_t(r) * bpr), mask(size_t(r) * bpr, 0xFF) {}
  void fill(int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t v = 30) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) grey[size_t(y) * cols + x] = v;
  }
  // A blocky character: a frame 16 wide and `h` tall with a middle bar.
  void glyph(int32_t x, int32_t y, int32_t h = 30) {
    fill(x, x + 16, y, y + 3);
    fill(x, x + 16, y + h - 3, y + h);
    fill(x, x + 3, y, y + h);
    fill(x + 13, x + 16, y, y + h);
    fill(x, x + 16, y + h / 2 - 1, y + h / 2 + 2);
  }
  bool bit(const std::vector<uint8_t>& b, int32_t y, int32_t x) const {
    return (b[size_t(y) * bpr + x / 8] & (128 >> (x % 8))) != 0;
  }
  int32_t prepare(int32_t type) {
    return fld_prepare_image(MovingAllocator::table(), type, grey.data(), rows, cols, copy.data(), bits.data(),
                             mask.data());
  }
};

TEST(FieldPrepare, CallersGreyStaysAsItCame) {
  MovingAllocator::reset();
  for (int32_t type : {1, 4}) {
    Field f(90, 400);
    for (int32_t i = 0; i < 8; ++i) f.glyph(40 + 26 * i, 30);
    f.fill(300, 340, 20, 22);  // a mark two rows tall: the opening takes it out of the copy
    const std::vector<uint8_t> before = f.grey;
    ASSERT_EQ(f.prepare(type), 0);
    EXPECT_EQ(f.grey, before) << type;
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
    if (type == 4) {
      bool mark_left = false;
      for (int32_t x = 300; x < 340; ++x) mark_left = mark_left || f.bit(f.bits, 21, x);
      EXPECT_FALSE(mark_left) << "the opening removes marks two rows tall";
    }
  }
}

TEST(FieldPrepare, RulingStructuresLeaveTheMask) {
  MovingAllocator::reset();
  // Type 2: characters standing on a long rule, a tall bar, a 40-row bar, a 60-wide stroke.
  Field f(160, 600);
  for (int32_t i = 0; i < 6; ++i) f.glyph(40 + 26 * i, 60);
  f.fill(20, 560, 90, 93);    // rule under the text, touching it
  f.fill(300, 303, 20, 140);  // bar of 120 rows
  f.fill(360, 363, 50, 90);   // bar of 40 rows
  f.fill(420, 480, 70, 73);   // stroke 60 wide
  ASSERT_EQ(f.prepare(2), 0);
  EXPECT_FALSE(f.bit(f.mask, 91, 250)) << "rule";
  EXPECT_FALSE(f.bit(f.mask, 75, 301)) << "tall bar";
  EXPECT_FALSE(f.bit(f.mask, 70, 361)) << "40-row bar";
  EXPECT_FALSE(f.bit(f.mask, 71, 450)) << "60-wide stroke, type 2";
  EXPECT_TRUE(f.bit(f.mask, 75, 41)) << "character's left stroke";
  EXPECT_TRUE(f.bit(f.mask, 89, 47)) << "character's foot on the rule";
  EXPECT_TRUE(f.bit(f.bits, 75, 41));

  // Type 1 keeps strokes up to 64 wide.
  Field g(160, 600);
  for (int32_t i = 0; i < 6; ++i) g.glyph(40 + 26 * i, 60);
  g.fill(420, 480, 70, 73);
  ASSERT_EQ(g.prepare(1), 0);
  bool kept = false;
  for (int32_t y = 60; y < 85; ++y) kept = kept || (g.bit(g.bits, y, 450) && g.bit(g.mask, y, 450));
  EXPECT_TRUE(kept) << "60-wide stroke, type 1";
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}

TEST(FieldPrepare, MemoryFailureReleasesEverything) {
  MovingAllocator::reset();
  ErrorCapture errors;
  Field f(90, 300);
  f.glyph(40, 30);
  for (int32_t at = 0; at < 6; ++at) {
    MovingAllocator::fail_at(at);
    EXPECT_EQ(f.prepare(5), -1) << at;
    EXPECT_EQ(MovingAllocator::live_blocks(), 0) << at;
  }
  MovingAllocator::fail_at(-1);
  EXPECT_TRUE(errors.has_code(1));
}

TEST(FieldPrepare, DilateAndErodeAtTheEdges) {
  // 3 rows of 4 bytes: a single pixel at column 8 of row 1; a full image.
  const int32_t rows = 3, bpr = 4;
  std::vector<uint8_t> one(size_t(rows) * bpr), out(one.size());
  one[size_t(1) * bpr + 1] = 0x80;
  fld_or3x3(one.data(), rows, bpr, out.data());
  for (int32_t r = 0; r < rows; ++r) {
    EXPECT_EQ(out[size_t(r) * bpr + 0], 0x01) << r;
    EXPECT_EQ(out[size_t(r) * bpr + 1], 0xC0) << r;
  }
  std::vector<uint8_t> full(one.size(), 0xFF);
  fld_and3x3(full.data(), rows, bpr, out.data());
  for (int32_t r = 0; r < rows; ++r) {  // top and bottom rows keep their pixels
    EXPECT_EQ(out[size_t(r) * bpr + 0], 0x7F) << r;
    EXPECT_EQ(out[size_t(r) * bpr + 1], 0xFF) << r;
    EXPECT_EQ(out[size_t(r) * bpr + 3], 0xFE) << r;
  }
}

}  // namespace
