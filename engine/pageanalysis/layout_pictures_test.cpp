#include "engine/pageanalysis/layout_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_rulings.h"
#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using laytest::add_box;
using laytest::Context;

class PicturesTest : public laytest::ListsTest {
 protected:
  // A blank reduced image (factor 4) of w x h pixels.
  BitImage* reduced(int32_t w, int32_t h) { return bm_reduce(at_, 4, 4 * h, 4 * w, w / 2 + 8, 300); }
  void set(BitImage* img, int32_t x, int32_t y) {
    img->rows[y * img->bytes_per_row + x / 8] |= uint8_t(0x80 >> (x % 8));
  }
  // A text block of `n` letter components (page coordinates) along a row.
  int16_t text_block(int32_t x, int32_t y, int32_t n) {
    const int16_t b = pool_insert(blocks_, kPoolAppend);
    BlockRecord* br = lay_block(blocks_, b);
    const PoolLinks links{br->prev, br->next};
    *br = BlockRecord{links.prev, links.next, int16_t(x), int16_t(x + 30 * n), int16_t(y), int16_t(y + 30), 0, 0,
                      {0, 0, 0, 0}, -1, -1, -1, -1, 0, kBlockText};
    int16_t prev = -1;
    for (int32_t i = 0; i < n; ++i) {
      const int16_t c = add_box(comps_, x + 30 * i, x + 30 * i + 20, y, y + 30);
      lay_comp(comps_, c)->owner = b;
      if (prev >= 0)
        lay_comp(comps_, prev)->next_member = c;
      else
        lay_block(blocks_, b)->first_child = c;
      prev = c;
      lay_block(blocks_, b)->sums[2] += lay_comp(comps_, c)->pixel_count;
      lay_block(blocks_, b)->child_count++;
    }
    return b;
  }
  // A text block made of the given component boxes (x0, x1, y0, y1).
  int16_t block_of(const std::vector<std::array<int32_t, 4>>& boxes) {
    const int16_t b = pool_insert(blocks_, kPoolAppend);
    BlockRecord* br = lay_block(blocks_, b);
    const PoolLinks links{br->prev, br->next};
    *br = BlockRecord{links.prev, links.next, 32767, -1, 32767, -1, 0, 0, {0, 0, 0, 0}, -1, -1, -1, -1, 0, kBlockText};
    int16_t prev = -1;
    for (const auto& x : boxes) {
      const int16_t c = add_box(comps_, x[0], x[1], x[2], x[3]);
      lay_comp(comps_, c)->owner = b;
      br = lay_block(blocks_, b);
      if (prev >= 0)
        lay_comp(comps_, prev)->next_member = c;
      else
        br->first_child = c;
      prev = c;
      br->x0 = int16_t(std::min<int32_t>(br->x0, x[0])), br->x1 = int16_t(std::max<int32_t>(br->x1, x[1]));
      br->y0 = int16_t(std::min<int32_t>(br->y0, x[2])), br->y1 = int16_t(std::max<int32_t>(br->y1, x[3]));
      br->sums[2] += lay_comp(comps_, c)->pixel_count;
      br->child_count++;
    }
    return b;
  }
  // Eight lines of 24 letters from (x, y), 32 rows apart: x-height and ascender letters on the
  // baseline, every fifth with a descender, dots of i above the x-height.
  static std::vector<std::array<int32_t, 4>> text_lines(int32_t x, int32_t y) {
    std::vector<std::array<int32_t, 4>> out;
    for (int32_t line = 0; line < 8; ++line) {
      const int32_t base = y + 24 + 32 * line;
      for (int32_t i = 0; i < 24; ++i) {
        const int32_t lx = x + 14 * i;
        if (i % 5 == 4)
          out.push_back({lx, lx + 10, base - 12, base + 6});
        else
          out.push_back({lx, lx + 10, base - (i % 3 == 0 ? 20 : 13), base});
        if (i % 7 == 3) out.push_back({lx + 3, lx + 7, base - 19, base - 15});
      }
    }
    return out;
  }
  // As many blobs of 4 to 27 rows as text_lines gives, scattered over the same area: the
  // letter-sized specks of a binarised photograph.
  static std::vector<std::array<int32_t, 4>> blobs(int32_t x, int32_t y) {
    std::vector<std::array<int32_t, 4>> out;
    uint32_t seed = 12345;
    auto next = [&](uint32_t n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
    for (int32_t i = 0; i < 220; ++i) {
      const int32_t bx = x + int32_t(next(326)), by = y + int32_t(next(240)), h = 4 + int32_t(next(24));
      out.push_back({bx, bx + 4 + int32_t(next(12)), by, by + h});
    }
    return out;
  }
  Context ctx_;
  zeltest::ErrorCapture errors_;
};

// Shapes whose runs lie far past index 32767 of the run list still paint exactly themselves.
TEST_F(PicturesTest, CandidatesKeepRunsPastThe16BitRange) {
  BitImage* a = reduced(320, 400);
  for (int32_t x = 0; x < 300; x += 2)
    for (int32_t y = 0; y < 300; ++y) set(a, x, y);  // 150 strips of 300 runs each
  for (int32_t y = 320; y < 380; ++y)
    for (int32_t x = 100; x < 160; ++x) set(a, x, y);
  RecordPool* cands = nullptr;
  RecordPool32* runs = nullptr;
  ASSERT_EQ(lay_picture_candidates(ctx_.get(), a, a, 0, 1280, 0, 1600, &cands, &runs), 0);
  ASSERT_EQ(pool_count(cands), 151);
  ASSERT_GT(pool32_count(runs), 45000);
  BitImage* paint = reduced(320, 400);
  bool far = false;
  for (int16_t c = pool_first(cands); c >= 0; c = pool_next(cands, c)) {
    const BlockRecord* cb = lay_block(cands, c);
    far |= cb->sums[3] > 32767;
    std::memset(paint->rows, 0, size_t(paint->height) * paint->bytes_per_row);
    lay_paint_runs(0, paint->rows, paint->bytes_per_row, cb->sums[3], runs);
    const int32_t x0 = cb->x0 / 4, x1 = (cb->x1 + 4) / 4, y0 = cb->y0 / 4, y1 = (cb->y1 + 4) / 4;
    ASSERT_EQ(lay_count_pixels(paint, 0, 320, 0, 400), lay_count_pixels(a, x0, x1, y0, y1));
    ASSERT_EQ(lay_count_pixels(paint, x0, x1, y0, y1), lay_count_pixels(paint, 0, 320, 0, 400));
    EXPECT_EQ(cb->first_child, -1);
    EXPECT_EQ(cb->sums[2], lay_count_pixels(a, x0, x1, y0, y1));
  }
  EXPECT_TRUE(far);
  pool_destroy(cands);
  pool32_destroy(runs);
  eng_block_free(at_, paint);
  eng_block_free(at_, a);
}

TEST_F(PicturesTest, HalftoneBecomesAPictureAndAbsorbsItsText) {
  BitImage* r = reduced(300, 300);
  BitImage* hr = reduced(300, 300);
  BitImage* vr = reduced(300, 300);
  for (int32_t y = 100; y < 250; ++y)
    for (int32_t x = 120; x < 270; ++x)
      if ((x + y) % 3 == 0) set(r, x, y);
  const int16_t covered = text_block(600, 600, 6);  // inside the halftone
  const int16_t apart = text_block(40, 80, 8);      // far from it
  RecordPool* pictures = nullptr;
  ASSERT_EQ(lay_separate_pictures(ctx_.get(), r, hr, vr, 0, 1200, 0, 1200, blocks_, comps_, &pictures), 0);
  ASSERT_EQ(pool_count(pictures), 1);
  const BlockRecord* p = lay_block(pictures, pool_first(pictures));
  EXPECT_NEAR(p->x0, 480, 40);
  EXPECT_NEAR(p->x1, 1080, 40);
  EXPECT_NEAR(p->y0, 400, 40);
  EXPECT_NEAR(p->y1, 1000, 40);
  EXPECT_GT(p->sums[2], 0);
  EXPECT_EQ(p->sums[3], 0);
  EXPECT_FALSE(zl_pool_in_use(blocks_, covered));
  EXPECT_TRUE(zl_pool_in_use(blocks_, apart));
  EXPECT_EQ(pool_count(comps_), 8);
  // The mask covers the picture and leaves the text.
  EXPECT_GT(lay_count_pixels(r, 150, 240, 130, 220), 90 * 90 * 9 / 10);
  EXPECT_EQ(lay_count_pixels(r, 0, 90, 0, 60), 0);
  pool_destroy(pictures);
  for (BitImage* img : {r, hr, vr}) eng_block_free(at_, img);
}

TEST_F(PicturesTest, SmallBlocksLeaveOnlyBesideOthers) {
  BitImage* r = reduced(300, 300);
  BitImage* rulings = reduced(300, 300);
  const int16_t small = text_block(40, 80, 1);  // a 30 x 30 box
  RecordPool* pictures = nullptr;
  ctx_.params.min_zone_side = 40;
  ASSERT_EQ(lay_separate_pictures(ctx_.get(), r, rulings, rulings, 0, 1200, 0, 1200, blocks_, comps_, &pictures), 0);
  EXPECT_TRUE(zl_pool_in_use(blocks_, small));
  EXPECT_EQ(pool_count(pictures), 0);
  pool_destroy(pictures);
  text_block(400, 400, 6);  // 180 wide: lower than 40 but at least 128 wide
  ASSERT_EQ(lay_separate_pictures(ctx_.get(), r, rulings, rulings, 0, 1200, 0, 1200, blocks_, comps_, &pictures), 0);
  EXPECT_FALSE(zl_pool_in_use(blocks_, small));
  EXPECT_EQ(pool_count(blocks_), 1);
  EXPECT_EQ(pool_count(comps_), 6);
  pool_destroy(pictures);
  for (BitImage* img : {r, rulings}) eng_block_free(at_, img);
}

// Letters stand on common baselines, a photograph's blobs do not: the gathering of their
// bottoms tells them apart, and too few components or lines tell nothing.
TEST_F(PicturesTest, GatheringOfBottomsTellsTextFromTexture) {
  const int16_t text = block_of(text_lines(100, 100));
  const int16_t texture = block_of(blobs(600, 100));
  const int16_t one_line = block_of(std::vector<std::array<int32_t, 4>>(60, {100, 110, 500, 520}));
  const int16_t few = block_of({{100, 110, 600, 620}, {100, 110, 700, 720}, {100, 110, 800, 820}});
  EXPECT_GE(lay_block_gathering(at_, blocks_, text, comps_), 64);
  const int32_t t = lay_block_gathering(at_, blocks_, texture, comps_);
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 32);
  EXPECT_EQ(lay_block_gathering(at_, blocks_, one_line, comps_), -1);
  EXPECT_EQ(lay_block_gathering(at_, blocks_, few, comps_), -1);
}

// A large block of photograph blobs becomes a picture of the region and leaves the blocks with
// its components; a text block of the same size beside it stays.
TEST_F(PicturesTest, TextureBlockBecomesAPicture) {
  BitImage* r = reduced(300, 300);
  BitImage* rulings = reduced(300, 300);
  const int16_t text = block_of(text_lines(100, 100));
  const size_t text_parts = text_lines(100, 100).size();
  const int16_t texture = block_of(blobs(600, 500));
  RecordPool* pictures = nullptr;
  ASSERT_EQ(lay_separate_pictures(ctx_.get(), r, rulings, rulings, 0, 1200, 0, 1200, blocks_, comps_, &pictures), 0);
  EXPECT_TRUE(zl_pool_in_use(blocks_, text));
  EXPECT_FALSE(zl_pool_in_use(blocks_, texture));
  EXPECT_EQ(pool_count(comps_), int32_t(text_parts));
  ASSERT_EQ(pool_count(pictures), 1);
  const BlockRecord* p = lay_block(pictures, pool_first(pictures));
  EXPECT_NEAR(p->x0, 600, 40);
  EXPECT_NEAR(p->y0, 500, 40);
  EXPECT_GT(p->x1, 900);
  EXPECT_GT(p->y1, 700);
  pool_destroy(pictures);
  for (BitImage* img : {r, rulings}) eng_block_free(at_, img);
}

// Removing a text stack leaves no ruling piece pointing at the freed record.
TEST_F(PicturesTest, RemovedStackTakesItsPiecesLinks) {
  const int16_t b = text_block(100, 100, 2);
  const int16_t stack = lay_block(blocks_, b)->first_child;
  lay_comp(comps_, stack)->kind = kCompTextStack;
  const int16_t piece = add_box(comps_, 100, 160, 130, 134, kCompRulingPiece);
  lay_comp(comps_, piece)->link = stack;
  ASSERT_EQ(lay_remove_block_with_components(b, blocks_, comps_), 0);
  EXPECT_EQ(lay_comp(comps_, piece)->link, -1);
  EXPECT_EQ(lay_comp(comps_, piece)->kind, kCompNotText);
  EXPECT_EQ(pool_count(comps_), 1);
}

}  // namespace
