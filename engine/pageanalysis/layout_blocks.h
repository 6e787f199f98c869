// Chain operations on the layout's lines and blocks: a line's components are chained
// from its first component through their next-member link, a block's lines from its
// first child through the lines' next-line link. Lines keep the sums of their
// components' counters (run, fork, pixel counts, edge measures), blocks those of their
// lines; boxes grow as members join.
//
// The page-analysis view of a LineRecord: typical_height is the line height (the typical
// character height), largest_height the tallest component, owner the block or cell, first
// and last the component chain, prev_line and next_line the neighbours in the owner, count
// the components.
//
// Errors go to err_report with module 0x1AA0: 145 when a sort buffer cannot be had.
#pragma once
#include <cstdint>

#include "engine/pageanalysis/layout_records.h"

// Inserts a component into the line's chain by left edge (after members with an equal
// x0), widens the line's box, adds the counters, raises the largest height, makes the line
// its owner and counts it. The line's last component is not updated.
int32_t blk_line_add_component(RecordPool* lines, RecordPool* components, int16_t line, int16_t component);

// Links a component into a member chain that starts at *first, ordered by left edge
// (by_top false) or by top (true): after every member whose key is not greater.
void blk_chain_insert(RecordPool* components, int16_t* first, int16_t component, bool by_top);

// Unlinks a component (previous member, or -1 at the head), subtracts its counters and
// recomputes the box from the remaining members (from 32767, 32767, 0, 0). The largest
// height is not lowered and the component's owner is left as it was.
int32_t blk_line_remove_component(RecordPool* lines, RecordPool* components, int16_t line, int16_t previous,
                                  int16_t component);

// Appends a component behind the line's last component, adds its counters, makes the line
// its owner and counts it; the box is left as it was.
int32_t blk_line_append_component(RecordPool* lines, int16_t line, RecordPool* components, int16_t component);

// The typical character height of a line (its line height) and its tallest component:
// the mean height of the components above 8 rows (the tallest when none is), then of
// those more than half of it, then of those between half of it and twice it.
int32_t blk_line_height(LineRecord* line, RecordPool* components);

// Re-chains a line's components by x0 (first and last set); -1 without a report when
// the chain does not hold the line's count, -1 after 145 without a buffer.
int32_t blk_line_sort_components(const AllocatorTable* at, LineRecord* line, RecordPool* components);
// The same for a block's component members by y0, against its child count.
int32_t blk_block_sort_components(const AllocatorTable* at, BlockRecord* block, RecordPool* components);

// Appends a line after the block's last child: box union, the smaller line height, the
// sums, the owner and the count.
int32_t blk_block_append_line(RecordPool* blocks, int16_t block, RecordPool* lines, int16_t line);

// Moves the absorbed block's lines behind the kept block's and removes it. -1 when either
// index is negative.
int32_t blk_merge_blocks(RecordPool* blocks, int16_t kept, int16_t absorbed, RecordPool* lines);

// Vertical blocks (direction 1) on their side: x and y swapped in the block and its
// component members; the restore swaps the block, its lines and their components back.
int32_t blk_transpose_vertical_blocks(RecordPool* blocks, RecordPool* components);
int32_t blk_restore_vertical_blocks(RecordPool* blocks, RecordPool* lines, RecordPool* components);

// The gap of two extents on one axis, 0 when they touch or overlap.
inline int32_t blk_gap(int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
  if (a0 < b1) return b0 < a1 ? 0 : b0 - a1;
  return a0 - b1;
}
