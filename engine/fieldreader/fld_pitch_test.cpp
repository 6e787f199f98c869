// Slope and pitch of match lists: short matches give no slope, a level row 0, a row
// rising 1 in 8 the extreme slope; shearing and shearing back; the pitch of a regular
// profile with its cuts on empty columns, an empty profile, and ties between pitches.
#include "engine/fieldreader/fld_pitch.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/fieldreader/fld_match.h"
#include "engine/testing/moving_allocator.h"

using zeltest::MovingAllocator;

namespace {

RecordPool* pool_of(const std::vector<std::array<int16_t, 4>>& boxes) {
  RecordPool* p = pool_create(MovingAllocator::table(), kFldMatchGrow, sizeof(FieldMatch));
  for (const auto& b : boxes) {
    FieldMatch* m = static_cast<FieldMatch*>(pool_item(p, pool_insert(p, kPoolAppend)));
    m->x0 = b[0], m->x1 = b[1], m->y0 = b[2], m->y1 = b[3];
  }
  return p;
}

int32_t skew(const std::vector<std::array<int16_t, 4>>& boxes, int32_t rows, int32_t cols) {
  RecordPool* p = pool_of(boxes);
  int32_t s = 99;
  EXPECT_EQ(fld_match_skew(MovingAllocator::table(), rows, cols, p, &s), 0);
  pool_destroy(p);
  return s;
}

TEST(FieldPitch, SlopeOfMatches) {
  MovingAllocator::reset();
  std::vector<std::array<int16_t, 4>> level, short_ones, rising, falling;
  for (int16_t i = 0; i < 14; ++i) {
    const int16_t x = int16_t(10 + 28 * i);
    level.push_back({x, int16_t(x + 20), 40, 70});
    short_ones.push_back({x, int16_t(x + 20), int16_t(40 + i), int16_t(64 + i)});
    const int16_t up = int16_t((x + 10) / 8);
    rising.push_back({x, int16_t(x + 20), int16_t(90 - up), int16_t(120 - up)});
    falling.push_back({x, int16_t(x + 20), int16_t(10 + up), int16_t(40 + up)});
  }
  EXPECT_EQ(skew(level, 130, 420), 0);
  EXPECT_EQ(skew(short_ones, 130, 420), 0);
  EXPECT_EQ(skew(rising, 130, 420), 64);
  EXPECT_EQ(skew(falling, 130, 420), -64);
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}

TEST(FieldPitch, ShearLevelsAndReturns) {
  MovingAllocator::reset();
  for (int32_t s : {20, -20}) {
    std::vector<std::array<int16_t, 4>> boxes;
    for (int16_t i = 0; i < 10; ++i) {
      const int16_t x = int16_t(10 + 30 * i), y = int16_t(60 - s * (x + 10) / 512);
      boxes.push_back({x, int16_t(x + 20), y, int16_t(y + 30)});
    }
    RecordPool* p = pool_of(boxes);
    fld_shear_matches(s, 130, 40, p);
    std::vector<int16_t> tops;
    for (int16_t k = pool_first(p); k >= 0; k = pool_next(p, k))
      tops.push_back(static_cast<FieldMatch*>(pool_item(p, k))->y0);
    for (int16_t t : tops) EXPECT_NEAR(t, tops[0], 1) << s;
    fld_unshear_matches(s, 130, 40, p);
    size_t i = 0;
    for (int16_t k = pool_first(p); k >= 0; k = pool_next(p, k), ++i) {
      const FieldMatch* m = static_cast<FieldMatch*>(pool_item(p, k));
      EXPECT_NEAR(m->x0, boxes[i][0], 1);
      EXPECT_NEAR(m->y0, boxes[i][2], 1);
      EXPECT_EQ(m->x1 - m->x0, 20);
    }
    pool_destroy(p);
  }
}

TEST(FieldPitch, CutsOnEmptyColumns) {
  MovingAllocator::reset();
  const int32_t cols = 300;
  std::vector<int32_t> profile(cols, 0), cuts(cols);
  for (int32_t c = 6; c < cols; ++c)
    if ((c - 6) % 28 < 22) profile[size_t(c)] = 200;  // characters 22 wide every 28, empty columns between
  int32_t pitch = 0, n = 0;
  ASSERT_EQ(fld_find_pitch(MovingAllocator::table(), cols, profile.data(), &pitch, &n, cuts.data()), 0);
  EXPECT_EQ(pitch, 28);
  ASSERT_GT(n, 9);
  for (int32_t k = 0; k < n; ++k) {
    if (cuts[size_t(k)] < cols) {
      EXPECT_EQ(profile[size_t(cuts[size_t(k)])], 0) << k;
    }
    if (k > 0) {
      EXPECT_LT(cuts[size_t(k)], cuts[size_t(k - 1)]);
    }
  }
  EXPECT_LE(cuts[size_t(n - 1)], 28) << "the list ends at the first cut at or left of the pitch";

  std::vector<int32_t> zero(cols, 0);
  ASSERT_EQ(fld_find_pitch(MovingAllocator::table(), cols, zero.data(), &pitch, &n, cuts.data()), 0);
  EXPECT_EQ(n, 0);
  // One narrow character: every pitch costs nothing, the first (24) is kept.
  std::vector<int32_t> one(cols, 0);
  one[100] = 50;
  ASSERT_EQ(fld_find_pitch(MovingAllocator::table(), cols, one.data(), &pitch, &n, cuts.data()), 0);
  EXPECT_EQ(pitch, 24);
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}

}  // namespace
