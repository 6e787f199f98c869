/*
 * Checks the region reductions, the extent statistics and the non-text mask on small synthetic
 * pages. Random regions and boxes are reduced and compared byte for byte with a slow per-pixel
 * model, while fixed images pin down the factor 4 rule, the trimming of the extents and the effect
 * of the layout mode on the component list. The cases share a fixture that supplies the allocator,
 * the component pool, a layout context and a capture of error reports. Cases that reuse the pool
 * reset it or put its records back before the next round.
 */
#include "engine/pageanalysis/layout_reduce.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/bits/bitimage_testing.h"
#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using bitstest::Img;
using laytest::add_box;
using laytest::Context;
using laytest::Edge;
using laytest::Region;

class ReduceTest : public laytest::ListsTest {
 protected:
  Context ctx_;
  zeltest::ErrorCapture errors_;
};

// Per-pixel reference of the region reduction: the ink of each page byte inside the
// region (whole bytes when `minus`, less the columns of the covering components), made
// into reduced pixels by the factor's rule.
std::vector<uint8_t> reference(const Img& img, const std::vector<Edge>& edges, int32_t f, bool invert,
                               RecordPool* comps) {
  // The model works out each byte from single pixels, with no interval bounds, masks or active
  // list, so it shares little logic with the code under test.
  const int32_t width = 8 * img.bpr, rstride = lay_mask_stride(img.bpr, f);
  int32_t top = 32767, bottom = 0;
  for (const Edge& e : edges) top = std::min(top, e.y), bottom = std::max(bottom, e.y);
  std::vector<uint8_t> out(size_t(rstride) * size_t((img.h + f - 1) / f + 1), 0);
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t b = 0; b < img.bpr; ++b) {
      uint8_t v = 0;
      // One pixel inside the region is enough to take in the byte; with components its other
      // pixels then count as well, without them they are skipped below.
      bool touched = false;
      for (int32_t x = 8 * b; x < 8 * b + 8 && x < width; ++x) touched |= laytest::inside(edges, x, y);
      if (!touched) continue;
      for (int32_t k = 0; k < 8; ++k) {
        const int32_t x = 8 * b + k;
        if (!comps && !laytest::inside(edges, x, y)) continue;
        bool cleared = false;
        for (int16_t c = comps ? pool_first(comps) : -1; c >= 0; c = pool_next(comps, c)) {
          const ComponentBox* cb = lay_comp(comps, c);
          if (cb->kind != kCompRulingPiece && cb->kind != kCompTextStack && cb->x0 <= x && x < cb->x1 &&
              cb->y0 <= y && y < cb->y1)
            cleared = true;
        }
        // A pixel counts when its value differs from `invert`, which is black normally and white
        // when inverted.
        if (!cleared && (img.get(x, y) != invert)) v = uint8_t(v | (0x80 >> k));
      }
      uint8_t* row = out.data() + size_t(y / f) * rstride;
      auto set = [&](int32_t x) { row[x / 8] = uint8_t(row[x / 8] | (0x80 >> (x % 8))); };
      if (f == 8 && v) set(b);
      if (f == 4 && (v & 0xF0)) set(2 * b);
      if (f == 4 && v) set(2 * b + 1);
    }
  return out;
}

TEST_F(ReduceTest, RegionReductionAgreesWithPixels) {
  std::mt19937 rng(21);
  for (int32_t iter = 0; iter < 120; ++iter) {
    SCOPED_TRACE("case " + std::to_string(iter));
    Img img(16 + int32_t(rng() % 150), 8 + int32_t(rng() % 60));
    bitstest::fill_random(img, rng, 30 + int32_t(rng() % 100), 1 + int32_t(rng() % 5));
    // Factor, inversion and form follow the low three bits of the case number and the region shape
    // follows iter % 3, so 120 cases run each of the 24 combinations five times.
    const int32_t f = iter % 2 ? 4 : 8;
    const bool invert = (iter / 2) % 2, minus = (iter / 4) % 2;
    const std::vector<Edge> edges = laytest::random_region(rng, 8 * img.bpr, img.h, iter % 3);
    pool_reset(comps_);
    for (int32_t k = 0; minus && k < 6; ++k) {
      const int32_t x = int32_t(rng() % uint32_t(8 * img.bpr)), y = int32_t(rng() % uint32_t(img.h));
      // About half the boxes are plain; the other two kinds must leave the pixels under them
      // alone.
      const uint8_t kinds[] = {kCompPlain, kCompPlain, kCompRulingPiece, kCompTextStack};
      add_box(comps_, x, x + 1 + int32_t(rng() % 12), y, y + 1 + int32_t(rng() % 12), kinds[rng() % 4]);
    }
    Region region(edges);
    // The size is the same expression as in reference(), so the vectors can be compared whole, and
    // a stray write into the spare row shows up too.
    std::vector<uint8_t> got(size_t(lay_mask_stride(img.bpr, f)) * size_t((img.h + f - 1) / f + 1), 0);
    const int32_t r = minus ? bm_reduce_region_minus_boxes(at_, f, invert, comps_, img.data(), img.bpr,
                                                           region.zone(), region.edges, got.data())
                            : bm_reduce_region(at_, f, invert, img.data(), img.bpr, region.zone(), region.edges,
                                               got.data());
    ASSERT_EQ(r, 0);
    ASSERT_EQ(got, reference(img, edges, f, invert, minus ? comps_ : nullptr));
  }
  std::vector<uint8_t> out(16, 0);
  Img img(32, 8);
  Region region({{0, 0, 32}, {8, 32, 0}});
  // Factor 2 is refused before anything is allocated, so no report is expected.
  EXPECT_EQ(bm_reduce_region(at_, 2, 0, img.data(), img.bpr, region.zone(), region.edges, out.data()), -1);
  EXPECT_TRUE(errors_.reports().empty());
}

TEST_F(ReduceTest, FactorFourBytesAndNarrowBoxes) {
  Img img(32, 4);
  img.bits[0] = 0x80;  // left half: both reduced pixels
  img.bits[1] = 0x08;  // right half only: the right pixel
  img.bits[2] = 0x24;  // columns 18 and 21; a component one pixel wide clears only 18
  Region region({{0, 0, 32}, {4, 32, 0}});
  // Clearing column 18 turns 0x24 into 0x04, which has ink in the right half alone.
  add_box(comps_, 18, 19, 0, 4);
  std::vector<uint8_t> out(4, 0);
  ASSERT_EQ(bm_reduce_region_minus_boxes(at_, 4, 0, comps_, img.data(), img.bpr, region.zone(), region.edges,
                                         out.data()),
            0);
  EXPECT_EQ(out[0], 0x80 | 0x40 | 0x10 | 0x04);  // pixels 0, 1 (byte 0), 3 (byte 1), 5 (byte 2)
}

TEST_F(ReduceTest, ExtentsOfABar) {
  Img img(400, 20);
  for (int32_t x = 50; x < 350; ++x)
    for (int32_t y = 8; y < 11; ++y) img.set(x, y, true);
  // Starting at -1 shows that the results are written even when they come out as 0.
  int32_t mean = -1, spread = -1;
  ASSERT_EQ(bm_column_extents(at_, 0, img.data(), img.bpr, 40, 360, 5, 15, &mean, &spread), 0);
  // 297 columns of 3 rows (one trimmed at each end of the ink) over 320 - 2 x 1.
  EXPECT_EQ(mean, 2);
  // The box is 320 wide, so the cut is 320 / 8 = 40 rows.
  ASSERT_EQ(bm_row_extents(at_, 0, img.data(), img.bpr, 40, 360, 5, 15, &mean, &spread), 0);
  EXPECT_EQ(mean, 0);  // 40 rows trimmed at each end of 3: none left
  ASSERT_EQ(bm_row_extents(at_, 0, img.data(), img.bpr, 40, 360, 0, 20, &mean, &spread), 0);
  EXPECT_EQ(mean, 0);
  // White ink on the inverted page measures the same.
  for (auto& b : img.bits) b = uint8_t(~b);
  ASSERT_EQ(bm_column_extents(at_, 1, img.data(), img.bpr, 40, 360, 5, 15, &mean, &spread), 0);
  EXPECT_EQ(mean, 2);
  // Against the rounded mean of 2 each of the 297 columns is off by 1, and 297 / 318 rounds down
  // to 0.
  EXPECT_EQ(spread, 0);
}

TEST_F(ReduceTest, RulesAndWideComponentsLeaveTheList) {
  Img img(1024, 200);
  auto bar = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) img.set(x, y, true);
    return add_box(comps_, x0, x1, y0, y1);
  };
  // It goes in both modes: in mode 0 for its width of 600, above 512, and in mode 1 already for
  // its mean extent of 2, below 12.
  const int16_t wide = bar(10, 610, 20, 23);     // 3 x 600: too wide to be text
  // At 300 wide it passes the width limit. In mode 1 its mean extent is 299 * 5 / 300 = 4, so it
  // is marked as a rule.
  const int16_t rule = bar(10, 310, 60, 65);     // 5 x 300: a flat rule in the first mode only
  const int16_t letter = bar(400, 420, 100, 130);
  for (int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    // The first round removes records, so they are claimed back under their old indices and their
    // kinds reset before the next one.
    for (int16_t c : {wide, rule, letter})
      if (!zl_pool_in_use(comps_, c)) {
        ASSERT_EQ(pool_claim_index(comps_, c), 1);
      }
    for (int16_t c : {wide, rule, letter}) lay_comp(comps_, c)->kind = kCompPlain;
    ctx_.params.asian_layout = int16_t(mode);
    BitImage page{img.data(), int16_t(img.h), int16_t(img.w), int16_t(img.bpr), 300, 0};
    BitImage* reduced = bm_reduce(at_, 4, img.h, img.w, img.bpr, 300);
    Region region({{0, 0, img.w}, {img.h, img.w, 0}});
    ASSERT_EQ(lay_nontext_mask(ctx_.get(), 0, &page, region.zone(), region.edges, comps_, reduced), 0);
    EXPECT_FALSE(zl_pool_in_use(comps_, wide));
    EXPECT_EQ(zl_pool_in_use(comps_, rule), mode == 0);
    EXPECT_TRUE(zl_pool_in_use(comps_, letter));
    // What leaves the list is not text and shows in the mask; the listed letter does not.
    auto px = [&](int32_t x, int32_t y) { return (reduced->rows[y * reduced->bytes_per_row + x / 8] >> (7 - x % 8)) & 1; };
    // Reduced pixels stand for 4 x 4 page pixels: (50, 5) is page (200, 20) in the wide bar, (50,
    // 15) is (200, 60) in the rule and (102, 28) is (408, 112) in the letter.
    EXPECT_EQ(px(50, 5), 1);
    EXPECT_EQ(px(50, 15), mode);
    EXPECT_EQ(px(102, 28), 0);
    eng_block_free(at_, reduced);
  }
}

}  // namespace
