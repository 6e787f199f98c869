// The row and column grid of a table or framed region whose text lines have become cells.
//
// Method, per axis (rows first, then columns): flag arrays mark every cell top and bottom
// (left and right); each gap between a bottom and the next top gives a separator in a
// temporary list, and one more ends the list at the far edge. Separators are pinned to the
// container's rulings (rulings closer than 16 share one centre), every cell edge is snapped
// onto a separator, and alignment then moves edges off separators that only one side uses,
// drops unused separators and merges separators closer than 32 whose interval holds no
// real row or column. Grid slots that hold no cell get empty cells (in one extra member
// block of the container); every cell ends with its grid rows and columns in first_row,
// last_row, first_col and last_col and its ruled sides in `value` (1 left, 2 right, 4 top,
// 8 bottom).
//
// The cells of a container are the cells chained (next_cell) under each member block
// (next_sibling from the container's first child). While the grid is built the four grid
// fields hold separator indices.
//
// Errors go to err_report with module 0x1AA0: 145 (row flag buffer), 407 (a separator list
// or the column flag buffer), 406 (a separator cannot be inserted while pinning), 408 (an
// empty grid cell or its block cannot be made).
#pragma once
#include <cstdint>

#include "engine/bits/layout_settings.h"
#include "engine/pageanalysis/layout_rulings.h"

// One separator of the temporary row or column list (grow step 256).
struct GridSeparator {
  int16_t prev, next;
  int16_t start, end;    // the gap it covers
  int16_t position;
  int16_t fixed;         // 1 when a ruling pins it
  int16_t end_count;     // cells whose bottom (right) edge lies on it
  int16_t start_count;   // cells whose top (left) edge lies on it
  int16_t grid;          // ordinal in the list, from 0
  int16_t flag;          // 1 when the interval to the next separator is a real row or column
};

// Border bits of CellRecord::value.
constexpr int16_t kCellRuledLeft = 1;
constexpr int16_t kCellRuledRight = 2;
constexpr int16_t kCellRuledTop = 4;
constexpr int16_t kCellRuledBottom = 8;

// Builds the grid of `container`. Out: the cell total (child counts of the members, empty
// cells included), the alignment score (256 plus, per inner column separator, (c - k) *
// 256 / (c + k) with c cells starting on it and k spanning it) and the text width (the
// extent less the inner column separators' gaps). The container's rulings may get new
// centres. 0 or -1 after one report.
int32_t blk_table_grid(const LayoutContext* ctx, int16_t container, RecordPool* blocks, RecordPool* hrulings,
                       RecordPool* vrulings, RecordPool* cells, int32_t* cell_total, int32_t* score,
                       int32_t* text_width);
