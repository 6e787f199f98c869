// Cut-cost maps and cut paths on small drawn pieces: the shear, one programme row, the
// columns kept offered, the column picks and whole cuts of touching and separated glyphs.
#include "engine/zonereader/zr_cut_costs.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/classifier/glyph_test_image.h"
#include "engine/base/record_pool.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

using glyphtest::from_picture;
using glyphtest::Image;
using zeltest::MovingAllocator;

namespace {

struct CutCostsTest : ::testing::Test {
  void SetUp() override { MovingAllocator::reset(); }
  void TearDown() override { EXPECT_EQ(MovingAllocator::live_blocks(), 0); }
  const AllocatorTable* at() { return MovingAllocator::table(); }
};

std::vector<int16_t> full_limits(int32_t rows, int32_t column) {
  return std::vector<int16_t>(static_cast<size_t>(rows), static_cast<int16_t>(column));
}

// An "o" ring (columns 0-10, hole 2-8) touching an "n" (columns 12-21, arch two rows
// thick) through a one-row bridge at row 8: the person's cut is column 11.
Image ring_and_n() {
  return from_picture({
      "...#####..............",
      ".#########............",
      "###.....###..#########",
      "##.......##..#########",
      "##.......##..##.....##",
      "##.......##..##.....##",
      "##.......##..##.....##",
      "##.......##..##.....##",
      "##.......#######....##",
      "##.......##..##.....##",
      "##.......##..##.....##",
      "##.......##..##.....##",
      "##.......##..##.....##",
      "###.....###..##.....##",
      ".#########...##.....##",
      "...#####.....##.....##",
  });
}

}  // namespace

TEST(CutCostsShear, RowShiftsFollowTheSlantCode) {
  struct Case {
    int32_t slant, y, shift;
  } cases[] = {{0, 39, 0}, {15, 39, 11}, {3, 0, 0}, {3, 10, 0}, {3, 11, 1}, {6, 5, 0}, {6, 6, 1},
               {9, 3, 0}, {9, 4, 1}, {12, 40, 9}, {7, 40, 0}};
  for (const Case& c : cases) EXPECT_EQ(zr_slant_shift(c.slant, c.y), c.shift) << c.slant << " " << c.y;
}

TEST_F(CutCostsTest, DeslantStandsAnItalicStrokeUpright) {
  // A stroke leaning right (top further right) by the shear of slant 15 over 44 rows.
  const int32_t rows = 44;
  Image img(rows, 40);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t k = 0; k < 3; ++k) img.set(20 - zr_slant_shift(15, y) + k, y);
  uint32_t* out = nullptr;
  int32_t width = 0;
  int32_t* shift = nullptr;
  ASSERT_EQ(zr_deslant_bitmap(at(), 15, img.data(), rows, img.width, &out, &width, &shift), 0);
  EXPECT_EQ(width, 3);
  for (int32_t y = 0; y < rows; ++y) {
    EXPECT_EQ(out[y], 0xE0000000u) << y;  // columns 0-2, one word a row
    EXPECT_EQ(shift[y], zr_slant_shift(15, y) - 20) << y;
  }
  eng_block_free(at(), out);
  eng_block_free(at(), shift);

  // Upright: the bitmap itself, no shift table.
  ASSERT_EQ(zr_deslant_bitmap(at(), 0, img.data(), rows, img.width, &out, &width, &shift), 0);
  EXPECT_EQ(out, img.data());
  EXPECT_EQ(width, 40);
  EXPECT_EQ(shift, nullptr);
}

TEST(CutCostsStep, CheapestMoveWinsStraightThenLeftOnTies) {
  // prev, ink, expected costs and moves for H = 10.
  struct Case {
    std::vector<int32_t> prev;
    std::vector<uint8_t> ink;
    std::vector<int32_t> cost;
    std::vector<uint8_t> move;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      // A black middle pixel: straight costs 10, diagonals cost 10 + 10 too: straight wins.
      {{0, 0, 0}, {0, 1, 0}, {0, 10, 0}, {0, 0, 0}},
      // Column 1 is dear above: the diagonals tie at 10, the left one wins.
      {{0, 50, 0}, {0, 0, 0}, {0, 10, 0}, {0, 255, 0}},
      // Only the right neighbour is cheap.
      {{50, 50, 0}, {0, 0, 0}, {50, 10, 0}, {0, 1, 0}},
      // Diagonal through ink pays for both pixels.
      {{0, 100, 100}, {1, 0, 0}, {10, 20, 100}, {0, 255, 0}},
      // First column: straight unless the right diagonal is strictly cheaper.
      {{20, 10, 9}, {0, 0, 0}, {20, 10, 9}, {0, 0, 0}},
      {{21, 10, 0}, {0, 0, 0}, {20, 10, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    const int32_t w = static_cast<int32_t>(c.prev.size());
    std::vector<int32_t> out(static_cast<size_t>(w));
    std::vector<uint8_t> moves(static_cast<size_t>(w));
    zr_cost_row_step(c.prev.data(), c.ink.data(), w, 10, out.data(), moves.data());
    EXPECT_EQ(out, c.cost);
    EXPECT_EQ(moves, c.move);
  }
}

TEST(CutCostsValleys, OnlyValleyRunsStayAndTheEndsActAsWalls) {
  const int32_t N = kCutNone;
  struct Case {
    std::vector<int32_t> in, out;
  } cases[] = {
      {{3, 2, 2, 3}, {N, 2, 2, N}},
      {{5, 5, 5}, {5, 5, 5}},
      {{2, 1, 2, 1, 2}, {N, 1, N, 1, N}},
      {{1, 2, 3}, {1, N, N}},        // an ascent from the first column: the first run is a valley
      {{3, 2, 1}, {N, N, 1}},        // a descent into the last column: the last run is a valley
      {{4, 1, 1, 3, 3, 0}, {N, 1, 1, N, N, 0}},
      {{2, 3, 3, 2}, {2, N, N, 2}},  // a plateau peak goes
  };
  for (const Case& c : cases) {
    std::vector<int32_t> v = c.in;
    zr_keep_profile_valleys(v.data(), static_cast<int32_t>(v.size()));
    EXPECT_EQ(v, c.out);
  }
  // Cost minima keep the valley columns of the profile whatever their cost.
  std::vector<int32_t> costs = {5, 3, 4, 6, 4};
  const std::vector<int32_t> profile = {N, N, N, 7, N};
  zr_keep_cost_minima(costs.data(), profile.data(), 5);
  EXPECT_EQ(costs, (std::vector<int32_t>{N, 3, N, 6, 4}));
}

TEST(CutCostsPick, SmallestNearestTheMiddleLeftOnEqualDistance) {
  const std::vector<int32_t> flat = {7, 7, 7, 7, 7, 7};
  EXPECT_EQ(zr_min_near_middle(flat.data(), 0, 6), 2);
  EXPECT_EQ(zr_min_near_middle(flat.data(), 1, 6), 3);
  const std::vector<int32_t> two = {1, 9, 9, 9, 1, 9};
  EXPECT_EQ(zr_min_near_middle(two.data(), 0, 5), 0);  // distance 2 both: left
  EXPECT_EQ(zr_min_near_middle(two.data(), 1, 6), 4);
  EXPECT_EQ(zr_min_near_middle(two.data(), 3, 3), -1);
}

TEST_F(CutCostsTest, MarginsAreNeverOfferedAndTheStartRowChargesThem) {
  Image img(12, 20);  // blank: every inner column costs 0
  CutCostMap* m = zr_build_cut_costs(at(), 0, img.data(), 12, 20, 16, 4);
  ASSERT_NE(m, nullptr);
  for (int32_t x = 0; x < 20; ++x) {
    const bool edge = x < 4 || x >= 16;
    EXPECT_EQ(m->down[x], edge ? kCutNone : 0) << x;
    EXPECT_EQ(m->up[x], edge ? kCutNone : 0) << x;
  }
  zr_free_cut_costs(at(), m);
  EXPECT_EQ(zr_build_cut_costs(at(), 0, img.data(), 12, 20, 16, 21), nullptr);  // width < margin
}

TEST_F(CutCostsTest, PlateausAreCutInTheirMiddleTheRightOfTwo) {
  // A solid bar across the piece: every inner column costs the same.
  Image img(12, 24);
  for (int32_t x = 0; x < 24; ++x) img.set(x, 6);
  CutCostMap* m = zr_build_cut_costs(at(), 0, img.data(), 12, 24, 10, 3);
  ASSERT_NE(m, nullptr);
  int32_t kind, c1, c2;
  ASSERT_EQ(zr_pick_cut_column(m, 0, 24, &kind, &c1, &c2), 1);
  EXPECT_EQ(c1, 12);  // run 3..20: middles 11 and 12, the right one
  EXPECT_EQ(c2, 12);
  EXPECT_EQ(m->down[12], kCutNone);  // no longer offered by either kind of path
  EXPECT_EQ(m->up[12], kCutNone);
  // The next request offers another column.
  ASSERT_EQ(zr_pick_cut_column(m, 0, 24, &kind, &c1, &c2), 1);
  EXPECT_NE(c1, 12);
  zr_free_cut_costs(at(), m);
}

TEST_F(CutCostsTest, TooFewRowsOrTooNarrowASpanIsNeverCut) {
  for (int32_t rows : {9, 10}) {
    Image img(rows, 30);
    CutCostMap* m = zr_build_cut_costs(at(), 0, img.data(), rows, 30, 12, 3);
    ASSERT_NE(m, nullptr);
    int32_t kind, c1, c2;
    EXPECT_EQ(zr_pick_cut_column(m, 0, 30, &kind, &c1, &c2), rows >= 10 ? 1 : 0) << rows;
    zr_free_cut_costs(at(), m);
  }
  Image img(40, 30);
  CutCostMap* m = zr_build_cut_costs(at(), 0, img.data(), 40, 30, 12, 3);
  ASSERT_NE(m, nullptr);
  int32_t kind, c1, c2;
  EXPECT_EQ(zr_pick_cut_column(m, 10, 16, &kind, &c1, &c2), 0);  // b - a = 2 x margin
  // Span 9 wide over 40 rows: 4 x 9 < 40, no cut path is sought.
  std::vector<int16_t> pa(40), pb(40);
  int32_t amax, bmin;
  auto l = full_limits(40, 10), r = full_limits(40, 19);
  EXPECT_EQ(zr_find_cut_path(m, 10, l.data(), 19, r.data(), pa.data(), pb.data(), &amax, &bmin), 0);
  zr_free_cut_costs(at(), m);
}

TEST_F(CutCostsTest, WhiteChannelGivesBothEndsOfTheChannel) {
  Image img = from_picture({
      "#####.......#####",
      "#...#.......#...#",
      "#...#.......#...#",
      "#...#.......#...#",
      "#...#.......#...#",
      "#...#.......#...#",
      "#...#.......#...#",
      "#...#.......#...#",
      "#...#.......#...#",
      "#####.......#####",
  });
  CutCostMap* m = zr_build_cut_costs(at(), 0, img.data(), img.rows, img.width, 10, 3);
  ASSERT_NE(m, nullptr);
  std::vector<int16_t> pa(10), pb(10);
  int32_t amax, bmin;
  auto l = full_limits(10, 0), r = full_limits(10, img.width);
  ASSERT_EQ(zr_find_cut_path(m, 0, l.data(), img.width, r.data(), pa.data(), pb.data(), &amax, &bmin), 1);
  EXPECT_EQ(amax, 5);   // the channel's left end: the left part ends past column 4
  EXPECT_EQ(bmin, 11);  // its right end
  for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(pa[y], 5) << y;
  zr_free_cut_costs(at(), m);
}

TEST_F(CutCostsTest, TouchingRingAndStemAreCutAtTheBridgeNotThroughTheHole) {
  Image img = ring_and_n();
  CutCostMap* m = zr_build_cut_costs(at(), 0, img.data(), img.rows, img.width, 16, 3);
  ASSERT_NE(m, nullptr);
  std::vector<int16_t> pa(16), pb(16);
  int32_t amax, bmin;
  auto l = full_limits(16, 0), r = full_limits(16, img.width);
  ASSERT_EQ(zr_find_cut_path(m, 0, l.data(), img.width, r.data(), pa.data(), pb.data(), &amax, &bmin), 1);
  for (int32_t y = 0; y < 16; ++y) {
    EXPECT_GE(pa[y], 10) << y;  // right of the ring's hole in every row
    EXPECT_LE(pa[y], 13) << y;
    EXPECT_GE(pb[y], pa[y] - 1) << y;
  }
  EXPECT_NEAR(amax, 11, 1);
  zr_free_cut_costs(at(), m);
}

TEST_F(CutCostsTest, ItalicTouchingPairIsCutAlongTheSlant) {
  // Two upright bars 4 wide with a 2-column gap, bridged in two rows, then sheared italic
  // (slant 9): the cut, sheared back, runs through the former gap in every row.
  const int32_t rows = 30;
  Image upright(rows, 14);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x : {0, 1, 2, 3, 4, 9, 10, 11, 12, 13}) upright.set(x, y);
  for (int32_t x = 5; x < 9; ++x) upright.set(x, 14), upright.set(x, 15);
  const int32_t top = zr_slant_shift(9, rows - 1);
  Image italic(rows, 14 + top);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < 14; ++x)
      if (upright.get(x, y)) italic.set(x + top - zr_slant_shift(9, y), y);
  CutCostMap* m = zr_build_cut_costs(at(), 9, italic.data(), rows, italic.width, 16, 3);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->width, 14);
  std::vector<int16_t> pa(rows), pb(rows);
  int32_t amax, bmin;
  auto l = full_limits(rows, 0), r = full_limits(rows, italic.width);
  ASSERT_EQ(zr_find_cut_path(m, 0, l.data(), italic.width, r.data(), pa.data(), pb.data(), &amax, &bmin), 1);
  for (int32_t y = 0; y < rows; ++y) {
    const int32_t gap_left = 5 + top - zr_slant_shift(9, y);  // first gap column of this row
    EXPECT_GE(pa[y], gap_left) << y;   // the left bar stays whole
    EXPECT_LE(pb[y], gap_left + 4) << y;  // the right bar stays whole
    EXPECT_LE(pa[y], pb[y] + 1) << y;
  }
  zr_free_cut_costs(at(), m);
}

TEST_F(CutCostsTest, CutPathsStayInsideTheirLimits) {
  std::mt19937 rng(29);
  for (int32_t trial = 0; trial < 60; ++trial) {
    const int32_t rows = 10 + static_cast<int32_t>(rng() % 30), width = 16 + static_cast<int32_t>(rng() % 50);
    Image img = glyphtest::random_image(rng, rows, width, 25);
    const int32_t slant = 3 * static_cast<int32_t>(rng() % 6);
    CutCostMap* m = zr_build_cut_costs(at(), slant, img.data(), rows, width, rows, 3);
    ASSERT_NE(m, nullptr);
    std::vector<int16_t> l(static_cast<size_t>(rows)), r(static_cast<size_t>(rows)), pa(l), pb(l);
    for (int32_t y = 0; y < rows; ++y) {
      l[static_cast<size_t>(y)] = static_cast<int16_t>(rng() % 4);
      r[static_cast<size_t>(y)] = static_cast<int16_t>(width - static_cast<int32_t>(rng() % 4));
    }
    int32_t amax, bmin;
    int32_t found = 0;
    while (zr_find_cut_path(m, 0, l.data(), width, r.data(), pa.data(), pb.data(), &amax, &bmin) == 1) {
      ++found;
      for (int32_t y = 0; y < rows; ++y) {
        if (slant == 0) {
          EXPECT_GE(pa[y], l[y]);
          EXPECT_LE(pb[y], r[y]);
        }
        EXPECT_GE(pa[y], -12);
        EXPECT_LE(pb[y], width + 12);
      }
      ASSERT_LT(found, width);  // every request uses up columns
    }
    zr_free_cut_costs(at(), m);
  }
}

TEST_F(CutCostsTest, CostsAboveTheMarkerStayOfferedOnce) {
  // A solid block 300 rows tall with H = 300: every path costs about 90,000, more than the
  // marker of a column that is not offered. Such columns are still offered, each once.
  const int32_t rows = 300, width = 24;
  Image img(rows, width);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < width; ++x) img.set(x, y);
  CutCostMap* m = zr_build_cut_costs(at(), 0, img.data(), rows, width, 300, 3);
  ASSERT_NE(m, nullptr);
  int32_t kind, c1, c2, previous = -1;
  for (int32_t k = 0; k < 3; ++k) {
    ASSERT_EQ(zr_pick_cut_column(m, 0, width, &kind, &c1, &c2), 1) << k;
    EXPECT_NE(c1, previous);
    previous = c1;
  }
  zr_free_cut_costs(at(), m);
}

TEST_F(CutCostsTest, NoMemoryIsReported) {
  zeltest::ErrorCapture errors;
  Image img = ring_and_n();
  MovingAllocator::fail_at(0);
  EXPECT_EQ(zr_build_cut_costs(at(), 0, img.data(), img.rows, img.width, 16, 3), nullptr);
  EXPECT_TRUE(errors.has_code(373));
  errors.clear();
  MovingAllocator::fail_at(0);  // the shear's buffer
  EXPECT_EQ(zr_build_cut_costs(at(), 6, img.data(), img.rows, img.width, 16, 3), nullptr);
  EXPECT_TRUE(errors.has_code(373));
  EXPECT_TRUE(errors.has_code(1571));
  MovingAllocator::fail_at(-1);
}
