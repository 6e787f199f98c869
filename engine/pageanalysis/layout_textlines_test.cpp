#include "engine/pageanalysis/layout_textlines.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_lines.h"
#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/moving_allocator.h"

namespace {

using laytest::add_box;
using laytest::Context;

class TextLinesTest : public laytest::ListsTest {
 protected:
  Context ctx_;
};

TEST_F(TextLinesTest, DotsAndPiecesJoinTheirLine) {
  // A word of x-height letters with two i-dots over it (their own provisional lines in the
  // zone reader's chaining), a word 16 pixels beside it (more than half the character
  // height: it stays apart), and a line well below.
  auto box = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    return add_box(comps_, x0, x1, y0, y1, kCompPlain, kPoolPrepend);
  };
  box(105, 111, 100, 106), box(165, 171, 100, 106);  // dots
  for (int32_t k = 0; k < 5; ++k) box(100 + 26 * k, 120 + 26 * k, 110, 134);
  for (int32_t k = 0; k < 3; ++k) box(240 + 26 * k, 260 + 26 * k, 110, 134);
  for (int32_t k = 0; k < 5; ++k) box(100 + 26 * k, 120 + 26 * k, 170, 194);
  lay_sort_by_bottom(at_, comps_);
  ASSERT_EQ(lay_build_lines(ctx_.get(), lines_, comps_, 0, 1000, 0, 1000, 24, 1, 2), 0);
  ASSERT_EQ(pool_count(lines_), 5);  // the dots, two words, the line below
  ASSERT_EQ(blk_merge_close_lines(ctx_.get(), 24, lines_, comps_), 0);
  ASSERT_EQ(pool_count(lines_), 3);
  const LineRecord* top = lay_line(lines_, pool_first(lines_));
  EXPECT_EQ(top->count, 7);
  EXPECT_EQ(std::vector<int32_t>({top->x0, top->x1, top->y0, top->y1}), std::vector<int32_t>({100, 224, 100, 134}));
  EXPECT_EQ(lay_line(lines_, pool_last(lines_))->count, 5);
}

TEST_F(TextLinesTest, NoJoinPastTheLargestLineHeight) {
  ctx_.params.max_line_height = 30;
  add_box(comps_, 100, 106, 100, 106, kCompPlain, kPoolPrepend);
  add_box(comps_, 100, 120, 110, 134, kCompPlain, kPoolPrepend);
  lay_sort_by_bottom(at_, comps_);
  ASSERT_EQ(lay_build_lines(ctx_.get(), lines_, comps_, 0, 1000, 0, 1000, 24, 1, 2), 0);
  ASSERT_EQ(pool_count(lines_), 2);
  ASSERT_EQ(blk_merge_close_lines(ctx_.get(), 24, lines_, comps_), 0);
  EXPECT_EQ(pool_count(lines_), 2);
}

}  // namespace
