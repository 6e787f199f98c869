/*
 * Checks the zone cut-outs pixel by pixel against a slow reference that decides from the outline
 * alone whether a page pixel belongs in the result. A test builds zones and edges in a pair of
 * pools, calls the cutter on a random page, and hands the returned rows to the comparison along
 * with the same outlines. The pools live in an inner block, so they are destroyed before a test
 * asks the allocator for its live blocks. Failures are provoked by making a chosen allocation
 * fail.
 */
#include "engine/pageanalysis/zone_image.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/records/zones.h"
#include "engine/bits/bitimage_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

using bitstest::Img;
using zeltest::MovingAllocator;

namespace {

struct Lists {
  RecordPool* zones;
  RecordPool* edges;
  Lists() : zones(zl_create_zone_list(MovingAllocator::table())), edges(zl_create_edge_list(MovingAllocator::table())) {}
  ~Lists() {
    pool_destroy(zones);
    pool_destroy(edges);
  }
  // A zone from its outline walk: (row, from x, to x) per horizontal edge.
  int16_t add(int32_t type, std::vector<std::array<int32_t, 3>> walk) {
    int16_t n = -1;
    EXPECT_EQ(0, zl_add_zone(zones, type, uint16_t(pool_count(zones)), &n));
    // The casts to 16 bits mean a walk can only hold coordinates from 0 to 65535.
    for (const auto& e : walk) EXPECT_EQ(0, zl_add_edge(zones, edges, uint16_t(n), uint16_t(e[0]), uint16_t(e[1]), uint16_t(e[2])));
    return n;
  }
};

// Even-odd reference: a pixel is inside when an odd number of the outline's edges lie at
// or above its row over its column.
bool inside(const std::vector<std::array<int32_t, 3>>& walk, int32_t x, int32_t y) {
  // With the U of the first test, column 50 meets its edges at rows 50 and 80: row 30 counts 0 and
  // is outside, row 60 counts 1 and is inside, row 80 counts 2 and is outside again.
  int32_t n = 0;
  for (const auto& e : walk) {
    // The walk's direction is dropped here, since only the covered columns matter for parity.
    const int32_t lo = std::min(e[1], e[2]), hi = std::max(e[1], e[2]);
    // The right end is exclusive, so two edges meeting at x = 41 count column 41 once.
    if (e[0] <= y && lo <= x && x < hi) ++n;
  }
  return n & 1;
}

Img random_page(int32_t w, int32_t h) {
  Img page(w, h);
  // The fixed seed repeats the same random sequence on every run, so a mismatch can be reproduced.
  std::mt19937 rng(5);
  bitstest::fill_random(page, rng, 128, 3);
  return page;
}

// The cut-out against the page and a set of outlines, pixel by pixel.
void expect_cut(const uint8_t* rows, int32_t height, int32_t bpr, const Img& page, int32_t x0, int32_t y0,
                const std::vector<std::vector<std::array<int32_t, 3>>>& outlines) {
  // Plain division rounds towards zero, so negative values need their own branch: 13 gives 8, and
  // -3 gives -8 rather than 0.
  const int32_t base = 8 * (x0 >= 0 ? x0 / 8 : -((7 - x0) / 8));
  int32_t wrong = 0;
  for (int32_t y = 0; y <= height; ++y)  // the extra row is white too
    for (int32_t c = 0; c < 8 * bpr; ++c) {
      const int32_t px = base + c, py = y0 + y;
      bool in = false;
      if (y < height)
        for (const auto& o : outlines) in = in || inside(o, px, py);
      // The range checks come first so that the page is not read for positions outside it.
      const bool want = in && px >= 0 && py >= 0 && px < page.w && py < page.h && page.get(px, py);
      const bool got = (rows[size_t(y) * size_t(bpr) + size_t(c >> 3)] >> (7 - (c & 7))) & 1;
      // Mismatches are summed and reported once, which keeps a bad cut from printing a failure per
      // pixel.
      wrong += want != got;
    }
  EXPECT_EQ(0, wrong);
}

}  // namespace

TEST(ZoneImage, CutsTheOutlineOutOfThePage) {
  MovingAllocator::reset();
  const Img page = random_page(160, 120);
  {
    Lists l;
    // A U notched from the top, a step-shaped outline, and a plain box, none byte-aligned.
    const std::vector<std::array<int32_t, 3>> u = {{20, 13, 41}, {50, 41, 59}, {20, 59, 91}, {80, 91, 13}};
    const std::vector<std::array<int32_t, 3>> step = {{5, 3, 30}, {9, 30, 47}, {30, 47, 20}, {40, 20, 3}};
    const std::vector<std::array<int32_t, 3>> box = {{100, 121, 150}, {117, 150, 121}};
    for (const auto& walk : {u, step, box}) {
      const int16_t n = l.add(0, walk);
      int32_t h = 0, bpr = 0;
      uint8_t* rows = bm_zone_image(MovingAllocator::table(), l.zones, n, l.edges, page.bits.data(), page.h, page.bpr, &h, &bpr);
      ASSERT_NE(nullptr, rows);
      // The record is looked up after the call, because the cut recomputes the zone's box.
      const ZoneRecord* z = zl_zone(l.zones, n);
      EXPECT_EQ(z->y1 - z->y0, h);
      // For the U, x runs from 13 to 91: bytes 1 to 11 are 11 bytes, padded to 12.
      EXPECT_EQ(4 * (((z->x1 - 1) / 8 - z->x0 / 8 + 1 + 3) / 4), bpr);
      expect_cut(rows, h, bpr, page, z->x0, z->y0, {walk});
      eng_block_free(MovingAllocator::table(), rows);
    }
  }
  EXPECT_EQ(0, MovingAllocator::live_blocks());
}

TEST(ZoneImage, OutlinesBeyondThePageStayWhite) {
  MovingAllocator::reset();
  const Img page = random_page(64, 40);
  {
    Lists l;
    // Only columns 40 to 63 and rows 30 to 39 of this box overlap the 64 x 40 page.
    const std::vector<std::array<int32_t, 3>> big = {{30, 40, 90}, {55, 90, 40}};
    const int16_t n = l.add(0, big);
    int32_t h = 0, bpr = 0;
    uint8_t* rows = bm_zone_image(MovingAllocator::table(), l.zones, n, l.edges, page.bits.data(), page.h, page.bpr, &h, &bpr);
    ASSERT_NE(nullptr, rows);
    expect_cut(rows, h, bpr, page, 40, 30, {big});
    eng_block_free(MovingAllocator::table(), rows);
  }
  EXPECT_EQ(0, MovingAllocator::live_blocks());
}

TEST(ZoneImage, GraphicZonesInOneImage) {
  MovingAllocator::reset();
  const Img page = random_page(200, 150);
  {
    Lists l;
    // Nonzero starting values show that the call itself writes the zeros.
    int32_t h = 7, bpr = 7;
    EXPECT_EQ(nullptr, bm_zones_image(MovingAllocator::table(), l.zones, l.edges, page.bits.data(), page.h, page.bpr, &h, &bpr));
    EXPECT_EQ(0, h);
    EXPECT_EQ(0, bpr);
    const std::vector<std::array<int32_t, 3>> a = {{10, 21, 60}, {40, 60, 21}};
    const std::vector<std::array<int32_t, 3>> b = {{50, 70, 130}, {90, 130, 100}, {120, 100, 70}};
    // This text zone covers the whole page, so counting it by mistake would change both the common
    // box and the pixels.
    const std::vector<std::array<int32_t, 3>> text = {{0, 0, 200}, {150, 200, 0}};
    l.add(1, a);
    l.add(0, text);
    l.add(1, b);
    uint8_t* rows = bm_zones_image(MovingAllocator::table(), l.zones, l.edges, page.bits.data(), page.h, page.bpr, &h, &bpr);
    ASSERT_NE(nullptr, rows);
    EXPECT_EQ(120 - 10, h);
    EXPECT_EQ(4 * (((130 - 1) / 8 - 21 / 8 + 1 + 3) / 4), bpr);
    // Rows 40 to 49 lie in the common box but in neither outline, so they must come out white.
    expect_cut(rows, h, bpr, page, 21, 10, {a, b});
    eng_block_free(MovingAllocator::table(), rows);
  }
  EXPECT_EQ(0, MovingAllocator::live_blocks());
}

TEST(ZoneImage, FailuresAreReported) {
  zeltest::ErrorCapture errors;
  MovingAllocator::reset();
  const Img page = random_page(64, 40);
  {
    Lists l;
    const int16_t n = l.add(0, {{2, 3, 30}, {20, 30, 3}});
    int32_t h = 0, bpr = 0;
    MovingAllocator::fail_at(0);  // the sort's key buffer
    EXPECT_EQ(nullptr, bm_zone_image(MovingAllocator::table(), l.zones, n, l.edges, page.bits.data(), page.h, page.bpr, &h, &bpr));
    EXPECT_TRUE(errors.has_code(339));
    errors.clear();
    // The sort's allocation is number 0 again and must succeed this time, so that the call gets as
    // far as the image.
    MovingAllocator::fail_at(1);  // the image block
    EXPECT_EQ(nullptr, bm_zone_image(MovingAllocator::table(), l.zones, n, l.edges, page.bits.data(), page.h, page.bpr, &h, &bpr));
    EXPECT_TRUE(errors.has_code(145));
    // The list holds a single zone, so index 5 names none; only the null result is checked.
    EXPECT_EQ(nullptr, bm_zone_image(MovingAllocator::table(), l.zones, 5, l.edges, page.bits.data(), page.h, page.bpr, &h, &bpr));
  }
  MovingAllocator::reset();
}
