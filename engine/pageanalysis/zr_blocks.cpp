// List services of the zone reader for page analysis: sort by top, block deletion.
#include "engine/pageanalysis/zr_blocks.h"

namespace {

constexpr int32_t kMaxDepth = 8;  // blocks of blocks nest at most a few levels

// A line and the components chained under it.
void delete_line(RecordPool* lines, RecordPool* components, int16_t l) {
  // Without a component list the loop never runs and just the line goes. The guard caps the walk
  // at 32767 components.
  int16_t c = lay_line(lines, l)->first;
  for (int32_t guard = 0; components && c >= 0 && zl_pool_in_use(components, c) && guard < 32767; ++guard) {
    // The link is read first, because the record holding it is given up on the next line.
    const int16_t next = lay_comp(components, c)->next_member;
    pool_remove(components, c);
    c = next;
  }
  pool_remove(lines, l);
}

// A chain of lines from `first` through next_line.
void delete_lines(RecordPool* lines, RecordPool* components, int16_t first) {
  for (int16_t l = first; lines && l >= 0 && zl_pool_in_use(lines, l);) {
    const int16_t next = lay_line(lines, l)->next_line;
    delete_line(lines, components, l);
    l = next;
  }
}

void delete_block(RecordPool* blocks, int16_t block, RecordPool* cells, RecordPool* lines, RecordPool* components,
                  int32_t depth) {
  // Works on a copy of the record, so kind and first child stay at hand while the recursion
  // removes other blocks from the same list.
  const BlockRecord b = *lay_block(blocks, block);
  if (!(b.kind & kBlockBitCells)) {
    delete_lines(lines, components, b.first_child);
  } else if (b.kind & kBlockBitGridPending) {
    // A chain leading back to its parent stops there. The outermost block has depth 0, so blocks
    // down to depth 8 are removed, but one at depth 8 no longer follows its own sub-blocks.
    for (int16_t s = b.first_child; s >= 0 && s != block && zl_pool_in_use(blocks, s) && depth < kMaxDepth;) {
      const int16_t next = lay_block(blocks, s)->next_sibling;
      delete_block(blocks, s, cells, lines, components, depth + 1);
      s = next;
    }
  } else {
    for (int16_t c = b.first_child; cells && c >= 0 && zl_pool_in_use(cells, c);) {
      const CellRecord* cell = lay_rec<CellRecord>(cells, c);
      const int16_t next = cell->next_cell;
      // The lines go before their cell, whose record holds the link to the first of them.
      delete_lines(lines, components, cell->first_line);
      pool_remove(cells, c);
      c = next;
    }
  }
  pool_remove(blocks, block);
}

}  // namespace

int32_t zr_sort_by_top(const AllocatorTable* at, RecordPool* list) { return zl_sort_by_top_left(at, list); }

int32_t zr_delete_block(RecordPool* blocks, int16_t block, RecordPool* cells, RecordPool* lines,
                        RecordPool* components) {
  if (!blocks || !zl_pool_in_use(blocks, block)) return -1;
  delete_block(blocks, block, cells, lines, components, 0);
  // Also 0 when a null list left some children in place.
  return 0;
}
