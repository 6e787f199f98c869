// Blocks from provisional text lines (the lines of lay_build_lines, in order of top).
//
// Side-by-side lines that belong to one text line are joined: close ones at once, farther
// ones unless the lines above or below show a column gutter between them, or a height
// test (the gap against the smaller line height, shrunk when the lines differ in size)
// says they are apart. Blocks then grow from each free line, taking in the lines within
// reach below and above (the reach depends on both line heights) that overlap it across;
// small and narrow blocks take in their nearest neighbour; free components join the
// nearest line of a block or leave the list; every block ends as one chain of its lines'
// components.
//
// Errors go to err_report with module 0x1AA0: 35 no record storage, 34 a block record,
// 296 a block's chain does not add up.
#pragma once
#include <cstdint>

#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// Joins provisional lines of one text line; e is the region's character height. 0 or -1.
int32_t blk_merge_side_lines(const LayoutContext* ctx, int32_t e, RecordPool* lines, RecordPool* components);

// Builds the blocks of the region rectangle from the lines. 0 or -1.
int32_t blk_blocks_from_lines(const LayoutContext* ctx, int32_t e, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                              RecordPool* blocks, RecordPool* lines, RecordPool* components);

// Text blocks of the box x0..x1, y0..y1 from the free components: through provisional
// lines (d and e the line builder's gap factors), or straight from components in Asian
// layout. 0, or -1 after 33, 273, 275, 289 or 769.
int32_t lay_text_blocks(const LayoutContext* ctx, RecordPool* blocks, RecordPool* components, int32_t x0,
                        int32_t x1, int32_t y0, int32_t y1, int32_t char_height, int32_t d, int32_t e);
