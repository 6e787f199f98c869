// One-pass run tracking of 1-bit pages and the component filters built on it.
#include "app/images/run_components.h"

#include <cstdlib>
#include <vector>

#include "app/images/image_host.h"
#include "engine/base/err.h"
#include "engine/bits/mh_decode.h"
#include "engine/bits/runs.h"

namespace {

// These overloads hide the difference between the 16-bit and 32-bit run pools, so that the
// templates below are written once for both layouts.
inline void* item(RecordPool* p, int32_t n) { return pool_item(p, int16_t(n)); }
inline void* item(RecordPool32* p, int32_t n) { return pool32_item(p, n); }
inline int32_t append(RecordPool* p) { return pool_insert(p, kPoolAppend); }
inline int32_t append(RecordPool32* p) { return pool32_insert(p, kPoolAppend); }
inline void remove(RecordPool* p, int32_t n) { pool_remove(p, int16_t(n)); }
inline void remove(RecordPool32* p, int32_t n) { pool32_remove(p, n); }
// The second parameter is never read; its type alone selects the pool kind and the record size.
inline RecordPool* create_runs(const AllocatorTable* at, RunPools*) {
  return pool_create(at, 256, int16_t(sizeof(RunNode)));
}
inline RecordPool32* create_runs(const AllocatorTable* at, RunPoolsW*) {
  return pool32_create(at, 256, int32_t(sizeof(RunNodeW)));
}
// Null is accepted because walk() destroys all its pools on one path, even when creating some of
// them failed.
inline void destroy(RecordPool* p) { if (p) pool_destroy(p); }
inline void destroy(RecordPool32* p) { if (p) pool32_destroy(p); }

inline void add_pixels(RunComponent* k, int32_t n) { k->pixels += n; }
// The wide component record has no pixel count, so its versions do nothing.
inline void add_pixels(RunComponentW*, int32_t) {}
inline void set_pixels(RunComponent* k, int32_t n) { k->pixels = n; }
inline void set_pixels(RunComponentW*, int32_t) {}
inline void merge_pixels(RunComponent* k, const RunComponent* k2) { k->pixels += k2->pixels; }
inline void merge_pixels(RunComponentW*, const RunComponentW*) {}

int32_t report(int32_t code) {
  img_report(kRotErrGroup, code);
  return -1;
}

// Merges component k2 into k: box, counts, and k2's chains appended to k's list.
template <class Pools>
void merge(Pools& p, int16_t k, int16_t k2) {
  // Every chain of k2 must be relabelled before k2 is removed, because link_row finds a run's
  // component through the chain above it and would otherwise follow a released index. k keeps its
  // index, so the caller can go on using it.
  auto* a = rot_component(p, k);
  const auto* b = rot_component(p, k2);
  if (b->start < a->start) a->start = b->start;
  if (b->end > a->end) a->end = b->end;
  if (b->top < a->top) a->top = b->top;
  if (b->bottom > a->bottom) a->bottom = b->bottom;
  a->chain_count = int16_t(a->chain_count + b->chain_count);
  merge_pixels(a, b);
  const int16_t first2 = b->first_chain;
  for (int16_t c = first2; c >= 0; c = rot_chain(p, c)->next_chain) rot_chain(p, c)->component = k;
  if (a->first_chain < 0) {
    a->first_chain = first2;
  } else {
    int16_t c = a->first_chain;
    while (rot_chain(p, c)->next_chain >= 0) c = rot_chain(p, c)->next_chain;
    rot_chain(p, c)->next_chain = first2;
  }
  pool_remove(p.comps, k2);
}

// Both rows are sorted left to right, so one index i moves through the row above while j moves
// through this one. With exclusive ends, runs touch when above.end >= c and above.start <= d,
// which includes diagonals: a run 5..7 touches 2..5 and 7..9 above, but not 8..10. A run that
// touches nothing opens a new chain and component; otherwise it joins the chain of the first run
// it touches.
template <class Pools>
int32_t link_row(int32_t y, Pools& p, const int32_t* pairs, int32_t count, int32_t* chain_out, const int32_t* above,
                 int32_t above_count, const int32_t* above_chains) {
  int32_t i = 0;
  for (int32_t j = 0; j < count; ++j) {
    const int32_t c = pairs[2 * j], d = pairs[2 * j + 1];
    const int32_t r = append(p.runs);
    if (r < 0) return report(kRotErrRecord);
    while (i < above_count && above[2 * i + 1] < c) ++i;
    int32_t ch;
    if (i >= above_count || d < above[2 * i]) {
      const int16_t nc = pool_insert(p.chains, kPoolAppend);
      if (nc < 0) return report(kRotErrRecord);
      const int16_t nk = pool_insert(p.comps, kPoolAppend);
      if (nk < 0) return report(kRotErrRecord);
      // Record pointers are taken only after the inserts, so nothing here relies on a record
      // staying at its address while a pool grows.
      auto* chain = rot_chain(p, nc);
      chain->last_row1 = int16_t(y + 1);
      chain->component = nk;
      chain->next_chain = -1;
      chain->first_run = chain->last_run = r;
      chain->run_count = 1;
      auto* k = rot_component(p, nk);
      k->start = int16_t(c);
      k->end = int16_t(d);
      k->top = int16_t(y);
      k->bottom = int16_t(y + 1);
      set_pixels(k, d - c);
      k->first_chain = nc;
      k->chain_count = 1;
      ch = nc;
    } else {
      ch = above_chains[i];
      auto* chain = rot_chain(p, int16_t(ch));
      // A chain can be empty here although it is still open, because rot_trim_component drops its
      // runs but keeps the chain; the new run then becomes its first.
      if (chain->last_run >= 0)
        rot_run(p, chain->last_run)->next_run = r;
      else
        chain->first_run = r;
      chain->last_run = r;
      chain->run_count = chain->run_count + 1;
      chain->last_row1 = int16_t(y + 1);
      const int16_t kk = chain->component;
      auto* k = rot_component(p, kk);
      if (c < k->start) k->start = int16_t(c);
      if (d > k->end) k->end = int16_t(d);
      k->bottom = int16_t(y + 1);
      add_pixels(k, d - c);
      // Runs further right above that also touch join their components to this one.
      int32_t q = i + 1;
      for (; q < above_count && above[2 * q] <= d; ++q) {
        // Only the components are joined. The chains further right get no run from this one, so
        // they end at the row above unless a later run in this row continues them.
        const int16_t k2 = rot_chain(p, int16_t(above_chains[q]))->component;
        if (k2 != kk) merge(p, kk, k2);
      }
      // Step back to the last touching run, since it may also reach the next run of this row:
      // under a run 0..20, both 2..4 and 8..10 join the same chain.
      i = q - 1;
    }
    auto* node = rot_run(p, r);
    node->start = int16_t(c);
    node->end = int16_t(d);
    node->row = int16_t(y);
    node->chain = int16_t(ch);
    node->next_run = -1;
    chain_out[j] = ch;
  }
  return 0;
}

// The chain itself stays valid but empty, with both ends at -1, which is the state link_row tests
// for when it appends. The next index is read before a run is removed, as its record is gone
// afterwards.
template <class Pools>
void release_runs(Pools& p, int16_t chain) {
  for (int32_t r = rot_chain(p, chain)->first_run; r >= 0;) {
    const int32_t next = rot_run(p, r)->next_run;
    remove(p.runs, r);
    r = next;
  }
  auto* c = rot_chain(p, chain);
  c->first_run = c->last_run = -1;
  c->run_count = 0;
}

// Runs go before their chain and chains before the component, because each level holds the only
// list head through which the level below is reached here.
template <class Pools>
void release_component(Pools& p, int16_t k) {
  for (int16_t c = rot_component(p, k)->first_chain; c >= 0;) {
    release_runs(p, c);
    const int16_t next = rot_chain(p, c)->next_chain;
    pool_remove(p.chains, c);
    c = next;
  }
  pool_remove(p.comps, k);
}

// A chain whose last_row1 is y + 1 has a run in row y, so the next row may still look it up
// through above_chains and it has to survive. The others can no longer grow; they are cut out of
// the list through prev, the last chain kept, or through first_chain while none has been kept.
template <class Pools>
void trim_component(Pools& p, int16_t k, int32_t y) {
  int16_t prev = -1;
  for (int16_t c = rot_component(p, k)->first_chain; c >= 0;) {
    release_runs(p, c);
    const int16_t next = rot_chain(p, c)->next_chain;
    if (rot_chain(p, c)->last_row1 == y + 1) {
      prev = c;
    } else {
      auto* comp = rot_component(p, k);
      if (prev >= 0)
        rot_chain(p, prev)->next_chain = next;
      else
        comp->first_chain = next;
      comp->chain_count = int16_t(comp->chain_count - 1);
      pool_remove(p.chains, c);
    }
    c = next;
  }
}

template <class Pools, class Flush>
int32_t walk(const AllocatorTable* at, int32_t colour, const RotImage& image, Flush flush, void* ctx,
             RotProgress progress) {
  const int32_t stride = image.stride, width = image.width, height = image.height;
  // The records store columns and rows, and also the exclusive end and row + 1, as int16_t, so
  // 32767 is the largest width or height that fits.
  if (!at || !image.rows || stride < (width + 7) / 8 || width > 32767 || height > 32767) return -1;
  // A row of 8 * stride pixels holds at most 4 * stride separate runs, each a pair of numbers and
  // one chain index. For a stride of 10 that is 82 + 82 + 41 + 41 = 246 integers or 984 bytes,
  // within the 992 allocated below.
  const int32_t pair_cap = 8 * stride + 2, chain_cap = 4 * stride + 1;
  auto* work = static_cast<int32_t*>(eng_block_alloc(at, 96 * stride + 32));
  if (!work) return report(kRotErrBuffers);
  int32_t* cur = work;
  int32_t* prev = cur + pair_cap;
  int32_t* cur_chain = prev + pair_cap;
  int32_t* prev_chain = cur_chain + chain_cap;
  Pools p{};
  p.runs = create_runs(at, &p);
  // The rot_chain call inside sizeof is not evaluated; it only names the record type of this
  // layout, so it does no harm that the pool does not exist yet.
  p.chains = pool_create(at, 256, int16_t(sizeof(*rot_chain(p, 0))));
  p.comps = pool_create(at, 256, int16_t(sizeof(*rot_component(p, 0))));
  int32_t result = 0;
  if (!p.runs || !p.chains || !p.comps) {
    result = report(kRotErrPool);
  } else {
    // Rounded up: 300 rows give a total of 2, reported as (0, 2) at row 0, (1, 2) at row 256 and
    // (2, 2) after the last flush.
    const int32_t total = (height + 255) / 256;
    int32_t nprev = 0;
    for (int32_t y = 0; y < height && result == 0; ++y) {
      if (progress && y % 256 == 0) progress(y / 256, total);
      const int32_t n = bm_row_runs(colour, image.rows + int64_t(y) * stride, 0, width, cur) / 2;
      if (link_row(y, p, cur, n, cur_chain, prev, nprev, prev_chain) != 0) {
        result = report(kRotErrRow);
        break;
      }
      // The row just linked becomes the row above without copying. The flush may then release
      // complete components, but must leave the chains of row y alive, since prev_chain now refers
      // to them.
      std::swap(cur, prev);
      std::swap(cur_chain, prev_chain);
      nprev = n;
      result = flush(ctx, p, y);
    }
    // Components that reach the bottom edge are still open after the last row; with y = height,
    // which no bottom exceeds, a flush sees them as complete. After an error this call is skipped
    // and the pools go with whatever they hold.
    if (result == 0) result = flush(ctx, p, height);
    if (result == 0 && progress) progress(total, total);
  }
  destroy(p.runs);
  destroy(p.chains);
  destroy(p.comps);
  eng_block_free(at, work);
  return result;
}

}  // namespace

RunComponent* rot_component(RunPools& p, int16_t k) { return static_cast<RunComponent*>(item(p.comps, k)); }
RunChain* rot_chain(RunPools& p, int16_t k) { return static_cast<RunChain*>(item(p.chains, k)); }
RunNode* rot_run(RunPools& p, int32_t k) { return static_cast<RunNode*>(item(p.runs, k)); }
RunComponentW* rot_component(RunPoolsW& p, int16_t k) { return static_cast<RunComponentW*>(item(p.comps, k)); }
RunChainW* rot_chain(RunPoolsW& p, int16_t k) { return static_cast<RunChainW*>(item(p.chains, k)); }
RunNodeW* rot_run(RunPoolsW& p, int32_t k) { return static_cast<RunNodeW*>(item(p.runs, k)); }

void rot_release_component(RunPools& p, int16_t k) { release_component(p, k); }
void rot_release_component(RunPoolsW& p, int16_t k) { release_component(p, k); }
void rot_trim_component(RunPools& p, int16_t k, int32_t y) { trim_component(p, k, y); }
void rot_trim_component(RunPoolsW& p, int16_t k, int32_t y) { trim_component(p, k, y); }

int32_t rot_link_row_runs(int32_t row, RunPools& pools, const int32_t* pairs, int32_t count, int32_t* chain_out,
                          const int32_t* above, int32_t above_count, const int32_t* above_chains) {
  return link_row(row, pools, pairs, count, chain_out, above, above_count, above_chains);
}
int32_t rot_link_row_runs(int32_t row, RunPoolsW& pools, const int32_t* pairs, int32_t count, int32_t* chain_out,
                          const int32_t* above, int32_t above_count, const int32_t* above_chains) {
  return link_row(row, pools, pairs, count, chain_out, above, above_count, above_chains);
}

int32_t rot_paint_run(uint8_t* row, int32_t start, int32_t length, int32_t colour) {
  bm_paint_span(row, start, length, colour == 1 ? 1 : 0);
  return 0;
}

int32_t rot_walk_components(const AllocatorTable* at, int32_t colour, const RotImage& image, RunFlush flush,
                            void* ctx) {
  return walk<RunPools>(at, colour, image, flush, ctx, nullptr);
}
int32_t rot_walk_components(const AllocatorTable* at, int32_t colour, const RotImage& image, RunFlushW flush,
                            void* ctx, RotProgress progress) {
  return walk<RunPoolsW>(at, colour, image, flush, ctx, progress);
}

namespace {

// Engine reports raised inside the shared tracer go to the image host's reporter.
int32_t ZEL_CALL forward_report(int32_t module, int32_t severity, int32_t code) {
  return img_host().report_error(module, severity, code);
}

// The limit is inclusive: with 5 as the largest, 5 pixels give 1 and 6 give 0. The box is ignored.
int32_t at_most(void* largest, int32_t, int32_t, int32_t, int32_t, int32_t pixels) {
  return pixels > *static_cast<int32_t*>(largest) ? 0 : 1;
}

// Bundles what the flush needs, as the walk hands it a single context pointer. It lives on the
// caller's stack for the length of the walk.
struct SelectCtx {
  ComponentTest test;
  void* ctx;
  int32_t colour;
  const RotImage* image;
};

int32_t select_flush(void* ctx, RunPools& p, int32_t y) {
  auto* s = static_cast<SelectCtx*>(ctx);
  for (int16_t k = pool_first(p.comps); k >= 0;) {
    // Taken first, because releasing k below would lose its place in the list.
    const int16_t next = pool_next(p.comps, k);
    const RunComponent c = *rot_component(p, k);
    // bottom is the last row plus one, so a component that row y continued has y + 1 and waits,
    // while one that ended in row 4 has 5 and is handled in the flush after row 5. Releasing it at
    // once means the test sees each component a single time.
    if (y >= c.bottom) {
      if (s->test(s->ctx, c.start, c.end, c.top, c.bottom, c.pixels) == 1)
        rot_for_each_run(p, k, [&](int32_t row, int32_t a, int32_t b) {
          rot_paint_run(s->image->rows + int64_t(row) * s->image->stride, a, b - a, s->colour);
        });
      rot_release_component(p, k);
    }
    k = next;
  }
  return 0;
}

}  // namespace

int32_t rot_remove_small_components(const AllocatorTable* at, int32_t largest, int32_t colour,
                                    const RotImage& image) {
  if (!at || !image.rows || image.stride < (image.width + 7) / 8) return -1;
  // The shared tracer reports through the installed handler, so that is swapped for the duration
  // of the call and put back before the result is looked at, on success and failure alike.
  const ErrorCallback previous = err_get_handler();
  err_set_handler(forward_report);
  RecordPool* kept = bm_components_from_runs(at, image.rows, image.stride, 0, image.width, 0, image.height,
                                             colour == 1 ? 1 : 0, at_most, &largest);
  err_set_handler(previous);
  if (!kept) return -1;
  // The returned pool serves only as the sign of success, as the painting happens in the image
  // itself.
  pool_destroy(kept);
  return 0;
}

int32_t rot_remove_selected_components(const AllocatorTable* at, ComponentTest test, void* ctx, int32_t colour,
                                       const RotImage& image) {
  if (!test) return -1;
  // The colour is reduced to 0 or 1 once, so that the walk and the painting agree on it.
  SelectCtx s{test, ctx, colour == 1 ? 1 : 0, &image};
  return rot_walk_components(at, s.colour, image, select_flush, &s);
}

// ---------------------------------------------------------------------------------
// The process-heap allocator: cells are 1-based indices into a table of blocks.

namespace {

std::vector<void*>& heap_blocks() {
  static std::vector<void*> blocks;
  return blocks;
}

void** heap_slot(const MemCell* cell) {
  auto& b = heap_blocks();
  // Cell 0 means empty, and a cell whose slot has been freed is refused too. The returned address
  // points into the table and holds only until heap_alloc adds a slot.
  if (!cell || *cell == 0 || *cell > b.size() || !b[*cell - 1]) return nullptr;
  return &b[*cell - 1];
}

int32_t ZEL_CALL heap_alloc(MemCell* cell, int32_t n) {
  if (!cell || n < 0) return -1;
  // Zero bytes are asked for as one, because malloc(0) may return null and would look like a
  // failure.
  void* p = std::malloc(n ? size_t(n) : 1);
  if (!p) return -1;
  auto& b = heap_blocks();
  // The lowest free slot is used again before the table grows: with cells 1, 2 and 3 in use,
  // freeing 2 makes the next block cell 2.
  size_t i = 0;
  while (i < b.size() && b[i]) ++i;
  if (i == b.size()) b.push_back(nullptr);
  b[i] = p;
  *cell = MemCell(i + 1);
  return n;
}

int32_t ZEL_CALL heap_free(MemCell* cell) {
  void** s = heap_slot(cell);
  if (!s) return -1;
  // The slot is emptied and not erased, so the numbers held in other cells stay right.
  std::free(*s);
  *s = nullptr;
  *cell = 0;
  return 0;
}

int32_t ZEL_CALL heap_realloc(MemCell* cell, int32_t n) {
  void** s = heap_slot(cell);
  if (!s || n < 0) return -1;
  // The block may move, so an address from an earlier lock must be fetched again. When the heap
  // refuses, the slot still holds the old block.
  void* q = std::realloc(*s, n ? size_t(n) : 1);
  if (!q) return -1;
  *s = q;
  return n;
}

void* ZEL_CALL heap_lock(MemCell* cell) {
  void** s = heap_slot(cell);
  return s ? *s : nullptr;
}

// No lock count is kept; this only checks that the cell holds a block.
int32_t ZEL_CALL heap_unlock(MemCell* cell) { return heap_slot(cell) ? 0 : -1; }

}  // namespace

const AllocatorTable* rot_heap_allocator() {
  // One constant table serves all callers and is not theirs to free; their blocks share a single
  // slot table.
  static const AllocatorTable t = {heap_alloc, heap_free, heap_realloc, heap_lock, heap_unlock};
  return &t;
}
