#include "engine/pageanalysis/layout_textblocks.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_lines.h"
#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using laytest::add_box;
using laytest::Context;

class TextBlocksTest : public laytest::ListsTest {
 protected:
  // Words of 20-pixel letters (6 apart) on text lines; `gap` between the words of a line;
  // each line starts `stagger` further right than the one above (modulo 3 lines).
  void paragraph(int32_t x, int32_t y, int32_t nlines, int32_t words, int32_t gap, int32_t stagger = 0) {
    for (int32_t l = 0; l < nlines; ++l)
      for (int32_t w = 0; w < words; ++w)
        for (int32_t k = 0; k < 4; ++k) {
          const int32_t lx = x + (l % 3) * stagger + w * (4 * 26 - 6 + gap) + 26 * k;
          add_box(comps_, lx, lx + 20, y + 40 * l, y + 40 * l + 24, kCompPlain, kPoolPrepend);
        }
  }
  // Provisional lines as region analysis makes them, then side lines joined.
  void lines(int32_t d, int32_t e) {
    lay_sort_by_bottom(at_, comps_);
    ASSERT_EQ(lay_build_lines(ctx_.get(), lines_, comps_, 0, 2000, 0, 2000, 24, d, e), 0);
  }
  Context ctx_;
  zeltest::ErrorCapture errors_;
};

TEST_F(TextBlocksTest, WideWordGapsJoinIntoOneLine) {
  paragraph(100, 100, 3, 4, 30, 50);  // word gaps of 30: wider than the height 24
  lines(1, 1);
  EXPECT_EQ(pool_count(lines_), 12);
  ASSERT_EQ(blk_merge_side_lines(ctx_.get(), 24, lines_, comps_), 0);
  ASSERT_EQ(pool_count(lines_), 3);
  for (int16_t l = pool_first(lines_); l >= 0; l = pool_next(lines_, l)) EXPECT_EQ(lay_line(lines_, l)->count, 16);
}

// Words that stand in exact columns line after line have a gutter between them: the height
// test keeps gaps wider than the line height apart.
TEST_F(TextBlocksTest, AlignedWideGapsLookLikeColumns) {
  paragraph(100, 100, 3, 4, 30);
  lines(1, 1);
  ASSERT_EQ(blk_merge_side_lines(ctx_.get(), 24, lines_, comps_), 0);
  EXPECT_EQ(pool_count(lines_), 12);
}

TEST_F(TextBlocksTest, ColumnsStayApart) {
  paragraph(100, 100, 6, 2, 10);  // left column
  paragraph(100 + 2 * 108 + 40, 100, 6, 2, 10);  // right column, a 40-pixel gutter
  lines(1, 1);
  ASSERT_EQ(blk_merge_side_lines(ctx_.get(), 24, lines_, comps_), 0);
  EXPECT_EQ(pool_count(lines_), 12);
  ASSERT_EQ(blk_blocks_from_lines(ctx_.get(), 24, 0, 2000, 0, 2000, blocks_, lines_, comps_), 0);
  EXPECT_EQ(pool_count(blocks_), 2);
}

TEST_F(TextBlocksTest, ParagraphsBecomeBlocksOfComponentChains) {
  paragraph(100, 100, 4, 3, 10);
  paragraph(100, 400, 3, 3, 10);  // a second paragraph well below
  const int16_t speck = add_box(comps_, 100, 102, 124, 125, kCompPlain, kPoolPrepend);  // 2 pixels touching a line
  const int16_t far = add_box(comps_, 700, 702, 110, 111, kCompPlain, kPoolPrepend);    // 2 pixels far away
  lines(1, 1);
  ASSERT_EQ(blk_merge_side_lines(ctx_.get(), 24, lines_, comps_), 0);
  ASSERT_EQ(blk_blocks_from_lines(ctx_.get(), 24, 0, 2000, 0, 2000, blocks_, lines_, comps_), 0);
  ASSERT_EQ(pool_count(blocks_), 2);
  const BlockRecord* top = lay_block(blocks_, pool_first(blocks_));
  EXPECT_EQ(top->child_count, 4 * 12 + 1);
  EXPECT_EQ(top->line_height, (48 * 24 + 1) / 49);
  int32_t n = 0;
  for (int16_t c = top->first_child; c >= 0; c = lay_comp(comps_, c)->next_member, ++n)
    EXPECT_EQ(lay_comp(comps_, c)->owner, pool_first(blocks_));
  EXPECT_EQ(n, 49);
  EXPECT_TRUE(zl_pool_in_use(comps_, speck));
  EXPECT_FALSE(zl_pool_in_use(comps_, far));
  EXPECT_EQ(lay_block(blocks_, pool_last(blocks_))->child_count, 3 * 12);
}

TEST_F(TextBlocksTest, WithoutBlocksFreeComponentsLeave) {
  add_box(comps_, 10, 12, 10, 12);
  add_box(comps_, 20, 24, 10, 12);
  ASSERT_EQ(blk_blocks_from_lines(ctx_.get(), 24, 0, 2000, 0, 2000, blocks_, lines_, comps_), 0);
  EXPECT_EQ(pool_count(comps_), 0);
}

}  // namespace
