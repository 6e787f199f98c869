// Tables from stacked blocks: a grid of small blocks becomes one table with every block as
// a member and the rulings inside it; stacked paragraphs and three blocks do not; the
// column-profile score of a hand-made group.
#include "engine/pageanalysis/tables.h"

#include "engine/pageanalysis/tables_testing.h"

namespace {

using tabtest::Rect;

class TablesFindTest : public tabtest::TablesTest {
 protected:
  int16_t text_block(const Rect& r, int16_t components = 3) {
    const int16_t b = add_block(r, kBlockText);
    lay_block(blocks_, b)->child_count = components;
    return b;
  }
  // cols x rows blocks of 80 x 20, columns 200 apart, rows 40 apart, in top order.
  void grid_of_blocks(int32_t cols, int32_t rows) {
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c) text_block(Rect{100 + 200 * c, 180 + 200 * c, 100 + 40 * r, 120 + 40 * r});
  }
  std::vector<int16_t> of_kind(int16_t kind) {
    std::vector<int16_t> out;
    for (int16_t b = pool_first(blocks_); b >= 0; b = pool_next(blocks_, b))
      if (lay_block(blocks_, b)->kind == kind) out.push_back(b);
    return out;
  }
  int32_t find() { return blk_find_tables(context_.get(), blocks_, hrul_, vrul_); }
};

TEST_F(TablesFindTest, GridOfSmallBlocksBecomesOneTable) {
  grid_of_blocks(4, 6);
  const int16_t inside = add_ruling(hrul_, 95, 785, 130, -1);    // sticks out by 5 < h
  const int16_t outside = add_ruling(hrul_, 50, 785, 170, -1);   // sticks out by 50 > h
  const int16_t column = add_ruling(vrul_, 100, 320, 290, -1);
  ASSERT_EQ(find(), 0);
  const auto tables = of_kind(kBlockTableFound);
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_TRUE(of_kind(kBlockPairGroup).empty());
  const BlockRecord* t = lay_block(blocks_, tables[0]);
  EXPECT_EQ(t->child_count, 24);
  EXPECT_EQ(t->line_height, 20);
  EXPECT_EQ(std::make_tuple(t->x0, t->x1, t->y0, t->y1), std::make_tuple(100, 780, 100, 320));
  int32_t members = 0;
  for (int16_t m = t->first_child; m >= 0; m = lay_block(blocks_, m)->next_sibling, ++members) {
    EXPECT_EQ(lay_block(blocks_, m)->kind, kBlockText);
    EXPECT_EQ(lay_block(blocks_, m)->parent, tables[0]);
  }
  EXPECT_EQ(members, 24);
  EXPECT_EQ(lay_rec<RulingRecord>(hrul_, inside)->frame, tables[0]);
  EXPECT_EQ(lay_rec<RulingRecord>(hrul_, outside)->frame, -1);
  EXPECT_EQ(lay_rec<RulingRecord>(vrul_, column)->frame, tables[0]);
  // The lists end sorted by frame block: the free ruling first.
  EXPECT_EQ(pool_first(hrul_), outside);
}

TEST_F(TablesFindTest, StackedParagraphsAndThreeBlocksAreNoTable) {
  for (int32_t y : {100, 230, 360}) text_block(Rect{100, 700, y, y + 100}, 40);
  ASSERT_EQ(find(), 0);
  pool_reset(blocks_);
  grid_of_blocks(3, 1);
  ASSERT_EQ(find(), 0);
  EXPECT_TRUE(of_kind(kBlockTableFound).empty());
  EXPECT_TRUE(of_kind(kBlockPairGroup).empty());
  for (int16_t b = pool_first(blocks_); b >= 0; b = pool_next(blocks_, b)) {
    EXPECT_EQ(lay_block(blocks_, b)->parent, -1);
    EXPECT_EQ(lay_block(blocks_, b)->next_sibling, -1);
  }
  EXPECT_EQ(pool_count(blocks_), 3);
}

TEST_F(TablesFindTest, ParagraphsStayFree) {
  for (int32_t y : {100, 230, 360, 490, 620}) text_block(Rect{100, 700, y, y + 100}, 40);
  ASSERT_EQ(find(), 0);
  EXPECT_TRUE(of_kind(kBlockTableFound).empty());
  EXPECT_EQ(pool_count(blocks_), 5);
}

// Two leaves 100 wide with a gutter of 100: the profile rises, falls to 0 and rises
// again, two swings of 20^2 over a height of 20.
TEST_F(TablesFindTest, ScoreOfTwoColumns) {
  const int16_t g = add_block(Rect{0, 300, 0, 20}, kBlockPairGroup);
  const int16_t a = add_block(Rect{0, 100, 0, 20}, kBlockText, g);
  const int16_t b = add_block(Rect{200, 300, 0, 20}, kBlockText, g);
  lay_block(blocks_, a)->child_count = 1;
  lay_block(blocks_, a)->line_height = 10;
  lay_block(blocks_, b)->child_count = 3;
  lay_block(blocks_, b)->line_height = 30;
  int32_t score = -1;
  ASSERT_EQ(blk_table_score(at_, blocks_, g, &score), 0);
  EXPECT_EQ(score, 2 * 20 * 20 / 20);
  EXPECT_EQ(lay_block(blocks_, g)->line_height, (10 + 90) / 4);
}

}  // namespace
