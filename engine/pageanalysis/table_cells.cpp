// Cells of framed regions and tables: cutting members into cell blocks, line cells,
// overlap separation, keep-or-dissolve and the cell order of a kept table.
#include "engine/pageanalysis/table_cells.h"

#include <algorithm>

#include "engine/pageanalysis/tables_records.h"
#include "engine/pageanalysis/blk_merge.h"
#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/layout_lines.h"
#include "engine/pageanalysis/table_grid.h"

namespace {

constexpr int32_t kMinCellRows = 16;     // a cell is at least this high (page pixels)
constexpr int32_t kOverlapMax = 8;       // overlaps below this many rows are split at the midpoint
constexpr int32_t kStackReach = 8;       // rows below a cluster within which a stack grows
constexpr int32_t kStackSmall = 10;      // clusters of more rows than this stack only when touching
constexpr int32_t kRulingInside = 32;    // a vertical ruling splits a cell block this far inside

constexpr int32_t kErrCellLine = 402;
constexpr int32_t kErrGrid = 403;
constexpr int32_t kErrOverlap = 404;
constexpr int32_t kErrCut = 405;
constexpr int32_t kErrLines = 295;
constexpr int32_t kErrSort = 771;
constexpr int32_t kErrMemory = 145;


CellRecord* cell_at(RecordPool* cells, int16_t n) { return lay_rec<CellRecord>(cells, n); }

// A new empty block (box inverted, so the first member sets it) before `position` (or
// kPoolAppend).
int16_t new_block(RecordPool* list, int16_t kind, int16_t parent, int16_t line_height,
                  int16_t position = kPoolAppend) {
  return tab_new_block(list, position, 32767, -32767, 32767, -32767, kind, parent, line_height);
}

// Unlinks component c (after prev, or at the head) from a member chain.
void unlink_member(RecordPool* components, int16_t* first, int16_t prev, int16_t c) {
  const int16_t next = lay_comp(components, c)->next_member;
  if (prev >= 0)
    lay_comp(components, prev)->next_member = next;
  else
    *first = next;
  lay_comp(components, c)->next_member = -1;
}

// Whether component c is a member of block b of the list.
bool member_of(RecordPool* list, int16_t b, RecordPool* components, int16_t c) {
  if (b < 0 || b >= pool_high_water(list)) return false;
  for (int16_t m = lay_block(list, b)->first_child; m >= 0; m = lay_comp(components, m)->next_member)
    if (m == c) return true;
  return false;
}

bool is_listed(RecordPool* list, int16_t b) {
  for (int16_t k = pool_first(list); k >= 0; k = pool_next(list, k))
    if (k == b) return true;
  return false;
}

// Step 1 of the cut: clusters of components on one row, closer than 1.5a.
int32_t make_clusters(RecordPool* clusters, int16_t* chain, RecordPool* components, int32_t a) {
  for (;;) {
    int16_t prev = -1, c = *chain;
    while (c >= 0 && lay_comp(components, c)->kind == kCompRulingPiece) prev = c, c = lay_comp(components, c)->next_member;
    if (c < 0) return 0;
    unlink_member(components, chain, prev, c);
    const int16_t k = new_block(clusters, kBlockText, -1, 0);
    if (k < 0) return -1;
    lay_group_add(clusters, k, components, c);
    for (bool added = true; added;) {
      added = false;
      int16_t p = -1;
      for (int16_t m = *chain; m >= 0;) {
        const ComponentBox* cb = lay_comp(components, m);
        const BlockRecord* kb = lay_block(clusters, k);
        if (cb->y0 > kb->y1) break;
        const int16_t next = cb->next_member;
        if (cb->kind != kCompRulingPiece && 2 * blk_gap(kb->x0, kb->x1, cb->x0, cb->x1) < 3 * a) {
          unlink_member(components, chain, p, m);
          lay_group_add(clusters, k, components, m);
          added = true;
        } else {
          p = m;
        }
        m = next;
      }
    }
  }
}

// Step 2: ruling pieces join the cluster of their text stack. A piece without a linked
// stack in this member is left out of every cell as not text, rather than failing the
// whole region over one stray underline piece.
void place_ruling_pieces(RecordPool* clusters, int16_t* chain, RecordPool* components) {
  while (*chain >= 0) {
    const int16_t c = *chain;
    unlink_member(components, chain, -1, c);
    const int16_t link = lay_comp(components, c)->link;
    const int16_t holder = link >= 0 ? lay_comp(components, link)->owner : int16_t(-1);
    if (link >= 0 && is_listed(clusters, holder) && member_of(clusters, holder, components, link)) {
      lay_group_add(clusters, holder, components, c);
    } else {
      ComponentBox* cb = lay_comp(components, c);
      cb->kind = kCompNotText;
      cb->owner = -1;
    }
  }
}

// Moves every component of block `from` (list `src`) into block `to` (list `dst`).
void move_members(RecordPool* src, int16_t from, RecordPool* dst, int16_t to, RecordPool* components) {
  for (int16_t m = lay_block(src, from)->first_child; m >= 0;) {
    const int16_t next = lay_comp(components, m)->next_member;
    lay_group_add(dst, to, components, m);
    m = next;
  }
  BlockRecord* f = lay_block(src, from);
  f->first_child = f->last_child = -1;
  f->child_count = 0;
}

// Steps 3 and 4: each cluster not yet placed starts a stack, which takes in the later
// clusters that touch a member horizontally and start close below it (touching only, when
// both are more than 10 rows high); each stack becomes a cell block of `cut`. A cluster's
// parent field marks it placed and its next-sibling link chains its stack.
int32_t stack_clusters(RecordPool* clusters, RecordPool* cut, RecordPool* components, int16_t kind, int16_t parent,
                       int16_t a) {
  for (int16_t seed = pool_first(clusters); seed >= 0; seed = pool_next(clusters, seed)) {
    if (lay_block(clusters, seed)->parent >= 0) continue;
    lay_block(clusters, seed)->parent = 0;
    int16_t tail = seed;
    for (bool joined = true; joined;) {
      joined = false;
      for (int16_t s = seed; s >= 0; s = lay_block(clusters, s)->next_sibling)
        for (int16_t k = pool_next(clusters, s); k >= 0; k = pool_next(clusters, k)) {
          const BlockRecord* bs = lay_block(clusters, s);
          BlockRecord* bk = lay_block(clusters, k);
          if (bk->y0 > bs->y1 &&
              (bk->y0 - bs->y1 > kStackReach || (bs->y1 - bs->y0 > kStackSmall && bk->y1 - bk->y0 > kStackSmall)))
            break;
          if (bk->parent >= 0 || blk_gap(bs->x0, bs->x1, bk->x0, bk->x1) != 0) continue;
          bk->parent = 0;
          bk->next_sibling = -1;
          lay_block(clusters, tail)->next_sibling = k;
          tail = k;
          joined = true;
        }
    }
    const int16_t cell = new_block(cut, kind, parent, a);
    if (cell < 0) return -1;
    for (int16_t s = seed; s >= 0; s = lay_block(clusters, s)->next_sibling) move_members(clusters, s, cut, cell, components);
  }
  return 0;
}

// Step 5: a vertical ruling well inside a cell block whose rows it covers splits it into
// the components left of it and the rest, when both sides get some; the right part is
// examined further.
int32_t split_by_rulings(RecordPool* cut, RecordPool* vrulings, RecordPool* components) {
  if (!vrulings) return 0;
  for (int16_t b = pool_first(cut); b >= 0;) {
    int16_t right_part = -1;
    for (int16_t r = pool_first(vrulings); r >= 0; r = pool_next(vrulings, r)) {
      const RulingRecord* rr = lay_rec<RulingRecord>(vrulings, r);
      const BlockRecord* k = lay_block(cut, b);
      const int32_t x = rr->centre;
      if (!(k->x0 + kRulingInside < x && x < k->x1 - kRulingInside && rr->start <= k->y0 && rr->end >= k->y1))
        continue;
      int32_t left = 0, right = 0;
      for (int16_t m = k->first_child; m >= 0; m = lay_comp(components, m)->next_member) {
        const ComponentBox* cb = lay_comp(components, m);
        (cb->x0 + cb->x1 < 2 * x ? left : right)++;
      }
      if (left == 0 || right == 0) continue;
      const int16_t kind = k->kind, parent = k->parent, lh = k->line_height;
      const int16_t lb = new_block(cut, kind, parent, lh, b);
      const int16_t rb = lb >= 0 ? new_block(cut, kind, parent, lh, b) : int16_t(-1);
      if (rb < 0) return -1;
      for (int16_t m = lay_block(cut, b)->first_child; m >= 0;) {
        const ComponentBox* cb = lay_comp(components, m);
        const int16_t next = cb->next_member;
        lay_group_add(cut, cb->x0 + cb->x1 < 2 * x ? lb : rb, components, m);
        m = next;
      }
      pool_remove(cut, b);
      right_part = rb;
      break;
    }
    b = right_part >= 0 ? right_part : pool_next(cut, b);
  }
  return 0;
}

// Cuts member m of a container (line height a) into the cell blocks of `cut`.
int32_t cut_member(const AllocatorTable* at, RecordPool* blocks, int16_t m, RecordPool* cut, RecordPool* vrulings,
                   RecordPool* components, int16_t a) {
  RecordPool* clusters = pool_create(at, kBlockGrowStep, int16_t(sizeof(BlockRecord)));
  if (!clusters) return -1;
  int16_t chain = lay_block(blocks, m)->first_child;
  const int16_t kind = int16_t(lay_block(blocks, m)->kind & ~(kBlockBitCells | kBlockBitGridPending));
  int32_t rc = make_clusters(clusters, &chain, components, a);
  if (rc == 0) {
    place_ruling_pieces(clusters, &chain, components);
    rc = stack_clusters(clusters, cut, components, kind, m, a);
  }
  pool_destroy(clusters);
  BlockRecord* mb = lay_block(blocks, m);
  mb->first_child = mb->last_child = -1;
  mb->child_count = 0;
  if (rc == 0) rc = split_by_rulings(cut, vrulings, components);
  for (int16_t b = pool_first(cut); b >= 0 && rc == 0; b = pool_next(cut, b))
    rc = blk_block_sort_components(at, lay_block(cut, b), components);
  return rc;
}

// One cell per line of the cell blocks, in block and line order, under member m.
int32_t line_cells(RecordPool* blocks, int16_t m, RecordPool* cut, RecordPool* cells, RecordPool* lines,
                   RecordPool* components, int32_t top, int32_t bottom) {
  for (int16_t b = pool_first(cut); b >= 0; b = pool_next(cut, b)) {
    int16_t previous = -1;
    for (int16_t l = lay_block(cut, b)->first_child; l >= 0;) {
      const int16_t c = tab_append_cell(blocks, m, cells);
      if (c < 0) return tab_fail(kErrCellLine);
      LineRecord* ln = lay_line(lines, l);
      const int16_t next = ln->next_line;
      int32_t y0 = ln->y0, y1 = ln->y1;
      if (next >= 0 && lay_line(lines, next)->y0 < ln->y1) {
        // The next line reaches into this one: only the components the line finder kept
        // wholly on this line (mark 0) set the rows.
        int32_t t = ln->y1, u = ln->y0;
        for (int16_t k = ln->first; k >= 0; k = lay_comp(components, k)->next_member) {
          const ComponentBox* cb = lay_comp(components, k);
          if (cb->mark != 0) continue;
          t = std::min<int32_t>(t, cb->y0), u = std::max<int32_t>(u, cb->y1);
        }
        y0 = t, y1 = u;
      } else if (y1 - y0 < kMinCellRows) {
        const int32_t mid = (y0 + y1) / 2;
        y0 = std::max(top, mid - kMinCellRows / 2), y1 = std::min(bottom, mid + kMinCellRows / 2);
      }
      CellRecord* k = cell_at(cells, c);
      k->x0 = ln->x0, k->x1 = ln->x1, k->y0 = int16_t(y0), k->y1 = int16_t(y1);
      k->sums[0] = ln->run_sum, k->sums[1] = ln->fork_sum, k->sums[2] = ln->pixel_sum, k->sums[3] = ln->edge_sum;
      k->first_line = k->last_line = l;
      k->line_count = 1;
      if (previous >= 0 && k->y0 < cell_at(cells, previous)->y1) {
        CellRecord* p = cell_at(cells, previous);
        const int16_t mid = int16_t((k->y0 + p->y1) / 2);
        k->y0 = p->y1 = mid;
      }
      ln->owner = c;
      ln->prev_line = ln->next_line = -1;
      previous = c;
      l = next;
    }
  }
  return 0;
}

template <typename Fn>
void for_each_cell(RecordPool* blocks, RecordPool* cells, int16_t container, Fn fn) {
  for (int16_t m = lay_block(blocks, container)->first_child; m >= 0; m = lay_block(blocks, m)->next_sibling)
    for (int16_t c = lay_block(blocks, m)->first_child; c >= 0; c = cell_at(cells, c)->next_cell) fn(c);
}

bool overlap(const CellRecord* b, const CellRecord* c) {
  return b->x0 < c->x1 && c->x0 < b->x1 && b->y0 < c->y1 && c->y0 < b->y1;
}

// Separates cells that overlap by fewer than 8 rows at the midpoint; false when a pair
// overlaps more.
bool separate_overlaps(RecordPool* blocks, RecordPool* cells, int16_t container) {
  bool ok = true;
  for_each_cell(blocks, cells, container, [&](int16_t bi) {
    for_each_cell(blocks, cells, container, [&](int16_t ci) {
      if (!ok || bi == ci) return;
      CellRecord* b = cell_at(cells, bi);
      CellRecord* c = cell_at(cells, ci);
      if (!overlap(b, c)) return;
      const int32_t m = (b->y1 + c->y0) / 2;
      const int32_t m2 = (c->y1 + b->y0) / 2;
      if (c->y0 < b->y1 && b->y1 - c->y0 < kOverlapMax && c->y1 - m > kOverlapMax)
        b->y1 = c->y0 = int16_t(m);
      else if (b->y0 < c->y1 && c->y1 - b->y0 < kOverlapMax && b->y1 - m2 >= kOverlapMax + 1)
        c->y1 = b->y0 = int16_t(m2);
      else
        ok = false;
    });
  });
  return ok;
}

// Sorts the container's cell members by (top, left) and marks row ends. -1 without a
// buffer, -2 when two cells overlap.
int32_t sort_cells(const AllocatorTable* at, RecordPool* blocks, RecordPool* cells, int16_t container) {
  BlockRecord* t = lay_block(blocks, container);
  const int32_t n = t->child_count;
  if (n <= 0) return 0;
  struct Key {
    int32_t y, x, index;
  };
  Key* keys = static_cast<Key*>(eng_block_alloc(at, n * int32_t(sizeof(Key))));
  if (!keys) return -1;
  int32_t k = 0;
  for (int16_t c = t->first_child; c >= 0 && k < n; c = cell_at(cells, c)->next_cell)
    keys[k++] = Key{cell_at(cells, c)->y0, cell_at(cells, c)->x0, c};
  std::stable_sort(keys, keys + k, [](const Key& a, const Key& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  bool ok = true;
  for (int32_t i = 0; i < k && ok; ++i)
    for (int32_t j = i + 1; j < k && ok; ++j)
      ok = !overlap(cell_at(cells, int16_t(keys[i].index)), cell_at(cells, int16_t(keys[j].index)));
  if (ok) {
    for (int32_t i = 0; i < k; ++i) {
      CellRecord* c = cell_at(cells, int16_t(keys[i].index));
      c->next_cell = i + 1 < k ? int16_t(keys[i + 1].index) : int16_t(-1);
      c->row_end = 1;
      if (i + 1 < k && cell_at(cells, int16_t(keys[i + 1].index))->x1 > c->x1) c->row_end = 0;
    }
    t = lay_block(blocks, container);
    t->first_child = int16_t(keys[0].index);
    t->last_child = int16_t(keys[k - 1].index);
  }
  eng_block_free(at, keys);
  return ok ? 0 : -2;
}

// Keeps the container: its members' cells become its own members, sorted.
int32_t keep_container(const AllocatorTable* at, RecordPool* blocks, RecordPool* cells, RecordPool* lines,
                       RecordPool* components, int16_t container) {
  int32_t sums[4] = {0, 0, 0, 0};
  int32_t count = 0, members = 0, heights = 0;
  int16_t first = -1, last = -1;
  for (int16_t m = lay_block(blocks, container)->first_child; m >= 0;) {
    const BlockRecord* mb = lay_block(blocks, m);
    const int16_t next = mb->next_sibling;
    for (int32_t i = 0; i < 4; ++i) sums[i] += mb->sums[i];
    members++;
    heights += mb->line_height;
    for (int16_t c = mb->first_child; c >= 0; c = cell_at(cells, c)->next_cell) {
      cell_at(cells, c)->zone = container;
      if (last >= 0)
        cell_at(cells, last)->next_cell = c;
      else
        first = c;
      last = c;
      count++;
    }
    pool_remove(blocks, m);
    m = next;
  }
  BlockRecord* t = lay_block(blocks, container);
  for (int32_t i = 0; i < 4; ++i) t->sums[i] = sums[i];
  t->first_child = first, t->last_child = last;
  t->child_count = int16_t(count);
  t->line_height = int16_t(heights / std::max(1, members - 1));
  t->kind = int16_t(t->kind & ~kBlockBitGridPending);
  const int32_t sorted = sort_cells(at, blocks, cells, container);
  if (sorted == -1) return tab_fail(kErrMemory);
  if (sorted != 0) return tab_fail(kErrOverlap);
  // A bottom ruling is the cell's frame, not an underline.
  for (int16_t c = lay_block(blocks, container)->first_child; c >= 0; c = cell_at(cells, c)->next_cell) {
    const CellRecord* k = cell_at(cells, c);
    if (!(k->value & kCellRuledBottom)) continue;
    for (int16_t l = k->first_line; l >= 0; l = l == k->last_line ? int16_t(-1) : lay_line(lines, l)->next_line)
      for (int16_t p = lay_line(lines, l)->first; p >= 0; p = lay_comp(components, p)->next_member)
        lay_comp(components, p)->kind = uint8_t(lay_comp(components, p)->kind & ~kCompTextStack);
  }
  return 0;
}

void remove_container_rulings(RecordPool* rulings, int16_t container) {
  if (!rulings) return;
  for (int16_t r = pool_first(rulings); r >= 0;) {
    const int16_t next = pool_next(rulings, r);
    if (lay_rec<RulingRecord>(rulings, r)->frame == container) pool_remove(rulings, r);
    r = next;
  }
}

// Dissolves the container: each member gets the components of its cells' lines back.
void dissolve_container(RecordPool* blocks, RecordPool* hrulings, RecordPool* vrulings, RecordPool* cells,
                        RecordPool* lines, RecordPool* components, int16_t container) {
  for (int16_t m = lay_block(blocks, container)->first_child; m >= 0;) {
    BlockRecord* mb = lay_block(blocks, m);
    const int16_t next = mb->next_sibling;
    const int16_t first_cell = mb->first_child;
    mb->kind = int16_t(mb->kind & ~(kBlockBitCells | kBlockBitGridPending));
    mb->parent = mb->next_sibling = -1;
    mb->first_child = mb->last_child = -1;
    mb->child_count = 0;
    for (int16_t c = first_cell; c >= 0;) {
      const CellRecord* k = cell_at(cells, c);
      const int16_t next_cell = k->next_cell;
      for (int16_t l = k->first_line; l >= 0;) {
        const LineRecord* ln = lay_line(lines, l);
        const int16_t next_line = l == k->last_line ? int16_t(-1) : ln->next_line;
        for (int16_t p = ln->first; p >= 0;) {
          ComponentBox* cb = lay_comp(components, p);
          const int16_t next_comp = cb->next_member;
          cb->owner = m, cb->mark = 0, cb->next_member = -1;
          mb = lay_block(blocks, m);
          if (mb->last_child >= 0)
            lay_comp(components, mb->last_child)->next_member = p;
          else
            mb->first_child = p;
          mb->last_child = p;
          mb->child_count++;
          p = next_comp;
        }
        pool_remove(lines, l);
        l = next_line;
      }
      pool_remove(cells, c);
      c = next_cell;
    }
    m = next;
  }
  remove_container_rulings(hrulings, container);
  remove_container_rulings(vrulings, container);
  pool_remove(blocks, container);
}

bool is_container(const BlockRecord* b) {
  return (b->kind & kBlockBitCells) && (b->kind & kBlockBitGridPending) && b->parent < 0;
}

int32_t cells_of_member(const LayoutContext* ctx, RecordPool* blocks, int16_t container, int16_t m,
                        RecordPool* vrulings, RecordPool* cells, RecordPool* lines, RecordPool* components) {
  const AllocatorTable* at = ctx->alloc;
  if (blk_block_sort_components(at, lay_block(blocks, m), components) != 0) return tab_fail(kErrSort);
  RecordPool* cut = pool_create(at, kBlockGrowStep, int16_t(sizeof(BlockRecord)));
  if (!cut) return tab_fail(kErrCut);
  const BlockRecord* t = lay_block(blocks, container);
  const int16_t a = t->line_height;
  const int32_t top = t->y0, bottom = t->y1;
  int32_t rc = 0;
  if (cut_member(at, blocks, m, cut, vrulings, components, a) != 0)
    rc = tab_fail(kErrCut);
  else if (blk_line_stage()->lines_in_blocks(ctx, cut, lines, components) != 0)
    rc = tab_fail(kErrLines);
  else
    rc = line_cells(blocks, m, cut, cells, lines, components, top, bottom);
  pool_destroy(cut);
  return rc;
}

}  // namespace

int32_t blk_release_rulings(int16_t table, RecordPool* rulings) {
  if (!rulings) return -1;
  for (int16_t r = pool_first(rulings); r >= 0; r = pool_next(rulings, r))
    if (lay_rec<RulingRecord>(rulings, r)->frame == table) lay_rec<RulingRecord>(rulings, r)->frame = -1;
  return 0;
}

int32_t blk_cell_grids(const LayoutContext* ctx, int32_t min_cells, int32_t density, RecordPool* blocks,
                       RecordPool* hrulings, RecordPool* vrulings, RecordPool* cells, RecordPool* lines,
                       RecordPool* components) {
  if (!ctx || !ctx->alloc || !blocks || !cells || !lines || !components) return -1;
  for (int16_t t = pool_first(blocks); t >= 0;) {
    if (!is_container(lay_block(blocks, t))) {
      t = pool_next(blocks, t);
      continue;
    }
    for (int16_t m = lay_block(blocks, t)->first_child; m >= 0; m = lay_block(blocks, m)->next_sibling)
      if (cells_of_member(ctx, blocks, t, m, vrulings, cells, lines, components) != 0) return -1;

    int32_t n = 0, s = 0, width = 0;
    if (separate_overlaps(blocks, cells, t)) {
      if (blk_table_grid(ctx, t, blocks, hrulings, vrulings, cells, &n, &s, &width) != 0) return tab_fail(kErrGrid);
      if (!separate_overlaps(blocks, cells, t)) n = 0;
    }
    const BlockRecord* tb = lay_block(blocks, t);
    const int64_t area = int64_t(tb->x1 - tb->x0) * (tb->y1 - tb->y0);
    const bool sparse = int64_t(tb->sums[0]) * 256 < area && int64_t(width) * 256 > int64_t(density) * s;
    if (n < min_cells || sparse) {
      const int16_t next = pool_next(blocks, t);  // members stay, so this survives
      dissolve_container(blocks, hrulings, vrulings, cells, lines, components, t);
      t = next;
    } else {
      if (keep_container(ctx->alloc, blocks, cells, lines, components, t) != 0) return -1;
      t = pool_next(blocks, t);
    }
  }
  for (int16_t b = pool_first(blocks); b >= 0;) {
    const int16_t next = pool_next(blocks, b);
    if (lay_block(blocks, b)->child_count == 0) pool_remove(blocks, b);
    b = next;
  }
  return 0;
}
