#include "engine/pageanalysis/layout_lines.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/pageanalysis/zr_blocks.h"

namespace {

using laytest::add_box;
using laytest::Context;

class LinesTest : public laytest::ListsTest {
 protected:
  std::vector<std::vector<int16_t>> line_members() {
    std::vector<std::vector<int16_t>> out;
    for (int16_t l = pool_first(lines_); l >= 0; l = pool_next(lines_, l)) {
      out.emplace_back();
      for (int16_t c = lay_line(lines_, l)->first; c >= 0; c = lay_comp(comps_, c)->next_member)
        out.back().push_back(c);
    }
    return out;
  }
  int32_t build(int32_t height, int32_t e) {
    lay_sort_by_bottom(at_, comps_);
    return lay_build_lines(ctx_.get(), lines_, comps_, 0, 1000, 0, 1000, height, 1, e);
  }
  Context ctx_;
  zeltest::ErrorCapture errors_;
};

TEST_F(LinesTest, SideBySideJoinBelowTheCharacterHeight) {
  struct Case {
    int32_t gap, e;
    bool joined;
  };
  // Region analysis (e = 1) joins gaps below the height, the zone reader (e = 2) below half.
  const Case cases[] = {{19, 1, true}, {20, 1, false}, {9, 2, true}, {10, 2, false}, {-3, 2, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.gap);
    pool_reset(comps_);
    pool_reset(lines_);
    const int16_t a = add_box(comps_, 100, 120, 50, 70);
    const int16_t b = add_box(comps_, 120 + k.gap, 140 + k.gap, 55, 72);
    ASSERT_EQ(build(20, k.e), 0);
    if (k.joined)
      EXPECT_EQ(line_members(), (std::vector<std::vector<int16_t>>{{b, a}}));
    else
      EXPECT_EQ(pool_count(lines_), 2);
  }
}

TEST_F(LinesTest, LinesInOrderAndSpecksLeftOut) {
  // Two rows of three letters; a tall letter spans the first row; 8-pixel specks nowhere.
  // Made in the labeller's order: components finish row by row, each goes to the head.
  auto box = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    return add_box(comps_, x0, x1, y0, y1, kCompPlain, kPoolPrepend);
  };
  const int16_t alone = box(300, 302, 10, 14);  // 8 pixels, on its own
  const int16_t r1[] = {box(10, 20, 10, 30), box(25, 35, 5, 30), box(40, 50, 15, 30)};
  const int16_t speck = box(52, 54, 60, 64);  // 8 pixels, right beside the second row
  const int16_t r2[] = {box(10, 20, 50, 70), box(25, 35, 50, 70), box(40, 50, 50, 75)};
  ASSERT_EQ(build(20, 1), 0);
  // The lower row is seeded first, by its lowest letter; the sort puts the upper row first.
  EXPECT_EQ(line_members(), (std::vector<std::vector<int16_t>>{{r1[2], r1[1], r1[0]}, {r2[2], r2[1], r2[0]}}));
  for (int16_t c : r1) EXPECT_EQ(lay_comp(comps_, c)->owner, pool_first(lines_));
  for (int16_t c : r2) EXPECT_EQ(lay_comp(comps_, c)->owner, pool_last(lines_));
  EXPECT_EQ(lay_comp(comps_, speck)->owner, -1);
  EXPECT_EQ(lay_comp(comps_, alone)->owner, -1);
  const LineRecord* top = lay_line(lines_, pool_first(lines_));
  EXPECT_EQ(std::vector<int32_t>({top->x0, top->x1, top->y0, top->y1, top->count, top->typical_height}),
            std::vector<int32_t>({10, 50, 5, 30, 3, 20}));
  EXPECT_EQ(top->pixel_sum, 200 + 250 + 150);
  EXPECT_EQ(top->owner, -1);
}

TEST_F(LinesTest, CharacterHeight) {
  struct Case {
    const char* name;
    std::vector<std::vector<int32_t>> boxes;  // x0 x1 y0 y1
    int32_t asian, height;
  };
  const Case cases[] = {
      {"only specks", {{0, 4, 0, 4}, {100, 103, 0, 3}}, 0, 16},
      {"only specks, Asian", {{0, 4, 0, 4}}, 1, 30},
      // 41 x 20 counts its members (20 and 15), 40 x 40 counts itself.
      {"wide group", {{0, 20, 0, 20}, {21, 41, 5, 20}}, 0, 17},
      {"square group", {{0, 40, 0, 40}}, 0, 40},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    pool_reset(comps_);
    for (const auto& b : k.boxes) add_box(comps_, b[0], b[1], b[2], b[3]);
    lay_sort_by_bottom(at_, comps_);
    Context ctx;
    ctx.params.asian_layout = int16_t(k.asian);
    int32_t h = 0;
    ASSERT_EQ(lay_char_height(ctx.get(), comps_, 0, 1000, 0, 1000, &h), 0);
    EXPECT_EQ(h, k.height);
    for (int16_t c = pool_first(comps_); c >= 0; c = pool_next(comps_, c)) {
      EXPECT_EQ(lay_comp(comps_, c)->owner, -1);
      EXPECT_EQ(lay_comp(comps_, c)->next_member, -1);
    }
  }
}

TEST_F(LinesTest, GroupingMergesGroupsThroughAComponent) {
  const int16_t a = add_box(comps_, 0, 10, 0, 10), b = add_box(comps_, 30, 40, 0, 10);
  const int16_t c = add_box(comps_, 12, 28, 2, 10);
  const int16_t big = add_box(comps_, 60, 200, 0, 10), dot = add_box(comps_, 202, 204, 0, 10, kCompNotText);
  RecordPool* groups = lay_group_components(at_, comps_, 4, 4);
  ASSERT_NE(groups, nullptr);
  ASSERT_EQ(pool_count(groups), 2);
  const BlockRecord* g = lay_block(groups, pool_first(groups));
  EXPECT_EQ(g->child_count, 3);
  EXPECT_EQ(std::vector<int32_t>({g->x0, g->x1, g->y0, g->y1}), std::vector<int32_t>({0, 40, 0, 10}));
  EXPECT_EQ(g->sums[2], 100 + 100 + 128);
  for (int16_t m : {a, b, c}) EXPECT_EQ(lay_comp(comps_, m)->owner, pool_first(groups));
  // Members run by top: the two with top 0 in their order of arrival, then c.
  EXPECT_EQ(g->first_child, a);
  EXPECT_EQ(lay_comp(comps_, a)->next_member, b);
  EXPECT_EQ(lay_comp(comps_, b)->next_member, c);
  pool_destroy(groups);

  // The small-component variant leaves out wide and non-plain components.
  groups = lay_group_small_components(at_, comps_, 4, 4, 50, 50);
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ(pool_count(groups), 1);
  pool_destroy(groups);
  // The unless-large variant leaves out only the wide one with many pixels.
  groups = lay_group_unless_large(at_, comps_, 1000, 50, 50, 4, 4);
  ASSERT_NE(groups, nullptr);
  EXPECT_EQ(pool_count(groups), 2);
  pool_destroy(groups);
  (void)big, (void)dot;
}

TEST_F(LinesTest, CloseBoxesMerge) {
  const int16_t q = add_box(comps_, 0, 10, 0, 10);
  const int16_t near = add_box(comps_, 13, 20, 2, 9);      // 3 to the right: merged
  const int16_t far = add_box(comps_, 24, 30, 0, 8);       // 4 beyond the grown box: stays
  const int16_t other = add_box(comps_, 10, 12, 0, 5, kCompRulingPiece);
  ASSERT_EQ(lay_merge_close_boxes(comps_, 4, 4), 0);
  EXPECT_EQ(pool_count(comps_), 3);
  const ComponentBox* m = lay_comp(comps_, q);
  EXPECT_EQ(std::vector<int32_t>({m->x0, m->x1, m->y0, m->y1, m->pixel_count}),
            std::vector<int32_t>({0, 20, 0, 10, 100 + 49}));
  EXPECT_EQ(lay_comp(comps_, far)->x0, 24);
  EXPECT_EQ(lay_comp(comps_, other)->kind, kCompRulingPiece);
  (void)near;
}

TEST_F(LinesTest, BlockDeletionTakesEverythingUnder) {
  RecordPool* blocks = blocks_;
  RecordPool* cells = zl_create_cell_list(at_);
  // A block of two lines of two components, and a table block whose grid holds one cell
  // with one line.
  auto line_with = [&](int32_t n) {
    const int16_t l = pool_insert(lines_, kPoolAppend);
    lay_line(lines_, l)->first = -1;
    lay_line(lines_, l)->next_line = -1;
    int16_t prev = -1;
    for (int32_t i = 0; i < n; ++i) {
      const int16_t c = add_box(comps_, 10 * i, 10 * i + 5, 0, 5);
      if (prev >= 0)
        lay_comp(comps_, prev)->next_member = c;
      else
        lay_line(lines_, l)->first = c;
      prev = c;
    }
    return l;
  };
  const int16_t text = pool_insert(blocks, kPoolAppend);
  const int16_t l1 = line_with(2), l2 = line_with(2);
  lay_line(lines_, l1)->next_line = l2;
  lay_block(blocks, text)->first_child = l1;
  lay_block(blocks, text)->kind = kBlockText;
  const int16_t table = pool_insert(blocks, kPoolAppend);
  const int16_t cell = pool_insert(cells, kPoolAppend);
  lay_rec<CellRecord>(cells, cell)->first_line = line_with(1);
  lay_rec<CellRecord>(cells, cell)->next_cell = -1;
  lay_block(blocks, table)->first_child = cell;
  lay_block(blocks, table)->kind = kBlockTable;
  ASSERT_EQ(pool_count(comps_), 5);

  EXPECT_EQ(zr_delete_block(blocks, text, cells, lines_, comps_), 0);
  EXPECT_EQ(pool_count(blocks), 1);
  EXPECT_EQ(pool_count(lines_), 1);
  EXPECT_EQ(pool_count(comps_), 1);
  EXPECT_EQ(zr_delete_block(blocks, table, cells, lines_, comps_), 0);
  EXPECT_EQ(pool_count(blocks) + pool_count(cells) + pool_count(lines_) + pool_count(comps_), 0);
  EXPECT_EQ(zr_delete_block(blocks, table, cells, lines_, comps_), -1);
  pool_destroy(cells);
}

}  // namespace
