// Blocks straight from components, for Asian layout: components are grouped into blocks
// without provisional lines, and each block is given a direction of writing.
//
// Method: specks go; each component reaches its neighbours within a distance that grows
// with the character height; grouping from the bottom of the region up joins reachable
// neighbours (a component between two groups merges them). Each component remembers the
// gap to its nearest neighbour beside it and above or below it; a group whose members have
// neighbours only above and below is vertical. Each group is then regrouped with reaches
// scaled to its own spacing, and blocks lower than two character heights dissolve into the
// others.
//
// Errors go to err_report with module 0x1AA0: 772 grouping (after 33 or 34), 771 sorting
// (after 145), 773 regrouping (after 34).
#pragma once
#include <cstdint>

#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// Groups the free components of the rectangle into new text blocks of `blocks` (members
// chained by top); e is the character height. 0 or -1.
int32_t blk_blocks_from_components(const LayoutContext* ctx, RecordPool* blocks, RecordPool* components, int32_t x0,
                                   int32_t x1, int32_t y0, int32_t y1, int32_t e);
