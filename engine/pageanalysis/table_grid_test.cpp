// Row and column grids of hand-built tables: unruled and ruled 3 x 3 grids with an empty
// slot, rows that touch, ruling pins 15 and 16 rows apart, half-covered sides.
#include "engine/pageanalysis/table_grid.h"

#include "engine/pageanalysis/tables_testing.h"

namespace {

using tabtest::Rect;

class TableGridTest : public tabtest::TablesTest {
 protected:
  // A container with one member holding cells of 100 x 20 on rows 100, 140, 180 and
  // columns 100, 300, 500, leaving out (row 1, column 2).
  int16_t three_by_three(const Rect& box) {
    const int16_t t = add_block(box, kBlockTableFound);
    const int16_t m = add_block(box, kBlockText, t);
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 3; ++c)
        if (!(r == 1 && c == 2)) add_cell(m, Rect{100 + 200 * c, 200 + 200 * c, 100 + 40 * r, 120 + 40 * r});
    return t;
  }
  int32_t grid(int16_t t) {
    int32_t rc = blk_table_grid(context_.get(), t, blocks_, hrul_, vrul_, cells_, &total_, &score_, &width_);
    return rc;
  }
  int32_t total_ = 0, score_ = 0, width_ = 0;
};

TEST_F(TableGridTest, UnruledGridNumbersCellsAndFillsTheEmptySlot) {
  const int16_t t = three_by_three(Rect{100, 600, 100, 200});
  ASSERT_EQ(grid(t), 0);
  EXPECT_EQ(total_, 9);
  EXPECT_EQ(score_, 256 + 256 + 256);  // both inner column separators start 3 and 2 cells, none span
  EXPECT_EQ(width_, 500 - 100 - 100);
  const auto cells = cells_of(t);
  ASSERT_EQ(cells.size(), 9u);
  // Edges snap to the separators in the middle of the gaps.
  EXPECT_EQ(cells[0], std::make_tuple(100, 250, 100, 130, 0, 1, 0, 1, 0, 1));
  EXPECT_EQ(cells[4], std::make_tuple(250, 450, 130, 170, 1, 2, 1, 2, 0, 1));
  EXPECT_EQ(cells[7], std::make_tuple(450, 600, 170, 200, 2, 3, 2, 3, 0, 1));
  EXPECT_EQ(cells[8], std::make_tuple(450, 600, 130, 170, 1, 2, 2, 3, 0, 0));  // the empty slot
}

TEST_F(TableGridTest, RuledGridPinsSeparatorsAndSetsBorders) {
  const int16_t t = three_by_three(Rect{90, 610, 90, 210});
  for (int32_t y : {90, 130, 170, 210}) add_ruling(hrul_, 90, 610, y, t);
  for (int32_t x : {90, 250, 450, 610}) add_ruling(vrul_, 90, 210, x, t);
  add_ruling(hrul_, 0, 2000, 400, -1);  // a free ruling pins nothing
  ASSERT_EQ(grid(t), 0);
  EXPECT_EQ(total_, 9);
  const auto cells = cells_of(t);
  EXPECT_EQ(cells[0], std::make_tuple(90, 250, 90, 130, 0, 1, 0, 1, 15, 1));
  EXPECT_EQ(cells[7], std::make_tuple(450, 610, 170, 210, 2, 3, 2, 3, 15, 1));
  EXPECT_EQ(cells[8], std::make_tuple(450, 610, 130, 170, 1, 2, 2, 3, 15, 0));
}

TEST_F(TableGridTest, RowsThatTouchStillGetASeparator) {
  const int16_t t = add_block(Rect{100, 200, 100, 140}, kBlockTableFound);
  const int16_t m = add_block(Rect{100, 200, 100, 140}, kBlockText, t);
  add_cell(m, Rect{100, 200, 100, 120});
  add_cell(m, Rect{100, 200, 120, 140});
  ASSERT_EQ(grid(t), 0);
  const auto cells = cells_of(t);
  EXPECT_EQ(cells[0], std::make_tuple(100, 200, 100, 120, 0, 1, 0, 1, 0, 1));
  EXPECT_EQ(cells[1], std::make_tuple(100, 200, 120, 140, 1, 2, 0, 1, 0, 1));
  EXPECT_EQ(total_, 2);
}

// Two rows with rulings between them 15 or 16 rows apart: one separator, or two with an
// empty row between them.
TEST_F(TableGridTest, RulingsCloserThanSixteenPinOneSeparator) {
  for (int32_t apart : {15, 16}) {
    SCOPED_TRACE(apart);
    const int16_t t = add_block(Rect{100, 200, 100, 170}, kBlockTableFound);
    const int16_t m = add_block(Rect{100, 200, 100, 170}, kBlockText, t);
    add_cell(m, Rect{100, 200, 100, 120});
    add_cell(m, Rect{100, 200, 150, 170});
    add_ruling(hrul_, 100, 200, 125, t);
    add_ruling(hrul_, 100, 200, 125 + apart, t);
    ASSERT_EQ(grid(t), 0);
    const auto cells = cells_of(t);
    if (apart == 15) {
      EXPECT_EQ(total_, 2);
      EXPECT_EQ(cells[0], std::make_tuple(100, 200, 100, 125, 0, 1, 0, 1, kCellRuledBottom, 1));
      EXPECT_EQ(cells[1], std::make_tuple(100, 200, 125, 170, 1, 2, 0, 1, kCellRuledTop, 1));
    } else {
      EXPECT_EQ(total_, 3);
      EXPECT_EQ(cells[1], std::make_tuple(100, 200, 141, 170, 2, 3, 0, 1, kCellRuledTop, 1));
      EXPECT_EQ(cells[2], std::make_tuple(100, 200, 125, 141, 1, 2, 0, 1, kCellRuledTop | kCellRuledBottom, 0));
    }
    pool_reset(cells_);
    pool_reset(blocks_);
    pool_reset(hrul_);
  }
}

// A ruling along exactly half of a side sets no border bit; one pixel more does.
TEST_F(TableGridTest, HalfCoveredSideGetsNoBorder) {
  for (int32_t end : {150, 151}) {
    SCOPED_TRACE(end);
    const int16_t t = add_block(Rect{100, 200, 90, 120}, kBlockTableFound);
    const int16_t m = add_block(Rect{100, 200, 90, 120}, kBlockText, t);
    add_cell(m, Rect{100, 200, 100, 120});
    add_ruling(hrul_, 100, end, 90, t);
    ASSERT_EQ(grid(t), 0);
    EXPECT_EQ(std::get<8>(cells_of(t)[0]), end == 150 ? 0 : kCellRuledTop);
    pool_reset(cells_);
    pool_reset(blocks_);
    pool_reset(hrul_);
  }
}

}  // namespace
