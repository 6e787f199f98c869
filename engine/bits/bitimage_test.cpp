/*
 * Checks the 1-bit image operations against slow pixel-by-pixel models built on Img. A test fills
 * an Img, often with seeded random pixels, wraps it in a descriptor with view(), runs the
 * operation and copies the result back with from_image() for comparison. Images come from a test
 * allocator that can be told to fail, and error reports are captured by the fixture. Images
 * returned by the engine must be freed inside the test, because the fixture checks for live blocks
 * at the end.
 */
#include "engine/bits/bitimage.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/record_pool.h"
#include "engine/bits/bitimage_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using bitstest::Img;
using zeltest::MovingAllocator;

// Resets the allocator before each test, so an armed failure or a block count can't carry over,
// and turns a leaked image into a test failure.
class BitImageTest : public ::testing::Test {
 protected:
  void SetUp() override { MovingAllocator::reset(); }
  void TearDown() override { EXPECT_EQ(MovingAllocator::live_blocks(), 0); }
  const AllocatorTable* at() { return MovingAllocator::table(); }
  zeltest::ErrorCapture errors;
};

// The descriptor borrows the pixels of img: img must outlive it, and it must not go to
// eng_block_free. Changes to img show through it.
BitImage view(Img& img) {
  BitImage b{};
  b.rows = img.data();
  b.height = int16_t(img.h);
  b.width = int16_t(img.w);
  b.bytes_per_row = int16_t(img.bpr);
  b.resolution = 300;
  return b;
}

// Takes its own copy of the rows, stride included, so the engine image may be freed afterwards.
Img from_image(const BitImage* b) {
  Img out(b->width, b->height, b->bytes_per_row);
  std::memcpy(out.data(), b->rows, out.bits.size());
  return out;
}

// Same size and pixels (the strides may differ).
bool same_pixels(const Img& a, const Img& b) {
  if (a.w != b.w || a.h != b.h) return false;
  // Compares only pixels inside the width, so differing pad bits do not count.
  for (int32_t y = 0; y < a.h; ++y)
    for (int32_t x = 0; x < a.w; ++x)
      if (a.get(x, y) != b.get(x, y)) return false;
  return true;
}

TEST_F(BitImageTest, ReduceSizesAndRefusedFactors) {
  // 2 is refused here although bm_or_reduce accepts it.
  for (int32_t f : {2, 3, 16}) EXPECT_EQ(bm_reduce(at(), f, 100, 100, 16, 300), nullptr);
  EXPECT_TRUE(errors.reports().empty());
  // Expected by 4: 3508 / 4 = 877 rows, 2479 / 4 rounded up to 620 pixels, and 78 source words
  // rounded up to 20, or 80 bytes.
  BitImage* r = bm_reduce(at(), 4, 3508, 2479, 312, 300);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->height, 877);
  EXPECT_EQ(r->width, 620);
  EXPECT_EQ(r->bytes_per_row, 80);
  EXPECT_EQ(r->resolution, 75);
  EXPECT_EQ(r->reserved, 0u);
  uint8_t* rows = r->rows;  // a packed member: copy before comparing
  EXPECT_EQ(rows, reinterpret_cast<uint8_t*>(r) + sizeof(BitImage));
  for (int32_t i = 0; i < 896 * 80; ++i) ASSERT_EQ(r->rows[i], 0) << i;  // 896 zeroed rows
  eng_block_free(at(), r);
  r = bm_reduce(at(), 8, 3508, 2479, 312, 300);
  ASSERT_NE(r, nullptr);
  // 300 / 8 is 37.5, and the integer division drops the half.
  EXPECT_EQ(r->resolution, 37);
  eng_block_free(at(), r);
}

TEST_F(BitImageTest, AllocationFailureIsReported145) {
  Img img(40, 10);
  BitImage v = view(img);
  MovingAllocator::fail_at(0);
  EXPECT_EQ(bm_copy(at(), &v), nullptr);
  EXPECT_TRUE(errors.has_code(145));
  // Armed again so that the turn, too, meets a failed allocation.
  MovingAllocator::fail_at(0);
  EXPECT_EQ(bm_turn_ccw(at(), &v), nullptr);
  // Switched off so that the refusal below can come only from the stride check.
  MovingAllocator::fail_at(-1);
  Img odd(20, 5, 6);  // stride not a multiple of 4: refused without a report
  BitImage ov = view(odd);
  // Removes the reports of the failed allocations above; otherwise the check for an empty list
  // could not pass.
  errors.clear();
  EXPECT_EQ(bm_turn_180(at(), &ov), nullptr);
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(BitImageTest, TurnsMatchThePixelMapping) {
  std::mt19937 rng(5);
  struct Size {
    int32_t w, h, bpr;
  } sizes[] = {{10, 33, 4}, {13, 4, 4}, {32, 32, 4}, {64, 1, 8}, {1, 70, 4}, {95, 41, 12}, {33, 64, 8}, {200, 37, 32}};
  for (const auto& s : sizes) {
    Img img(s.w, s.h, s.bpr);
    bitstest::fill_random(img, rng);
    // Pad pixels of the source are white, as in every engine image.
    for (int32_t y = 0; y < s.h; ++y)
      for (int32_t x = s.w; x < 8 * s.bpr; ++x) img.set(x, y, false);
    BitImage v = view(img);
    BitImage* ccw = bm_turn_ccw(at(), &v);
    BitImage* half = bm_turn_180(at(), &v);
    BitImage* cw = bm_turn_cw(at(), &v);
    ASSERT_TRUE(ccw && half && cw);
    EXPECT_EQ(ccw->height, s.w);
    EXPECT_EQ(ccw->width, s.h);
    EXPECT_EQ(ccw->bytes_per_row, 4 * ((s.h + 31) / 32));
    EXPECT_EQ(cw->bytes_per_row, ccw->bytes_per_row);
    EXPECT_EQ(half->bytes_per_row, s.bpr);
    Img a = from_image(ccw), b = from_image(half), c = from_image(cw);
    for (int32_t y = 0; y < s.h; ++y)
      for (int32_t x = 0; x < s.w; ++x) {
        // get() takes the column first, so for the counter-clockwise turn the source row y is the
        // new column and w - 1 - x the new row.
        ASSERT_EQ(a.get(y, s.w - 1 - x), img.get(x, y)) << s.w << "x" << s.h;
        ASSERT_EQ(b.get(s.w - 1 - x, s.h - 1 - y), img.get(x, y)) << s.w << "x" << s.h;
        ASSERT_EQ(c.get(s.h - 1 - y, x), img.get(x, y)) << s.w << "x" << s.h;
      }
    // Pad pixels of the turned rows stay white.
    for (int32_t y = 0; y < a.h; ++y)
      for (int32_t x = a.w; x < 8 * a.bpr; ++x) ASSERT_FALSE(a.get(x, y) || c.get(x, y));
    for (int32_t y = 0; y < b.h; ++y)
      for (int32_t x = b.w; x < 8 * b.bpr; ++x) ASSERT_FALSE(b.get(x, y));
    // Four counter-clockwise turns, or ccw then cw, give the image back.
    BitImage* t = bm_copy(at(), &v);
    // Every step frees its input, so one image stays live, and the stride changes between turns as
    // height and width swap.
    for (int i = 0; i < 4; ++i) {
      BitImage* n = bm_turn_ccw(at(), t);
      eng_block_free(at(), t);
      t = n;
    }
    EXPECT_TRUE(same_pixels(from_image(t), img));
    BitImage* back = bm_turn_cw(at(), ccw);
    EXPECT_TRUE(same_pixels(from_image(back), img));
    // All five images are released here for the leak check in TearDown.
    for (BitImage* p : {ccw, half, cw, t, back}) eng_block_free(at(), p);
  }
}

TEST_F(BitImageTest, RowTurnsCheckStrideCapacityAndDispatch) {
  Img img(10, 33);
  // 33 rows take two bands, so the required capacity is 32 * 2 * 4 = 256 bytes.
  std::vector<uint8_t> out(32 * 2 * 4);
  int32_t stride = 0;
  EXPECT_EQ(bm_turn_rows_ccw(img.data(), 10, 33, 4, out.data(), int32_t(out.size()), &stride), 0);
  EXPECT_EQ(stride, 8);
  // One byte short is refused even though the 10 output rows of 8 bytes would fit.
  EXPECT_EQ(bm_turn_rows_ccw(img.data(), 10, 33, 4, out.data(), int32_t(out.size()) - 1, &stride), -1);
  EXPECT_EQ(bm_turn_rows_180(img.data(), 10, 33, 6, out.data(), int32_t(out.size()), &stride), -1);
  // An unknown type comes back as the result. Note that height is passed before width here, unlike
  // in the direct calls above.
  EXPECT_EQ(bm_turn_rows(7, img.data(), 33, 10, 4, out.data(), int32_t(out.size()), &stride), 7);
  EXPECT_EQ(bm_turn_rows(kTurnCw, img.data(), 33, 10, 4, out.data(), int32_t(out.size()), &stride), 0);
}

TEST_F(BitImageTest, DespeckleAgainstNeighbourCount) {
  std::mt19937 rng(9);
  for (int iter = 0; iter < 20; ++iter) {
    // Widths run from 8 to 97 and heights from 1 to 30, so images without an inner row can occur
    // too.
    Img img(int32_t(8 + rng() % 90), int32_t(1 + rng() % 30));
    bitstest::fill_random(img, rng, 40, 1);
    Img out(img.w, img.h, img.bpr);
    EXPECT_EQ(bm_despeckle(img.data(), img.h, img.w, img.bpr, out.data()), 0);
    for (int32_t y = 0; y < img.h; ++y)
      for (int32_t x = 0; x < 8 * img.bpr; ++x) {
        bool keep = img.get(x, y);
        // Copied pixels: the outer rows and the first and last byte of the stride. Excluding them
        // also keeps the neighbour lookups below inside the image.
        bool edge = y == 0 || y == img.h - 1 || x < 8 || x >= 8 * img.bpr - 8;
        if (keep && !edge) {
          bool any = false;
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              if ((dx || dy) && img.get(x + dx, y + dy)) any = true;
          keep = any;
        }
        ASSERT_EQ(out.get(x, y), keep) << x << "," << y;
      }
  }
}

TEST_F(BitImageTest, LogicOperations) {
  std::mt19937 rng(2);
  Img a(64, 5), b(64, 5);
  bitstest::fill_random(a, rng);
  bitstest::fill_random(b, rng);
  // The operations overwrite their target, so each one starts from a fresh copy of a.
  Img t = a;
  bm_and(t.data(), b.data(), 5, 8);
  for (size_t i = 0; i < t.bits.size(); ++i) EXPECT_EQ(t.bits[i], a.bits[i] & b.bits[i]);
  t = a;
  bm_and_not(t.data(), b.data(), 5, 8);
  for (size_t i = 0; i < t.bits.size(); ++i) EXPECT_EQ(t.bits[i], a.bits[i] & ~b.bits[i] & 0xFF);
  t = a;
  bm_or(t.data(), b.data(), 5, 8);
  for (size_t i = 0; i < t.bits.size(); ++i) EXPECT_EQ(t.bits[i], a.bits[i] | b.bits[i]);
  t = a;
  // Target and source are the same buffer here, which must work: x ^ x, and x & ~x further down,
  // leave all bytes zero.
  bm_xor(t.data(), t.data(), 5, 8);
  EXPECT_EQ(t.bits, std::vector<uint8_t>(t.bits.size(), 0));
  t = a;
  bm_and_not(t.data(), t.data(), 5, 8);
  EXPECT_EQ(t.bits, std::vector<uint8_t>(t.bits.size(), 0));
}

TEST_F(BitImageTest, OrReduceAgainstCells) {
  std::mt19937 rng(4);
  for (int32_t f : {2, 4, 8}) {
    Img img(int32_t(50 + rng() % 100), int32_t(20 + rng() % 30));
    bitstest::fill_random(img, rng, 20, 2);
    BitImage v = view(img);
    BitImage* r = bm_or_reduce(at(), f, &v);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->height, img.h / f);
    EXPECT_EQ(r->width, (img.w + f - 1) / f);
    EXPECT_EQ(r->bytes_per_row, 4 * ((img.bpr / 4 + f - 1) / f));
    Img o = from_image(r);
    for (int32_t y = 0; y < o.h; ++y)
      for (int32_t x = 0; x < 8 * img.bpr / f; ++x) {
        bool any = false;
        for (int32_t dy = 0; dy < f; ++dy)
          for (int32_t dx = 0; dx < f; ++dx) any = any || img.get(x * f + dx, y * f + dy);
        ASSERT_EQ(o.get(x, y), any) << f;
      }
    eng_block_free(at(), r);
  }
  Img img(16, 16);
  BitImage v = view(img);
  EXPECT_EQ(bm_or_reduce(at(), 3, &v), nullptr);
}

TEST_F(BitImageTest, TurnCells) {
  // 2 x 3 grid of 2-byte cells: cell (r, c) holds r, c.
  uint8_t cells[12], out[12];
  // Every cell stores its own coordinates, so the bytes found after a turn tell where the cell
  // came from.
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) {
      cells[(r * 3 + c) * 2] = uint8_t(r);
      cells[(r * 3 + c) * 2 + 1] = uint8_t(c);
    }
  int32_t nr = 0, nc = 0;
  ASSERT_EQ(bm_turn_cells(1, 2, cells, 2, 3, out, &nr, &nc), 0);
  EXPECT_EQ(nr, 3);
  EXPECT_EQ(nc, 2);
  // (r, c) -> (columns - 1 - c, r): cell (0, 0) lands at (2, 0).
  EXPECT_EQ(out[(2 * 2 + 0) * 2], 0);
  EXPECT_EQ(out[(2 * 2 + 0) * 2 + 1], 0);
  // Index (row * 2 + column) * 2 uses the turned grid's 2 columns; the second byte follows at + 1.
  EXPECT_EQ(out[(0 * 2 + 1) * 2], 1);  // (1, 2) -> (0, 1)
  EXPECT_EQ(out[(0 * 2 + 1) * 2 + 1], 2);
  ASSERT_EQ(bm_turn_cells(3, 2, cells, 2, 3, out, &nr, &nc), 0);
  EXPECT_EQ(out[(0 * 2 + 1) * 2 + 1], 0);  // (0, 0) -> (0, 1)
  ASSERT_EQ(bm_turn_cells(2, 2, cells, 2, 3, out, &nr, &nc), 0);
  // After the half turn the first cell is the former last one, (1, 2).
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_EQ(bm_turn_cells(4, 2, cells, 2, 3, out, &nr, &nc), -1);
}

}  // namespace
