// Record helpers shared by the block merging and table stages: cleared pool records,
// new blocks, cells chained under a block, and the one-report failure of this stage.
#pragma once
#include <cstdint>

#include "engine/base/err.h"
#include "engine/pageanalysis/layout_records.h"

// Inserts a record before `position` (or kPoolAppend) and clears all but its links. -1
// when the pool cannot grow.
template <typename T>
int16_t tab_insert_cleared(RecordPool* p, int16_t position) {
  const int16_t n = pool_insert(p, position);
  if (n < 0) return -1;
  T* r = lay_rec<T>(p, n);
  const PoolLinks links{r->prev, r->next};
  *r = T{};
  r->prev = links.prev, r->next = links.next;
  return n;
}

// A new block without members (box as given), sums 0, children and sibling -1. -1 when
// the list cannot grow.
int16_t tab_new_block(RecordPool* list, int16_t position, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                      int16_t kind, int16_t parent, int16_t line_height);

// Appends a new cell without lines to block `holder`'s cell chain (holder = its zone).
int16_t tab_append_cell(RecordPool* blocks, int16_t holder, RecordPool* cells);

// Appends block `member` to `parent`'s member chain (next sibling), counting it.
void tab_append_member(RecordPool* blocks, int16_t parent, int16_t member);

inline int32_t tab_fail(int32_t code) {
  err_report(kModPage, kSevError, code);
  return -1;
}
