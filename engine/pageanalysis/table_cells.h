// Cells of framed regions and tables: every text line of a container's member blocks
// becomes one cell, the container's row and column grid is built, and the container is
// either kept as a table of cells or dissolved back into plain text blocks.
//
// Method, per container (kind word with bits 2 and 8, no parent): each member's
// components are cut into clusters (neighbours closer than 1.5 line heights on one row),
// small clusters close above each other are stacked, stacks become temporary cell blocks,
// vertical rulings well inside a cell block split it, and the text-line stage finds their
// lines. Each line becomes a cell (at least 16 rows high, pulled apart from an overlapping
// neighbour of the same block). Cells that still overlap a little are separated at the
// midpoint, the grid is built (table_grid.h), and the container is kept when it has
// enough cells and is dense or well aligned: its cells then become its own members, sorted
// by top and left, with the row ends marked and underlines of bottom-ruled cells cleared.
// A dissolved container gives its members their components back and loses its rulings.
//
// Errors go to err_report with module 0x1AA0: 771 (sorting a member's components), 405
// (cutting a member into cell blocks), 295 (line finding in the cell blocks), 402 (turning
// a line into a cell), 403 (the grid), 404 (the cells of a kept table overlap).
#pragma once
#include <cstdint>

#include "engine/bits/layout_settings.h"
#include "engine/pageanalysis/layout_rulings.h"

// Cells and grid of every container of the block list; the driver passes a minimum cell
// count of 6 and a density factor of 1024. At the end every block without members is
// removed from the list. 0 or -1 after one report.
int32_t blk_cell_grids(const LayoutContext* ctx, int32_t min_cells, int32_t density, RecordPool* blocks,
                       RecordPool* hrulings, RecordPool* vrulings, RecordPool* cells, RecordPool* lines,
                       RecordPool* components);

// The rulings whose frame block is `table` become free (frame block -1).
int32_t blk_release_rulings(int16_t table, RecordPool* rulings);
