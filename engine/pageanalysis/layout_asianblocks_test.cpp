#include "engine/pageanalysis/layout_asianblocks.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using laytest::add_box;
using laytest::Context;

class AsianBlocksTest : public laytest::ListsTest {
 protected:
  // Characters of 30 x 30 pixels: `rows` x `cols` of them, `dx` and `dy` apart.
  void characters(int32_t x, int32_t y, int32_t rows, int32_t cols, int32_t dx, int32_t dy) {
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c)
        add_box(comps_, x + c * (30 + dx), x + c * (30 + dx) + 30, y + r * (30 + dy), y + r * (30 + dy) + 30,
                kCompPlain, kPoolPrepend);
  }
  int32_t run() {
    lay_sort_by_bottom(at_, comps_);
    return blk_blocks_from_components(ctx_.get(), blocks_, comps_, 0, 2000, 0, 2000, 30);
  }
  Context ctx_;
  zeltest::ErrorCapture errors_;
};

TEST_F(AsianBlocksTest, SpecksGoAndRowsMakeAHorizontalBlock) {
  characters(100, 100, 3, 10, 4, 20);
  const int16_t speck = add_box(comps_, 900, 904, 900, 904, kCompPlain, kPoolPrepend);
  const int16_t kept = add_box(comps_, 900, 905, 950, 954, kCompPlain, kPoolPrepend);
  ASSERT_EQ(run(), 0);
  EXPECT_FALSE(zl_pool_in_use(comps_, speck));
  EXPECT_TRUE(zl_pool_in_use(comps_, kept));
  // The kept speck (grouped first, from the bottom up) and the text.
  ASSERT_EQ(pool_count(blocks_), 2);
  const int16_t text = pool_last(blocks_);
  const BlockRecord* b = lay_block(blocks_, text);
  EXPECT_EQ(b->child_count, 30);
  EXPECT_EQ(b->direction, 0);
  // Members by top, each owned by its block.
  int32_t last = -1;
  for (int16_t c = b->first_child; c >= 0; c = lay_comp(comps_, c)->next_member) {
    EXPECT_GE(lay_comp(comps_, c)->y0, last);
    last = lay_comp(comps_, c)->y0;
    EXPECT_EQ(lay_comp(comps_, c)->owner, text);
  }
}

TEST_F(AsianBlocksTest, ColumnsMakeVerticalBlocks) {
  characters(100, 100, 10, 1, 0, 4);  // one column: neighbours only above and below
  ASSERT_EQ(run(), 0);
  ASSERT_EQ(pool_count(blocks_), 1);
  EXPECT_EQ(lay_block(blocks_, pool_first(blocks_))->direction, 1);
  EXPECT_EQ(lay_block(blocks_, pool_first(blocks_))->child_count, 10);
}

}  // namespace
