// Record helpers of the block merging and table stages.
#include "engine/pageanalysis/tables_records.h"

// Makes block and cell records and chains them under a parent block, where first_child and
// last_child hold the ends of the chain and child_count its length, so that appending needs no
// walk.
int16_t tab_new_block(RecordPool* list, int16_t position, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                      int16_t kind, int16_t parent, int16_t line_height) {
  const int16_t b = tab_insert_cleared<BlockRecord>(list, position);
  if (b < 0) return -1;
  BlockRecord* k = lay_block(list, b);
  k->x0 = int16_t(x0), k->x1 = int16_t(x1), k->y0 = int16_t(y0), k->y1 = int16_t(y1);
  k->first_child = k->last_child = k->next_sibling = -1;
  k->parent = parent;
  k->kind = kind;
  k->line_height = line_height;
  return b;
}

int16_t tab_append_cell(RecordPool* blocks, int16_t holder, RecordPool* cells) {
  const int16_t c = tab_insert_cleared<CellRecord>(cells, kPoolAppend);
  if (c < 0) return -1;
  CellRecord* k = lay_rec<CellRecord>(cells, c);
  k->first_line = k->last_line = k->next_cell = -1;
  k->zone = holder;
  // For a holder the child links are indices into the cell list, not the block list, so one block
  // cannot chain both cells and member blocks.
  BlockRecord* b = lay_block(blocks, holder);
  if (b->last_child >= 0)
    lay_rec<CellRecord>(cells, b->last_child)->next_cell = c;
  else
    b->first_child = c;
  b->last_child = c;
  b->child_count++;
  return c;
}

void tab_append_member(RecordPool* blocks, int16_t parent, int16_t member) {
  BlockRecord* p = lay_block(blocks, parent);
  if (p->last_child >= 0)
    lay_block(blocks, p->last_child)->next_sibling = member;
  else
    p->first_child = member;
  p->last_child = member;
  p->child_count++;
  lay_block(blocks, member)->parent = parent;
  // The new member ends the chain; any chain it was in before is not repaired here.
  lay_block(blocks, member)->next_sibling = -1;
}
