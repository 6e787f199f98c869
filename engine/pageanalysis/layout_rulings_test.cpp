#include "engine/pageanalysis/layout_rulings.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using laytest::add_box;
using laytest::Context;
using zeltest::MovingAllocator;

class RulingsTest : public laytest::ListsTest {
 protected:
  // A reduced region image (factor 4) of 300 x 200 pixels.
  BitImage* region_image() {
    BitImage* r = bm_reduce(at_, 4, 800, 1200, 152, 300);
    return r;
  }
  void fill(BitImage* r, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) r->rows[y * r->bytes_per_row + x / 8] |= uint8_t(0x80 >> (x % 8));
  }
  std::vector<std::vector<int32_t>> records(RecordPool* list) {
    std::vector<std::vector<int32_t>> out;
    for (int16_t i = pool_first(list); i >= 0; i = pool_next(list, i)) {
      const RulingRecord* r = lay_rec<RulingRecord>(list, i);
      out.push_back({r->start, r->end, r->across0, r->across1, r->centre, r->frame});
    }
    return out;
  }
  Context ctx_;
  zeltest::ErrorCapture errors_;
};

TEST_F(RulingsTest, FormGivesRulingsAndAFrame) {
  BitImage* r = region_image();
  // A 2 x 2 grid of rules 2 pixels thick, a free underline, and a letter on the middle rule.
  fill(r, 20, 222, 20, 22), fill(r, 20, 222, 70, 72), fill(r, 20, 222, 120, 122);
  fill(r, 20, 22, 20, 122), fill(r, 120, 122, 20, 122), fill(r, 220, 222, 20, 122);
  fill(r, 20, 120, 160, 162);
  fill(r, 40, 44, 72, 78);    // touches the middle rule from below
  fill(r, 160, 163, 90, 93);  // floats in a cell
  RecordPool *hl = nullptr, *vl = nullptr;
  BitImage *all = nullptr, *hr = nullptr, *vr = nullptr;
  ASSERT_EQ(lay_find_rulings(ctx_.get(), r, 0, 1200, 0, 800, comps_, blocks_, &hl, &vl, &all, &hr, &vr), 0);
  ASSERT_EQ(pool_count(blocks_), 1);
  const BlockRecord* frame = lay_block(blocks_, pool_first(blocks_));
  EXPECT_EQ(frame->kind, kBlockFramed);
  EXPECT_EQ(frame->sums[2], 9);  // crossings
  EXPECT_NEAR(frame->x0, 80, 8);
  EXPECT_NEAR(frame->x1, 888, 8);
  EXPECT_NEAR(frame->y0, 80, 8);
  EXPECT_NEAR(frame->y1, 488, 8);
  // Sorted by frame, then centre: the free underline first, then the frame's three rules.
  const auto h = records(hl);
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[0][5], -1);
  EXPECT_NEAR(h[0][4], 644, 8);
  for (size_t i = 1; i < 4; ++i) EXPECT_EQ(h[i][5], pool_first(blocks_));
  EXPECT_NEAR(h[1][4], 84, 8);
  EXPECT_NEAR(h[2][4], 284, 8);
  EXPECT_NEAR(h[3][4], 484, 8);
  const auto v = records(vl);
  ASSERT_EQ(v.size(), 3u);
  EXPECT_NEAR(v[0][4], 84, 8);
  EXPECT_NEAR(v[1][4], 484, 8);
  EXPECT_NEAR(v[2][4], 884, 8);
  // The letter on the rule is an item of the frame; the floating one is not.
  ASSERT_EQ(pool_count(comps_), 1);
  const ComponentBox* item = lay_comp(comps_, pool_first(comps_));
  EXPECT_LE(item->x0, 160);
  EXPECT_GE(item->x1, 176);
  // The rulings and the frame's inside are gone from the region image.
  EXPECT_EQ(lay_count_pixels(r, 0, 300, 0, 200), 0);
  EXPECT_GT(lay_count_pixels(all, 0, 300, 0, 200), 0);
  pool_destroy(hl), pool_destroy(vl);
  for (BitImage* img : {r, all, hr, vr}) eng_block_free(at_, img);
}

TEST_F(RulingsTest, ShortThickAndFewCrossings) {
  BitImage* r = region_image();
  fill(r, 10, 20, 10, 11);    // 10 long: too short in the end
  fill(r, 10, 42, 30, 42);    // 32 long, 12 thick: a ruling
  fill(r, 10, 60, 60, 75);    // 15 thick: not a ruling
  // Three crossings: a rule with three posts; recorded, no frame.
  fill(r, 100, 200, 100, 102), fill(r, 100, 102, 100, 150), fill(r, 150, 152, 100, 150), fill(r, 198, 200, 100, 150);
  RecordPool *hl = nullptr, *vl = nullptr;
  BitImage *all = nullptr, *hr = nullptr, *vr = nullptr;
  ASSERT_EQ(lay_find_rulings(ctx_.get(), r, 0, 1200, 0, 800, comps_, blocks_, &hl, &vl, &all, &hr, &vr), 0);
  EXPECT_EQ(pool_count(blocks_), 0);
  EXPECT_EQ(lay_pixel_at(hr, 15, 10), 0);
  EXPECT_EQ(lay_pixel_at(hr, 20, 35), 1);
  EXPECT_EQ(lay_pixel_at(hr, 20, 67), 0);
  for (const auto& rec : records(hl)) EXPECT_EQ(rec[5], -1);
  EXPECT_EQ(records(vl).size(), 3u);
  pool_destroy(hl), pool_destroy(vl);
  for (BitImage* img : {r, all, hr, vr}) eng_block_free(at_, img);
}

// Random soups of rules, boxes and specks never fail or touch freed memory, and every
// allocation failure is reported and leaks nothing.
TEST_F(RulingsTest, RuleAndBoxSoups) {
  std::mt19937 rng(4);
  for (int32_t iter = 0; iter < 40; ++iter) {
    BitImage* r = region_image();
    for (int32_t k = 0; k < 30; ++k) {
      const int32_t x = int32_t(rng() % 290), y = int32_t(rng() % 190);
      const int32_t kind = int32_t(rng() % 3);
      if (kind == 0) fill(r, x, std::min(300, x + 10 + int32_t(rng() % 150)), y, y + 1 + int32_t(rng() % 3));
      if (kind == 1) fill(r, x, x + 1 + int32_t(rng() % 3), y, std::min(200, y + 10 + int32_t(rng() % 120)));
      if (kind == 2) fill(r, x, x + 1 + int32_t(rng() % 8), y, std::min(200, y + 1 + int32_t(rng() % 8)));
    }
    pool_reset(comps_);
    for (int32_t k = 0; k < 20; ++k) {
      const int32_t x = int32_t(rng() % 1150), y = int32_t(rng() % 780);
      add_box(comps_, x, x + 2 + int32_t(rng() % 40), y, y + 2 + int32_t(rng() % 6));
    }
    lay_sort_by_bottom(at_, comps_);
    if (iter % 4 == 3) MovingAllocator::fail_at(int32_t(rng() % 40));
    RecordPool *hl = nullptr, *vl = nullptr;
    BitImage *all = nullptr, *hr = nullptr, *vr = nullptr;
    const int32_t result = lay_find_rulings(ctx_.get(), r, 0, 1200, 0, 800, comps_, blocks_, &hl, &vl, &all, &hr, &vr);
    MovingAllocator::fail_at(-1);
    if (result == 0) {
      lay_fill_empty_frames(ctx_.get(), blocks_, r, all);
      pool_destroy(hl), pool_destroy(vl);
      for (BitImage* img : {all, hr, vr}) eng_block_free(at_, img);
    } else {
      EXPECT_FALSE(errors_.reports().empty());
      EXPECT_EQ(hl, nullptr);
    }
    eng_block_free(at_, r);
    pool_reset(blocks_);
    errors_.clear();
  }
}

}  // namespace
