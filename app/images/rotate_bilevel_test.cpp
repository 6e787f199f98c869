/*
 * Tests the 1-bit rotation on pages drawn in memory, mostly through rot_rotate_bilevel. The
 * rotated helper sizes the destination with rot_bilevel_size, so those tests run with no spare row
 * or column. Results are judged by black pixel counts, by bounding boxes and by comparison with a
 * simple rotation that moves each pixel on its own. The progress calls show which path was taken,
 * since the shear path adds steps for its byte columns.
 */
#include "app/images/rotate_bilevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/images/deskew_test_page.h"

using namespace deskewtest;

namespace {

// The progress callback has no context argument, so the calls are gathered in this shared list; a
// test has to clear it before recording.
std::vector<std::pair<int32_t, int32_t>> g_progress;
void record_progress(int32_t done, int32_t total) { g_progress.push_back({done, total}); }

int32_t rotate(const Bits& src, int32_t slope, int32_t den, Bits& dst, RotProgress progress = nullptr) {
  return rot_rotate_bilevel(slope, den, src.rows.data(), src.height, src.width, src.stride, dst.rows.data(),
                            dst.height, dst.width, dst.stride, progress);
}

// With a denominator of 512 the slope passes through normalisation unchanged, so s must lie within
// -96..96.
Bits rotated(const Bits& src, int32_t s) {
  const RotBilevelSize z = rot_bilevel_size(s, src.height, src.width);
  Bits out(z.width, z.height);
  EXPECT_EQ(0, rotate(src, s, 512, out));
  return out;
}

// The square includes (x, y) itself. At a page border it asks for coordinates such as -1, so it
// relies on Bits::get accepting positions outside the page.
bool any_black_near(const Bits& b, int32_t x, int32_t y, int32_t reach) {
  for (int32_t dy = -reach; dy <= reach; ++dy)
    for (int32_t dx = -reach; dx <= reach; ++dx)
      if (b.get(x + dx, y + dy)) return true;
  return false;
}

// Per-pixel reference rotation: every black pixel moved on its own by the shear pair
// x' = x + X0 + trunc(-s*y/512), y' = y + Y0 + trunc(s*x'/512).
Bits reference_rotation(const Bits& src, int32_t s) {
  const RotBilevelSize z = rot_bilevel_size(s, src.height, src.width);
  Bits ref(z.width, z.height);
  for (int32_t y = 0; y < src.height; ++y)
    for (int32_t x = 0; x < src.width; ++x)
      if (src.get(x, y)) {
        // The second shear uses the shifted column xr, not x, in the same order as the code under
        // test.
        const int32_t xr = x + z.x0 + (-s * y) / 512;
        ref.set(xr, y + z.y0 + (s * xr) / 512);
      }
  return ref;
}

// Every reference pixel has ink within `reach` in the rotation and the other way round.
void expect_matches_reference(const Bits& src, const Bits& dst, int32_t s, int32_t reach) {
  const Bits ref = reference_rotation(src, s);
  ASSERT_EQ(ref.width, dst.width);
  ASSERT_EQ(ref.height, dst.height);
  // Misses are reference pixels with no ink nearby, strays are ink with no reference pixel nearby.
  // Both are needed: an all-black page would have no misses and an empty one no strays.
  int32_t misses = 0, strays = 0;
  for (int32_t y = 0; y < ref.height; ++y)
    for (int32_t x = 0; x < ref.width; ++x) {
      if (ref.get(x, y)) misses += !any_black_near(dst, x, y, reach);
      if (dst.get(x, y)) strays += !any_black_near(ref, x, y, reach);
    }
  EXPECT_EQ(0, misses) << "slope " << s;
  EXPECT_EQ(0, strays) << "slope " << s;
}

// The rules are long enough to be sheared at all the slopes used. The 60 x 50 block on its own
// changes sides: 60 * 7 = 420 is below the limit of 512, 60 * 20 = 1200 above it.
Bits page_with_rules() {
  Bits b = make_text_page(900, 700, 17).bits;
  b.fill(60, 30, 840, 33);   // a long rule
  b.fill(40, 60, 42, 660);   // a tall rule
  b.fill(700, 600, 760, 650);  // a block
  return b;
}

}  // namespace

TEST(RotateBilevel, RotatedSizeExample) {
  // By hand: 800 * 40 / 512 = 62.5 gives e = 62, a width of 1062 needs 136 bytes, and 40 * 136 * 8
  // / 512 = 85 rows are added.
  const RotBilevelSize z = rot_bilevel_size(-40, 800, 1000);
  EXPECT_EQ(62, z.e);
  EXPECT_EQ(1062, z.width);
  EXPECT_EQ(136, z.stride);
  EXPECT_EQ(85, z.g);
  EXPECT_EQ(885, z.height);
  EXPECT_EQ(0, z.x0);
  EXPECT_EQ(85, z.y0);
  // The 1-bit detector's example: slope -40 on 2000 x 3000.
  const RotBilevelSize d = rot_bilevel_size(-40, 3000, 2000);
  EXPECT_EQ(2234, d.width);
  EXPECT_EQ(280, d.stride);
  EXPECT_EQ(3175, d.height);

  Bits src(1000, 800);
  src.fill(10, 10, 20, 20);
  // One row short of the required 885; the pattern filled in next would reveal even a single
  // write.
  Bits small(1062, 884);
  std::fill(small.rows.begin(), small.rows.end(), uint8_t(0x5A));
  EXPECT_EQ(-2, rotate(src, -40, 512, small));
  for (uint8_t v : small.rows) ASSERT_EQ(0x5A, v);  // untouched
  Bits fits(1062, 885);
  EXPECT_EQ(0, rotate(src, -40, 512, fits));
}

TEST(RotateBilevel, SlopeAndStrideChecks) {
  Bits src(800, 50);
  Bits dst(1000, 260);
  EXPECT_EQ(-1, rotate(src, 97, 512, dst));
  // 194 * 512 / 1024 = 97, just past the limit, while -192 / 1024 further down lands exactly on
  // -96.
  EXPECT_EQ(-1, rotate(src, 194, 1024, dst));
  EXPECT_EQ(-1, rotate(src, 1, 0, dst));
  EXPECT_EQ(0, rotate(src, 96, 512, dst));
  EXPECT_EQ(0, rotate(src, -192, 1024, dst));
  // Strides: 800 pixels need 100 bytes.
  std::vector<uint8_t> rows(100 * 50);
  EXPECT_EQ(0, rot_rotate_bilevel(0, 512, src.rows.data(), 50, 800, 100, rows.data(), 50, 800, 100, nullptr));
  EXPECT_EQ(-2, rot_rotate_bilevel(0, 512, src.rows.data(), 50, 800, 100, rows.data(), 50, 800, 99, nullptr));
  EXPECT_EQ(-2, rot_rotate_bilevel(0, 512, src.rows.data(), 50, 800, 99, rows.data(), 50, 800, 100, nullptr));
}

TEST(RotateBilevel, SlopeZeroCopiesWithWhitePadding) {
  Bits src(21, 5);
  // The pattern also fills the padding. 21 pixels end five bits into the third byte, and the copy
  // carries that byte over whole, so 0xC3 is expected there as well.
  for (uint8_t& v : src.rows) v = 0xC3;
  Bits dst(64, 9);
  std::fill(dst.rows.begin(), dst.rows.end(), uint8_t(0xFF));
  g_progress.clear();
  ASSERT_EQ(0, rotate(src, 0, 512, dst, record_progress));
  for (int32_t y = 0; y < dst.height; ++y)
    for (int32_t k = 0; k < dst.stride; ++k)
      EXPECT_EQ(y < 5 && k < 3 ? 0xC3 : 0, dst.rows[size_t(y) * dst.stride + size_t(k)]) << y << "," << k;
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 1}}), g_progress);
}

TEST(RotateBilevel, SmallComponentsMoveWhole) {
  Bits src(300, 200);
  // 10 * 20 = 200 stays below 512, so the square is moved as one piece.
  src.fill(200, 150, 210, 160);
  const Bits out = rotated(src, 20);
  EXPECT_EQ(100, out.black());
  // Still a perfect 10 x 10 square somewhere.
  int32_t x0 = out.width, y0 = out.height, x1 = 0, y1 = 0;
  // x1 and y1 are exclusive. A 10 x 10 box around exactly 100 black pixels has no holes.
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x)
      if (out.get(x, y)) x0 = std::min(x0, x), x1 = std::max(x1, x + 1), y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
  EXPECT_EQ(10, x1 - x0);
  EXPECT_EQ(10, y1 - y0);
}

TEST(RotateBilevel, LargeComponentsAreSheared) {
  // A rule 2000 long and 3 high steps down about every 25 pixels.
  Bits rule(2100, 40);
  rule.fill(50, 10, 2050, 13);
  const Bits out = rotated(rule, 20);
  // 2000 x 3 pixels: shearing may neither lose ink nor lay two pixels on the same spot.
  EXPECT_EQ(6000, out.black());
  const RotBilevelSize z = rot_bilevel_size(20, 40, 2100);
  for (int32_t x = 60; x < 2040; x += 97) {
    int32_t top = -1;
    for (int32_t y = 0; y < out.height && top < 0; ++y)
      if (out.get(x + z.x0, y)) top = y;
    // Row 10 gets no sideways shift of its own (200 / 512 = 0), so column x lands at x + x0. The
    // tolerance covers truncation and the eight pixels of a byte dropping together.
    EXPECT_NEAR(10 + 20.0 * (x + z.x0) / 512, top, 1.5) << x;
  }
  // A rule 30 rows high becomes large while still open and is drawn row by row: its top
  // and bottom rows end up a column apart.
  Bits tall(200, 40);
  // 30 * 20 = 600 passes the limit of 512. Rows from 26 on shift one pixel further left than the
  // first.
  tall.fill(100, 0, 102, 30);
  const Bits t = rotated(tall, 20);
  EXPECT_EQ(60, t.black());
  int32_t first_row_x = -1, last_row_x = -1;
  for (int32_t y = 0; y < t.height; ++y)
    for (int32_t x = 0; x < t.width; ++x)
      if (t.get(x, y)) {
        if (first_row_x < 0) first_row_x = x;
        last_row_x = x;
        break;
      }
  EXPECT_EQ(first_row_x - 1, last_row_x);
}

TEST(RotateBilevel, PathsByProgressTotals) {
  Bits src(300, 600);
  src.fill(10, 10, 20, 20);
  Bits dst(400, 700);
  g_progress.clear();
  // 32 is the last slope for the component path and 33 the first for the shear path. In the second
  // list {3, 4} appears twice: once when the rows end and again at the first byte column.
  ASSERT_EQ(0, rotate(src, 32, 512, dst, record_progress));
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}), g_progress);
  g_progress.clear();
  ASSERT_EQ(0, rotate(src, 33, 512, dst, record_progress));  // rows then byte columns: 3 + 1
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {3, 4}, {4, 4}}),
            g_progress);
}

TEST(RotateBilevel, BothPathsMatchPerPixelReference) {
  const Bits src = page_with_rules();
  for (int32_t s : {7, 20, -27, 32, -32}) expect_matches_reference(src, rotated(src, s), s, 1);  // components
  for (int32_t s : {33, 40, -60, 64, -64}) expect_matches_reference(src, rotated(src, s), s, 1);  // shears
  // Beyond 73/512 the 8 pixels of a byte column drop by more than a row.
  for (int32_t s : {90, -96}) expect_matches_reference(src, rotated(src, s), s, 2);
}

TEST(RotateBilevel, ShearPathKeepsEveryPixel) {
  Bits src = page_with_rules();
  // Both shears only move bits, whole rows sideways and whole byte columns down, so the count must
  // match exactly.
  for (int32_t s : {40, -77, 96}) EXPECT_EQ(src.black(), rotated(src, s).black()) << s;
  // Padding bits beyond the width carry no ink into the turned page.
  Bits odd(13, 20);
  odd.fill(0, 0, 13, 20);
  // 0x07 sets the three bits behind pixel 13; only the 13 * 20 = 260 real pixels may arrive.
  for (int32_t y = 0; y < 20; ++y) odd.rows[size_t(y) * odd.stride + 1] |= 0x07;
  EXPECT_EQ(260, rotated(odd, 50).black());
}
