// Cells of tables built by hand from member blocks of components: an unruled grid with an
// empty slot kept as a table of cells, a ruled one with its border bits, a two-line cell,
// small overlaps pulled apart and large ones dissolving the container, a stray ruling
// piece that no longer fails the region, and a sparse container dissolved.
#include "engine/pageanalysis/table_cells.h"

#include "engine/pageanalysis/blk_merge.h"
#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/layout_lines.h"
#include "engine/pageanalysis/table_grid.h"
#include "engine/pageanalysis/tables_testing.h"

namespace {

using tabtest::Rect;

// Line finding of the cell blocks: components in top order, a component that starts above
// the current line's bottom joins it, any other starts a new line.
int32_t lines_double(const LayoutContext* ctx, RecordPool* blocks, RecordPool* lines, RecordPool* comps) {
  for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    if (lay_block(blocks, b)->kind & kBlockBitCells) continue;
    if (blk_block_sort_components(ctx->alloc, lay_block(blocks, b), comps) != 0) return -1;
    int16_t c = lay_block(blocks, b)->first_child;
    BlockRecord* k = lay_block(blocks, b);
    k->first_child = k->last_child = -1;
    k->child_count = 0;
    k->line_height = 32767;
    int16_t line = -1;
    while (c >= 0) {
      const int16_t next = lay_comp(comps, c)->next_member;
      if (line < 0 || lay_comp(comps, c)->y0 >= lay_line(lines, line)->y1) {
        if (line >= 0) blk_block_append_line(blocks, b, lines, line);
        line = tab_insert_cleared<LineRecord>(lines, kPoolAppend);
        LineRecord* l = lay_line(lines, line);
        l->x0 = l->y0 = 32767, l->x1 = l->y1 = -32767;
        l->first = l->last = -1;
      }
      blk_line_add_component(lines, comps, line, c);
      blk_line_height(lay_line(lines, line), comps);
      c = next;
    }
    if (line >= 0) blk_block_append_line(blocks, b, lines, line);
  }
  return 0;
}

class TableCellsTest : public tabtest::TablesTest {
 protected:
  void SetUp() override {
    tabtest::TablesTest::SetUp();
    blk_line_stage()->lines_in_blocks = lines_double;
  }
  void TearDown() override {
    blk_line_stage_reset();
    tabtest::TablesTest::TearDown();
  }
  // A member block of `parent` holding a word of three letters 10 x 20 at (x, y).
  int16_t word(int16_t parent, int32_t x, int32_t y, int32_t height = 20) {
    const int16_t m = add_block(Rect{32767, -32767, 32767, -32767}, kBlockText, parent);
    for (int32_t i = 0; i < 3; ++i)
      lay_group_add(blocks_, m, comps_, laytest::add_box(comps_, x + 14 * i, x + 14 * i + 10, y, y + height));
    return m;
  }
  // A 4 x 3 table of words at columns 100 + 150c and rows 100 + 40r, leaving out (1, 3).
  int16_t word_table(const Rect& box) {
    const int16_t t = add_block(box, kBlockTableFound);
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 4; ++c)
        if (!(r == 1 && c == 3)) word(t, 100 + 150 * c, 100 + 40 * r);
    return t;
  }
  int32_t grids(int32_t min_cells = 6) {
    return blk_cell_grids(context_.get(), min_cells, 1024, blocks_, hrul_, vrul_, cells_, lines_, comps_);
  }
  // The cells of a kept table (its own members): rows, columns, border, row end, lines.
  using Cell = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;
  std::vector<Cell> table_cells(int16_t t) {
    std::vector<Cell> out;
    for (int16_t c = lay_block(blocks_, t)->first_child; c >= 0; c = lay_rec<CellRecord>(cells_, c)->next_cell) {
      const CellRecord* k = lay_rec<CellRecord>(cells_, c);
      EXPECT_EQ(k->zone, t);
      out.emplace_back(k->first_row, k->last_row, k->first_col, k->last_col, k->value, k->row_end, k->line_count);
    }
    return out;
  }
};

TEST_F(TableCellsTest, UnruledTableKeepsOneCellPerLineAndFillsTheGap) {
  const int16_t t = word_table(Rect{100, 588, 100, 200});
  ASSERT_EQ(grids(), 0);
  ASSERT_EQ(pool_count(blocks_), 1);  // the members and the empty-cell holder are gone
  const BlockRecord* k = lay_block(blocks_, t);
  EXPECT_EQ(k->kind, kBlockTable);
  EXPECT_EQ(k->child_count, 12);
  EXPECT_EQ(k->line_height, 20);
  const auto cells = table_cells(t);
  ASSERT_EQ(cells.size(), 12u);
  for (int32_t i = 0; i < 12; ++i) {
    const int32_t r = i / 4, c = i % 4;
    SCOPED_TRACE(i);
    EXPECT_EQ(cells[i], std::make_tuple(r, r + 1, c, c + 1, 0, c == 3 ? 1 : 0, (r == 1 && c == 3) ? 0 : 1));
  }
  // Every line now belongs to its cell.
  for (int16_t c = k->first_child; c >= 0; c = lay_rec<CellRecord>(cells_, c)->next_cell) {
    const CellRecord* cl = lay_rec<CellRecord>(cells_, c);
    if (cl->first_line >= 0) {
      EXPECT_EQ(lay_line(lines_, cl->first_line)->owner, c);
    }
  }
}

TEST_F(TableCellsTest, RuledTableGetsBordersOnEverySide) {
  const int16_t t = word_table(Rect{90, 600, 90, 210});
  for (int32_t y : {90, 130, 170, 210}) add_ruling(hrul_, 90, 600, y, t);
  for (int32_t x : {90, 194, 344, 494, 600}) add_ruling(vrul_, 90, 210, x, t);
  ASSERT_EQ(grids(), 0);
  const auto cells = table_cells(t);
  ASSERT_EQ(cells.size(), 12u);
  for (const Cell& c : cells) EXPECT_EQ(std::get<4>(c), 15);
  EXPECT_EQ(pool_count(hrul_), 4);
}

// A cell of two lines (a word over a word in one member) gives two cells in one column.
TEST_F(TableCellsTest, TwoLineCellGivesTwoCells) {
  const int16_t t = word_table(Rect{100, 588, 100, 200});
  const int16_t m = lay_block(blocks_, t)->first_child;  // the word at row 0, column 0
  for (int32_t i = 0; i < 3; ++i)
    lay_group_add(blocks_, m, comps_, laytest::add_box(comps_, 100 + 14 * i, 110 + 14 * i, 121, 139));
  ASSERT_EQ(grids(), 0);
  EXPECT_EQ(lay_block(blocks_, t)->kind, kBlockTable);
  int32_t lines_in_column0 = 0;
  for (const Cell& c : table_cells(t))
    if (std::get<2>(c) == 0 && std::get<6>(c) == 1) lines_in_column0++;
  EXPECT_EQ(lines_in_column0, 4);
}

// Two tall cells overlapping by 7 rows are pulled apart; by 8 rows they dissolve the
// container, whose members get their components back.
TEST_F(TableCellsTest, OverlapSeparatedOrDissolved) {
  for (int32_t overlap : {7, 8}) {
    SCOPED_TRACE(overlap);
    const int16_t t = add_block(Rect{100, 140, 100, 180 - overlap}, kBlockTableFound);
    word(t, 100, 100, 40);
    word(t, 100, 140 - overlap, 40);
    add_ruling(hrul_, 100, 140, 100, t);
    ASSERT_EQ(grids(1), 0);
    if (overlap == 7) {
      ASSERT_EQ(pool_count(blocks_), 1);
      EXPECT_EQ(lay_block(blocks_, t)->kind, kBlockTable);
      const int16_t first = lay_block(blocks_, t)->first_child;
      const CellRecord* a = lay_rec<CellRecord>(cells_, first);
      const CellRecord* b = lay_rec<CellRecord>(cells_, a->next_cell);
      EXPECT_EQ(a->y1, b->y0);
      EXPECT_EQ(a->y1, (140 + 133) / 2);
    } else {
      ASSERT_EQ(pool_count(blocks_), 2);
      EXPECT_EQ(pool_count(cells_), 0);
      EXPECT_EQ(pool_count(lines_), 0);
      EXPECT_EQ(pool_count(hrul_), 0);
      for (int16_t b = pool_first(blocks_); b >= 0; b = pool_next(blocks_, b)) {
        const BlockRecord* k = lay_block(blocks_, b);
        EXPECT_EQ(std::make_tuple(k->kind, k->parent, k->child_count), std::make_tuple(kBlockText, -1, 3));
        for (int16_t c = k->first_child; c >= 0; c = lay_comp(comps_, c)->next_member)
          EXPECT_EQ(lay_comp(comps_, c)->owner, b);
      }
    }
    pool_reset(blocks_);
    pool_reset(cells_);
    pool_reset(lines_);
    pool_reset(comps_);
    pool_reset(hrul_);
  }
}

TEST_F(TableCellsTest, FiveCellsDissolve) {
  const int16_t t = add_block(Rect{100, 700, 100, 120}, kBlockTableFound);
  for (int32_t c = 0; c < 5; ++c) word(t, 100 + 120 * c, 100);
  ASSERT_EQ(grids(), 0);
  EXPECT_EQ(pool_count(blocks_), 5);
  EXPECT_EQ(pool_count(cells_), 0);
}

// A ruling piece whose text stack is unknown is left out as not text instead of failing
// the whole region.
TEST_F(TableCellsTest, UnlinkedRulingPieceIsLeftOut) {
  const int16_t t = word_table(Rect{100, 588, 100, 200});
  const int16_t m = lay_block(blocks_, t)->first_child;
  const int16_t piece = laytest::add_box(comps_, 100, 138, 119, 121, kCompRulingPiece);
  lay_group_add(blocks_, m, comps_, piece);
  ASSERT_EQ(grids(), 0);
  EXPECT_EQ(lay_block(blocks_, t)->kind, kBlockTable);
  EXPECT_EQ(lay_comp(comps_, piece)->kind, kCompNotText);
  EXPECT_EQ(lay_comp(comps_, piece)->owner, -1);
}

TEST_F(TableCellsTest, LinkedRulingPieceJoinsItsCell) {
  const int16_t t = word_table(Rect{100, 588, 100, 200});
  const int16_t m = lay_block(blocks_, t)->first_child;
  const int16_t letter = lay_block(blocks_, m)->first_child;
  const int16_t piece = laytest::add_box(comps_, 100, 138, 119, 121, kCompRulingPiece);
  lay_comp(comps_, piece)->link = letter;
  lay_group_add(blocks_, m, comps_, piece);
  ASSERT_EQ(grids(), 0);
  EXPECT_EQ(lay_comp(comps_, piece)->kind, kCompRulingPiece);
  const int16_t line = lay_comp(comps_, piece)->owner;
  ASSERT_GE(line, 0);
  EXPECT_EQ(line, lay_comp(comps_, letter)->owner);
}

}  // namespace
