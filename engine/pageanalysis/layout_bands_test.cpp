#include "engine/pageanalysis/layout_bands.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/bits/bitimage_testing.h"
#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using bitstest::Img;
using laytest::Context;

class BandsTest : public laytest::ListsTest {
 protected:
  void fill(Img& img, int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool v = true) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) img.set(x, y, v);
  }
  // The labelled, sorted component list of a page.
  RecordPool* label(Img& img) {
    RecordPool* list = lay_components_in_rect(ctx_.get(), 0, 0, img.data(), img.bpr, 0, img.w, 0, img.h, nullptr);
    lay_sort_by_bottom(at_, list);
    return list;
  }
  std::vector<int32_t> kinds(RecordPool* list) {
    std::vector<int32_t> k(6, 0);
    for (int16_t c = pool_first(list); c >= 0; c = pool_next(list, c)) k[lay_comp(list, c)->kind]++;
    return k;
  }
  Context ctx_{1024};
  zeltest::ErrorCapture errors_;
};

TEST_F(BandsTest, WhiteOnBlackTitleIsABandWithItsCells) {
  for (int32_t letters : {5, 3}) {
    SCOPED_TRACE(letters);
    Img img(800, 200);
    fill(img, 100, 700, 60, 120);  // the black band
    for (int32_t i = 0; i < letters; ++i) fill(img, 150 + 100 * i, 170 + 100 * i, 75, 105, false);  // white letters
    fill(img, 158, 162, 88, 92);   // a black dot inside the first letter
    RecordPool* list = label(img);
    ASSERT_EQ(pool_count(list), 2);
    BitImage page{img.data(), int16_t(img.h), int16_t(img.w), int16_t(img.bpr), 300, 0};
    ASSERT_EQ(lay_find_reversed_bands(ctx_.get(), 0, 0, &page, list), 0);
    const std::vector<int32_t> k = kinds(list);
    if (letters == 5) {
      // The band, its five white cells (colour 1) and no dot any more.
      EXPECT_EQ(k[kCompReversedBand], 1);
      EXPECT_EQ(pool_count(list), 6);
      int32_t white = 0;
      for (int16_t c = pool_first(list); c >= 0; c = pool_next(list, c)) white += lay_comp(list, c)->colour == 1;
      EXPECT_EQ(white, 5);
      // In descending order of bottom.
      int32_t last = 32767;
      for (int16_t c = pool_first(list); c >= 0; c = pool_next(list, c)) {
        EXPECT_LE(lay_comp(list, c)->y1, last);
        last = lay_comp(list, c)->y1;
      }
      // The band becomes a block of kind 5.
      ASSERT_EQ(lay_bands_to_blocks(ctx_.get(), list, nullptr, 0, 800, 0, 200, blocks_), 0);
      ASSERT_EQ(pool_count(blocks_), 1);
      const BlockRecord* b = lay_block(blocks_, pool_first(blocks_));
      EXPECT_EQ(b->kind, kBlockRuling);
      EXPECT_EQ(std::vector<int32_t>({b->x0, b->x1, b->y0, b->y1}), std::vector<int32_t>({100, 700, 60, 120}));
      EXPECT_EQ(pool_count(list), 5);
    } else {
      EXPECT_EQ(k[kCompNotText], 1);  // too few cells
      EXPECT_EQ(pool_count(list), 2);
    }
    pool_destroy(list);
    pool_reset(blocks_);
  }
}

TEST_F(BandsTest, UnderlinedWordIsCutIntoLettersStacksAndRulingPieces) {
  Img img(600, 120);
  for (int32_t i = 0; i < 5; ++i) fill(img, 100 + 40 * i, 130 + 40 * i, 30, 70);  // letters standing on
  fill(img, 90, 400, 70, 75);                                                      // the underline
  fill(img, 90, 400, 100, 105);                                                    // and a rule alone
  RecordPool* list = label(img);
  ASSERT_EQ(pool_count(list), 2);
  BitImage page{img.data(), int16_t(img.h), int16_t(img.w), int16_t(img.bpr), 300, 0};
  ASSERT_EQ(lay_split_long_components(ctx_.get(), 0, 0, &page, list), 0);
  const std::vector<int32_t> k = kinds(list);
  EXPECT_EQ(k[kCompSplitText], 5);
  EXPECT_EQ(k[kCompTextStack], 5);
  EXPECT_EQ(k[kCompRulingPiece], 5);
  EXPECT_EQ(k[kCompPlain], 0);  // the lone rule left the list
  for (int16_t c = pool_first(list); c >= 0; c = pool_next(list, c)) {
    const ComponentBox* p = lay_comp(list, c);
    if (p->kind != kCompRulingPiece) continue;
    ASSERT_GE(p->link, 0);
    const ComponentBox* s = lay_comp(list, p->link);
    EXPECT_EQ(s->kind, kCompTextStack);
    EXPECT_LT(s->x0, p->x1);
    EXPECT_GT(s->x1, p->x0);
  }
  pool_destroy(list);
}

// A band that the component list does not hold is found in the reduced image.
TEST_F(BandsTest, BandFoundInTheReducedImage) {
  Img img(800, 200);
  fill(img, 100, 700, 60, 120);
  for (int32_t i = 0; i < 5; ++i) fill(img, 150 + 100 * i, 170 + 100 * i, 75, 105, false);
  BitImage page{img.data(), int16_t(img.h), int16_t(img.w), int16_t(img.bpr), 300, 0};
  BitImage* reduced = bm_or_reduce(at_, 4, &page);
  ASSERT_NE(reduced, nullptr);
  ASSERT_EQ(lay_find_reversed_in_image(ctx_.get(), 0, 0, &page, reduced, 0, 800, 0, 200, comps_), 0);
  const std::vector<int32_t> k = kinds(comps_);
  EXPECT_EQ(k[kCompReversedBand], 1);
  EXPECT_EQ(pool_count(comps_), 6);
  // Its area is cleared in the reduced image; a second search inserts nothing more.
  EXPECT_EQ(reduced->rows[20 * reduced->bytes_per_row + 10], 0);
  ASSERT_EQ(lay_find_reversed_in_image(ctx_.get(), 0, 0, &page, reduced, 0, 800, 0, 200, comps_), 0);
  EXPECT_EQ(pool_count(comps_), 6);
  eng_block_free(at_, reduced);
}

}  // namespace
