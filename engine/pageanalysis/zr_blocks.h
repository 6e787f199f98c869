// Two list services of the zone reader that page analysis calls: re-linking a list by
// top, and deleting a layout block with everything hung under it.
//
// A block whose kind word has bit 2 holds sub-blocks (while bit 8, a grid still to be
// built, is set) or cells (once its grid is built), chained by their next-sibling or
// next-cell link; any other block holds lines chained by their next-line link. Lines hold
// components chained by next member.
#pragma once
#include <cstdint>

#include "engine/pageanalysis/layout_records.h"

// Re-links any list whose records start with prev, next, x0, x1, y0 by ascending top
// (equal tops by left edge). 0, or -1 after report 145 (module 0x1AA0).
int32_t zr_sort_by_top(const AllocatorTable* at, RecordPool* list);

// Removes the block with its sub-blocks, cells, lines and components. Links that name a
// record not in use end a chain. Returns 0 (-1 for no block list or a block not in use).
int32_t zr_delete_block(RecordPool* blocks, int16_t block, RecordPool* cells, RecordPool* lines,
                        RecordPool* components);
