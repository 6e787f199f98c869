/*
 * Checks run extraction and the component tracer against slow pixel-by-pixel references on random
 * bitmaps, then against small hand-made cases. For the tracer, a flood fill supplies the expected
 * components, the same size rules as the filter sort them into kept, erased and dropped, and both
 * the box list and the painted bitmap are compared. The tracer tests share a fixture whose
 * allocator counts live blocks, so a test must destroy its lists before it ends. The random
 * generators have fixed seeds, which makes a failing iteration repeatable.
 */
#include "engine/bits/runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "engine/bits/bitimage_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using bitstest::Img;
using zeltest::MovingAllocator;

// Walks the stretch one pixel at a time and records each column where the colour flips, then the
// end column. A first pixel of the other colour records x itself, matching the empty leading run
// of the real list.
std::vector<int32_t> reference_runs(const Img& img, int32_t y, int32_t colour, int32_t x, int32_t n) {
  std::vector<int32_t> out;
  int32_t c = colour;
  for (int32_t i = x; i < x + n; ++i)
    if (int32_t(img.get(i, y)) != c) {
      out.push_back(i);
      c ^= 1;
    }
  if (n > 0) out.push_back(x + n);
  return out;
}

TEST(RowRuns, MatchesPixelsOnRandomStretches) {
  std::mt19937 rng(1);
  for (int iter = 0; iter < 3000; ++iter) {
    Img img(int32_t(1 + rng() % 300), 1);
    bitstest::fill_random(img, rng, int32_t(rng() % 256), int32_t(1 + rng() % 40));
    int32_t x = int32_t(rng() % uint32_t(img.w));
    // Ranges from 0 to w - x, so the stretch can reach the last column but not pass it.
    int32_t n = int32_t(rng() % uint32_t(img.w - x + 1));
    int32_t colour = int32_t(rng() % 2);
    // The row alone in an exactly sized buffer: the extraction reads only its stretch.
    if (n == 0) continue;
    // Holds just the bytes the stretch touches: x 13 and n 10 cover columns 13..22, which are
    // bytes 1 and 2. A read outside them would leave the vector.
    std::vector<uint8_t> row(img.bits.begin() + (x >> 3), img.bits.begin() + ((x + n - 1) >> 3) + 1);
    std::vector<int32_t> runs(size_t(n) + 1);
    // Column x of the row lies in its first byte: pass the stretch's own bits.
    int32_t cnt = bm_row_runs(colour, row.data(), x & 7, n, runs.data());
    // Turns buffer columns back into image columns: for x 13 the call started at column 5, so 8 is
    // added.
    for (auto& r : runs) r += x - (x & 7);
    runs.resize(size_t(cnt));
    ASSERT_EQ(runs, reference_runs(img, 0, colour, x, n)) << iter;
  }
}

TEST(RowRuns, EdgeCases) {
  Img img(64, 1);
  int32_t runs[70];
  EXPECT_EQ(bm_row_runs(0, img.data(), 5, 0, runs), 0);
  // An all-white stretch has no change, leaving only the end column 3 + 40.
  EXPECT_EQ(bm_row_runs(0, img.data(), 3, 40, runs), 1);
  EXPECT_EQ(runs[0], 43);
  img.set(3, 0, true);
  EXPECT_EQ(bm_row_runs(0, img.data(), 3, 40, runs), 3);
  EXPECT_EQ(runs[0], 3);  // starts with the other colour
  EXPECT_EQ(runs[1], 4);
  EXPECT_EQ(runs[2], 43);
  EXPECT_EQ(kRunTables.leading_white[0x00], 8);
  EXPECT_EQ(kRunTables.leading_white[0x01], 7);
  EXPECT_EQ(kRunTables.leading_white[0x03], 6);
  EXPECT_EQ(kRunTables.leading_black[0xBF], 1);
  EXPECT_EQ(kRunTables.leading_black[0xFE], 7);
  // Position 3 splits a byte into 0xFF >> 3 = 0x1F on the right and its complement 0xE0 on the
  // left.
  EXPECT_EQ(kRunTables.right_mask[3], 0x1F);
  EXPECT_EQ(kRunTables.left_mask[3], 0xE0);
}

TEST(RowRuns, FullWidthAlternatingRowFitsTheRunListCapacity) {
  const int32_t bpr = 320;  // 2560 pixels
  std::vector<uint8_t> row(bpr, 0xAA);  // black first: the white run before it is empty
  std::vector<int32_t> runs(size_t(bm_run_list_capacity(bpr)));
  // Starting from white, the entries are 0, 1, 2 and so on up to 2560, which is 2561 of them; the
  // capacity is 2562.
  EXPECT_EQ(bm_row_runs(0, row.data(), 0, 8 * bpr, runs.data()), 8 * bpr + 1);
  EXPECT_EQ(runs[0], 0);
  EXPECT_EQ(runs[size_t(8 * bpr)], 8 * bpr);
}

// ----- tracer -----

struct Box {
  int32_t x0, x1, y0, y1, pixels;
  // Order and equality leave out `pixels`, because a TraceBox carries no count and list_boxes()
  // fills in 0.
  bool operator<(const Box& o) const { return std::tie(x0, x1, y0, y1) < std::tie(o.x0, o.x1, o.y0, o.y1); }
  bool operator==(const Box& o) const { return std::tie(x0, x1, y0, y1) == std::tie(o.x0, o.x1, o.y0, o.y1); }
};

// Components of `colour` (0 black, 1 white) by flood fill, 8-connected, in the rectangle.
std::vector<std::vector<std::pair<int32_t, int32_t>>> flood(const Img& img, int32_t colour, int32_t x0, int32_t x1,
                                                             int32_t y0, int32_t y1) {
  std::vector<int32_t> seen(size_t(img.w) * img.h, 0);
  std::vector<std::vector<std::pair<int32_t, int32_t>>> comps;
  bool want = colour == 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      if (img.get(x, y) != want || seen[size_t(y) * img.w + x]) continue;
      comps.emplace_back();
      std::vector<std::pair<int32_t, int32_t>> stack{{x, y}};
      // Marked when pushed, not when popped, so a pixel enters the stack once and the component
      // size is exact.
      seen[size_t(y) * img.w + x] = 1;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        comps.back().push_back({px, py});
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            int32_t nx = px + dx, ny = py + dy;
            // Neighbours outside the rectangle are ignored, as the tracer never sees them: parts
            // joined only out there count as separate components.
            if (nx < x0 || nx >= x1 || ny < y0 || ny >= y1) continue;
            if (img.get(nx, ny) != want || seen[size_t(ny) * img.w + nx]) continue;
            seen[size_t(ny) * img.w + nx] = 1;
            stack.push_back({nx, ny});
          }
      }
    }
  return comps;
}

Box box_of(const std::vector<std::pair<int32_t, int32_t>>& c) {
  // Starts from an inverted box, so the first pixel sets all four sides; adding 1 to x and y makes
  // the far ends exclusive.
  Box b{1 << 30, -1, 1 << 30, -1, int32_t(c.size())};
  for (auto [x, y] : c) {
    b.x0 = std::min(b.x0, x);
    b.x1 = std::max(b.x1, x + 1);
    b.y0 = std::min(b.y0, y);
    b.y1 = std::max(b.y1, y + 1);
  }
  return b;
}

struct SizeFilter {
  int32_t erase_at_most;  // pixels
  int32_t drop_wider_than;
  int calls = 0;
};

// Width is tested first, so a wide component is dropped whatever its size. Since pixels only grow,
// the answer never returns to 1 after a 0, and the tracer can release stored runs early.
int32_t size_filter(void* user, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t pixels) {
  auto* f = static_cast<SizeFilter*>(user);
  ++f->calls;
  if (x1 - x0 > f->drop_wider_than) return 2;
  return pixels <= f->erase_at_most ? 1 : 0;
}

std::vector<Box> list_boxes(RecordPool* p) {
  std::vector<Box> out;
  for (int16_t i = pool_first(p); i >= 0; i = pool_next(p, i)) {
    auto* b = static_cast<TraceBox*>(pool_item(p, i));
    out.push_back({b->x0, b->x1, b->y0, b->y1, 0});
  }
  return out;
}

// Resets the allocator before each test and expects no live block after it, so a leak in the
// tracer or a forgotten pool_destroy() fails the test.
class TracerTest : public ::testing::Test {
 protected:
  void SetUp() override { MovingAllocator::reset(); }
  void TearDown() override { EXPECT_EQ(MovingAllocator::live_blocks(), 0); }
  const AllocatorTable* at() { return MovingAllocator::table(); }
  zeltest::ErrorCapture errors;
};

TEST_F(TracerTest, MatchesFloodFillWithKeepEraseAndDrop) {
  std::mt19937 rng(8);
  for (int iter = 0; iter < 300; ++iter) {
    Img img(int32_t(8 + rng() % 80), int32_t(1 + rng() % 40));
    bitstest::fill_random(img, rng, int32_t(30 + rng() % 160), int32_t(1 + rng() % 4));
    // The extra 1 keeps the rectangle at least one column wide, and x1 is at most the image width.
    int32_t x0 = int32_t(rng() % uint32_t(img.w)), x1 = x0 + 1 + int32_t(rng() % uint32_t(img.w - x0));
    int32_t y0 = int32_t(rng() % uint32_t(img.h)), y1 = y0 + 1 + int32_t(rng() % uint32_t(img.h - y0));
    int32_t colour = int32_t(rng() % 2);
    // Monotone filter: erase small ones, drop wide ones (width only grows), keep others.
    SizeFilter f{int32_t(rng() % 6), int32_t(5 + rng() % 40)};
    // Saved because the tracer paints into the image it is given.
    Img before = img;
    RecordPool* list = bm_components_from_runs(at(), img.data(), img.bpr, x0, x1, y0, y1, colour, size_filter, &f);
    ASSERT_NE(list, nullptr);
    std::vector<Box> expect;
    Img painted = before;
    for (const auto& c : flood(before, colour, x0, x1, y0, y1)) {
      Box b = box_of(c);
      // Same order as size_filter: width first, then size. With these limits a component over the
      // width limit spans at least 6 columns, hence at least 6 pixels, and could not be small
      // enough to erase anyway.
      if (b.x1 - b.x0 > f.drop_wider_than) continue;
      if (b.pixels <= f.erase_at_most) {
        // Erased black becomes white and erased white becomes black.
        for (auto [x, y] : c) painted.set(x, y, colour == 1);
      } else {
        expect.push_back(b);
      }
    }
    std::vector<Box> got = list_boxes(list);
    // Listed from the last completed to the first: bottom rows never increase.
    for (size_t i = 1; i < got.size(); ++i) ASSERT_GE(got[i - 1].y1, got[i].y1);
    // Sorted on both sides, since the flood fill finds components by first pixel and the tracer
    // lists them by completion.
    std::sort(got.begin(), got.end());
    std::sort(expect.begin(), expect.end());
    ASSERT_EQ(got, expect) << iter;
    // Compares the entire bitmap, so paint outside the rectangle or on a neighbour is caught too.
    ASSERT_EQ(img.bits, painted.bits) << iter;
    pool_destroy(list);
  }
}

TEST_F(TracerTest, CornerTouchUShapeAndCentres) {
  Img img(32, 8);
  img.set(1, 1, true);
  img.set(2, 2, true);  // corner touch: one component
  img.set(10, 1, true);
  img.set(12, 2, true);  // two apart: two
  for (int32_t y = 3; y < 7; ++y) {
    img.set(20, y, true);
    img.set(24, y, true);
  }
  for (int32_t x = 20; x <= 24; ++x) img.set(x, 7, true);  // U joined at the bottom
  // No component has 0 pixels or is wider than 1000 here, so all are kept.
  SizeFilter keep{0, 1000};
  RecordPool* list = bm_components_from_runs(at(), img.data(), img.bpr, 0, 32, 0, 8, 0, size_filter, &keep);
  ASSERT_NE(list, nullptr);
  std::vector<Box> got = list_boxes(list);
  ASSERT_EQ(got.size(), 4u);
  // The legs start as two groups and merge only in row 7, where the bottom bar touches both.
  EXPECT_EQ(got[0], (Box{20, 25, 3, 8, 0}));  // completed last, listed first
  int16_t centres[8];
  int32_t count = 0;
  EXPECT_EQ(bm_component_centres(list, 32, &count, centres), 0);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(centres[3], 22);  // walked from the last record
  EXPECT_EQ(bm_component_centres(list, 2, &count, centres), 0);
  EXPECT_EQ(count, 2);
  int16_t middles[4];
  EXPECT_EQ(bm_component_middles(list, 4, &count, middles), 0);
  // The U is first in the list and so last in the walk: (3 + 8) / 2 = 5.
  EXPECT_EQ(middles[3], 5);
  EXPECT_EQ(bm_component_centres(nullptr, 4, &count, centres), -1);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(bm_component_centres(list, 0, &count, centres), -1);
  EXPECT_EQ(bm_boxes_count(list), 4);
  TraceBox b{};
  // Fetched by record index, which pool_first() supplies; the first listed box is the U.
  EXPECT_EQ(bm_boxes_get(list, pool_first(list), &b), 0);
  EXPECT_EQ(b.x0, 20);
  RecordPool* copy = pool_create(at(), 16, int16_t(sizeof(TraceBox)));
  EXPECT_EQ(bm_boxes_append(copy, list), 0);
  EXPECT_EQ(list_boxes(copy), list_boxes(list));
  pool_destroy(copy);
  pool_destroy(list);
}

TEST_F(TracerTest, FullWidthAlternatingRowsAndStripes) {
  // Every other pixel black over the whole stride (dither): n + 1 run entries a row.
  Img img(2560, 3, 320);
  std::fill(img.bits.begin(), img.bits.end(), 0xAA);
  SizeFilter keep{0, 100000};
  RecordPool* list = bm_components_from_runs(at(), img.data(), img.bpr, 0, 2560, 0, 3, 0, size_filter, &keep);
  ASSERT_NE(list, nullptr);
  // Set pixels sit in the same even columns in each row with a gap of one between them, so they
  // form 2560 / 2 = 1280 separate stripes.
  EXPECT_EQ(bm_boxes_count(list), 1280);
  pool_destroy(list);
}

TEST_F(TracerTest, FailuresReportAndFreeEverything) {
  std::mt19937 rng(3);
  Img img(200, 60);
  bitstest::fill_random(img, rng, 100, 3);
  // The image has 12000 pixels, well under the erase limit, so no group is ever kept and run
  // storage has to grow as well.
  SizeFilter erase{1000000, 100000};  // everything erased: runs are kept to the end
  // Moves the failing allocation along with k. A call may also succeed, so the test accepts a list
  // or a report, and in both cases demands that nothing stays allocated.
  for (int32_t k = 0; k < 12; ++k) {
    Img copy = img;
    errors.clear();
    MovingAllocator::fail_at(k);
    RecordPool* list = bm_components_from_runs(at(), copy.data(), copy.bpr, 0, 200, 0, 60, 0, size_filter, &erase);
    // Disarmed before the checks, so the injected failure stays confined to the traced call.
    MovingAllocator::fail_at(-1);
    if (list) {
      pool_destroy(list);
    } else {
      EXPECT_FALSE(errors.reports().empty()) << k;
    }
    EXPECT_EQ(MovingAllocator::live_blocks(), 0) << k;
  }
}

}  // namespace
