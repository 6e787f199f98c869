// Test helpers of the block merging and table stages: block, line, cell and ruling
// records built by hand over the moving allocator, and the cells of a container read back
// as plain values.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/pageanalysis/layout_rulings.h"
#include "engine/pageanalysis/tables_records.h"

namespace tabtest {

struct Rect {
  int32_t x0, x1, y0, y1;
};

// The lists of one region, with ruling and cell lists beside the layout's own. Error
// reports are captured (a report would otherwise open a message box in the Windows builds).
class TablesTest : public laytest::ListsTest {
 protected:
  zeltest::ErrorCapture errors_;
  void SetUp() override {
    laytest::ListsTest::SetUp();
    cells_ = zl_create_cell_list(at_);
    hrul_ = pool_create(at_, 32, int16_t(sizeof(RulingRecord)));
    vrul_ = pool_create(at_, 32, int16_t(sizeof(RulingRecord)));
  }
  void TearDown() override {
    pool_destroy(vrul_);
    pool_destroy(hrul_);
    pool_destroy(cells_);
    laytest::ListsTest::TearDown();
  }

  int16_t add_block(const Rect& r, int16_t kind, int16_t parent = -1) {
    const int16_t b = tab_new_block(blocks_, kPoolAppend, r.x0, r.x1, r.y0, r.y1, kind, -1, 20);
    if (parent >= 0) tab_append_member(blocks_, parent, b);
    return b;
  }

  // A cell with one (pretend) line chained under `holder`.
  int16_t add_cell(int16_t holder, const Rect& r) {
    const int16_t c = tab_append_cell(blocks_, holder, cells_);
    CellRecord* k = lay_rec<CellRecord>(cells_, c);
    k->x0 = int16_t(r.x0), k->x1 = int16_t(r.x1), k->y0 = int16_t(r.y0), k->y1 = int16_t(r.y1);
    k->line_count = 1;
    return c;
  }

  static int16_t add_ruling(RecordPool* list, int32_t start, int32_t end, int32_t centre, int16_t frame) {
    const int16_t r = tab_insert_cleared<RulingRecord>(list, kPoolAppend);
    RulingRecord* g = lay_rec<RulingRecord>(list, r);
    g->start = int16_t(start), g->end = int16_t(end);
    g->across0 = int16_t(centre - 1), g->across1 = int16_t(centre + 2);
    g->centre = int16_t(centre);
    g->frame = frame;
    return r;
  }

  // Every cell of a container's members: box, grid rows and columns, border byte, lines.
  using CellRow = std::tuple<int32_t, int32_t, int32_t, int32_t,  // x0 x1 y0 y1
                             int32_t, int32_t, int32_t, int32_t,  // rows, columns
                             int32_t, int32_t>;                   // border, lines
  std::vector<CellRow> cells_of(int16_t container) {
    std::vector<CellRow> out;
    for (int16_t m = lay_block(blocks_, container)->first_child; m >= 0; m = lay_block(blocks_, m)->next_sibling)
      for (int16_t c = lay_block(blocks_, m)->first_child; c >= 0; c = lay_rec<CellRecord>(cells_, c)->next_cell) {
        const CellRecord* k = lay_rec<CellRecord>(cells_, c);
        out.emplace_back(k->x0, k->x1, k->y0, k->y1, k->first_row, k->last_row, k->first_col, k->last_col,
                         k->value, k->line_count);
      }
    return out;
  }

  laytest::Context context_;
  RecordPool* cells_ = nullptr;
  RecordPool* hrul_ = nullptr;
  RecordPool* vrul_ = nullptr;
};

}  // namespace tabtest
