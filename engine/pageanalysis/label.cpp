// Component labelling: one pass over the rows, linking each row's runs to the runs above.
#include "engine/pageanalysis/label.h"

#include <algorithm>
#include <cstring>

#include "engine/base/err.h"
#include "engine/bits/mh_decode.h"
#include "engine/bits/runs.h"

namespace {

constexpr int32_t kErrPool = 33;
constexpr int32_t kErrRecord = 34;
constexpr int32_t kErrClose = 9;
constexpr int32_t kErrLink = 16;
constexpr int32_t kErrMemory = 145;
constexpr int32_t kErrRectLabel = 257;
constexpr int32_t kWorkGrowStep = 256;

void report(int32_t code) { err_report(kModPage, kSevError, code); }

// A vertical chain of runs that continue each other row by row.
struct Strand {
  // These two links belong to the pool, as in Open below; code here follows next_strand instead.
  int32_t prev, next;
  int32_t end_row;      // last row + 1
  int32_t owner;        // open component
  int32_t next_strand;  // next strand of the same open component
  int32_t first_run, last_run;
  // Can exceed the number of rows covered: when two runs lie under the same run above, both are
  // added to its strand.
  int32_t run_count;
};

// A component still being labelled.
struct Open {
  int32_t prev, next;
  int32_t x0, x1, y0, y1;
  int32_t flags;  // OR of the run border flags
  int32_t run_count, fork_count;
  int32_t pixels, edge;
  int32_t first_strand, last_strand;
  int32_t strand_count;
};

// The pointer goes straight into the pool's storage, which can move when the pool grows. Fetch it
// again after an insertion into the same pool and never keep it across one. The index is not
// checked.
template <typename T>
inline T* rec32(RecordPool32* p, int32_t n) {
  return reinterpret_cast<T*>(p->data + size_t(n) * size_t(p->record_size));
}

// Clamps only at the top, which is enough for counters that are never negative: 40000 becomes
// 32767.
inline int16_t sat16(int32_t v) { return int16_t(v > 32767 ? 32767 : v); }

struct RowRun {
  // Half open: e is the first column after the run, so e - s is its number of pixels.
  int32_t s, e;
};

// Holds the state of one labelling pass and serves for a single run() call. Rows flow through
// row_runs, link and close in that order; strands and open components live in working pools, and
// finished ones become boxes in result_.
class Labeller {
 public:
  Labeller(const LayoutContext* ctx, int32_t colour, int32_t border, const uint8_t* rows, int32_t bpr,
           const uint8_t* mask, bool keep_runs)
      : at_(ctx->alloc),
        colour_(colour),
        border_(border),
        rows_(rows),
        bpr_(bpr),
        mask_(mask),
        keep_runs_(keep_runs),
        size_limit_(ctx->params->size_limit),
        factor_(ctx->params->reduction),
        min_pixels_(ctx->params->min_pixels) {}

  // Frees whatever was not handed over. run() clears result_ and runs_ when it gives them to the
  // caller, so the same code covers success and each early return.
  ~Labeller() {
    if (strands_) pool32_destroy(strands_);
    if (open_) pool32_destroy(open_);
    if (work_) eng_block_free(at_, work_);
    if (runs_) pool32_destroy(runs_);
    if (result_) pool_destroy(result_);
  }

  RecordPool* run(const ZoneRecord* region, RecordPool* edges, RecordPool32** run_list) {
    if (!allocate(region, edges)) return nullptr;
    RegionRows walk;
    walk.start(region, edges, bounds_, bounds_cap_);
    for (int32_t i = region->y0; i < region->y1; ++i) {
      walk.advance(i);
      row_runs(i, walk.count, i == region->y0 || i == region->y1 - 1);
      // Linking must come before closing: it raises y1 to i + 1 for the components that reach row
      // i, and close(i) takes a y1 of i or less as finished.
      if (!link(i)) {
        report(kErrLink);
        return nullptr;
      }
      if (!close(i)) {
        report(kErrClose);
        return nullptr;
      }
      // Swapping the pointers makes this row the row above without copying. The strand indices
      // have to move together with their runs.
      std::swap(prev_, cur_);
      std::swap(prev_strand_, cur_strand_);
      nprev_ = ncur_;
    }
    // No component can have a y1 beyond region->y1, so this call finishes those still open after
    // the last row.
    if (!close(region->y1)) {
      report(kErrClose);
      return nullptr;
    }
    if (run_list) {
      *run_list = runs_;
      runs_ = nullptr;
    }
    RecordPool* out = result_;
    result_ = nullptr;
    return out;
  }

 private:
  bool allocate(const ZoneRecord* region, RecordPool* edges) {
    // Boundaries: every edge row adds two, pairs only cancel.
    bounds_cap_ = 2 * lay_region_edge_count(region, edges) + 2;
    // A row of w = 8 x bpr pixels holds at most w / 2 runs (one more where intervals are
    // clipped); extraction writes up to w + 1 entries.
    row_cap_ = 4 * bpr_ + 2;
    const int32_t list_cap = bm_run_list_capacity(bpr_);
    // Summed in 64 bits so that a huge stride fails the test below instead of wrapping. The 28
    // bytes per row entry are two RowRun arrays (8 each), two strand arrays (4 each) and the flags
    // (4).
    const int64_t bytes = int64_t(bounds_cap_) * 4 + int64_t(list_cap) * 4 + int64_t(row_cap_) * (2 * 8 + 2 * 4 + 4) +
                          int64_t(bpr_) + 8;
    work_ = bytes < 0x7fff0000 ? eng_block_alloc(at_, int32_t(bytes)) : nullptr;
    if (!work_) {
      report(kErrMemory);
      return false;
    }
    // The block is carved up with the 4-byte arrays first and the byte row combined_ last, so the
    // integer arrays stay aligned. The order and sizes must match the sum above.
    uint8_t* p = static_cast<uint8_t*>(work_);
    bounds_ = reinterpret_cast<int32_t*>(p);
    p += size_t(bounds_cap_) * 4;
    list_ = reinterpret_cast<int32_t*>(p);
    p += size_t(list_cap) * 4;
    prev_ = reinterpret_cast<RowRun*>(p);
    p += size_t(row_cap_) * 8;
    cur_ = reinterpret_cast<RowRun*>(p);
    p += size_t(row_cap_) * 8;
    prev_strand_ = reinterpret_cast<int32_t*>(p);
    p += size_t(row_cap_) * 4;
    cur_strand_ = reinterpret_cast<int32_t*>(p);
    p += size_t(row_cap_) * 4;
    flags_ = reinterpret_cast<int32_t*>(p);
    p += size_t(row_cap_) * 4;
    combined_ = p;
    if (keep_runs_) {
      runs_ = pool32_create(at_, kRunGrowStep, int32_t(sizeof(ComponentRun)));
      if (!runs_) {
        report(kErrPool);
        return false;
      }
    }
    strands_ = pool32_create(at_, kWorkGrowStep, int32_t(sizeof(Strand)));
    open_ = pool32_create(at_, kWorkGrowStep, int32_t(sizeof(Open)));
    result_ = pool_create(at_, kComponentGrowStep, int16_t(sizeof(ComponentBox)));
    if (!strands_ || !open_ || !result_) {
      report(kErrPool);
      return false;
    }
    return true;
  }

  // The runs of row i inside the intervals, with their border flags.
  void row_runs(int32_t i, int32_t nbounds, bool edge_row) {
    ncur_ = 0;
    // The offset is computed in 64 bits, since row times stride can pass 32 bits on a large
    // bitmap.
    const uint8_t* row = rows_ + int64_t(i) * bpr_;
    const int32_t width = 8 * bpr_;
    const uint8_t* mask_row = nullptr;
    // Four page rows share one mask row: rows 8 to 11 read mask row 2.
    if (mask_) mask_row = mask_ + int64_t(i / factor_) * lay_mask_stride(bpr_, factor_);
    for (int32_t k = 0; k + 1 < nbounds; k += 2) {
      const int32_t s = std::max(bounds_[k], 0);
      const int32_t t = std::min(bounds_[k + 1], width);
      // An interval wholly outside the bitmap comes out empty or reversed after clipping and is
      // passed over.
      if (t <= s) continue;
      const uint8_t* src = row;
      // combined_ is filled only in the words that cover s to t, so it is good for this interval
      // alone. If the mask step refuses, the plain page row is used.
      if (mask_row && lay_or_mask_row(combined_, row, mask_row, factor_, s, t, bpr_) == 0) src = combined_;
      const int32_t n = bm_row_runs(colour_, src, s, t - s, list_);
      for (int32_t j = 0; j + 1 < n && ncur_ < row_cap_; j += 2) cur_[ncur_++] = RowRun{list_[j], list_[j + 1]};
    }
    // Without the border switch all flags stay 0, and close() then rejects nothing for touching
    // the border.
    if (!border_) {
      std::fill(flags_, flags_ + ncur_, 0);
      return;
    }
    // On the region's first and last rows every run counts as touching the border, whatever its
    // columns.
    if (edge_row) {
      std::fill(flags_, flags_ + ncur_, 1);
      return;
    }
    std::fill(flags_, flags_ + ncur_, 0);
    // Also protects the index below: a row without intervals has nbounds 0, which would give -1.
    if (ncur_ == 0) return;
    if (cur_[0].s == std::max(bounds_[0], 0)) flags_[0] = 1;
    // Rounding down to whole pairs finds the last interval's end: with 4 bounds it is bounds_[3].
    if (cur_[ncur_ - 1].e == std::min(bounds_[2 * (nbounds / 2) - 1], width)) flags_[ncur_ - 1] = 1;
  }

  // Appends a run to the run list and to the strand's chain.
  bool add_run(int32_t strand, int32_t i, const RowRun& r) {
    // Without a run list there is nothing to store, and that counts as success.
    if (!runs_) return true;
    // The list doubles as it fills (from 256 records): a photo's millions of runs then
    // cost a few copies of the list, not one per 256 runs.
    if (runs_->high_water >= runs_->capacity) runs_->grow_step = std::max(kRunGrowStep, runs_->capacity);
    const int32_t n = pool32_insert(runs_, -2);
    if (n < 0) return false;
    ComponentRun* cr = rec32<ComponentRun>(runs_, n);
    // Columns and rows are stored in 16 bits, so they must not exceed 32767.
    cr->x_start = int16_t(r.s);
    cr->x_end = int16_t(r.e);
    cr->row = int16_t(i);
    cr->spare = 0;
    cr->strand = strand;
    cr->next_run = -1;
    Strand* st = rec32<Strand>(strands_, strand);
    if (st->last_run >= 0)
      rec32<ComponentRun>(runs_, st->last_run)->next_run = n;
    else
      st->first_run = n;
    st->last_run = n;
    return true;
  }

  // Opens a component with one strand for run j of row i, which touches nothing above. Returns
  // false when a record cannot be inserted; the pass then ends and the destructor frees the pools.
  bool start_component(int32_t i, int32_t j) {
    const RowRun r = cur_[j];
    const int32_t s = pool32_insert(strands_, -2);
    if (s < 0) return false;
    const int32_t c = pool32_insert(open_, -2);
    if (c < 0) return false;
    Strand* st = rec32<Strand>(strands_, s);
    st->end_row = i + 1;
    st->owner = c;
    st->next_strand = -1;
    // Must be set before add_run, which takes a last_run of -1 to mean that the strand has no runs
    // yet.
    st->first_run = st->last_run = -1;
    st->run_count = 1;
    Open* o = rec32<Open>(open_, c);
    o->x0 = r.s;
    o->x1 = r.e;
    o->y0 = i;
    o->y1 = i + 1;
    o->flags = flags_[j];
    o->run_count = 1;
    o->fork_count = 1;
    o->pixels = r.e - r.s;
    // A run from 3 to 10 starts with 7 pixels and an edge value of 2 x 7 + 2 = 16.
    o->edge = 2 * (r.e - r.s) + 2;
    o->first_strand = o->last_strand = s;
    o->strand_count = 1;
    cur_strand_[j] = s;
    return add_run(s, i, r);
  }

  // Merges open component b into a (b's strands join a's chain).
  void merge(int32_t a, int32_t b) {
    Open* oa = rec32<Open>(open_, a);
    const Open* ob = rec32<Open>(open_, b);
    oa->x0 = std::min(oa->x0, ob->x0);
    oa->x1 = std::max(oa->x1, ob->x1);
    // y1 needs no merging: link() has just set a's to the current row + 1, the largest value
    // possible so far.
    oa->y0 = std::min(oa->y0, ob->y0);
    oa->run_count += ob->run_count;
    oa->fork_count += ob->fork_count;
    oa->pixels += ob->pixels;
    oa->edge += ob->edge;
    oa->strand_count += ob->strand_count;
    oa->flags |= ob->flags;
    // Runs find their component through the strand's owner, so each strand of b must be redirected
    // before b's record is freed. The cost grows with b's strands, which drop_dead_strands keeps
    // few when no run list is wanted.
    for (int32_t s = ob->first_strand; s >= 0; s = rec32<Strand>(strands_, s)->next_strand)
      rec32<Strand>(strands_, s)->owner = a;
    if (oa->last_strand >= 0)
      rec32<Strand>(strands_, oa->last_strand)->next_strand = ob->first_strand;
    else
      oa->first_strand = ob->first_strand;
    if (ob->last_strand >= 0) oa->last_strand = ob->last_strand;
    // Comes last, because ob points into the record released here.
    pool32_remove(open_, b);
  }

  // Links row i to the row above by walking both sorted run lists together. With runs 2-5 and 7-9
  // above, a run 4-8 continues the strand of the first and merges in the component of the second;
  // d then stays on the second, so a following run 9-12 can still touch it.
  bool link(int32_t i) {
    int32_t d = 0;
    int32_t remembered = -1;
    for (int32_t j = 0; j < ncur_; ++j) {
      // Ends are exclusive, so an e equal to f still counts as contact: a run 2-5 ends in pixel 4,
      // diagonal to pixel 5 where a run 5-8 begins. The strict comparisons here and below give the
      // 8-connectivity.
      const int32_t f = cur_[j].s, g = cur_[j].e;
      while (d < nprev_ && prev_[d].e < f) ++d;
      if (d >= nprev_ || prev_[d].s > g) {
        if (!start_component(i, j)) {
          report(kErrRecord);
          return false;
        }
        continue;
      }
      // The run continues the strand of P[d].
      const int32_t s = prev_strand_[d];
      Strand* st = rec32<Strand>(strands_, s);
      st->end_row = i + 1;
      st->run_count++;
      const int32_t c = st->owner;
      cur_strand_[j] = s;
      if (!add_run(s, i, cur_[j])) {
        report(kErrRecord);
        return false;
      }
      // Fetched here because a component's figures change per run; the pointer is not used again
      // after merge(), which is why the edge update below looks the record up anew.
      Open* o = rec32<Open>(open_, c);
      const int32_t ps = prev_[d].s, pe = prev_[d].e;
      o->x0 = std::min(o->x0, f);
      o->x1 = std::max(o->x1, g);
      o->y1 = i + 1;
      o->run_count++;
      // The previous run of this row continued the same run above, so the strand splits here.
      if (d == remembered) o->fork_count++;
      o->pixels += g - f;
      // A run 4-10 under a run 6-12 shares 4 columns with it, so the edge value grows by 2 x 6 + 4
      // - 2 x 4 = 8.
      o->edge += 2 * (g - f) + 4 - 2 * (std::min(g, pe) - std::max(f, ps));
      o->flags |= flags_[j];
      remembered = d;
      // Further runs above that this run touches join its component.
      int32_t last = d;
      for (int32_t dd = d + 1; dd < nprev_ && prev_[dd].s <= g; ++dd) {
        last = dd;
        const int32_t c2 = rec32<Strand>(strands_, prev_strand_[dd])->owner;
        // Two arms of one component meet again, as below a hole. Merging it with itself would
        // close its strand chain into a loop and free the live record.
        if (c2 == c) continue;
        merge(c, c2);
        rec32<Open>(open_, c)->edge += 2 * (std::max(f, prev_[dd].s) - std::min(g, prev_[dd].e));
      }
      // Stay on the last run touched instead of moving past it, since the next run of this row may
      // touch it too.
      d = last;
    }
    return true;
  }

  // Drops the result boxes of at most the raised minimum until the list has room.
  void make_room() {
    while (pool_count(result_) >= kLabelMaxBoxes) {
      // The raised minimum stays in force for the rest of the pass. From 3 it goes to 4, boxes of
      // up to 4 pixels go, and so on until the count falls below the limit.
      ++min_pixels_;
      for (int16_t b = pool_first(result_); b >= 0;) {
        const int16_t next = pool_next(result_, b);
        if (lay_comp(result_, b)->pixel_count <= min_pixels_) pool_remove(result_, b);
        b = next;
      }
    }
  }

  // Finishes the components with no run on row i, that is with y1 at most i, and turns those that
  // pass the tests into boxes. Returns false only when a box cannot be inserted.
  bool close(int32_t i) {
    for (int32_t c = pool32_first(open_); c >= 0;) {
      const int32_t next_open = pool32_next(open_, c);
      Open* o = rec32<Open>(open_, c);
      if (o->y1 > i) {
        // With a run list the strands must survive until the component closes, because they hold
        // the heads and tails of its run chains.
        if (!runs_) drop_dead_strands(o, i);
        c = next_open;
        continue;
      }
      // Finished: chain the runs strand by strand and free the strands.
      int32_t first_run = -1, last_run = -1, total = 0;
      for (int32_t s = o->first_strand; s >= 0;) {
        const Strand* st = rec32<Strand>(strands_, s);
        const int32_t next_strand = st->next_strand;
        if (runs_ && st->first_run >= 0) {
          // Joins the tail of the previous strand's chain to the head of this one, giving one
          // chain per component. It is ordered by strand, so rows can jump back where a new strand
          // begins.
          if (last_run >= 0)
            rec32<ComponentRun>(runs_, last_run)->next_run = st->first_run;
          else
            first_run = st->first_run;
          last_run = st->last_run;
          total += st->run_count;
        }
        pool32_remove(strands_, s);
        s = next_strand;
      }
      // Copied because the record is released on the next line, while the figures are needed for
      // the box.
      const Open done = *o;
      pool32_remove(open_, c);
      c = next_open;
      // Called before the size test, so the component being closed is already held to a raised
      // minimum.
      make_room();
      // One short side is enough: with a limit of 100, a 500 x 20 component passes and a 120 x 150
      // one does not.
      const bool small_enough = done.x1 - done.x0 < size_limit_ || done.y1 - done.y0 < size_limit_;
      // A rejected component leaves no box, but its runs remain in the run list; that list can
      // therefore hold runs that no box refers to.
      if (done.flags != 0 || done.pixels <= min_pixels_ || !small_enough) continue;
      const int16_t b = pool_insert(result_, kPoolPrepend);
      if (b < 0) {
        report(kErrRecord);
        return false;
      }
      ComponentBox* box = lay_comp(result_, b);
      box->x0 = int16_t(done.x0);
      box->x1 = int16_t(done.x1);
      box->y0 = int16_t(done.y0);
      box->y1 = int16_t(done.y1);
      box->run_count = sat16(done.run_count);
      box->fork_count = sat16(done.fork_count);
      box->pixel_count = done.pixels;
      box->edge_measure = done.edge;
      box->kind = kCompPlain;
      box->mark = 0;
      box->colour = uint8_t(colour_);
      box->spare = 0;
      // Stays -1, and run_total 0, when no run list was asked for.
      box->first_run = first_run;
      box->link = box->owner = box->next_member = -1;
      box->run_total = sat16(total);
    }
    return true;
  }

  // Strands not continued on row i can never grow again.
  void drop_dead_strands(Open* o, int32_t i) {
    int32_t prev = -1;
    for (int32_t s = o->first_strand; s >= 0;) {
      Strand* st = rec32<Strand>(strands_, s);
      const int32_t next = st->next_strand;
      // link(i) has already given continued strands an end_row of i + 1. The strand indices kept
      // for the next row name only those, so none of them refers to a record freed here.
      if (st->end_row <= i) {
        if (prev >= 0)
          rec32<Strand>(strands_, prev)->next_strand = next;
        else
          o->first_strand = next;
        // Removing the tail moves last_strand back to the last survivor, to which merge() appends.
        if (o->last_strand == s) o->last_strand = prev;
        o->strand_count--;
        pool32_remove(strands_, s);
      } else {
        prev = s;
      }
      s = next;
    }
  }

  const AllocatorTable* at_;
  int32_t colour_, border_;
  const uint8_t* rows_;
  int32_t bpr_;
  const uint8_t* mask_;
  bool keep_runs_;
  int32_t size_limit_, factor_, min_pixels_;

  // The one block behind all the array pointers below, which must not be freed separately.
  void* work_ = nullptr;
  int32_t* bounds_ = nullptr;
  int32_t bounds_cap_ = 0;
  int32_t* list_ = nullptr;
  RowRun* prev_ = nullptr;
  RowRun* cur_ = nullptr;
  int32_t* prev_strand_ = nullptr;
  int32_t* cur_strand_ = nullptr;
  int32_t* flags_ = nullptr;
  uint8_t* combined_ = nullptr;
  int32_t row_cap_ = 0;
  int32_t nprev_ = 0, ncur_ = 0;

  RecordPool32* runs_ = nullptr;
  RecordPool32* strands_ = nullptr;
  RecordPool32* open_ = nullptr;
  RecordPool* result_ = nullptr;
};

}  // namespace

int32_t lay_region_edge_count(const ZoneRecord* region, RecordPool* edges) {
  int32_t n = 0;
  // A chain cannot have more links than the pool has records, so this bound ends the walk even if
  // the chain loops. Without a pool the result is 0.
  const int32_t guard = edges ? pool_count(edges) : 0;
  for (int16_t e = region ? region->first_sorted : -1; edges && e >= 0 && n < guard;
       e = static_cast<const ZoneEdge*>(pool_item(edges, e))->next_sorted)
    ++n;
  return n;
}

void RegionRows::start(const ZoneRecord* region, RecordPool* edge_pool, int32_t* buffer, int32_t room) {
  edges = edge_pool;
  // With -1 here advance() does nothing and every row has no intervals.
  next = edges && region ? region->first_sorted : -1;
  bounds = buffer;
  count = 0;
  capacity = room;
}

void RegionRows::advance(int32_t y) {
  bool changed = false;
  while (next >= 0 && edges) {
    const ZoneEdge* e = static_cast<const ZoneEdge*>(pool_item(edges, next));
    // The chain is sorted by row, so the first edge below y ends the search; it is kept for a
    // later call. Rows must therefore be asked for in ascending order.
    if (e->y > y || count + 2 > capacity) break;
    // Edges can run right to left in the outline, so their ends are put in order here.
    bounds[count++] = std::min(e->x0, e->x1);
    bounds[count++] = std::max(e->x0, e->x1);
    next = e->next_sorted;
    changed = true;
  }
  if (changed) count = lay_toggle_intervals(bounds, count);
}

// Works by parity. With 10 and 50 open, an edge from 30 to 50 gives 10, 30, 50, 50 and leaves 10
// to 30; a closing edge from 10 to 50 leaves nothing. Of three equal values one remains.
int32_t lay_toggle_intervals(int32_t* bounds, int32_t count) {
  std::sort(bounds, bounds + count);
  int32_t k = 0;
  for (int32_t i = 0; i < count;) {
    if (i + 1 < count && bounds[i] == bounds[i + 1]) {
      i += 2;
    } else {
      bounds[k++] = bounds[i++];
    }
  }
  return k;
}

RecordPool* lay_label_components(const LayoutContext* ctx, int32_t colour, int32_t border, const uint8_t* rows,
                                 int32_t bytes_per_row, const ZoneRecord* region, RecordPool* edges,
                                 const uint8_t* mask, RecordPool32** run_list) {
  // Cleared first, so that the caller finds a null list on each failure path.
  if (run_list) *run_list = nullptr;
  if (!ctx || !ctx->alloc || !ctx->params || !rows || bytes_per_row <= 0 || !region) return nullptr;
  if (mask && ctx->params->reduction != 4) mask = nullptr;  // the mask is kept only at factor 4
  Labeller l(ctx, colour ? 1 : 0, border, rows, bytes_per_row, mask, run_list != nullptr);
  return l.run(region, edges, run_list);
}

RecordPool* lay_components_in_rect(const LayoutContext* ctx, int32_t colour, int32_t border, const uint8_t* rows,
                                   int32_t bytes_per_row, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                   RecordPool32** run_list) {
  if (run_list) *run_list = nullptr;
  if (!ctx || !ctx->alloc) return nullptr;
  RecordPool* edges = pool_create(ctx->alloc, 2, int16_t(sizeof(ZoneEdge)));
  if (!edges) {
    report(kErrPool);
    return nullptr;
  }
  ZoneRecord region{};
  region.prev = region.next = -1;
  region.x0 = int16_t(x0);
  region.x1 = int16_t(x1);
  region.y0 = int16_t(y0);
  region.y1 = int16_t(y1);
  region.first_edge = region.last_edge = region.first_sorted = region.last_sorted = region.edge_cursor = -1;
  region.first_child = -1;
  int16_t prev = -1;
  // The edge at y0 opens the interval and the one at y1 closes it again, so row y1 itself is
  // outside. y0 must come first, as the chain is read in ascending rows.
  for (int32_t y : {y0, y1}) {
    const int16_t e = pool_insert(edges, kPoolAppend);
    if (e < 0) {
      report(kErrRecord);
      pool_destroy(edges);
      return nullptr;
    }
    ZoneEdge* ed = static_cast<ZoneEdge*>(pool_item(edges, e));
    ed->x0 = int16_t(x0);
    ed->x1 = int16_t(x1);
    ed->y = int16_t(y);
    ed->zone = 0;
    ed->next_walk = ed->next_sorted = -1;
    if (prev >= 0) {
      static_cast<ZoneEdge*>(pool_item(edges, prev))->next_walk = e;
      static_cast<ZoneEdge*>(pool_item(edges, prev))->next_sorted = e;
    } else {
      region.first_edge = region.first_sorted = e;
    }
    region.last_edge = region.last_sorted = e;
    prev = e;
  }
  region.edge_count = 2;
  RecordPool* out = lay_label_components(ctx, colour, border, rows, bytes_per_row, &region, edges, nullptr, run_list);
  pool_destroy(edges);
  // Adds to the report already made by the labeller, if it made one, and also marks the cases
  // where it returned without any.
  if (!out) report(kErrRectLabel);
  return out;
}

int32_t lay_sort_by_bottom(const AllocatorTable* at, RecordPool* components) {
  if (!components) return -1;
  const int16_t n = pool_count(components);
  if (n <= 0) return 0;
  struct Key {
    int32_t y1, index;
  };
  // Sorts small keys rather than the boxes: each box keeps its index, so references by index from
  // elsewhere still hold after relinking.
  Key* keys = static_cast<Key*>(eng_block_alloc(at, int32_t(n) * int32_t(sizeof(Key))));
  if (!keys) {
    report(kErrMemory);
    return -1;
  }
  int32_t k = 0;
  for (int16_t c = pool_first(components); c >= 0 && k < n; c = pool_next(components, c))
    keys[k++] = Key{lay_comp(components, c)->y1, c};
  // Bottoms 40, 90, 40 at indices 2, 1, 0 come out as indices 1, 2, 0.
  std::stable_sort(keys, keys + k, [](const Key& a, const Key& b) { return a.y1 > b.y1; });
  pool_unlink_all(components);
  for (int32_t i = 0; i < k; ++i) {
    pool_append_index(components, int16_t(keys[i].index));
    lay_comp(components, int16_t(keys[i].index))->owner = -1;
  }
  eng_block_free(at, keys);
  return 0;
}

void lay_paint_runs(int32_t clear, uint8_t* rows, int32_t bytes_per_row, int32_t first_run, RecordPool32* runs) {
  if (!rows || !runs) return;
  // Bounds both the index and the number of steps, so a chain that loops or points outside the
  // pool ends the painting.
  const int32_t guard = pool32_high_water(runs);
  for (int32_t r = first_run, n = 0; r >= 0 && r < guard && n < guard; ++n) {
    const ComponentRun* cr = static_cast<const ComponentRun*>(pool32_item(runs, r));
    bm_fill_span(rows + int64_t(cr->row) * bytes_per_row, cr->x_start, cr->x_end - cr->x_start, clear ? 0 : 1);
    r = cr->next_run;
  }
}

void bm_fill_span(uint8_t* row, int32_t x, int32_t count, int32_t value) {
  bm_paint_span(row, x, count, value == 1 ? 1 : 0);
}

int32_t lay_or_mask_row(uint8_t* out, const uint8_t* page_row, const uint8_t* mask_row, int32_t factor,
                        int32_t start, int32_t end, int32_t row_bytes) {
  if (factor != 4) return -1;
  // The end is rounded up to whole words and capped by the row: columns 40 to 100 cover words 1 to
  // 3, which is pixels 32 to 127.
  const int32_t w_end = std::min((end + 31) / 32, row_bytes / 4);
  for (int32_t w = start / 32; w < w_end; ++w) {
    // Each mask pixel becomes 4 page pixels: mask bit k (from the left) fills nibble k.
    const uint8_t m = mask_row[w];
    uint32_t wide = 0;
    for (int32_t k = 0; k < 8; ++k)
      if (m & (0x80 >> k)) wide |= 0xF0000000u >> (4 * k);
    // Written byte by byte from the top, so the result does not depend on the machine's byte
    // order. A mask byte 0xA0 widens to 0xF0F00000, giving the bytes F0, F0, 00, 00.
    for (int32_t b = 0; b < 4; ++b)
      out[4 * w + b] = uint8_t(page_row[4 * w + b] | uint8_t(wide >> (24 - 8 * b)));
  }
  // A row whose stride is not a whole number of words: the last bytes one by one.
  for (int32_t b = 4 * std::max(w_end, start / 32); b < std::min(4 * ((end + 31) / 32), row_bytes); ++b) {
    // With 30 bytes per row the loop above stops after word 6, and bytes 28 and 29 take the first
    // four pixels of mask byte 7.
    const uint8_t m = mask_row[b / 4];
    const int32_t nib = (b % 4) * 2;  // the two mask pixels of this byte
    uint8_t wide = 0;
    if (m & (0x80 >> nib)) wide |= 0xF0;
    if (m & (0x80 >> (nib + 1))) wide |= 0x0F;
    out[b] = uint8_t(page_row[b] | wide);
  }
  return 0;
}
