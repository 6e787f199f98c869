// Run extraction and the connected-component tracer.
#include "engine/bits/runs.h"

#include <cstring>

#include "engine/base/err.h"
#include "engine/bits/mh_decode.h"

namespace {

// The copy works at an unaligned address, and the swap puts the first byte on top: the leftmost
// pixel becomes bit 63, so a count of leading zeros is a column offset.
inline uint64_t load_be64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

// The first column at or after `pos` (and before `end`) whose pixel differs from the
// colour whose byte pattern is `same` (0x00 white, 0xFF black); `end` when none does.
// Reads only the bytes of columns pos..end-1.
inline int32_t next_change(const uint8_t* row, int32_t pos, int32_t end, uint8_t same) {
  int32_t byte = pos >> 3;
  const int32_t last = (end - 1) >> 3;
  // The XOR turns differing pixels into 1 bits, and the mask clears the columns before pos: pos 3
  // keeps 0xFF >> 3 = 0x1F.
  uint32_t b = uint32_t(row[byte] ^ same) & (0xFFu >> (pos & 7));
  while (!b) {
    ++byte;
    if (byte > last) return end;
    const uint64_t same64 = same ? ~uint64_t(0) : 0;
    // A word is loaded only when its eight bytes end at or before `last`; the remaining bytes go
    // through the outer loop one at a time.
    while (byte + 8 <= last + 1) {
      uint64_t w = load_be64(row + byte) ^ same64;
      if (w) {
        int32_t x = 8 * byte + __builtin_clzll(w);
        return x < end ? x : end;
      }
      byte += 8;
    }
    if (byte > last) return end;
    b = uint32_t(row[byte] ^ same);
  }
  // b has eight significant bits in a 32-bit word, so clz gives 24..31 and the offset is 0..7. The
  // last byte may first differ beyond the stretch, hence the clamp to end.
  int32_t x = 8 * byte + (__builtin_clz(b) - 24);
  return x < end ? x : end;
}

}  // namespace

// Asks next_change for the end of one run after another, flipping the colour each time. Only the
// first entry can equal its starting position, because later pos sits on a pixel of the colour
// being followed; this keeps the loop moving and bounds the list. One black pixel at column 3,
// with colour 0, x 3 and n 40, gives 3, 4, 43.
int32_t bm_row_runs(int32_t colour, const uint8_t* row, int32_t x, int32_t n, int32_t* runs) {
  if (n <= 0) return 0;
  const int32_t end = x + n;
  int32_t k = 0;
  uint8_t same = colour ? 0xFF : 0x00;
  int32_t pos = x;
  while (pos < end) {
    pos = next_change(row, pos, end, same);
    runs[k++] = pos;
    same = uint8_t(~same);
  }
  return k;
}

// ---------------------------------------------------------------------------------
// The tracer. Groups (open components) live in a fixed array: at any time there are at
// most as many as the runs of the previous and the current row. Merged groups point at
// their survivor until the end of the row, then their slot is freed. The runs of a group
// are kept only while the filter may still want it erased.

namespace {

// Columns s to e, end exclusive. During a row `group` may name a slot already merged away, so it
// is read through find().
struct Run {
  int32_t s, e, group;
};

struct Group {
  int32_t x0, x1, y0, y1;
  int32_t pixels;
  int32_t parent;         // survivor of a merge, -1 for a live group
  int32_t prev, next;     // open list, in order of creation
  int32_t first, last;    // chain of stored runs
  int32_t kept;           // the filter said keep: no runs are stored any more
};

// `next` links either a group's chain or the free list; both use indices and end with -1.
struct StoredRun {
  int32_t s, e, y, next;
};

// Sweeps the rectangle from top to bottom: link_row() attaches a row's runs to groups, then
// close() judges the groups. An object serves a single run() call, since run() allocates its
// blocks without releasing earlier ones.
class Tracer {
 public:
  Tracer(const AllocatorTable* at, uint8_t* rows, int32_t bpr, int32_t colour, TraceFilter filter, void* user)
      : at_(at), rows_(rows), bpr_(bpr), colour_(colour), filter_(filter), user_(user) {}
  ~Tracer() {
    if (work_) eng_block_free(at_, work_);
    if (stored_) eng_block_free(at_, stored_);
    if (boxes_) pool_destroy(boxes_);
  }

  RecordPool* run(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    const int32_t n = x1 > x0 ? x1 - x0 : 0;
    // For n = 5 a row holds at most 3 traced runs: pairs is 4, the list has 7 entries for the 6
    // possible, and there are 10 group slots for 3 runs above plus 3 new ones.
    const int32_t pairs = n / 2 + 2;
    list_cap_ = n + 2;
    groups_cap_ = 2 * pairs + 2;
    int64_t bytes = int64_t(list_cap_) * 4 + int64_t(2 * pairs) * sizeof(Run) + int64_t(groups_cap_) * sizeof(Group) +
                    int64_t(groups_cap_) * 8;
    work_ = bytes < 0x7fff0000 ? eng_block_alloc(at_, int32_t(bytes)) : nullptr;
    if (!work_) {
      err_report(kModPage, kSevError, 145);
      return nullptr;
    }
    // The arrays are carved from one block in the order counted in `bytes`; they all need only the
    // alignment of an int32_t, so no padding goes between them.
    uint8_t* p = static_cast<uint8_t*>(work_);
    list_ = reinterpret_cast<int32_t*>(p);
    p += int64_t(list_cap_) * 4;
    prev_ = reinterpret_cast<Run*>(p);
    cur_ = prev_ + pairs;
    p += int64_t(2 * pairs) * sizeof(Run);
    groups_ = reinterpret_cast<Group*>(p);
    p += int64_t(groups_cap_) * sizeof(Group);
    free_groups_ = reinterpret_cast<int32_t*>(p);
    dead_ = free_groups_ + groups_cap_;
    for (int32_t i = 0; i < groups_cap_; ++i) free_groups_[i] = groups_cap_ - 1 - i;
    nfree_groups_ = groups_cap_;

    boxes_ = pool_create(at_, 1024, int16_t(sizeof(TraceBox)));
    if (!boxes_) {
      err_report(kModPage, kSevError, 33);
      return nullptr;
    }
    if (n > 0) {
      for (int32_t y = y0; y < y1; ++y) {
        if (!link_row(y, x0, n)) {
          err_report(kModPage, kSevError, 16);
          return nullptr;
        }
        // Closing has to follow linking: only then does y1 tell whether row y extended a group.
        if (!close(y)) {
          err_report(kModPage, kSevError, 9);
          return nullptr;
        }
      }
      // No group reaches below y1, so this last pass completes all that are still open.
      if (!close(y1)) {
        err_report(kModPage, kSevError, 9);
        return nullptr;
      }
    }
    // Ownership passes to the caller; clearing the member keeps the destructor from destroying the
    // list.
    RecordPool* out = boxes_;
    boxes_ = nullptr;
    return out;
  }

 private:
  int32_t find(int32_t g) {
    while (groups_[g].parent >= 0) g = groups_[g].parent;
    return g;
  }

  // Appends a run to the group's chain, taking a record from the free list. A kept group stores
  // nothing and still reports success. When growth fails the old block stays in stored_ for the
  // destructor.
  bool store_run(Group& g, int32_t s, int32_t e, int32_t y) {
    if (g.kept) return true;
    if (free_stored_ < 0) {
      // Grow by allocating the larger block and copying: no address survives the move.
      int64_t cap = stored_cap_ ? int64_t(stored_cap_) * 2 : 1024;
      if (cap * int64_t(sizeof(StoredRun)) > 0x7fff0000) return false;
      auto* bigger = static_cast<StoredRun*>(eng_block_alloc(at_, int32_t(cap * int64_t(sizeof(StoredRun)))));
      if (!bigger) return false;
      if (stored_) {
        std::memcpy(bigger, stored_, size_t(stored_cap_) * sizeof(StoredRun));
        eng_block_free(at_, stored_);
      }
      stored_ = bigger;
      // Threads the new records from the top down, so the lowest new index is handed out first.
      for (int32_t i = int32_t(cap) - 1; i >= stored_cap_; --i) {
        stored_[i].next = free_stored_;
        free_stored_ = i;
      }
      stored_cap_ = int32_t(cap);
    }
    int32_t r = free_stored_;
    free_stored_ = stored_[r].next;
    stored_[r] = {s, e, y, -1};
    if (g.last >= 0)
      stored_[g.last].next = r;
    else
      g.first = r;
    g.last = r;
    return true;
  }

  // Splices the whole chain onto the free list through its last record, without walking it.
  void drop_runs(Group& g) {
    if (g.first >= 0) {
      stored_[g.last].next = free_stored_;
      free_stored_ = g.first;
    }
    g.first = g.last = -1;
  }

  void unlink_open(int32_t gi) {
    Group& g = groups_[gi];
    if (g.prev >= 0) groups_[g.prev].next = g.next; else open_first_ = g.next;
    if (g.next >= 0) groups_[g.next].prev = g.prev; else open_last_ = g.prev;
  }

  int32_t new_group(int32_t s, int32_t e, int32_t y) {
    int32_t gi = free_groups_[--nfree_groups_];
    Group& g = groups_[gi];
    g = {s, e, y, y + 1, e - s, -1, open_last_, -1, -1, -1, 0};
    if (open_last_ >= 0) groups_[open_last_].next = gi; else open_first_ = gi;
    open_last_ = gi;
    return gi;
  }

  // Folds `from` into `into`: box, pixels and run chain. The slot of `from` is parked in dead_
  // rather than freed, because runs of both rows may still name it and must reach the survivor
  // through `parent`.
  void merge(int32_t into, int32_t from) {
    Group& a = groups_[into];
    Group& b = groups_[from];
    if (b.x0 < a.x0) a.x0 = b.x0;
    if (b.x1 > a.x1) a.x1 = b.x1;
    if (b.y0 < a.y0) a.y0 = b.y0;
    if (b.y1 > a.y1) a.y1 = b.y1;
    a.pixels += b.pixels;
    if (b.first >= 0) {
      if (a.last >= 0) stored_[a.last].next = b.first; else a.first = b.first;
      a.last = b.last;
      b.first = b.last = -1;
    }
    // Kept is sticky: if either side was kept the result is, and runs gathered by the other side
    // are released.
    if (b.kept && !a.kept) {
      a.kept = 1;
      drop_runs(a);
    } else if (a.kept) {
      drop_runs(a);
    }
    unlink_open(from);
    b.parent = into;
    dead_[ndead_++] = from;
  }

  bool link_row(int32_t y, int32_t x0, int32_t n) {
    const uint8_t* row = rows_ + int64_t(y) * bpr_;
    int32_t cnt = bm_row_runs(colour_, row, x0, n, list_);
    int32_t ncur = 0;
    int32_t p = 0;
    // Each pair is one run of the traced colour. An odd last entry is just the end column: 3, 4,
    // 43 yields only the run 3..4.
    for (int32_t i = 0; i + 1 < cnt; i += 2) {
      const int32_t s = list_[i], e = list_[i + 1];
      while (p < nprev_ && prev_[p].e < s) ++p;
      int32_t g;
      // Ends are exclusive, so the non-strict tests admit corner contact: 1..2 above 2..3 touch,
      // while 10..11 above 12..13 do not.
      if (p >= nprev_ || prev_[p].s > e) {
        g = new_group(s, e, y);
      } else {
        g = find(prev_[p].group);
        Group& gr = groups_[g];
        if (s < gr.x0) gr.x0 = s;
        if (e > gr.x1) gr.x1 = e;
        // Marks the group as alive in row y, which is what close() checks.
        gr.y1 = y + 1;
        gr.pixels += e - s;
        int32_t q = p + 1;
        for (; q < nprev_ && prev_[q].s <= e; ++q) {
          int32_t h = find(prev_[q].group);
          if (h != g) merge(g, h);
        }
        // Steps back to the last touching run, as it may also touch the next run of this row:
        // 0..10 lies above both 1..2 and 5..6.
        p = q - 1;
      }
      // Stored after the merges, when it is settled whether the group is kept.
      if (!store_run(groups_[g], s, e, y)) {
        err_report(kModPage, kSevError, 34);
        return false;
      }
      cur_[ncur++] = {s, e, g};
    }
    // Resolve merged groups, then free their slots; the current row becomes the previous.
    for (int32_t i = 0; i < ncur; ++i) cur_[i].group = find(cur_[i].group);
    for (int32_t i = 0; i < ndead_; ++i) free_groups_[nfree_groups_++] = dead_[i];
    ndead_ = 0;
    Run* t = prev_;
    prev_ = cur_;
    cur_ = t;
    nprev_ = ncur;
    return true;
  }

  // Called with the row just linked. A group whose y1 exceeds y is still growing and is asked only
  // whether its runs can be released; the others are complete and get their final verdict.
  bool close(int32_t y) {
    for (int32_t gi = open_first_; gi >= 0;) {
      Group& g = groups_[gi];
      // Read first, because the slot may be unlinked and freed below.
      const int32_t next = g.next;
      if (g.y1 > y) {
        if (!g.kept && filter_(user_, g.x0, g.x1, g.y0, g.y1, g.pixels) == 0) {
          g.kept = 1;
          drop_runs(g);
        }
      } else {
        // This verdict decides, even for a kept group: it can still be dropped here, but its runs
        // are gone, so an answer of 1 would paint nothing.
        const int32_t verdict = filter_(user_, g.x0, g.x1, g.y0, g.y1, g.pixels);
        // The painted rows lie above y and have already been read, so erasing cannot alter runs
        // yet to be extracted.
        if (verdict == 1)
          for (int32_t r = g.first; r >= 0; r = stored_[r].next)
            bm_paint_span(rows_ + int64_t(stored_[r].y) * bpr_, stored_[r].s, stored_[r].e - stored_[r].s, colour_);
        drop_runs(g);
        if (verdict == 0 && pool_count(boxes_) < kTraceBoxLimit) {
          int16_t b = pool_insert(boxes_, kPoolPrepend);
          if (b < 0) {
            err_report(kModPage, kSevError, 34);
            return false;
          }
          auto* box = static_cast<TraceBox*>(pool_item(boxes_, b));
          box->x0 = int16_t(g.x0);
          box->x1 = int16_t(g.x1);
          box->y0 = int16_t(g.y0);
          box->y1 = int16_t(g.y1);
        }
        unlink_open(gi);
        // The slot can be reused at once: the group has no run in the row just linked, so nothing
        // in prev_ names it.
        free_groups_[nfree_groups_++] = gi;
      }
      gi = next;
    }
    return true;
  }

  const AllocatorTable* at_;
  uint8_t* rows_;
  int32_t bpr_;
  int32_t colour_;
  TraceFilter filter_;
  void* user_;
  void* work_ = nullptr;
  int32_t* list_ = nullptr;
  int32_t list_cap_ = 0;
  // Halves of one array that link_row() swaps after each row.
  Run* prev_ = nullptr;
  Run* cur_ = nullptr;
  int32_t nprev_ = 0;
  Group* groups_ = nullptr;
  int32_t groups_cap_ = 0;
  int32_t* free_groups_ = nullptr;
  int32_t nfree_groups_ = 0;
  int32_t* dead_ = nullptr;
  int32_t ndead_ = 0;
  int32_t open_first_ = -1, open_last_ = -1;
  // Moves when it grows, so records are referred to by index.
  StoredRun* stored_ = nullptr;
  int32_t stored_cap_ = 0;
  int32_t free_stored_ = -1;
  RecordPool* boxes_ = nullptr;
};

int32_t mid_points(RecordPool* boxes, int32_t limit, int32_t* count, int16_t* out, bool horizontal) {
  if (count) *count = 0;
  if (!boxes || limit <= 0) return -1;
  int32_t k = 0;
  for (int16_t i = pool_last(boxes); i >= 0 && k < limit; i = pool_prev(boxes, i)) {
    const auto* b = static_cast<const TraceBox*>(pool_item(boxes, i));
    // With the exclusive end, a box 20..25 covers columns 20 to 24 and its centre is 45 / 2 = 22.
    out[k++] = horizontal ? int16_t((b->x0 + b->x1) / 2) : int16_t((b->y0 + b->y1) / 2);
  }
  if (count) *count = k;
  return 0;
}

}  // namespace

RecordPool* bm_components_from_runs(const AllocatorTable* at, uint8_t* rows, int32_t bytes_per_row, int32_t x0,
                                    int32_t x1, int32_t y0, int32_t y1, int32_t colour, TraceFilter filter,
                                    void* user) {
  // The colour is reduced to 0 or 1 because it also serves as the paint value.
  Tracer t(at, rows, bytes_per_row, colour ? 1 : 0, filter, user);
  return t.run(x0, x1, y0, y1);
}

int32_t bm_component_centres(RecordPool* boxes, int32_t limit, int32_t* count, int16_t* centres) {
  return mid_points(boxes, limit, count, centres, true);
}

int32_t bm_component_middles(RecordPool* boxes, int32_t limit, int32_t* count, int16_t* middles) {
  return mid_points(boxes, limit, count, middles, false);
}

int32_t bm_boxes_append(RecordPool* to, RecordPool* from) {
  if (!to || !from) return -1;
  for (int16_t i = pool_first(from); i >= 0; i = pool_next(from, i)) {
    // Copied by value, so no pointer into `from` is held across the insert.
    TraceBox b = *static_cast<const TraceBox*>(pool_item(from, i));
    int16_t k = pool_insert(to, kPoolAppend);
    if (k < 0) {
      err_report(kModPage, kSevError, 34);
      return -1;
    }
    auto* d = static_cast<TraceBox*>(pool_item(to, k));
    // Only the coordinates are copied; prev and next belong to the list that holds the record.
    // After a failure the boxes already appended stay.
    d->x0 = b.x0;
    d->x1 = b.x1;
    d->y0 = b.y0;
    d->y1 = b.y1;
  }
  return 0;
}

int32_t bm_boxes_count(const RecordPool* boxes) { return boxes ? pool_count(boxes) : 0; }

int32_t bm_boxes_get(RecordPool* boxes, int16_t n, TraceBox* out) {
  // n is a record index, as pool_first() returns, not a position in list order.
  if (!boxes || n < 0 || n >= pool_high_water(boxes)) return -1;
  *out = *static_cast<const TraceBox*>(pool_item(boxes, n));
  return 0;
}
