/*
 * Checks the chain operations on small hand-made boxes, reading back the links, counters and boxes
 * they leave behind. The fixture's helpers make empty lines and blocks in the pools, and the tests
 * fill them through the functions under test. They cover insertion and removal, the height passes,
 * sorting, and finally appending, merging and turning blocks. The last test builds on its own
 * merged block, so its steps depend on their order.
 */
#include "engine/pageanalysis/layout_blocks.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using laytest::add_box;

// Lines and blocks start with the empty box and with links of -1, because 0 is a valid pool index
// and would read as a member.
class BlocksTest : public laytest::ListsTest {
 protected:
  int16_t new_line() {
    const int16_t l = pool_insert(lines_, kPoolAppend);
    LineRecord* r = lay_line(lines_, l);
    // The pool keeps its own links inside the record, so they are saved across the reset; clearing
    // them would cut the line out of the pool's list.
    const PoolLinks links{r->prev, r->next};
    *r = LineRecord{};
    r->prev = links.prev, r->next = links.next;
    r->x0 = r->y0 = 32767;
    r->owner = r->first = r->last = r->prev_line = r->next_line = -1;
    return l;
  }
  int16_t new_block(int16_t height) {
    const int16_t b = pool_insert(blocks_, kPoolAppend);
    BlockRecord* r = lay_block(blocks_, b);
    const PoolLinks links{r->prev, r->next};
    *r = BlockRecord{};
    r->prev = links.prev, r->next = links.next;
    r->x0 = r->y0 = 32767;
    // Appending takes the minimum of the heights, so this start value has to lie above those of
    // the lines a test adds.
    r->line_height = height;
    r->first_child = r->parent = r->next_sibling = r->last_child = -1;
    r->kind = kBlockText;
    return b;
  }
  // Follows next_member, so it lists components from a line or a block, but not a block's lines,
  // which are chained by next_line.
  std::vector<int16_t> members(int16_t first) {
    std::vector<int16_t> v;
    for (int16_t c = first; c >= 0; c = lay_comp(comps_, c)->next_member) v.push_back(c);
    return v;
  }
  // Lets the sorting test confirm that a refused chain leaves no report.
  zeltest::ErrorCapture errors_;
};

TEST_F(BlocksTest, LineMembersByLeftEdgeAndRemoval) {
  const int16_t l = new_line();
  // Here a and c share the left edge 10, and b arrives second but lies furthest left. The areas
  // are 200, 30, 48 and 120.
  const int16_t a = add_box(comps_, 10, 20, 5, 25), b = add_box(comps_, 5, 8, 10, 20);
  const int16_t c = add_box(comps_, 10, 14, 0, 12), d = add_box(comps_, 30, 40, 8, 20);
  for (int16_t m : {a, b, c, d}) ASSERT_EQ(blk_line_add_component(lines_, comps_, l, m), 0);
  // Equal left edges keep their order of arrival.
  EXPECT_EQ(members(lay_line(lines_, l)->first), (std::vector<int16_t>{b, a, c, d}));
  const LineRecord* r = lay_line(lines_, l);
  EXPECT_EQ(r->count, 4);
  EXPECT_EQ(std::vector<int32_t>({r->x0, r->x1, r->y0, r->y1}), std::vector<int32_t>({5, 40, 0, 25}));
  EXPECT_EQ(r->pixel_sum, 200 + 30 + 48 + 120);
  EXPECT_EQ(r->run_sum, 20 + 10 + 12 + 12);
  EXPECT_EQ(r->largest_height, 20);
  EXPECT_EQ(r->last, -1);  // left for the sort
  EXPECT_EQ(lay_comp(comps_, d)->owner, l);

  // Removing the tallest member recomputes the box, never lowers the largest height.
  ASSERT_EQ(blk_line_remove_component(lines_, comps_, l, b, a), 0);
  r = lay_line(lines_, l);
  EXPECT_EQ(members(r->first), (std::vector<int16_t>{b, c, d}));
  // The bottom falls from 25 to 20, now set by b and d, while the other edges stay because a did
  // not define them.
  EXPECT_EQ(std::vector<int32_t>({r->x0, r->x1, r->y0, r->y1}), std::vector<int32_t>({5, 40, 0, 20}));
  EXPECT_EQ(r->pixel_sum, 30 + 48 + 120);
  EXPECT_EQ(r->largest_height, 20);
  EXPECT_EQ(lay_comp(comps_, a)->owner, l);  // the caller decides

  // The members go in chain order, so each one is the head when its turn comes and -1 is the right
  // predecessor.
  for (int16_t m : {b, c, d}) ASSERT_EQ(blk_line_remove_component(lines_, comps_, l, -1, m), 0);
  r = lay_line(lines_, l);
  EXPECT_EQ(r->count, 0);
  EXPECT_EQ(r->first, -1);
  EXPECT_EQ(std::vector<int32_t>({r->x0, r->x1, r->y0, r->y1}), std::vector<int32_t>({32767, 0, 32767, 0}));
  EXPECT_EQ(r->pixel_sum, 0);
  EXPECT_EQ(r->run_sum, 0);
}

TEST_F(BlocksTest, LineHeightPasses) {
  struct Case {
    std::vector<int32_t> heights;
    int32_t typical, largest;
  };
  // In the first case no height exceeds 8, so the tallest, 8, starts the passes. The second pass
  // keeps 5 and 8, for 13 / 2 = 6 in whole numbers. In the third, 3 fails because 2 * 3 is not
  // greater than 6, so the result stays 6.
  const Case cases[] = {
      {{3, 5, 8}, 6, 8},               // none above 8: the tallest, then the means
      {{20, 22, 24, 6, 70}, 22, 70},   // the tall one leaves in the third pass
      {{30}, 30, 30},
  };
  for (const Case& k : cases) {
    const int16_t l = new_line();
    int32_t x = 0;
    for (int32_t h : k.heights) {
      // The boxes share the bottom row 50 and differ only in their tops, so each height comes out
      // exactly as listed.
      blk_line_append_component(lines_, l, comps_, add_box(comps_, x, x + 5, 50 - h, 50));
      x += 10;
    }
    LineRecord* r = lay_line(lines_, l);
    ASSERT_EQ(blk_line_height(r, comps_), 0);
    EXPECT_EQ(r->typical_height, k.typical);
    EXPECT_EQ(r->largest_height, k.largest);
  }
}

TEST_F(BlocksTest, SortingMembers) {
  const int16_t l = new_line();
  const int16_t a = add_box(comps_, 30, 35, 0, 9), b = add_box(comps_, 0, 5, 5, 9), c = add_box(comps_, 12, 15, 2, 9);
  // Appending keeps the order of arrival, so the left edges stand at 30, 0, 12 until the sort.
  for (int16_t m : {a, b, c}) blk_line_append_component(lines_, l, comps_, m);
  LineRecord* r = lay_line(lines_, l);
  ASSERT_EQ(blk_line_sort_components(at_, r, comps_), 0);
  EXPECT_EQ(members(r->first), (std::vector<int16_t>{b, c, a}));
  EXPECT_EQ(r->last, a);
  // A chain that does not hold the count is refused without a report.
  r->count = 4;
  EXPECT_EQ(blk_line_sort_components(at_, r, comps_), -1);
  EXPECT_TRUE(errors_.reports().empty());
  // Puts the true count back after the refusal, which left the chain itself unchanged.
  r->count = 3;

  const int16_t blk = new_block(20);
  BlockRecord* br = lay_block(blocks_, blk);
  br->first_child = b;  // the line's chain, now as block members by top
  br->child_count = 3;
  ASSERT_EQ(blk_block_sort_components(at_, br, comps_), 0);
  // The tops are 0 for a, 2 for c and 5 for b, so the order differs from the one by left edge.
  EXPECT_EQ(members(br->first_child), (std::vector<int16_t>{a, c, b}));
  EXPECT_EQ(br->last_child, b);
  // An empty block is left alone.
  const int16_t empty = new_block(20);
  EXPECT_EQ(blk_block_sort_components(at_, lay_block(blocks_, empty), comps_), 0);
  EXPECT_EQ(lay_block(blocks_, empty)->first_child, -1);
}

TEST_F(BlocksTest, BlocksTakeLinesAndMerge) {
  const int16_t k = new_block(40), a = new_block(40);
  int16_t line[4];
  for (int32_t i = 0; i < 4; ++i) {
    line[i] = new_line();
    const int16_t c = add_box(comps_, 10 * i, 10 * i + 8, 20 * i, 20 * i + 10);
    blk_line_add_component(lines_, comps_, line[i], c);
    // Adding a component does not compute the typical height, so it is set by hand to 10, 11, 12
    // and 13. The first two lines go to k and the others to a, which gives minimums of 10 and 12.
    lay_line(lines_, line[i])->typical_height = int16_t(10 + i);
    ASSERT_EQ(blk_block_append_line(blocks_, i < 2 ? k : a, lines_, line[i]), 0);
  }
  EXPECT_EQ(lay_block(blocks_, k)->line_height, 10);
  EXPECT_EQ(lay_block(blocks_, a)->line_height, 12);
  EXPECT_EQ(lay_line(lines_, line[1])->prev_line, line[0]);
  // A negative index is refused and changes nothing.
  EXPECT_EQ(blk_merge_blocks(blocks_, k, -1, lines_), -1);
  EXPECT_EQ(pool_count(blocks_), 2);
  ASSERT_EQ(blk_merge_blocks(blocks_, k, a, lines_), 0);
  EXPECT_EQ(pool_count(blocks_), 1);
  const BlockRecord* b = lay_block(blocks_, k);
  EXPECT_EQ(b->child_count, 4);
  EXPECT_EQ(b->last_child, line[3]);
  // The last component spans x 30 to 38 and y 60 to 70, which sets the far edges. Each box has 8 *
  // 10 = 80 pixels, hence the sum of 4 * 80 below.
  EXPECT_EQ(std::vector<int32_t>({b->x0, b->x1, b->y0, b->y1}), std::vector<int32_t>({0, 38, 0, 70}));
  EXPECT_EQ(b->sums[2], 4 * 80);
  std::vector<int16_t> chain;
  for (int16_t l = b->first_child; l >= 0; l = lay_line(lines_, l)->next_line) {
    chain.push_back(l);
    EXPECT_EQ(lay_line(lines_, l)->owner, k);
  }
  EXPECT_EQ(chain, (std::vector<int16_t>{line[0], line[1], line[2], line[3]}));
  EXPECT_EQ(lay_line(lines_, line[2])->prev_line, line[1]);

  // Vertical blocks go on their side and come back, with their lines and components.
  lay_block(blocks_, k)->direction = 1;
  std::vector<ComponentBox> before;
  for (int16_t c = pool_first(comps_); c >= 0; c = pool_next(comps_, c)) before.push_back(*lay_comp(comps_, c));
  // Copied while first_child still leads to lines, because the next step points it at a component.
  const BlockRecord kept = *lay_block(blocks_, k);
  // Transposing works on the block's component members.
  lay_block(blocks_, k)->first_child = lay_line(lines_, line[0])->first;
  ASSERT_EQ(blk_transpose_vertical_blocks(blocks_, comps_), 0);
  EXPECT_EQ(lay_block(blocks_, k)->x1, kept.y1);
  // This component was 8 wide and 10 high, so its right edge becomes 10.
  EXPECT_EQ(lay_comp(comps_, lay_line(lines_, line[0])->first)->x1, 10);
  lay_block(blocks_, k)->first_child = kept.first_child;
  // Restoring swaps the block, each line and its components.
  for (int32_t i = 0; i < 4; ++i) {
    // The transpose reached only the block and the first line's component. The lines and the other
    // components are swapped by hand, so that the restore finds everything on its side.
    LineRecord* r = lay_line(lines_, line[i]);
    std::swap(r->x0, r->y0);
    std::swap(r->x1, r->y1);
    if (i > 0) {
      ComponentBox* c = lay_comp(comps_, r->first);
      std::swap(c->x0, c->y0);
      std::swap(c->x1, c->y1);
    }
  }
  ASSERT_EQ(blk_restore_vertical_blocks(blocks_, lines_, comps_), 0);
  const BlockRecord* restored = lay_block(blocks_, k);
  EXPECT_EQ(std::vector<int32_t>({restored->x0, restored->x1, restored->y0, restored->y1}),
            std::vector<int32_t>({kept.x0, kept.x1, kept.y0, kept.y1}));
  size_t i = 0;
  // Walks the pool in the same order as the snapshot, so i pairs each component with its earlier
  // box.
  for (int16_t c = pool_first(comps_); c >= 0; c = pool_next(comps_, c), ++i) {
    const ComponentBox* now = lay_comp(comps_, c);
    EXPECT_EQ(std::vector<int32_t>({now->x0, now->x1, now->y0, now->y1}),
              std::vector<int32_t>({before[i].x0, before[i].x1, before[i].y0, before[i].y1}));
  }
}

}  // namespace
