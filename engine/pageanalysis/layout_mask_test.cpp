#include "engine/pageanalysis/layout_mask.h"

#include <gtest/gtest.h>

#include <random>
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
using zeltest::MovingAllocator;

class MaskTest : public laytest::ListsTest {
 protected:
  // A page with a 6 x 6 ordered-dither halftone at (hx, hy) of size hw x hh, and rows of
  // letter-like bars (4 px strokes with 6 px gaps) elsewhere.
  Img page_with_halftone(int32_t hx, int32_t hy, int32_t hw, int32_t hh) {
    Img img(1200, 800);
    for (int32_t y = hy; y < hy + hh; ++y)
      for (int32_t x = hx; x < hx + hw; ++x) img.set(x, y, (x % 6 < 3) != (y % 6 < 3) && (x + y) % 2 == 0);
    for (int32_t line = 0; line < 5; ++line)
      for (int32_t x = 40; x < 600; x += 10)
        for (int32_t y = 60 + 60 * line; y < 90 + 60 * line; ++y)
          for (int32_t k = 0; k < 4; ++k) img.set(x + k, y, true);
    return img;
  }
  Context ctx_;
  zeltest::ErrorCapture errors_;
};

// A region record over rows y0..y1 of the whole width (only its box is read).
ZoneRecord band(const Img& img, int32_t y0, int32_t y1) {
  ZoneRecord region{};
  region.x0 = 0, region.x1 = int16_t(img.w), region.y0 = int16_t(y0), region.y1 = int16_t(y1);
  return region;
}

int32_t ink(const BitImage* m, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  int32_t n = 0;
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) n += (m->rows[size_t(y) * m->bytes_per_row + size_t(x / 8)] >> (7 - x % 8)) & 1;
  return n;
}

TEST_F(MaskTest, HalftoneBecomesAPictureTextDoesNot) {
  Img img = page_with_halftone(700, 300, 400, 360);
  BitImage* mask = bm_reduce(at_, 4, img.h, img.w, img.bpr, 300);
  const ZoneRecord region = band(img, 0, img.h);
  RecordPool* pictures = nullptr;
  ASSERT_EQ(lay_region_mask(ctx_.get(), 0, img.data(), img.bpr, &region, nullptr, mask, &pictures), 0);
  ASSERT_EQ(pool_count(pictures), 1);
  const ComponentBox* p = lay_comp(pictures, pool_first(pictures));
  EXPECT_NEAR(p->x0, 700, 16);
  EXPECT_NEAR(p->x1, 1100, 16);
  EXPECT_NEAR(p->y0, 300, 16);
  EXPECT_NEAR(p->y1, 660, 16);
  // The text rows leave no mask pixel; the halftone is covered.
  EXPECT_EQ(ink(mask, 0, 160, 0, 200), 0);
  EXPECT_EQ(ink(mask, 180, 270, 80, 160), 90 * 80);
  pool_destroy(pictures);
  // The labeller, given the mask, sees the halftone as one component (too large to keep)
  // instead of thousands of dots; the text bars come out one by one.
  laytest::Region rect({{0, 0, img.w}, {img.h, img.w, 0}});
  RecordPool* comps = lay_label_components(ctx_.get(), 0, 0, img.data(), img.bpr, rect.zone(), rect.edges,
                                           mask->rows, nullptr);
  ASSERT_NE(comps, nullptr);
  EXPECT_EQ(pool_count(comps), 5 * 56);
  pool_destroy(comps);
  eng_block_free(at_, mask);
}

TEST_F(MaskTest, SmallBlobsShortRegionsAndFactorEightGiveNoPicture) {
  struct Case {
    int32_t hw, hh, y1, factor;
  };
  // A halftone of 48 x 48 pixels is a blob under 64 / 4 reduced pixels; a region of 7 rows
  // and the factor 8 leave the mask empty.
  const Case cases[] = {{48, 48, 800, 4}, {400, 360, 307, 4}, {400, 360, 800, 8}};
  for (const Case& k : cases) {
    Img img = page_with_halftone(700, 300, k.hw, k.hh);
    Context ctx;
    ctx.params.reduction = int16_t(k.factor);
    BitImage* mask = bm_reduce(at_, k.factor, img.h, img.w, img.bpr, 300);
    const ZoneRecord region = band(img, 300, k.y1);
    RecordPool* pictures = nullptr;
    ASSERT_EQ(lay_region_mask(ctx.get(), 0, img.data(), img.bpr, &region, nullptr, mask, &pictures), 0);
    EXPECT_EQ(pool_count(pictures), 0);
    pool_destroy(pictures);
    eng_block_free(at_, mask);
  }
  // White on black: the inverted page is what counts.
  Img img = page_with_halftone(700, 300, 400, 360);
  for (auto& b : img.bits) b = uint8_t(~b);
  BitImage* mask = bm_reduce(at_, 4, img.h, img.w, img.bpr, 300);
  const ZoneRecord region = band(img, 0, img.h);
  RecordPool* pictures = nullptr;
  ASSERT_EQ(lay_region_mask(ctx_.get(), 1, img.data(), img.bpr, &region, nullptr, mask, &pictures), 0);
  EXPECT_EQ(pool_count(pictures), 1);
  pool_destroy(pictures);
  eng_block_free(at_, mask);
}

TEST_F(MaskTest, FilterRemovesPictureHoldersLongRulesAndCombs) {
  RecordPool* pictures = pool_create(at_, kComponentGrowStep, int16_t(sizeof(ComponentBox)));
  add_box(pictures, 500, 600, 100, 200);
  // In descending order of bottom, as the labeller leaves them.
  const int16_t frame = add_box(comps_, 80, 400, 20, 300);          // a frame round a line of text
  const int16_t holder = add_box(comps_, 490, 610, 90, 210);        // holds the picture box
  const int16_t overlap = add_box(comps_, 550, 700, 150, 205);      // only overlaps it
  const int16_t rule = add_box(comps_, 700, 703, 10, 200);          // long and thin
  const int16_t tall = add_box(comps_, 800, 820, 0, 190);           // short of the size limit
  std::vector<int16_t> letters;
  for (int32_t i = 0; i < 10; ++i) letters.push_back(add_box(comps_, 100 + 25 * i, 120 + 25 * i, 130, 160));
  const int16_t speck = add_box(comps_, 300, 306, 150, 156);
  ASSERT_EQ(lay_filter_components(ctx_.get(), 0, comps_, pictures), 0);
  auto alive = [&](int16_t c) { return zl_pool_in_use(comps_, c); };
  EXPECT_FALSE(alive(holder));
  EXPECT_TRUE(alive(overlap));
  EXPECT_FALSE(alive(rule));
  EXPECT_TRUE(alive(tall));
  // 10 letters inside the frame: 4 x breadth (1280) < 10 x length (2800).
  EXPECT_FALSE(alive(frame));
  for (int16_t l : letters) EXPECT_TRUE(alive(l));
  EXPECT_TRUE(alive(speck));
  // Quarter-turned text measures length across: the 190-row bar is now thin and short.
  ctx_.params.size_limit = 149;
  ASSERT_EQ(lay_filter_components(ctx_.get(), 1, comps_, nullptr), 0);
  EXPECT_TRUE(alive(tall));
  EXPECT_FALSE(alive(overlap));  // 150 long across, past the limit of 149
  pool_destroy(pictures);
}

TEST_F(MaskTest, NoiseRules) {
  struct Case {
    const char* name;
    int32_t w, h, pixels, forks, edge;
    bool noise;
  };
  const Case cases[] = {
      {"4 pixels", 2, 2, 4, 1, 8, true},
      {"5 pixels, one fork", 3, 2, 5, 1, 12, false},
      {"many forks", 10, 10, 30, 8, 60, true},
      {"thin drawing", 60, 60, 200, 10, 900, true},
      {"letter", 20, 30, 300, 3, 150, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pool_reset(comps_);
    const int16_t c = add_box(comps_, 100, 100 + k.w, 100, 100 + k.h);
    ComponentBox* b = lay_comp(comps_, c);
    b->pixel_count = k.pixels, b->fork_count = int16_t(k.forks), b->edge_measure = k.edge;
    ASSERT_EQ(lay_mark_noise(ctx_.get(), comps_), 0);
    EXPECT_EQ(lay_comp(comps_, c)->kind == kCompNotText, k.noise);
    EXPECT_EQ(lay_comp(comps_, c)->owner, -1);
  }
}

}  // namespace
