/*
 * Checks skew estimation, the image shear and its inverse, box and block mapping, and list turns
 * on made-up data with known answers. Estimation reads letter boxes laid out at a chosen slope.
 * The shear is compared with a prediction worked out pixel by pixel and is then undone. The
 * mapping tests take boxes into the sheared frame and back with the same slope, height and stride,
 * since the margins depend on them. Box tests work on the fixture's comps_ list, while images come
 * straight from the block allocator and are freed by the test that made them.
 */
#include "engine/pageanalysis/layout_skew.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using laytest::add_box;
using laytest::Context;
using zeltest::MovingAllocator;

// TearDown of the base fixture expects no live block, so a test that makes an image has to free
// it, also after a failed shear.
class SkewTest : public laytest::ListsTest {
 protected:
  // Lines of letter-sized boxes whose bottoms follow the slope (a positive slope rises to
  // the right: rows go up by slope / 512 per column); two heights of letters.
  void text_at_slope(int32_t slope) {
    pool_reset(comps_);
    for (int32_t line = 0; line < 12; ++line)
      for (int32_t k = 0; k < 50; ++k) {
        // The displacement is subtracted: at slope 44 the last letter, x = 1824, lies 44 * 1824 /
        // 512 = 156 rows higher than at slope 0. That puts its base at 44 on the first line, and
        // at slope -44 the lowest base is 970 + 156 = 1126, so the boxes stay inside rows 0..1200.
        const int32_t x = 60 + 36 * k, base = 200 + 70 * line - dsk_slope_offset(slope, x);
        // Every third letter is 34 high instead of 24, and the pattern shifts by one letter from
        // line to line.
        const int32_t tall = (k * 7 + line) % 3 == 0 ? 10 : 0;
        add_box(comps_, x, x + 24, base - 24 - tall, base);
      }
  }
  // An image of eng_block_alloc with random ink.
  BitImage* image(int32_t h, int32_t p, std::mt19937& rng) {
    auto* img = static_cast<BitImage*>(eng_block_alloc(at_, int32_t(sizeof(BitImage)) + h * p));
    img->rows = reinterpret_cast<uint8_t*>(img) + sizeof(BitImage);
    img->height = int16_t(h), img->width = int16_t(8 * p), img->bytes_per_row = int16_t(p);
    img->resolution = 300, img->reserved = 0;
    for (int32_t i = 0; i < h * p; ++i) img->rows[i] = uint8_t(rng() % 7 == 0 ? rng() : 0);
    return img;
  }
  Context ctx_;
  zeltest::ErrorCapture errors_;
};

bool pixel(const BitImage* img, int32_t x, int32_t y) {
  // Bit 7 is the leftmost pixel of a byte: x = 10 reads byte 1 and shifts by 7 - 2 = 5.
  return (img->rows[size_t(y) * img->bytes_per_row + size_t(x / 8)] >> (7 - x % 8)) & 1;
}

TEST_F(SkewTest, EstimatesTheSlopeOfTextLines) {
  // About -5 to +5 degrees (tan 5 deg x 512 = 44.8).
  for (int32_t slope : {-44, -30, -9, -1, 0, 2, 13, 27, 44}) {
    SCOPED_TRACE(slope);
    text_at_slope(slope);
    // 99 is beyond any slope the estimate can return, so a result that was not written fails the
    // comparison.
    int32_t got = 99;
    ASSERT_EQ(dsk_estimate_skew(ctx_.get(), comps_, 0, 2000, 0, 1200, &got), 0);
    // Slope 13 needs both stages: the nearest coarse candidate is 12, and its neighbours 9..15
    // contain 13.
    EXPECT_NEAR(got, slope, 1);
  }
  // Past the candidates' reach the refinement ends at 64 + 3.
  text_at_slope(80);
  int32_t got = 0;
  ASSERT_EQ(dsk_estimate_skew(ctx_.get(), comps_, 0, 2000, 0, 1500, &got), 0);
  EXPECT_EQ(got, 67);
  // No component that qualifies (small, flat or not plain): slope 0.
  pool_reset(comps_);
  // The three boxes fail for different reasons: 4 x 4 is too small, 300 x 6 too flat, and the
  // third has letter size but the wrong kind.
  add_box(comps_, 10, 14, 10, 14);
  add_box(comps_, 100, 400, 10, 16);
  add_box(comps_, 500, 520, 30, 60, kCompNotText);
  got = 5;
  ASSERT_EQ(dsk_estimate_skew(ctx_.get(), comps_, 0, 2000, 0, 1200, &got), 0);
  EXPECT_EQ(got, 0);
}

TEST_F(SkewTest, ShearMovesPixelsByTheSlopeAndUnshearBringsThemBack) {
  std::mt19937 rng(5);
  BitImage* img = image(100, 4, rng);
  EXPECT_EQ(dsk_shear_image(0, at_, img), img);
  // Slope 32 is one pixel in 16, so the last of the 100 rows is displaced by 99 * 32 / 512 = 6
  // pixels and the 32 columns no longer fit in 4 bytes. The result replaces img because the block
  // may have moved.
  img = dsk_shear_image(32, at_, img);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->height, 103);
  EXPECT_EQ(img->bytes_per_row, 6);
  eng_block_free(at_, img);

  for (int32_t s : {-100, -64, -37, -5, 3, 32, 64, 100}) {
    SCOPED_TRACE(s);
    const int32_t h = 20 + int32_t(rng() % 90), p = 1 + int32_t(rng() % 12);
    BitImage* src = image(h, p, rng);
    const std::vector<uint8_t> before(src->rows, src->rows + h * p);
    BitImage* sh = dsk_shear_image(s, at_, src);
    ASSERT_NE(sh, nullptr);
    // Each ink pixel moved right by the row shift, then down by its byte column's shift.
    const int32_t c = std::abs(dsk_slope_offset(s, h - 1));
    // c4 is the column displacement near the right end of the sheared stride; with a negative
    // slope it is added so that no column rises above row 0.
    const int32_t c4 = std::abs(dsk_slope_offset(s, 8 * (sh->bytes_per_row - 1) - 8));
    int32_t ink = 0, moved = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < 8 * p; ++x) {
        if (!((before[size_t(y * p + x / 8)] >> (7 - x % 8)) & 1)) continue;
        ++ink;
        // With a positive slope row 0 moves by c and the last row stays; with a negative one it is
        // the other way round. For s = 32 and h = 100, the pixel (10, 50) gets x1 = 10 + 6 - 3 =
        // 13.
        const int32_t x1 = x + (s > 0 ? c : 0) - dsk_slope_offset(s, y);
        // A byte column moves as a whole, so its shift is taken at its first pixel and after the
        // row shift, which may have carried the pixel into another byte.
        const int32_t y1 = y + dsk_slope_offset(s, 8 * (x1 / 8)) + (s < 0 ? c4 : 0);
        moved += pixel(sh, x1, y1);
      }
    int32_t total = 0;
    for (int32_t i = 0; i < sh->height * sh->bytes_per_row; ++i) total += __builtin_popcount(sh->rows[i]);
    // The first check finds each ink pixel at its predicted place; the second rules out extra ink
    // and two pixels landing on one.
    EXPECT_EQ(moved, ink);
    EXPECT_EQ(total, ink);
    ASSERT_EQ(dsk_unshear_image(s, sh), 0);
    ASSERT_EQ(sh->height, h);
    ASSERT_EQ(sh->bytes_per_row, p + 1);
    for (int32_t y = 0; y < h; ++y) {
      ASSERT_EQ(std::memcmp(sh->rows + y * (p + 1), before.data() + y * p, size_t(p)), 0) << "row " << y;
      ASSERT_EQ(sh->rows[y * (p + 1) + p], 0);
    }
    eng_block_free(at_, sh);
  }
}

TEST_F(SkewTest, FailedShearLeavesTheImage) {
  std::mt19937 rng(9);
  BitImage* img = image(40, 4, rng);
  const std::vector<uint8_t> before(img->rows, img->rows + 160);
  // Set once the image exists, so that the failure meets the shear's own allocation.
  MovingAllocator::fail_at(0);
  EXPECT_EQ(dsk_shear_image(20, at_, img), nullptr);
  MovingAllocator::fail_at(-1);
  EXPECT_TRUE(errors_.has_code(146));
  EXPECT_EQ(img->height, 40);
  EXPECT_EQ(std::vector<uint8_t>(img->rows, img->rows + 160), before);
  eng_block_free(at_, img);
}

TEST_F(SkewTest, BoxMappingThereAndBackIsExact) {
  std::mt19937 rng(11);
  for (int32_t iter = 0; iter < 4000; ++iter) {
    pool_reset(comps_);
    // Slopes cover -67..67, the full range of the estimate, and p stops at 4095 so that 8 * p =
    // 32760 still fits in 16 bits.
    const int32_t s = int32_t(rng() % 135) - 67, h = 1 + int32_t(rng() % 32767), p = 1 + int32_t(rng() % 4095);
    std::vector<laytest::Box> want;
    for (int32_t k = 0; k < 4; ++k) {
      // Half the boxes anywhere in the 16-bit range, half at its ends.
      auto coord = [&] {
        const int32_t v = int32_t(rng() % 65536) - 32768;
        return iter % 2 ? v : (v < 0 ? -32768 + int32_t(rng() % 40) : 32767 - int32_t(rng() % 40));
      };
      int32_t a = coord(), b = coord(), c = coord(), d = coord();
      add_box(comps_, std::min(a, b), std::max(a, b), std::min(c, d), std::max(c, d));
    }
    want = laytest::boxes_of(comps_);
    dsk_boxes_to_deskewed(s, h, p, comps_);
    dsk_boxes_from_deskewed(s, h, p, comps_);
    ASSERT_EQ(laytest::boxes_of(comps_), want) << "slope " << s << " h " << h << " p " << p;
  }
  // A page box goes where the sheared image puts its pixels, within a pixel.
  int32_t x0, x1, y0, y1;
  dsk_rect_to_deskewed(32, 100, 4, 10, 20, 50, 60, &x0, &x1, &y0, &y1);
  EXPECT_EQ(std::vector<int32_t>({x0, x1, y0, y1}), std::vector<int32_t>({14, 24, 50, 61}));
  // Coordinates go in by value, so the same variables can take the results. The way back by
  // corners need only cover columns 10..20 here, unlike the exact mapping by centres.
  dsk_rect_from_deskewed(32, 100, 4, x0, x1, y0, y1, &x0, &x1, &y0, &y1);
  EXPECT_LE(x0, 10);
  EXPECT_GE(x1, 20);
}

TEST_F(SkewTest, BlocksComeBackToThePage) {
  const int16_t c1 = add_box(comps_, 100, 120, 200, 230), c2 = add_box(comps_, 130, 150, 202, 232);
  const std::vector<laytest::Box> page = laytest::boxes_of(comps_);
  const int32_t s = -20, h = 1000, p = 100;
  dsk_boxes_to_deskewed(s, h, p, comps_);
  const int16_t l = pool_insert(lines_, kPoolAppend);
  LineRecord* line = lay_line(lines_, l);
  line->first = c1, line->next_line = -1;
  lay_comp(comps_, c1)->next_member = c2;
  const int16_t b = pool_insert(blocks_, kPoolAppend);
  BlockRecord* blk = lay_block(blocks_, b);
  blk->first_child = l, blk->child_count = 1, blk->kind = kBlockText;
  // This box does not touch the components, so the 100..150, 200..232 expected below can come only
  // from them.
  blk->x0 = 0, blk->x1 = 1, blk->y0 = 0, blk->y1 = 1;
  const int16_t framed = pool_insert(blocks_, kPoolAppend);
  BlockRecord* fr = lay_block(blocks_, framed);
  fr->first_child = -1, fr->child_count = 0, fr->kind = kBlockRuling;
  int32_t rx0, rx1, ry0, ry1;
  dsk_rect_to_deskewed(s, h, p, 50, 60, 400, 900, &rx0, &rx1, &ry0, &ry1);
  fr->x0 = int16_t(rx0), fr->x1 = int16_t(rx1), fr->y0 = int16_t(ry0), fr->y1 = int16_t(ry1);
  ASSERT_EQ(dsk_unskew_blocks(s, h, p, 0, 800, 0, 800, ctx_.get(), blocks_, lines_, comps_), 0);
  EXPECT_EQ(laytest::boxes_of(comps_), page);
  blk = lay_block(blocks_, b);
  EXPECT_EQ(std::vector<int32_t>({blk->x0, blk->x1, blk->y0, blk->y1}), std::vector<int32_t>({100, 150, 200, 232}));
  // A ruling block is mapped by its corners and clipped to the region.
  fr = lay_block(blocks_, framed);
  EXPECT_LE(fr->x0, 50);
  EXPECT_GE(fr->x1, 60);
  EXPECT_LE(fr->y0, 400);
  EXPECT_EQ(fr->y1, 800);
}

TEST_F(SkewTest, BoxListTurns) {
  add_box(comps_, 90, 100, 5, 25);
  bm_turn_boxes_ccw(100, comps_);
  // With W = 100 the old rows 5..25 become the columns, and the new rows are 100 - 100 = 0 to 100
  // - 90 = 10; the pixel and run counts stay as they were.
  EXPECT_EQ(laytest::boxes_of(comps_)[0], laytest::Box(5, 25, 0, 10, 200, 20));
  bm_turn_boxes_180(100, 60, comps_);
  // The half turn mirrors both axes: columns 60 - 25 = 35 to 60 - 5 = 55, rows 100 - 10 = 90 to
  // 100 - 0 = 100.
  EXPECT_EQ(laytest::boxes_of(comps_)[0], laytest::Box(35, 55, 90, 100, 200, 20));
}

}  // namespace
