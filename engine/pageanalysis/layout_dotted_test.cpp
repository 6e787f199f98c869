// Dotted rules among component boxes: rules and fields of dots found and taken out, the
// dots of text left alone, and the rules painted into a reduced mask.
#include "engine/pageanalysis/layout_dotted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/error_capture.h"

namespace {

using laytest::add_box;

class DottedTest : public laytest::ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    rules_ = pool_create(at_, 32, int16_t(sizeof(ComponentBox)));
  }
  void TearDown() override {
    pool_destroy(rules_);
    ListsTest::TearDown();
  }
  // A row of `count` dots `len` wide and `thick` high from x at row y, one every `period`
  // pixels; `drift` moves every other dot down by that many pixels.
  void dot_row(int32_t x, int32_t y, int32_t count, int32_t period, int32_t len = 2, int32_t thick = 2,
               int32_t drift = 0) {
    for (int32_t k = 0; k < count; ++k) {
      const int32_t d = (k % 2) * drift;
      add_box(comps_, x + k * period, x + k * period + len, y + d, y + d + thick);
    }
  }
  std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>> rules() {
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>> out;
    for (int16_t r = pool_first(rules_); r >= 0; r = pool_next(rules_, r)) {
      const ComponentBox* b = lay_comp(rules_, r);
      out.emplace_back(b->x0, b->x1, b->y0, b->y1, b->kind);
    }
    return out;
  }
  laytest::Context ctx_;
  RecordPool* rules_ = nullptr;
};

// Rows and columns of dots that are rules lose every dot and give one box a rule; dots of
// text stay. The same page enlarged twice and told 600 dpi gives the same answers: the
// sizes stand for printed sizes.
TEST_F(DottedTest, RulesAreFoundAndTextDotsStay) {
  struct Case {
    std::string what;
    int32_t count, period, len, thick, drift;
    bool rule;
  };
  const std::vector<Case> cases = {
      {"fine dotted rule", 40, 5, 2, 2, 0, true},
      {"dots alternating by a pixel across", 40, 5, 2, 1, 1, true},
      {"dots touching at corners, labelled as pieces", 12, 12, 10, 3, 0, true},
      {"a broken line: dashes 1 apart", 4, 31, 30, 2, 0, true},
      {"strokes 15 long, 6 apart, as thin letters stacked in a column", 10, 21, 15, 3, 0, false},
      {"too short", 15, 5, 2, 2, 0, false},
      {"leader periods a word space apart", 20, 16, 4, 4, 0, false},
      {"dots too large for a rule", 40, 10, 7, 7, 0, false},
  };
  for (const int32_t f : {1, 2}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + " at " + std::to_string(300 * f) + " dpi");
      pool_reset(comps_);
      pool_reset(rules_);
      dot_row(100 * f, 200 * f, c.count, c.period * f, c.len * f, c.thick * f, c.drift * f);
      add_box(comps_, 100 * f, 112 * f, 170 * f, 190 * f);  // a letter above the row
      const int32_t n = pool_count(comps_);
      const int32_t dropped = lay_drop_dotted_rules(ctx_.get(), 300 * f, comps_, rules_);
      if (c.rule) {
        EXPECT_EQ(dropped, c.count);
        EXPECT_EQ(pool_count(comps_), 1);
        ASSERT_EQ(rules().size(), 1u);
        EXPECT_EQ(rules()[0], std::make_tuple(100 * f, 100 * f + ((c.count - 1) * c.period + c.len) * f, 200 * f,
                                              200 * f + (c.thick + c.drift) * f, int32_t(kCompRulingPiece)));
      } else {
        EXPECT_EQ(dropped, 0);
        EXPECT_EQ(pool_count(comps_), n);
        EXPECT_TRUE(rules().empty());
      }
    }
  }
}

// An enlarged page told too coarse a resolution: dots alternating by two pixels across, as
// a rule enlarged twice, are no rule at 300 dpi. Below 300 dpi the sizes stay those of 300,
// above 1200 those of 1200.
TEST_F(DottedTest, SizesFollowTheResolutionFromThreeHundredTo1200) {
  const auto found = [&](int32_t resolution) {
    pool_reset(comps_);
    pool_reset(rules_);
    dot_row(200, 400, 40, 10, 4, 2, 2);
    return lay_drop_dotted_rules(ctx_.get(), resolution, comps_, rules_);
  };
  EXPECT_EQ(found(300), 0);
  EXPECT_EQ(found(600), 40);
  const DottedRuleSizes at150 = lay_dotted_rule_sizes(150), at300 = lay_dotted_rule_sizes(300);
  EXPECT_EQ(at150.thickness, kDottedRuleThickness);
  EXPECT_EQ(at150.span, at300.span);
  EXPECT_EQ(lay_dotted_rule_sizes(600).span, 2 * kDottedRuleSpan);
  EXPECT_EQ(lay_dotted_rule_sizes(2550).thickness, 4 * kDottedRuleThickness);
}

TEST_F(DottedTest, ColumnOfDotsIsAVerticalRule) {
  for (int32_t k = 0; k < 30; ++k) add_box(comps_, 50, 52, 10 + 4 * k, 12 + 4 * k);
  EXPECT_EQ(lay_drop_dotted_rules(ctx_.get(), 300, comps_, rules_), 30);
  ASSERT_EQ(rules().size(), 1u);
  EXPECT_EQ(rules()[0], std::make_tuple(50, 52, 10, 128, int32_t(kCompRulingPiece)));
}

// The fragments of a broken text line: small, on one line, but at uneven gaps.
TEST_F(DottedTest, FragmentsAtUnevenGapsStay) {
  const int32_t gaps[] = {1, 7, 2, 6, 1, 7, 3, 7, 1, 6, 2, 7, 1, 6, 1, 7, 2, 7, 1, 6};
  int32_t x = 100;
  for (const int32_t g : gaps) {
    add_box(comps_, x, x + 3, 300, 303);
    x += 3 + g;
  }
  EXPECT_EQ(lay_drop_dotted_rules(ctx_.get(), 300, comps_, rules_), 0);
  EXPECT_EQ(pool_count(comps_), 20);
}

// Two stacked rows are a double rule; six are a field of dots (a shaded band): one box of
// kind kCompNotText over the whole field.
TEST_F(DottedTest, StackedRowsAreADoubleRuleOrAShadedField) {
  dot_row(100, 100, 40, 5);
  dot_row(102, 105, 40, 5);
  EXPECT_EQ(lay_drop_dotted_rules(ctx_.get(), 300, comps_, rules_), 80);
  ASSERT_EQ(rules().size(), 2u);
  EXPECT_EQ(std::get<4>(rules()[0]), kCompRulingPiece);
  EXPECT_EQ(std::get<4>(rules()[1]), kCompRulingPiece);

  pool_reset(comps_);
  pool_reset(rules_);
  for (int32_t r = 0; r < 6; ++r) dot_row(100 + 2 * (r % 2), 400 + 5 * r, 40, 5);
  EXPECT_EQ(lay_drop_dotted_rules(ctx_.get(), 300, comps_, rules_), 240);
  ASSERT_EQ(rules().size(), 1u);
  EXPECT_EQ(rules()[0], std::make_tuple(100, 299, 400, 427, int32_t(kCompNotText)));
}

// Painted into a mask reduced by 4: a rule fills its box; a field is cleared inside and
// keeps only its outline.
TEST_F(DottedTest, RulesArePaintedAndFieldsCleared) {
  BitImage* mask = bm_reduce(at_, 4, 400, 400, 52, 300);
  ASSERT_NE(mask, nullptr);
  for (int32_t y = 0; y < mask->height; ++y)
    for (int32_t x = 200 / 4; x < 300 / 4; ++x) mask->rows[y * mask->bytes_per_row + x / 8] |= uint8_t(0x80 >> (x % 8));
  add_box(rules_, 20, 180, 40, 42, kCompRulingPiece);
  add_box(rules_, 200, 300, 100, 200, kCompNotText);
  lay_paint_dotted_rules(4, rules_, mask);
  auto pixel = [&](int32_t x, int32_t y) { return (mask->rows[y * mask->bytes_per_row + x / 8] >> (7 - x % 8)) & 1; };
  for (int32_t x = 5; x < 45; ++x) EXPECT_EQ(pixel(x, 10), 1) << x;
  EXPECT_EQ(pixel(4, 10), 0);
  EXPECT_EQ(pixel(60, 37), 0);  // inside the field
  EXPECT_EQ(pixel(60, 25), 1);  // its top edge
  EXPECT_EQ(pixel(50, 37), 1);  // its left edge
  EXPECT_EQ(pixel(60, 60), 1);  // below it, untouched
  eng_block_free(at_, mask);
}

TEST_F(DottedTest, FailedAllocationLeavesTheListAsItWas) {
  dot_row(100, 200, 40, 5);
  zeltest::ErrorCapture errors;
  zeltest::MovingAllocator::fail_at(0);
  EXPECT_EQ(lay_drop_dotted_rules(ctx_.get(), 300, comps_, rules_), -1);
  zeltest::MovingAllocator::fail_at(-1);
  EXPECT_EQ(pool_count(comps_), 40);
  EXPECT_TRUE(errors.has_code(145));
}

}  // namespace
