// Row and column grid of a table: separators from edge flags, ruling pins, alignment,
// empty cells, scores and border bits.
#include "engine/pageanalysis/table_grid.h"

#include <algorithm>

#include "engine/pageanalysis/tables_records.h"

namespace {

// Lays a row and column grid over the cells of one container. Rows are built first, then columns,
// by the same steps: edge flags give separators, rulings pin them, cells snap to them, and
// alignment moves edges and merges separators. The column pass tests for neighbours by their row
// edges, so it needs the rows finished. Free slots are then filled with empty cells, and the
// score, text width and border bits are read off the result. Meanwhile the cells' row and column
// fields hold separator record numbers; the last step replaces them with positions counted from 0.
constexpr int16_t kSeparatorGrowStep = 256;
constexpr int32_t kRulingShare = 16;  // rulings closer than this (page pixels) pin one separator
constexpr int32_t kMergeBelow = 32;   // separators closer than this may merge

// The row axis reports 145 when its flag buffer can't be allocated; the column axis reports 407
// for that, the number also used when a separator can't be created.
constexpr int32_t kErrRowFlags = 145;
constexpr int32_t kErrPin = 406;
constexpr int32_t kErrList = 407;
constexpr int32_t kErrEmptyCell = 408;


CellRecord* cell_at(RecordPool* cells, int16_t n) { return lay_rec<CellRecord>(cells, n); }

// One axis of the grid: the cell edges along it, the separator fields that hold them, the
// edges across it (for the obstacle test) and the rulings that pin it.
struct Axis {
  int16_t CellRecord::*lo;
  int16_t CellRecord::*hi;
  // Record number of the separator holding the low edge, valid in this axis's own pool only.
  // blk_table_grid overwrites it with the separator's ordinal at the end.
  int16_t CellRecord::*sep_lo;
  int16_t CellRecord::*sep_hi;
  int16_t CellRecord::*cross_lo;
  int16_t CellRecord::*cross_hi;
  // May be null: then no separator is pinned, and no border bit is set for this direction.
  RecordPool* rulings;
  // Turns on the two passes with an obstacle test, and lets a single starting cell count as enough
  // support in align.
  bool columns;
};

// Templates without rulings; blk_table_grid copies them into its grids and sets the pools there.
const Axis kRows{&CellRecord::y0, &CellRecord::y1, &CellRecord::first_row, &CellRecord::last_row,
                 &CellRecord::x0, &CellRecord::x1, nullptr, false};
const Axis kColumns{&CellRecord::x0, &CellRecord::x1, &CellRecord::first_col, &CellRecord::last_col,
                    &CellRecord::y0, &CellRecord::y1, nullptr, true};

// The row grid and the column grid share the blocks and cells but own separate separator pools, so
// a record number of one means nothing in the other.
struct Grid {
  RecordPool* blocks;
  RecordPool* cells;
  int16_t container;
  RecordPool* seps;
  Axis ax;

  GridSeparator* sep(int16_t n) const { return lay_rec<GridSeparator>(seps, n); }

  template <typename Fn>
  void for_each_cell(Fn fn) const {
    // The container's children are member blocks, whose own children are cells. The next link is
    // read after fn returns, so fn may change a cell's edges but must not unlink it.
    for (int16_t m = lay_block(blocks, container)->first_child; m >= 0; m = lay_block(blocks, m)->next_sibling)
      for (int16_t c = lay_block(blocks, m)->first_child; c >= 0; c = cell_at(cells, c)->next_cell) fn(c);
  }

  // Moves edge, separator number and use count together. The counts decide which separators are
  // strong, weak or removable, so an edge changed without them would mislead the later passes.
  void move_lo(int16_t c, int16_t to) {
    CellRecord* cl = cell_at(cells, c);
    sep(cl->*ax.sep_lo)->start_count--;
    sep(to)->start_count++;
    cl->*ax.sep_lo = to;
    cl->*ax.lo = sep(to)->position;
  }
  void move_hi(int16_t c, int16_t to) {
    CellRecord* cl = cell_at(cells, c);
    sep(cl->*ax.sep_hi)->end_count--;
    sep(to)->end_count++;
    cl->*ax.sep_hi = to;
    cl->*ax.hi = sep(to)->position;
  }

  // Whether a cell other than `moving` meets the open rectangle from a to b along the axis
  // over the moving cell's extent across it.
  bool obstacle(int16_t moving, int32_t a, int32_t b) const {
    // The comparisons are strict, so cells that only touch don't block: for a = 100 a neighbour
    // ending at 100 is no obstacle, one ending at 101 is.
    const CellRecord* m = cell_at(cells, moving);
    const int32_t c0 = m->*ax.cross_lo, c1 = m->*ax.cross_hi;
    bool hit = false;
    for_each_cell([&](int16_t d) {
      if (d == moving || hit) return;
      const CellRecord* o = cell_at(cells, d);
      if (o->*ax.hi > a && o->*ax.lo < b && o->*ax.cross_hi > c0 && o->*ax.cross_lo < c1) hit = true;
    });
    return hit;
  }

  // Flag 1 marks the interval from w to the next separator as a real row or column: both ends are
  // fixed by rulings, or some cell spans exactly this interval. Flag 0 lets align merge the two.
  // The last separator opens no interval and gets 1, which keeps it out of the merge.
  void compute_flag(int16_t w) {
    const int16_t n = pool_next(seps, w);
    if (n < 0) {
      sep(w)->flag = 1;
      return;
    }
    bool real = sep(w)->fixed && sep(n)->fixed;
    if (!real)
      for_each_cell([&](int16_t c) {
        const CellRecord* cl = cell_at(cells, c);
        if (cl->*ax.sep_lo == w && cl->*ax.sep_hi == n) real = true;
      });
    sep(w)->flag = real ? 1 : 0;
  }

  void remove_unused() {
    for (int16_t w = pool_first(seps); w >= 0;) {
      // Read the successor before w may be removed.
      const int16_t n = pool_next(seps, w);
      const GridSeparator* s = sep(w);
      if (!s->fixed && s->start_count == 0 && s->end_count == 0) pool_remove(seps, w);
      w = n;
    }
  }
};

int16_t append_separator(RecordPool* seps, int32_t start, int32_t end, int32_t position, int16_t before) {
  const int16_t n = tab_insert_cleared<GridSeparator>(seps, before);
  if (n < 0) return -1;
  GridSeparator* s = lay_rec<GridSeparator>(seps, n);
  s->start = int16_t(start), s->end = int16_t(end), s->position = int16_t(position);
  return n;
}

// The separator list from the edge flags of the cells over lo..hi: one separator per gap
// between a bottom and the next top, and one at hi.
int32_t build_separators(const AllocatorTable* at, Grid* g, int32_t lo, int32_t hi, int32_t buffer_error) {
  // Both ends are included, so an edge at hi still has a slot. The caller widens lo..hi over the
  // cell edges; an edge outside would index past the flags.
  const int32_t n = hi - lo + 1;
  uint8_t* flags = static_cast<uint8_t*>(eng_block_alloc(at, 2 * n));
  if (!flags) return tab_fail(buffer_error);
  uint8_t* tops = flags;
  uint8_t* bottoms = flags + n;
  std::fill(flags, flags + 2 * n, uint8_t(0));
  g->for_each_cell([&](int16_t c) {
    const CellRecord* cl = cell_at(g->cells, c);
    tops[cl->*g->ax.lo - lo] = 1;
    bottoms[cl->*g->ax.hi - lo] = 1;
  });
  // d is the offset of the latest bottom, and open says that a gap awaits its next top. Starting
  // open with d = 0 makes the first separator reach from lo to the first top. Cells 0..20 and
  // 30..50 give separators at 0, at 25 (gap 20..30) and at 50.
  int32_t d = 0;
  bool open = true;
  bool ok = true;
  for (int32_t i = 0; i < hi - lo && ok; ++i) {
    if (bottoms[i]) {
      d = i;
      open = true;
    } else if (!open) {
      // Inside a run of cells further tops are ignored until a bottom opens a gap again, so
      // staggered tops share one separator.
      continue;
    }
    if (tops[i]) {
      // With bottoms at 20 and 24 before a top at 30 the gap is 24..30 and the position 27. start
      // and end keep the gap for the pinning and for the text width.
      ok = append_separator(g->seps, lo + d, lo + i, lo + (i + d) / 2, kPoolAppend) >= 0;
      open = false;
    }
  }
  eng_block_free(at, flags);
  if (!ok || append_separator(g->seps, hi, hi, hi, kPoolAppend) < 0) return tab_fail(kErrList);
  return 0;
}

// Pins separators to the container's rulings (centres closer than 16 first share the
// earlier one's centre).
int32_t pin_to_rulings(Grid* g) {
  RecordPool* rl = g->ax.rulings;
  if (!rl) return 0;
  bool have = false;
  int32_t last = 0;
  // The comparison is with the first centre of a group, as last doesn't advance when a centre is
  // shared: 100, 110, 118 become 100, 100, 118. The list must be in rising centre order, since a
  // smaller centre later on gives a negative difference and would be replaced too.
  for (int16_t r = pool_first(rl); r >= 0; r = pool_next(rl, r)) {
    RulingRecord* rr = lay_rec<RulingRecord>(rl, r);
    if (rr->frame != g->container) continue;
    if (have && rr->centre - last < kRulingShare) rr->centre = int16_t(last);
    last = rr->centre;
    have = true;
  }
  for (int16_t r = pool_first(rl); r >= 0; r = pool_next(rl, r)) {
    const RulingRecord* rr = lay_rec<RulingRecord>(rl, r);
    if (rr->frame != g->container) continue;
    const int16_t p = rr->centre;
    int16_t after = -1;
    bool pinned = false;
    for (int16_t w = pool_first(g->seps); w >= 0; w = pool_next(g->seps, w)) {
      GridSeparator* s = g->sep(w);
      // A ruling within the gap takes over its separator, and the gap shrinks to that point. A
      // second ruling with the same centre finds the same separator again, so no duplicate is
      // inserted.
      if (s->start <= p && p <= s->end) {
        s->start = s->end = s->position = p;
        s->fixed = 1;
        s->start_count = s->end_count = 0;
        pinned = true;
        break;
      }
      if (s->position > p) {
        after = w;
        break;
      }
    }
    // Without a separator beyond p the ruling lies past hi and pins nothing. Otherwise a new
    // separator goes in before the first one beyond p, which keeps the list in rising order.
    if (pinned || after < 0) continue;
    const int16_t n = append_separator(g->seps, p, p, p, after);
    if (n < 0) return tab_fail(kErrPin);
    g->sep(n)->fixed = 1;
  }
  return 0;
}

// Every cell's low edge onto the last separator at or before it, its high edge onto the
// first separator from there on at or after it.
void snap_cells(Grid* g) {
  // With separators at 0, 25 and 50, cells 0..20 and 30..50 become 0..25 and 25..50. Neighbours
  // now touch at shared positions, and the use counts are filled here for the first time.
  g->for_each_cell([&](int16_t c) {
    CellRecord* cl = cell_at(g->cells, c);
    int16_t lo_sep = pool_first(g->seps);
    for (int16_t w = lo_sep; w >= 0; w = pool_next(g->seps, w)) {
      if (g->sep(w)->position > cl->*g->ax.lo) break;
      lo_sep = w;
    }
    // The last separator is the fallback for a high edge that no separator reaches.
    int16_t hi_sep = pool_last(g->seps);
    for (int16_t w = lo_sep; w >= 0; w = pool_next(g->seps, w))
      if (g->sep(w)->position >= cl->*g->ax.hi) {
        hi_sep = w;
        break;
      }
    cl->*g->ax.sep_lo = lo_sep;
    cl->*g->ax.sep_hi = hi_sep;
    cl->*g->ax.lo = g->sep(lo_sep)->position;
    cl->*g->ax.hi = g->sep(hi_sep)->position;
    g->sep(lo_sep)->start_count++;
    g->sep(hi_sep)->end_count++;
  });
}

// Column cells move their left edge back (right edge forward) over separators that few
// cells use, unless a neighbour is in the way.
void guarded_pass(Grid* g) {
  for (int16_t w = pool_first(g->seps); w >= 0; w = pool_next(g->seps, w)) {
    if (g->sep(w)->fixed) continue;
    // Only a start shared by at most one cell is weak enough to give up. With three cells starting
    // at 100 and one alone at 140, the lone one moves back to 100 if the space between is free.
    if (g->sep(w)->start_count <= 1)
      g->for_each_cell([&](int16_t c) {
        if (cell_at(g->cells, c)->*g->ax.sep_lo != w) return;
        int16_t to = w;
        for (int16_t p = pool_prev(g->seps, to); p >= 0; p = pool_prev(g->seps, to)) {
          // The whole way back to w is tested, not just the last step. An obstacle ends the
          // search, but the separators already passed still count, so the edge moves as far as it
          // could get.
          if (g->obstacle(c, g->sep(p)->position, g->sep(w)->position)) break;
          to = p;
          const GridSeparator* s = g->sep(p);
          // Stop at the first separator of the list, at a ruling, or where several cells start.
          if (pool_prev(g->seps, p) < 0 || s->fixed || s->start_count > 1) break;
        }
        if (to != w) g->move_lo(c, to);
      });
    if (!g->sep(w)->fixed && g->sep(w)->end_count <= 1)
      g->for_each_cell([&](int16_t c) {
        if (cell_at(g->cells, c)->*g->ax.sep_hi != w) return;
        int16_t to = w;
        for (int16_t n = pool_next(g->seps, to); n >= 0; n = pool_next(g->seps, to)) {
          if (g->obstacle(c, g->sep(w)->position, g->sep(n)->position)) break;
          to = n;
          const GridSeparator* s = g->sep(n);
          if (pool_next(g->seps, n) < 0 || s->fixed || s->end_count > 1) break;
        }
        if (to != w) g->move_hi(c, to);
      });
  }
  // Removal waits until the walk is over, so that w and its neighbours stay valid during it.
  g->remove_unused();
}

void align(Grid* g) {
  if (g->ax.columns) guarded_pass(g);
  // Edges on one-sided separators move to a separator that more cells (or a ruling) use.
  const int16_t enough_starts = g->ax.columns ? 0 : 1;
  for (int16_t w = pool_first(g->seps); w >= 0; w = pool_next(g->seps, w)) {
    if (g->sep(w)->fixed) continue;
    // Here cells end but none starts. Their edge goes forward to the next separator that is fixed
    // or where enough cells start, one for columns and two for rows, else to the last separator.
    if (g->sep(w)->start_count == 0)
      g->for_each_cell([&](int16_t c) {
        if (cell_at(g->cells, c)->*g->ax.sep_hi != w) return;
        int16_t to = pool_next(g->seps, w);
        for (; to >= 0 && pool_next(g->seps, to) >= 0; to = pool_next(g->seps, to))
          if (g->sep(to)->fixed || g->sep(to)->start_count > enough_starts) break;
        if (to >= 0) g->move_hi(c, to);
      });
    // The mirror case: cells start here but none ends. They go back to a fixed separator or one
    // where at least two cells end, else to the first.
    if (g->sep(w)->end_count == 0)
      g->for_each_cell([&](int16_t c) {
        if (cell_at(g->cells, c)->*g->ax.sep_lo != w) return;
        int16_t to = pool_prev(g->seps, w);
        for (; to >= 0 && pool_prev(g->seps, to) >= 0; to = pool_prev(g->seps, to))
          if (g->sep(to)->fixed || g->sep(to)->end_count > 1) break;
        if (to >= 0) g->move_lo(c, to);
      });
  }
  g->remove_unused();
  // The flags depend on neighbouring separators, so they are computed only after the unused ones
  // are gone.
  for (int16_t w = pool_first(g->seps); w >= 0; w = pool_next(g->seps, w)) g->compute_flag(w);

  // Close separators whose interval is no real row or column merge, the closest first.
  for (;;) {
    // One pair is merged per round, and on equal distance the earlier one. The loop ends because a
    // round without a candidate breaks and any other removes a separator.
    int16_t a = -1;
    int32_t best = kMergeBelow;
    for (int16_t w = pool_first(g->seps); w >= 0; w = pool_next(g->seps, w)) {
      const int16_t n = pool_next(g->seps, w);
      if (g->sep(w)->flag != 0 || n < 0) continue;
      const int32_t d = g->sep(n)->position - g->sep(w)->position;
      if (d < best) best = d, a = w;
    }
    if (a < 0) break;
    const int16_t n = pool_next(g->seps, a);
    GridSeparator* sa = g->sep(a);
    const GridSeparator* sn = g->sep(n);
    // The position with more cell edges wins, and a tie goes to the later separator: 3 edges
    // against 2 keep a's position, 2 against 2 take n's.
    const int16_t e = sn->start_count + sn->end_count < sa->start_count + sa->end_count ? sa->position : sn->position;
    const int16_t a_pos = sa->position, n_pos = sn->position;
    const bool a_fixed = sa->fixed != 0, n_fixed = sn->fixed != 0;
    // No cell spans exactly a to n, as that would have set a's flag, so the merge flattens none.
    // The counts of n need no decrement because n is removed below.
    g->for_each_cell([&](int16_t c) {
      CellRecord* cl = cell_at(g->cells, c);
      if (cl->*g->ax.sep_lo == a) cl->*g->ax.lo = e;
      if (cl->*g->ax.sep_hi == a) cl->*g->ax.hi = e;
      if (cl->*g->ax.sep_lo == n) cl->*g->ax.sep_lo = a, cl->*g->ax.lo = e, g->sep(a)->start_count++;
      if (cl->*g->ax.sep_hi == n) cl->*g->ax.sep_hi = a, cl->*g->ax.hi = e, g->sep(a)->end_count++;
    });
    // Rulings on the position given up move along, since ruled_side later looks for a centre equal
    // to the cell edge. At most one of the two separators is fixed, as two fixed ones would have
    // set the flag.
    if (g->ax.rulings)
      for (int16_t r = pool_first(g->ax.rulings); r >= 0; r = pool_next(g->ax.rulings, r)) {
        RulingRecord* rr = lay_rec<RulingRecord>(g->ax.rulings, r);
        if (rr->frame != g->container) continue;
        if (a_fixed && e != a_pos && rr->centre == a_pos) rr->centre = e;
        if (n_fixed && e == a_pos && rr->centre == n_pos) rr->centre = e;
      }
    sa = g->sep(a);
    sa->position = sa->start = sa->end = e;
    sa->fixed = (a_fixed || n_fixed) ? 1 : 0;
    pool_remove(g->seps, n);
    g->compute_flag(a);
    // Only the interval after a and the one before it have changed, so the other flags stay valid.
    if (pool_prev(g->seps, a) >= 0) g->compute_flag(pool_prev(g->seps, a));
  }

  if (!g->ax.columns) return;
  // Column cells beside a weak separator take its neighbour when nothing is in the way.
  for (int16_t m = pool_first(g->seps); m >= 0; m = pool_next(g->seps, m)) {
    const int16_t n = pool_next(g->seps, m);
    if (g->sep(m)->flag != 0 || n < 0) continue;
    const GridSeparator* sm = g->sep(m);
    const GridSeparator* sn = g->sep(n);
    const int32_t a = sm->position, b = sn->position;
    // Where m is fixed or n has fewer edges, cells starting at n are drawn back to m; otherwise,
    // also on a tie, cells ending at m go on to n. Intervals seen here are at least 32 wide, the
    // closer ones having been merged.
    if (sm->fixed || sn->start_count + sn->end_count < sm->start_count + sm->end_count) {
      g->for_each_cell([&](int16_t c) {
        if (cell_at(g->cells, c)->*g->ax.sep_lo == n && !g->obstacle(c, a, b)) g->move_lo(c, m);
      });
    } else {
      g->for_each_cell([&](int16_t c) {
        if (cell_at(g->cells, c)->*g->ax.sep_hi == m && !g->obstacle(c, a, b)) g->move_hi(c, n);
      });
    }
  }
}

// The order is fixed: pinning moves and inserts separators, so it must precede snapping, and
// alignment relies on the counts made by snapping. On failure the separators are left for the
// caller to destroy.
int32_t build_axis(const AllocatorTable* at, Grid* g, int32_t lo, int32_t hi, int32_t buffer_error) {
  if (build_separators(at, g, lo, hi, buffer_error) != 0) return -1;
  if (pin_to_rulings(g) != 0) return -1;
  snap_cells(g);
  align(g);
  return 0;
}

// A ruling covers more than half of the side a..b.
bool covers_half(const RulingRecord* r, int32_t a, int32_t b) {
  // Exactly half is not enough: for the side 100..200 a ruling 90..150 overlaps by 50 and fails,
  // while 90..151 passes. A ruling beside the side gives a negative overlap and fails too.
  return (b - a) < 2 * (std::min<int32_t>(b, r->end) - std::max<int32_t>(a, r->start));
}

// One ruling must cover more than half by itself; two shorter pieces are not added up. The exact
// match of centres works because pinning and merging keep rulings and separators at the same
// position.
bool ruled_side(RecordPool* rulings, int16_t container, int32_t centre, int32_t a, int32_t b) {
  if (!rulings) return false;
  for (int16_t r = pool_first(rulings); r >= 0; r = pool_next(rulings, r)) {
    const RulingRecord* rr = lay_rec<RulingRecord>(rulings, r);
    if (rr->frame == container && rr->centre == centre && covers_half(rr, a, b)) return true;
  }
  return false;
}

void number_separators(RecordPool* seps) {
  int16_t k = 0;
  for (int16_t w = pool_first(seps); w >= 0; w = pool_next(seps, w)) lay_rec<GridSeparator>(seps, w)->grid = k++;
}

// The member block of the empty grid cells, appended to the container's members.
int16_t add_empty_block(RecordPool* blocks, int16_t container) {
  const BlockRecord* ct = lay_block(blocks, container);
  // Being an ordinary member, this block is visited by for_each_cell, so its cells are later
  // numbered and given border bits like the others.
  const int16_t b = tab_new_block(blocks, kPoolAppend, ct->x0, ct->x1, ct->y0, ct->y1, kBlockText, container, 0);
  if (b >= 0) tab_append_member(blocks, container, b);
  return b;
}

// Needs both axes finished. One cell is made per free slot between neighbouring separators, and
// free slots side by side are not joined. The holder block is added even when no slot turns out to
// be free.
int32_t add_empty_cells(Grid* rows, Grid* cols) {
  RecordPool* cells = rows->cells;
  const int16_t holder = add_empty_block(rows->blocks, rows->container);
  if (holder < 0) return tab_fail(kErrEmptyCell);
  for (int16_t r = pool_first(rows->seps); r >= 0; r = pool_next(rows->seps, r)) {
    const int16_t r2 = pool_next(rows->seps, r);
    if (r2 < 0) break;
    for (int16_t c = pool_first(cols->seps); c >= 0; c = pool_next(cols->seps, c)) {
      const int16_t c2 = pool_next(cols->seps, c);
      if (c2 < 0) break;
      const int32_t y0 = rows->sep(r)->position, y1 = rows->sep(r2)->position;
      const int32_t x0 = cols->sep(c)->position, x1 = cols->sep(c2)->position;
      bool taken = false;
      rows->for_each_cell([&](int16_t k) {
        const CellRecord* o = cell_at(cells, k);
        if (o->y1 > y0 && o->y0 < y1 && o->x1 > x0 && o->x0 < x1) taken = true;
      });
      if (taken) continue;
      const int16_t n = tab_append_cell(rows->blocks, holder, cells);
      if (n < 0) return tab_fail(kErrEmptyCell);
      CellRecord* e = cell_at(cells, n);
      e->x0 = int16_t(x0), e->x1 = int16_t(x1), e->y0 = int16_t(y0), e->y1 = int16_t(y1);
      // Record numbers for now, as in the other cells; the final pass in blk_table_grid converts
      // them.
      e->first_row = r, e->last_row = r2, e->first_col = c, e->last_col = c2;
      rows->sep(r)->start_count++, rows->sep(r2)->end_count++;
      cols->sep(c)->start_count++, cols->sep(c2)->end_count++;
    }
  }
  return 0;
}

}  // namespace

// Returns 0, or -1 on failure, and writes the three results only on success. Cell edges, ruling
// centres and the member list may already have changed when it fails.
int32_t blk_table_grid(const LayoutContext* ctx, int16_t container, RecordPool* blocks, RecordPool* hrulings,
                       RecordPool* vrulings, RecordPool* cells, int32_t* cell_total, int32_t* score,
                       int32_t* text_width) {
  // Missing arguments give -1 without a report; null ruling pools are accepted.
  if (!ctx || !ctx->alloc || !blocks || !cells || container < 0 || !cell_total || !score || !text_width) return -1;
  const AllocatorTable* at = ctx->alloc;

  Grid rows{blocks, cells, container, nullptr, kRows};
  rows.ax.rulings = hrulings;
  Grid cols{blocks, cells, container, nullptr, kColumns};
  cols.ax.rulings = vrulings;

  const BlockRecord* ct = lay_block(blocks, container);
  // The range covers the container and any cell reaching beyond it, so that the edge flags stay
  // within their buffers. The container's own box is not changed.
  int32_t X0 = ct->x0, X1 = ct->x1, Y0 = ct->y0, Y1 = ct->y1;
  rows.for_each_cell([&](int16_t c) {
    const CellRecord* cl = cell_at(cells, c);
    X0 = std::min<int32_t>(X0, cl->x0), X1 = std::max<int32_t>(X1, cl->x1);
    Y0 = std::min<int32_t>(Y0, cl->y0), Y1 = std::max<int32_t>(Y1, cl->y1);
  });

  rows.seps = pool_create(at, kSeparatorGrowStep, int16_t(sizeof(GridSeparator)));
  cols.seps = pool_create(at, kSeparatorGrowStep, int16_t(sizeof(GridSeparator)));
  int32_t rc = 0;
  if (!rows.seps || !cols.seps)
    rc = tab_fail(kErrList);
  else if (build_axis(at, &rows, Y0, Y1, kErrRowFlags) != 0 || build_axis(at, &cols, X0, X1, kErrList) != 0 ||
           add_empty_cells(&rows, &cols) != 0)
    rc = -1;

  if (rc == 0) {
    int32_t total = 0;
    // Counted after the empty cells were added, so they are part of the total.
    for (int16_t m = lay_block(blocks, container)->first_child; m >= 0; m = lay_block(blocks, m)->next_sibling)
      total += lay_block(blocks, m)->child_count;

    // An inner column separator adds from -256 to 256: with 3 text cells starting there and 1
    // crossing it, (3 - 1) * 256 / 4 = 128. The width loses the gaps: cells 38 wide at 100, 250,
    // 400 and 550 leave 488 - 3 * 112 = 152. Pinned or merged separators have no gap left to
    // subtract.
    int32_t s = 256, width = X1 - X0;
    for (int16_t w = pool_next(cols.seps, pool_first(cols.seps)); w >= 0 && pool_next(cols.seps, w) >= 0;
         w = pool_next(cols.seps, w)) {
      const GridSeparator* sp = cols.sep(w);
      int32_t c = 0, k = 0;
      cols.for_each_cell([&](int16_t n) {
        const CellRecord* cl = cell_at(cells, n);
        // Cells without lines, such as the added empty ones, say nothing about alignment.
        if (cl->line_count <= 0) return;
        if (cl->first_col == w) c++;
        if (cl->x0 < sp->position && cl->x1 > sp->position) k++;
      });
      // A separator that no text cell starts at or crosses is skipped, which also avoids dividing
      // by zero.
      if (c + k > 0) s += (c - k) * 256 / (c + k);
      width -= sp->end - sp->start;
    }

    // Ordinals must be assigned before the cells are converted. The last fields are exclusive
    // bounds: a cell in the second row alone gets first_row 1 and last_row 2.
    number_separators(rows.seps);
    number_separators(cols.seps);
    rows.for_each_cell([&](int16_t n) {
      CellRecord* cl = cell_at(cells, n);
      // The separators are looked up before the fields are overwritten; afterwards these fields
      // are ordinals and must not be passed to sep().
      const GridSeparator* r0 = rows.sep(cl->first_row);
      const GridSeparator* r1 = rows.sep(cl->last_row);
      const GridSeparator* c0 = cols.sep(cl->first_col);
      const GridSeparator* c1 = cols.sep(cl->last_col);
      int16_t v = 0;
      if (r0->fixed && ruled_side(hrulings, container, cl->y0, cl->x0, cl->x1)) v |= kCellRuledTop;
      if (r1->fixed && ruled_side(hrulings, container, cl->y1, cl->x0, cl->x1)) v |= kCellRuledBottom;
      if (c0->fixed && ruled_side(vrulings, container, cl->x0, cl->y0, cl->y1)) v |= kCellRuledLeft;
      if (c1->fixed && ruled_side(vrulings, container, cl->x1, cl->y0, cl->y1)) v |= kCellRuledRight;
      cl->first_row = r0->grid, cl->last_row = r1->grid;
      cl->first_col = c0->grid, cl->last_col = c1->grid;
      cl->value = v;
    });
    *cell_total = total;
    *score = s;
    *text_width = width;
  }
  // Reached on success and failure alike; either pool may be null if its creation failed.
  if (rows.seps) pool_destroy(rows.seps);
  if (cols.seps) pool_destroy(cols.seps);
  return rc;
}
