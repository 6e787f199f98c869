#include "engine/bits/threshold_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/bits/binarize_testpage.h"

using bintest::Page;

namespace {

std::vector<uint8_t> build(const Page& page, uint8_t smoothing, uint8_t dark, int8_t deviation, int32_t* rc) {
  bintest::MemorySource src;
  src.page = &page;
  uint8_t* map = nullptr;
  *rc = smoothing ? bin_threshold_map_smoothed(bintest::heap_alloc, bintest::heap_free, smoothing, 0, 40, 32, dark,
                                               deviation, bintest::memory_row_reader, &src, 1, page.width, 0,
                                               page.width, 0, page.height, &map)
                  : bin_threshold_map(bintest::heap_alloc, bintest::heap_free, 0, 40, 32, dark, deviation,
                                      bintest::memory_row_reader, &src, 1, page.width, 0, page.width, 0, page.height,
                                      &map);
  if (*rc != 0) return {};
  const size_t cells = static_cast<size_t>((page.width + 3) / 4) * ((page.height + 3) / 4);
  std::vector<uint8_t> out(map, map + cells);
  bintest::heap_free(map);
  return out;
}

Page flat_page(int32_t w, int32_t h, uint8_t v) {
  Page p;
  p.width = w;
  p.height = h;
  p.pixels.assign(static_cast<size_t>(w) * h, v);
  return p;
}

}  // namespace

TEST(ThresholdMap, EdgeTestAndCellSums) {
  // A vertical step from 200 to 40 between columns 5 and 6 of a 12-column row.
  std::vector<uint8_t> row(12, 200);
  for (int32_t x = 6; x < 12; ++x) row[x] = 40;
  std::vector<BinCellStats> stats(3, BinCellStats{});
  bin_cell_stats_row(40, 32, row.data(), row.data(), row.data(), 12, stats.data());
  // Columns 5 and 6 see the step; each is an edge pixel with min 40 and max 200.
  EXPECT_EQ(stats[1].count, 2);
  EXPECT_EQ(stats[1].sum_min, 80);
  EXPECT_EQ(stats[1].sum_max, 400);
  EXPECT_EQ(stats[1].sq_min, 2 * 1600);
  EXPECT_EQ(stats[1].sq_max, 2 * 40000);
  EXPECT_EQ(stats[0].count + stats[2].count, 0);
  // Every pixel adds to its cell's grey sum, the first and last columns too.
  EXPECT_EQ(stats[0].grey, 4 * 200);
  EXPECT_EQ(stats[1].grey, 2 * 200 + 2 * 40);
  EXPECT_EQ(stats[2].grey, 4 * 40);

  // A step too weak for the gradient (3 x 40 over three-pixel sums) is no edge, even
  // when its range passes the contrast test.
  std::vector<uint8_t> soft(12, 100);
  for (int32_t x = 6; x < 12; ++x) soft[x] = 65;
  std::vector<BinCellStats> none(3, BinCellStats{});
  bin_cell_stats_row(40, 32, soft.data(), soft.data(), soft.data(), 12, none.data());
  EXPECT_EQ(none[1].count, 0);
  // A step in the row below alone is found by the row sums.
  std::vector<uint8_t> up(12, 200), mid(12, 200), down(12, 200);
  for (int32_t x = 6; x < 12; ++x) down[x] = 0;
  std::vector<BinCellStats> diag(3, BinCellStats{});
  bin_cell_stats_row(0xFF, 32, up.data(), mid.data(), down.data(), 12, diag.data());
  EXPECT_EQ(diag[1].count, 0);  // 3 x 255 is out of reach
  bin_cell_stats_row(60, 32, up.data(), mid.data(), down.data(), 12, diag.data());
  EXPECT_GT(diag[1].count, 0);
}

TEST(ThresholdMap, CellThresholdFromEdgeStatistics) {
  // Three cell rows of five cells; the middle cell of the middle row and its neighbours
  // hold edges with minima 40 and maxima 200.
  std::vector<BinCellStats> rows(15, BinCellStats{});
  for (auto& c : rows) {
    c.count = 1;
    c.sum_min = 40;
    c.sum_max = 200;
    c.sq_min = 1600;
    c.sq_max = 40000;
    c.grey = 16 * 150;
  }
  std::vector<uint8_t> a(5, 0), b(5, 0);
  bin_cell_thresholds(128, 127, rows.data(), rows.data() + 5, rows.data() + 10, 5, a.data(), b.data());
  // N = 9 > 8, no spread: mid = (360 + 1800) / 18 = 120; G / 16 = 1350 > 120.
  EXPECT_EQ(a, (std::vector<uint8_t>{0, 120, 120, 120, 0}));
  EXPECT_EQ(b, a);

  // With a spread: one neighbour holds min 20/max 220 instead; the deviation widens it.
  rows[6].sum_min = 20, rows[6].sum_max = 220, rows[6].sq_min = 400, rows[6].sq_max = 48400;
  std::fill(a.begin(), a.end(), 0);
  bin_cell_thresholds(128, 127, rows.data(), rows.data() + 5, rows.data() + 10, 5, a.data(), b.data());
  const int32_t n = 9, smin = 8 * 40 + 20, smax = 8 * 200 + 220, qmin = 8 * 1600 + 400, qmax = 8 * 40000 + 48400;
  const double f = 127 / 128.0;
  const int32_t want =
      (static_cast<int32_t>(smin + f * std::sqrt(double(n * qmin - smin * smin))) +
       static_cast<int32_t>(smax + f * std::sqrt(double(n * qmax - smax * smax)))) /
      (2 * n);
  EXPECT_EQ(a[1], want);

  // Eight edge pixels are not enough; a dark cell without edges takes the dark level
  // in the second map only.
  std::vector<BinCellStats> few(15, BinCellStats{});
  for (auto& c : few) c.grey = 16 * 200;
  few[6].count = 8, few[6].sum_min = 8 * 40, few[6].sum_max = 8 * 200;
  few[7].count = 0, few[7].grey = 16 * 128;
  few[8].count = 0, few[8].grey = 16 * 128 + 1;
  std::vector<uint8_t> a2(5, 0), b2(5, 0);
  bin_cell_thresholds(128, 127, few.data(), few.data() + 5, few.data() + 10, 5, a2.data(), b2.data());
  EXPECT_EQ(a2, (std::vector<uint8_t>(5, 0)));
  EXPECT_EQ(b2, (std::vector<uint8_t>{0, 0, 128, 0, 0}));
}

TEST(ThresholdMap, FillFromNeighbours) {
  // No threshold at all: left as it is.
  std::vector<uint8_t> empty(12, 0);
  EXPECT_EQ(bin_fill_threshold_map(bintest::heap_alloc, bintest::heap_free, empty.data(), 4, 3), 0);
  EXPECT_EQ(empty, std::vector<uint8_t>(12, 0));

  // One seed of 100 in a 4 x 3 map: the inner row spreads it to its 3 x 3 neighbours,
  // the sweeps carry the smallest reachable value everywhere else.
  std::vector<uint8_t> map = {0, 0, 0, 0,  //
                              0, 100, 0, 0,  //
                              0, 0, 0, 0};
  EXPECT_EQ(bin_fill_threshold_map(bintest::heap_alloc, bintest::heap_free, map.data(), 4, 3), 0);
  EXPECT_EQ(map, std::vector<uint8_t>(12, 100));

  // Two seeds: the inner row takes the larger around it; the forward sweep carries the
  // left value down, the backward sweep the right one up.
  map = {0, 0, 0, 0,  //
         90, 0, 0, 200,  //
         0, 0, 0, 0};
  EXPECT_EQ(bin_fill_threshold_map(bintest::heap_alloc, bintest::heap_free, map.data(), 4, 3), 0);
  EXPECT_EQ(map, (std::vector<uint8_t>{90, 90, 200, 200,  //
                                       90, 90, 200, 200,  //
                                       90, 90, 90, 90}));

  // Thresholds of 255 fill with 255.
  map = {0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0};
  bin_fill_threshold_map(bintest::heap_alloc, bintest::heap_free, map.data(), 4, 3);
  EXPECT_EQ(map, std::vector<uint8_t>(12, 255));
}

TEST(ThresholdMap, PageSizesWithoutComputedCells) {
  int32_t rc = -1;
  // 12 rows (13 smoothed) or fewer than three cells a row: nothing computed, map empty.
  Page dark = flat_page(40, 12, 10);
  EXPECT_EQ(build(dark, 0, 128, 127, &rc), std::vector<uint8_t>(10 * 3, 0));
  EXPECT_EQ(rc, 0);
  Page dark13 = flat_page(40, 13, 10);
  EXPECT_EQ(build(dark13, 252, 128, 127, &rc), std::vector<uint8_t>(10 * 4, 0));
  Page narrow = flat_page(8, 40, 10);
  EXPECT_EQ(build(narrow, 0, 128, 127, &rc), std::vector<uint8_t>(2 * 10, 0));
  // 13 rows unsmoothed: the dark cells are computed into the second map and filled out.
  EXPECT_EQ(build(dark13, 0, 128, 127, &rc), std::vector<uint8_t>(10 * 4, 128));
}

TEST(ThresholdMap, PagesWithoutEdges) {
  int32_t rc = -1;
  // Light and flat: no edge, no dark cell, the map stays empty.
  EXPECT_EQ(build(flat_page(40, 40, 200), 0, 128, 127, &rc), std::vector<uint8_t>(100, 0));
  // Dark and flat: every cell holds the dark level, the outer cells by the fill.
  EXPECT_EQ(build(flat_page(40, 40, 100), 0, 128, 127, &rc), std::vector<uint8_t>(100, 128));
  EXPECT_EQ(build(flat_page(40, 40, 50), 252, 64, 0, &rc), std::vector<uint8_t>(100, 64));
}

TEST(ThresholdMap, TextPageGetsThresholdsBetweenInkAndPaper) {
  const Page clean = bintest::make_text_page(120, 80, 12, 5);
  bintest::ScanLook look;
  look.noise = 0;
  look.paper_hi = look.paper_lo = 210;
  look.ink = 40;
  const Page grey = bintest::degrade(clean, look);
  int32_t rc = -1;
  const std::vector<uint8_t> map = build(grey, 0, 128, 127, &rc);
  ASSERT_EQ(rc, 0);
  int32_t set = 0;
  for (uint8_t v : map) {
    if (!v) continue;
    ++set;
    EXPECT_GT(v, 40);
    EXPECT_LE(v, 210);
  }
  EXPECT_EQ(set, static_cast<int32_t>(map.size()));  // the fill reaches every cell
}
