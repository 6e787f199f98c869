/*
 * Checks the classifier's bit-plane and grey-map routines against slow answers worked out pixel by
 * pixel. Model states the rule of each plane for one pixel, and expect_plane holds a routine's
 * packed rows against such a rule, with column x in bit 31 - x. The random tests start from fixed
 * seeds, and the plane test picks its rule by what cls_grid_size answers. The grey tests build
 * their expected values from cls_thicken_grid, cls_split_by_plane and cls_cost_map, so a change in
 * those moves the reference too.
 */
#include "engine/classifier/glyph_planes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "engine/classifier/glyph_scale.h"
#include "engine/classifier/glyph_test_image.h"

using glyphtest::Image;

namespace {

using Plane = std::function<bool(int32_t x, int32_t y)>;

// Pixel models of the planes. Image pixels outside the grid are white; plane values are
// taken on the 32 columns of a row word (x from 0 to 31), and a neighbour beyond the
// row word counts as unset.
struct Model {
  // Held by reference, so the image must outlive the model.
  const Image& g;
  int32_t h;
  bool px(int32_t x, int32_t y) const { return g.get(x, y); }

  // Both ends of the window are included. Cells outside the grid read as white, so a window over
  // the border can pass as white but not as ink: cross2 at x = 0 covers column -1 and can only be
  // set on white.
  bool uniform(int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool ink_allowed) const {
    bool all_bg = true, all_ink = ink_allowed;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        bool v = (y >= 0 && y < h) ? px(x, y) : false;
        bool in = y >= 0 && y < h && x >= 0 && x < 32;
        all_bg = all_bg && !v;
        all_ink = all_ink && v && in;
      }
    return all_bg || all_ink;
  }
  bool cross2(int32_t x, int32_t y) const { return uniform(x - 1, x, y - 1, y, true); }
  // Tests the pixel and its four direct neighbours, not the corners. The ink case is refused on
  // the border rows and in columns 0 and 31, where the cross does not fit; the white case has no
  // such limit.
  bool cross5(int32_t x, int32_t y) const {
    bool bg = !px(x, y) && !px(x - 1, y) && !px(x + 1, y) && !px(x, y - 1) && !px(x, y + 1);
    bool ink = y > 0 && y < h - 1 && x > 0 && x < 31 && px(x, y) && px(x - 1, y) && px(x + 1, y) &&
               px(x, y - 1) && px(x, y + 1);
    return bg || ink;
  }
  bool block_small(int32_t x, int32_t y) const {
    return x >= 1 && x <= 30 && uniform(x - 1, x + 1, y - 1, y + 1, y > 0 && y < h - 1);
  }
  // Needs cross5 on the whole 3 by 3 block. Rows outside the grid are skipped, but a column
  // outside the row word fails, so columns 0 and 31 are never set.
  bool block_large(int32_t x, int32_t y) const {
    auto s = [&](int32_t xx, int32_t yy) { return xx >= 0 && xx <= 31 && cross5(xx, yy); };
    for (int32_t r = y - 1; r <= y + 1; ++r)
      if (r >= 0 && r < h && !(s(x - 1, r) && s(x, r) && s(x + 1, r))) return false;
    return true;
  }
  // The 4 by 4 window reaches two pixels left and up but one right and down: at (5, 7) it covers
  // columns 3 to 6 and rows 5 to 8.
  bool block_medium(int32_t x, int32_t y) const {
    if (x > 30) return false;
    return uniform(x - 2, x + 1, y - 2, y + 1, y >= 2 && y <= h - 2);
  }
  // The pixel must be on cross5 together with two opposite neighbours, across, down or on a
  // diagonal. The row test in s comes first, so a neighbour above or below the grid counts as set
  // whatever its column. Column 31 is never set.
  bool line_large(int32_t x, int32_t y) const {
    auto s = [&](int32_t xx, int32_t yy) {
      if (yy < 0 || yy >= h) return true;
      return xx >= -1 && xx <= 30 && cross5(xx, yy);
    };
    return s(x, y) && ((s(x - 1, y) && s(x + 1, y)) || (s(x - 1, y - 1) && s(x + 1, y + 1)) ||
                       (s(x + 1, y - 1) && s(x - 1, y + 1)) || (s(x, y - 1) && s(x, y + 1)));
  }
  // Core plane of large grids: gap pruning on the image, then the two cross tests.
  bool core_large(int32_t x, int32_t y) const {
    auto X = [&](int32_t xx, int32_t yy) { return px(xx, yy); };
    auto dil_v = [&](int32_t xx, int32_t yy) { return X(xx, yy - 1) || X(xx, yy) || X(xx, yy + 1); };
    // Rows of the bordered image run from -1 to h; its first and last rows close to 0.
    auto gv0 = [&](int32_t xx, int32_t yy) {
      // Marks white pixels in a vertical gap of one or two rows. With ink at rows 4 and 7, rows 5
      // and 6 are both marked; with ink at 4 and 8, the three rows round row 6 hold no ink and
      // nothing is marked.
      if (yy <= -1 || yy >= h) return false;
      return dil_v(xx, yy - 1) && dil_v(xx, yy) && dil_v(xx, yy + 1) && !X(xx, yy);
    };
    // Keeps the last row of a gap alone, row 6 for ink at 4 and 7.
    auto gv = [&](int32_t xx, int32_t yy) { return gv0(xx, yy) && !gv0(xx, yy + 1); };
    auto dil_h = [&](int32_t xx, int32_t yy) {
      if (xx < -1 || xx > 62) return false;  // columns of the 64-bit bordered row
      return X(xx - 1, yy) || X(xx, yy) || X(xx + 1, yy);
    };
    auto gh0 = [&](int32_t xx, int32_t yy) {
      return dil_h(xx - 1, yy) && dil_h(xx, yy) && dil_h(xx + 1, yy) && !X(xx, yy);
    };
    auto gh = [&](int32_t xx, int32_t yy) { return gh0(xx, yy) && !gh0(xx + 1, yy); };
    auto Y = [&](int32_t xx, int32_t yy) {
      // Ink beside a gap mark is dropped. For ink at rows 4 and 7 the mark at 6 removes row 7 and
      // leaves row 4; for ink at 4 and 6 the mark at 5 touches both ends and removes both.
      return X(xx, yy) && !gh(xx - 1, yy) && !gh(xx, yy) && !gh(xx + 1, yy) && !gv(xx, yy - 1) && !gv(xx, yy) &&
             !gv(xx, yy + 1);
    };
    // The ink case reads the image as it is and the white case reads the pruned one, so a pixel
    // inside a narrow gap can count as white.
    bool ink = px(x, y) && px(x - 1, y) && px(x + 1, y) && px(x, y - 1) && px(x, y + 1) && x > 0 && x < 31;
    bool none = !Y(x, y) && !Y(x - 1, y) && !Y(x + 1, y) && !Y(x, y - 1) && !Y(x, y + 1);
    return ink || none;
  }
  // Drops the upper or left end of a gap one pixel wide and keeps the far end: 1 0 1 along a row
  // becomes 0 0 1. The limit h - 2 keeps row y + 2 inside the grid.
  bool prune_medium(int32_t x, int32_t y) const {
    bool gap_below = y + 1 >= 1 && y + 1 <= h - 2 && px(x, y) && !px(x, y + 1) && px(x, y + 2);
    bool gap_right = x + 1 <= 31 && px(x, y) && !px(x + 1, y) && px(x + 2, y);
    return px(x, y) && !gap_below && !gap_right;
  }
};

void expect_plane(const char* what, const Image& g, const std::vector<uint32_t>& got, const Plane& want,
                  int32_t y_end) {
  // All 32 columns are compared, so a stray bit right of the glyph fails as well.
  for (int32_t y = 0; y < y_end; ++y)
    for (int32_t x = 0; x < 32; ++x)
      ASSERT_EQ(((got[static_cast<size_t>(y)] >> (31 - x)) & 1u) != 0, want(x, y))
          << what << " at " << x << "," << y << " on " << g.rows << "x" << g.width << "\n" << g.picture();
}

}  // namespace

TEST(GlyphPlanes, GridSizes) {
  EXPECT_EQ(cls_grid_size(12, 12), GridSize::Small);
  EXPECT_EQ(cls_grid_size(9, 12), GridSize::Small);
  EXPECT_EQ(cls_grid_size(20, 16), GridSize::Medium);
  EXPECT_EQ(cls_grid_size(10, 14), GridSize::Medium);
  // Either side alone can make a grid large: 30 by 4 through its rows, 6 by 17 through its
  // columns.
  EXPECT_EQ(cls_grid_size(30, 4), GridSize::Large);
  EXPECT_EQ(cls_grid_size(6, 17), GridSize::Large);
}

TEST(GlyphPlanes, MatchThePixelModelsOnRandomGlyphs) {
  std::mt19937 rng(2024);
  const int32_t grids[][2] = {{30, 24}, {30, 16}, {30, 8}, {30, 4}, {24, 30}, {24, 24}, {12, 24}, {6, 12},
                              {9, 12},  {10, 8},  {10, 3}, {3, 4},  {16, 14}, {20, 16}, {12, 13}, {80, 30}};
  // Each of the 16 grids gets 30 glyphs. The last argument of random_image runs from 15 to 78 in
  // steps of 7 and repeats every 10 rounds, so one grid meets five of the ten values.
  for (int32_t i = 0; i < 480; ++i) {
    const auto& gsz = grids[i % 16];
    int32_t h = gsz[0], w = gsz[1];
    Image g = glyphtest::random_image(rng, h, w, 15 + (i * 7) % 70);
    Model m{g, h};
    std::vector<uint32_t> out(static_cast<size_t>(h));
    GridSize size = cls_grid_size(h, w);
    cls_plane_cross(g.data(), h, w, out.data());
    if (size == GridSize::Large)
      expect_plane("cross5", g, out, [&](int32_t x, int32_t y) { return m.cross5(x, y); }, h);
    else
      expect_plane("cross2", g, out, [&](int32_t x, int32_t y) { return m.cross2(x, y); }, h);
    cls_plane_block(g.data(), h, w, out.data());
    if (size == GridSize::Large)
      expect_plane("block large", g, out, [&](int32_t x, int32_t y) { return m.block_large(x, y); }, h);
    else if (size == GridSize::Small)
      expect_plane("block small", g, out, [&](int32_t x, int32_t y) { return m.block_small(x, y); }, h);
    else
      expect_plane("block medium", g, out, [&](int32_t x, int32_t y) { return m.block_medium(x, y); }, h);
    cls_plane_line(g.data(), h, w, out.data());
    if (size == GridSize::Large)
      expect_plane("line large", g, out, [&](int32_t x, int32_t y) { return m.line_large(x, y); }, h);
    else if (size == GridSize::Small)
      expect_plane("line small", g, out, [&](int32_t x, int32_t y) { return m.block_small(x, y); }, h);
    cls_plane_core(g.data(), h, w, out.data());
    if (size == GridSize::Large)
      expect_plane("core large", g, out, [&](int32_t x, int32_t y) { return m.core_large(x, y); }, h);
    if (size == GridSize::Medium) {
      // Takes the glyph itself, not the core plane just written to out, and overwrites that plane.
      cls_prune_gaps_medium(g.data(), h, out.data());
      expect_plane("prune medium", g, out, [&](int32_t x, int32_t y) { return m.prune_medium(x, y); }, h);
    }
    // A fatal failure in expect_plane returns from that helper alone, so the loop has to stop
    // itself.
    if (HasFatalFailure()) return;
  }
}

TEST(GlyphPlanes, SinglePixelCoreOnALargeGrid) {
  Image g(30, 24);
  g.set(10, 12);
  std::vector<uint32_t> out(30);
  cls_plane_core(g.data(), 30, 24, out.data());
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 24; ++x) {
      // A lone pixel has no gap to prune, so the core plane is unset just where the five-pixel
      // cross round (x, y) meets (10, 12).
      bool touches = std::abs(x - 10) + std::abs(y - 12) <= 1;
      EXPECT_EQ(((out[static_cast<size_t>(y)] >> (31 - x)) & 1u) != 0, !touches) << x << "," << y;
    }
}

TEST(GlyphPlanes, UniformImagesAreStableEverywhereInside) {
  // A white grid: every plane is set on every inner pixel of every grid family.
  for (auto hw : {std::make_pair(30, 24), std::make_pair(16, 14), std::make_pair(9, 12)}) {
    Image g(hw.first, hw.second);
    std::vector<uint32_t> out(static_cast<size_t>(hw.first));
    for (auto op : {cls_plane_cross, cls_plane_block, cls_plane_line, cls_plane_core}) {
      op(g.data(), hw.first, hw.second, out.data());
      // The margin of two keeps clear of the border rules, such as the large block plane being
      // unset in column 0 even on white.
      for (int32_t y = 2; y < hw.first - 2; ++y)
        for (int32_t x = 2; x < hw.second - 2; ++x) EXPECT_TRUE((out[static_cast<size_t>(y)] >> (31 - x)) & 1u);
    }
  }
}

TEST(GreyMaps, SplitAndCostMap) {
  const uint8_t grey[] = {0, 100, 128, 200, 255, 127};
  // The top bits are 111 and 110, so the last pixel, 127, is off the plane and reads 128 in both
  // maps. A pixel on the plane shows its grey in one map and 128 in the other: 200 gives ink 128
  // and background 200.
  uint32_t plane[2] = {0xC0000000u | 0x20000000u, 0x80000000u | 0x40000000u};  // rows of 3
  uint8_t ink[6], bg[6];
  cls_split_by_plane(plane, grey, 2, 3, ink, bg);
  const uint8_t want_ink[] = {0, 100, 128, 128, 128, 128}, want_bg[] = {128, 128, 128, 200, 255, 128};
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(ink[i], want_ink[i]) << i;
    EXPECT_EQ(bg[i], want_bg[i]) << i;
  }
  // Block maps count four times: ink 0 in the block map gives 512, line map 100 gives 28.
  const uint8_t ink1[] = {0, 128}, bg1[] = {128, 138}, ink2[] = {100, 128}, bg2[] = {128, 200};
  int32_t cost[4];
  cls_cost_map(ink1, bg1, ink2, bg2, 1, 2, cost);
  // On this one-row grid the background costs of both pixels come first, then their ink costs, so
  // pixel 1 has its 72 at index 1 and pixel 0 its 512 at index 2.
  EXPECT_EQ(cost[0], 0);
  EXPECT_EQ(cost[1], 72);  // max(200 - 128, 4 x 10)
  EXPECT_EQ(cost[2], 512);
  EXPECT_EQ(cost[3], 0);
}

// The ink planes, the cost map and the comparison costs straight from the grey glyph agree
// with the pixel rule and with splitting the glyph by each plane, on every grid width (rows read 16 pixels at
// a time and the last rows pixel by pixel) and on grey values around 128.
TEST(GreyMaps, InkPlanesAndCostMapOfRandomGlyphs) {
  std::mt19937 rng(7);
  const std::pair<int32_t, int32_t> sizes[] = {{30, 24}, {30, 32}, {9, 12}, {10, 3}, {24, 30}, {1, 5}, {80, 32}};
  for (const auto& [h, w] : sizes) {
    for (int32_t round = 0; round < 20; ++round) {
      std::vector<uint8_t> grey(static_cast<size_t>(h * w));
      // At least a quarter of the values lie from 126 to 130, so 128 itself, which belongs to
      // want_b but not to want_a, turns up often.
      for (uint8_t& v : grey) v = static_cast<uint8_t>(rng() % 4 == 0 ? 126 + rng() % 5 : rng() % 256);
      uint32_t a[80], b[80], want_a[80], want_b[80];
      for (int32_t y = 0; y < h; ++y) {
        want_a[y] = want_b[y] = 0;
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t v = grey[static_cast<size_t>(y * w + x)];
          if (v < 128) want_a[y] |= 0x80000000u >> x;
          if (v <= 128) want_b[y] |= 0x80000000u >> x;
        }
      }
      // At width 32 this answers -1 and changes nothing, so the planes expected there are the bare
      // thresholds.
      cls_thicken_grid(want_a, h, w);
      cls_thicken_grid(want_b, h, w);
      ASSERT_EQ(cls_ink_planes(grey.data(), h, w, a, b), 0);
      for (int32_t y = 0; y < h; ++y) {
        ASSERT_EQ(a[y], want_a[y]) << h << "x" << w << " row " << y;
        ASSERT_EQ(b[y], want_b[y]) << h << "x" << w << " row " << y;
      }
      uint32_t block[80], line[80];
      for (int32_t y = 0; y < h; ++y) {
        // All 32 bits are random, so bits right of the width are set too and must not disturb the
        // result.
        block[y] = static_cast<uint32_t>(rng());
        line[y] = static_cast<uint32_t>(rng());
      }
      const size_t n = static_cast<size_t>(h * w);
      std::vector<uint8_t> ink1(n), bg1(n), ink2(n), bg2(n);
      std::vector<int32_t> want(2 * n), got(2 * n);
      cls_split_by_plane(block, grey.data(), h, w, ink1.data(), bg1.data());
      cls_split_by_plane(line, grey.data(), h, w, ink2.data(), bg2.data());
      cls_cost_map(ink1.data(), bg1.data(), ink2.data(), bg2.data(), h, w, want.data());
      ASSERT_EQ(cls_grey_cost_map(grey.data(), block, line, h, w, got.data()), 0);
      ASSERT_EQ(got, want) << h << "x" << w;
      // The comparison costs: the block plane's split maps as costs, rightmost column first.
      std::vector<int16_t> costs(static_cast<size_t>(64 * h), -1);
      ASSERT_EQ(cls_grey_compare_costs(grey.data(), block, h, w, costs.data()), 0);
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          // A row has 32 ink costs and then 32 background costs, both mirrored: column 0 is at 31
          // and 63, column 23 at 8 and 40.
          const size_t i = static_cast<size_t>(y * w + x), at = static_cast<size_t>(64 * y + 31 - x);
          ASSERT_EQ(costs[at], 128 - ink1[i]) << h << "x" << w << " " << x << "," << y;
          ASSERT_EQ(costs[at + 32], bg1[i] - 128) << h << "x" << w << " " << x << "," << y;
        }
    }
  }
}

// The charged cells, the dark plane and the comparison costs given with a glyph's cost map
// agree with the map itself, the pixel rule and cls_grey_compare_costs, at budgets that split the 4-strength cells, on grid widths
// read eight or four pixels at a time and pixel by pixel, with rows whose cells straddle set words.
TEST(GreyMaps, ChargedSetsAndDarkPlaneOfTheGlyphCostMap) {
  std::mt19937 rng(11);
  const std::pair<int32_t, int32_t> sizes[] = {{30, 24}, {30, 32}, {9, 12}, {10, 3}, {24, 30}, {1, 5}, {80, 32}};
  for (const auto& [h, w] : sizes)
    for (const int32_t budget : {127, 383, 0}) {
      std::vector<uint8_t> grey(static_cast<size_t>(h * w));
      for (uint8_t& v : grey) v = static_cast<uint8_t>(rng() % 3 == 0 ? (rng() % 2 ? 0 : 255) : rng() % 256);
      const size_t n = static_cast<size_t>(h * w);
      std::vector<int32_t> map(2 * n), plain(2 * n);
      uint32_t a[80], b[80], dark[80], want_a[80], want_b[80];
      ClsGreyChargedSets sets;
      std::fill(std::begin(sets.dear), std::end(sets.dear), ~0ull);  // stale bits must go
      std::fill(std::begin(sets.cheap), std::end(sets.cheap), ~0ull);
      // The budget is an input inside the output record, so it is set before the call. At budget 0
      // the cheap set must come out empty.
      sets.budget = budget;
      std::vector<int16_t> compare(static_cast<size_t>(64 * h), -1), want_compare(compare);
      ASSERT_EQ(cls_grey_glyph_cost_map(grey.data(), h, w, a, b, map.data(), dark, &sets, compare.data()), 0);
      ASSERT_EQ(cls_grey_glyph_cost_map(grey.data(), h, w, want_a, want_b, plain.data()), 0);
      ASSERT_EQ(map, plain) << h << "x" << w;
      // With every plane bit set, each pixel is charged its full distance from 128.
      const std::vector<uint32_t> every(static_cast<size_t>(h), ~0u);
      ASSERT_EQ(cls_grey_compare_costs(grey.data(), every.data(), h, w, want_compare.data()), 0);
      ASSERT_EQ(compare, want_compare) << h << "x" << w;
      for (int32_t y = 0; y < h; ++y) {
        uint32_t below = 0;
        for (int32_t x = 0; x < w; ++x)
          if (grey[static_cast<size_t>(y * w + x)] < 128) below |= 0x80000000u >> x;
        ASSERT_EQ(dark[y], below) << h << "x" << w << " row " << y;
        ASSERT_EQ(a[y], want_a[y]);
        ASSERT_EQ(b[y], want_b[y]);
      }
      for (size_t k = 0; k < 2 * n; ++k) {
        // Cell k is bit k % 64, counted from the lowest, of word k / 64: cell 70 is bit 6 of word
        // 1. A cell of cost 0 is in neither set.
        const bool dear = (sets.dear[k / 64] >> (k % 64) & 1u) != 0;
        const bool cheap = (sets.cheap[k / 64] >> (k % 64) & 1u) != 0;
        ASSERT_EQ(dear, map[k] > budget) << h << "x" << w << " cell " << k << " budget " << budget;
        ASSERT_EQ(cheap, map[k] > 0 && map[k] <= budget) << h << "x" << w << " cell " << k << " budget " << budget;
      }
      // Bits past the map's cells in its last word stay clear.
      if ((2 * n) % 64) {
        // A 9 by 12 grid has 216 cells, so word 3 holds 24 of them and its upper 40 bits are
        // tested. A 30 by 32 grid fills 30 words exactly and skips this.
        ASSERT_EQ(sets.dear[2 * n / 64] >> (2 * n % 64), 0u) << h << "x" << w;
        ASSERT_EQ(sets.cheap[2 * n / 64] >> (2 * n % 64), 0u) << h << "x" << w;
      }
    }
}
