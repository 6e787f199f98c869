// Text lines inside blocks: line finding, relining after a merge, the close-line join.
#include "engine/pageanalysis/layout_textlines.h"

#include <algorithm>
#include <cstring>

#include "engine/base/err.h"
#include "engine/records/zones.h"
#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/layout_lines.h"

namespace {

constexpr int32_t kErrSort = 771;
constexpr int32_t kErrMemory = 145;
constexpr int32_t kErrLine = 34;
constexpr int32_t kMinBand = 8;

// The lines of one block, with the chain operations of the cleaning steps.
struct BlockLines {
  RecordPool* blocks;
  int16_t b;
  RecordPool* lines;
  RecordPool* comps;

  BlockRecord* block() const { return lay_block(blocks, b); }
  LineRecord* line(int16_t l) const { return lay_line(lines, l); }
  ComponentBox* comp(int16_t c) const { return lay_comp(comps, c); }
  int16_t first() const { return block()->first_child; }
  int16_t next(int16_t l) const { return line(l)->next_line; }
  int16_t prev(int16_t l) const { return line(l)->prev_line; }

  // Unlinks a line from the block's chain, removes the record, lowers the count.
  void drop(int16_t l) {
    LineRecord* r = line(l);
    const int16_t p = r->prev_line, n = r->next_line;
    if (p >= 0) line(p)->next_line = n; else block()->first_child = n;
    if (n >= 0) line(n)->prev_line = p; else block()->last_child = p;
    pool_remove(lines, l);
    block()->child_count--;
  }
  // Adds every component of `from` to `to`.
  void move_components(int16_t from, int16_t to) {
    for (int16_t c = line(from)->first; c >= 0;) {
      const int16_t n = comp(c)->next_member;
      blk_line_add_component(lines, comps, to, c);
      c = n;
    }
    line(from)->first = -1;
  }
  void join(int16_t from, int16_t to) {
    move_components(from, to);
    drop(from);
  }
  // A line removed together with its components.
  void erase(int16_t l) {
    for (int16_t c = line(l)->first; c >= 0;) {
      const int16_t n = comp(c)->next_member;
      pool_remove(comps, c);
      c = n;
    }
    line(l)->first = -1;
    drop(l);
  }
  void band_union(int16_t into, int16_t other) {
    LineRecord* q = line(into);
    const LineRecord* w = line(other);
    q->band_top = std::min(q->band_top, w->band_top);
    q->band_bottom = std::max(q->band_bottom, w->band_bottom);
  }
};

int32_t height(const LineRecord* l) { return l->y1 - l->y0; }
int32_t centre(const LineRecord* l) { return (l->band_top + l->band_bottom) / 2; }

// Sum of component heights and their number, over those passing `keep`.
template <typename Keep>
int32_t mean_height(const BlockLines& k, int16_t l, Keep keep, int32_t* n_out = nullptr) {
  int32_t sum = 0, n = 0;
  for (int16_t c = k.line(l)->first; c >= 0; c = k.comp(c)->next_member) {
    const ComponentBox* b = k.comp(c);
    if (!keep(b)) continue;
    sum += b->y1 - b->y0;
    ++n;
  }
  if (n_out) *n_out = n;
  return n ? sum / n : 0;
}

// The peak of a row profile: its first highest row and the run around it of non-zero
// rows (grey) or of rows of at least 80% of the peak. False when the profile is empty.
bool find_peak(const int32_t* rows, int32_t n, bool grey, int32_t* peak, int32_t* top, int32_t* bottom) {
  int32_t h = 0, p = -1;
  for (int32_t i = 0; i < n; ++i)
    if (rows[i] > h) h = rows[i], p = i;
  if (p < 0) return false;
  auto in = [&](int32_t v) { return grey ? v != 0 : 10 * v >= 8 * h; };
  int32_t t = p, e = p + 1;
  while (t > 0 && in(rows[t - 1])) --t;
  while (e < n && in(rows[e])) ++e;
  *peak = p;
  *top = t;
  *bottom = e;
  return true;
}

void add_rows(int32_t* rows, int32_t base, int32_t y0, int32_t y1, int32_t v) {
  for (int32_t y = y0; y < y1; ++y) rows[y - base] += v;
}

// Step "height consistency": a line whose mean component height disagrees with a
// neighbour's, or most of whose components reach into it, joins that neighbour.
void check_heights(BlockLines& k, RecordPool* comps, bool line_heights) {
  for (int16_t m = k.first(); m >= 0;) {
    const int32_t mc = k.line(m)->count;
    const int32_t f = mean_height(k, m, [](const ComponentBox*) { return true; });
    const int32_t bc = centre(k.line(m));
    const int16_t p = k.prev(m), n = k.next(m);
    int32_t l = 0, e = f, kk = 0, d = f;
    if (p >= 0 && k.line(p)->y0 <= bc && bc < k.line(p)->y1) {
      int32_t others = 0;
      e = mean_height(k, p, [&](const ComponentBox* c) { return c->y1 <= bc; }, &others);
      l = k.line(p)->count - others;
    }
    if (n >= 0 && k.line(n)->y0 <= bc && bc < k.line(n)->y1) {
      int32_t others = 0;
      d = mean_height(k, n, [&](const ComponentBox* c) { return c->y0 > bc; }, &others);
      kk = k.line(n)->count - others;
    }
    const bool keep = 2 * f > e && 2 * f > d && 2 * e > f && 2 * d > f && l < mc && kk < mc;
    int16_t to = l > kk ? p : n;
    if (to < 0) to = l > kk ? n : p;
    if (keep || to < 0) {
      m = n;
      continue;
    }
    k.join(m, to);
    if (line_heights) blk_line_height(k.line(to), comps);
    m = p >= 0 ? p : n;
  }
}

// Step "tall neighbours": overlapping lines, together under 48 rows, of components under
// 40 rows, are one line.
void join_tall_neighbours(BlockLines& k) {
  for (int16_t q = k.first(); q >= 0;) {
    const int16_t w = k.next(q);
    if (w < 0) break;
    const LineRecord* ql = k.line(q);
    const LineRecord* wl = k.line(w);
    if (wl->y1 - ql->y0 < 48 && ql->largest_height < 40 && wl->largest_height < 40 &&
        (ql->y1 > wl->band_top || ql->band_bottom > wl->y0)) {
      k.band_union(q, w);
      k.join(w, q);
      continue;
    }
    q = w;
  }
}

// Step "centre reassignment": components of a line that span the band centre of the
// topmost earlier line it reaches over go to that line; with `split`, pieces standing
// alone in the line's top rows over a tall body are dropped.
void reassign_by_centre(BlockLines& k, int32_t* profile, bool split) {
  for (int16_t l = k.block()->last_child; l >= 0;) {
    const int16_t before = k.prev(l);
    int16_t t = k.first();
    for (int16_t p = before; p >= 0; p = k.prev(p)) {
      const int32_t c = centre(k.line(p));
      if (!(k.line(l)->y0 <= c && c < k.line(l)->y1)) {
        t = k.next(p);
        break;
      }
    }
    if (t != l) {
      const int32_t tc = centre(k.line(t));
      int16_t prev = -1;
      for (int16_t c = k.line(l)->first; c >= 0;) {
        const int16_t n = k.comp(c)->next_member;
        if (k.comp(c)->y0 <= tc && tc < k.comp(c)->y1) {
          blk_line_remove_component(k.lines, k.comps, l, prev, c);
          blk_line_add_component(k.lines, k.comps, t, c);
        } else {
          prev = c;
        }
        c = n;
      }
      if (k.line(l)->count <= 0) {
        k.drop(l);
        l = before;
        continue;
      }
      const int32_t y0 = k.line(l)->y0, h = height(k.line(l));
      if (split && h > 0) {
        std::memset(profile, 0, size_t(h) * sizeof(int32_t));
        for (int16_t c = k.line(l)->first; c >= 0; c = k.comp(c)->next_member)
          add_rows(profile, y0, k.comp(c)->y0, k.comp(c)->y1, 1);
        int32_t j = 0;
        while (j < h && profile[j]) ++j;
        int32_t i = j;
        while (i < h && !profile[i]) ++i;
        if (i - j >= 5 && j <= 8 && h - i > 16) {
          prev = -1;
          for (int16_t c = k.line(l)->first; c >= 0;) {
            const int16_t n = k.comp(c)->next_member;
            if (k.comp(c)->y1 - y0 <= j) {
              blk_line_remove_component(k.lines, k.comps, l, prev, c);
              pool_remove(k.comps, c);
            } else {
              prev = c;
            }
            c = n;
          }
        }
      }
    }
    l = before;
  }
}

// Step "reach counts": a component's mark counts the following lines whose band centre
// it reaches below (plain components only unless `every_kind`).
void count_reaches(BlockLines& k, bool every_kind) {
  for (int16_t l = k.first(); l >= 0; l = k.next(l)) {
    for (int16_t c = k.line(l)->first; c >= 0; c = k.comp(c)->next_member) k.comp(c)->mark = 0;
    for (int16_t f = k.next(l); f >= 0 && centre(k.line(f)) < k.line(l)->y1; f = k.next(f)) {
      const int32_t fc = centre(k.line(f));
      for (int16_t c = k.line(l)->first; c >= 0; c = k.comp(c)->next_member) {
        ComponentBox* b = k.comp(c);
        if ((every_kind || b->kind == kCompPlain) && b->y1 > fc && b->mark < 255) b->mark++;
      }
    }
  }
}

void drop_too_tall(BlockLines& k, int32_t tallest) {
  for (int16_t l = k.first(); l >= 0;) {
    const int16_t n = k.next(l);
    if (height(k.line(l)) > tallest) k.erase(l);
    l = n;
  }
}

// True when the component's linked text stack sits in a live line.
bool stack_has_line(BlockLines& k, const ComponentBox* piece) {
  const int16_t s = piece->link;
  if (s < 0 || !zl_pool_in_use(k.comps, s)) return false;
  const int16_t l = k.comp(s)->owner;
  if (l < 0 || !zl_pool_in_use(k.lines, l)) return false;
  for (int16_t c = k.line(l)->first; c >= 0; c = k.comp(c)->next_member)
    if (c == s) return true;
  return false;
}

// A line of marks that sit on the letters of the taller line below (the dots of "ii." or of
// a word without ascenders, accents over a row of capitals): the line is small, within half
// the taller line's height above it, and each of its components stands over a letter body
// of that line no further above it than its own height and a row. A dotted rule does not
// pass (some of its dots stand over the gaps between words), nor dirt high over a tall
// letter.
bool marks_over(BlockLines& k, int16_t q, int16_t w) {
  const LineRecord* ql = k.line(q);
  const LineRecord* wl = k.line(w);
  if (ql->largest_height > 12 || height(wl) <= 2 * height(ql) || 2 * (wl->y0 - ql->y1) >= height(wl))
    return false;
  // Nearer to the line above (an underscore, a low comma) it is that line's.
  const int16_t p = k.prev(q);
  if (p >= 0 && ql->y0 - k.line(p)->y1 <= wl->y0 - ql->y1) return false;
  for (int16_t c = ql->first; c >= 0; c = k.comp(c)->next_member) {
    const ComponentBox* m = k.comp(c);
    bool over = false;
    for (int16_t d = wl->first; d >= 0 && !over; d = k.comp(d)->next_member) {
      const ComponentBox* b = k.comp(d);
      over = b->x0 < m->x1 && m->x0 < b->x1 && 2 * (b->y1 - b->y0) > height(wl) &&
             b->y0 - m->y1 <= m->y1 - m->y0 + 1;
    }
    if (!over) return false;
  }
  return true;
}

// The lines of one block; the buffer is the caller's.
int32_t find_block_lines(const LayoutContext* ctx, BlockLines& k) {
  const AllocatorTable* at = ctx->alloc;
  const LayoutParams* lp = ctx->params;
  if (blk_block_sort_components(at, k.block(), k.comps) != 0) {
    err_report(kModPage, kSevError, kErrSort);
    return -1;
  }
  int32_t e = k.block()->y0, d = k.block()->y1;
  for (int16_t c = k.block()->first_child; c >= 0; c = k.comp(c)->next_member) {
    e = std::min<int32_t>(e, k.comp(c)->y0);
    d = std::max<int32_t>(d, k.comp(c)->y1);
  }
  const int32_t n_rows = std::max(d - e, 1);
  int32_t* rows = static_cast<int32_t*>(eng_block_alloc(at, n_rows * int32_t(sizeof(int32_t))));
  if (!rows) {
    err_report(kModPage, kSevError, kErrMemory);
    return -1;
  }
  std::memset(rows, 0, size_t(n_rows) * sizeof(int32_t));
  auto counted = [](const ComponentBox* c) { return c->pixel_count >= 4 && c->kind != kCompRulingPiece; };
  for (int16_t c = k.block()->first_child; c >= 0; c = k.comp(c)->next_member)
    if (counted(k.comp(c))) add_rows(rows, e, k.comp(c)->y0, k.comp(c)->y1, 1);
  int16_t unplaced = k.block()->first_child;
  {
    BlockRecord* br = k.block();
    br->first_child = br->last_child = -1;
    br->child_count = 0;
  }
  const bool frame = (k.block()->kind & kBlockBitFrame) != 0;
  int32_t result = 0;
  int32_t peak = 0, top = 0, bottom = 0;
  while (find_peak(rows, n_rows, lp->grey_document != 0, &peak, &top, &bottom)) {
    const int32_t n = top + e, c = bottom + e;
    const int16_t l = pool_insert(k.lines, kPoolAppend);
    if (l < 0) {
      err_report(kModPage, kSevError, kErrLine);
      result = -1;
      break;
    }
    LineRecord* r = k.line(l);
    const int16_t links[2] = {r->prev, r->next};
    std::memset(r, 0, sizeof(LineRecord));
    r->prev = links[0];
    r->next = links[1];
    r->x0 = r->y0 = 32767;
    r->x1 = r->y1 = -32767;
    r->band_top = int16_t(n);
    r->band_bottom = int16_t(c);
    r->frame_mark = frame ? 1 : 0;
    r->first = r->last = -1;
    r->owner = k.b;
    // Into the block's chain in band order.
    int16_t before = -1, after = k.first();
    while (after >= 0 && n + c >= k.line(after)->band_top + k.line(after)->band_bottom) {
      before = after;
      after = k.next(after);
    }
    r->prev_line = before;
    r->next_line = after;
    if (before >= 0) k.line(before)->next_line = l; else k.block()->first_child = l;
    if (after >= 0) k.line(after)->prev_line = l; else k.block()->last_child = l;
    k.block()->child_count++;
    int16_t prev = -1;
    for (int16_t m = unplaced; m >= 0 && k.comp(m)->y0 < c;) {
      const int16_t next = k.comp(m)->next_member;
      const ComponentBox* b = k.comp(m);
      if (b->y1 > n && counted(b)) {
        if (prev >= 0) k.comp(prev)->next_member = next; else unplaced = next;
        add_rows(rows, e, b->y0, b->y1, -1);
        blk_line_add_component(k.lines, k.comps, l, m);
      } else {
        prev = m;
      }
      m = next;
    }
  }
  if (result == 0) {
    // Bands of at least 8 rows, inside the line's box.
    for (int16_t l = k.first(); l >= 0; l = k.next(l)) {
      LineRecord* r = k.line(l);
      while (r->band_bottom - r->band_top < kMinBand) {
        if (r->band_top > r->y0) {
          r->band_top--;
          if (r->band_bottom < r->y1) r->band_bottom++;
        } else if (r->band_bottom < r->y1) {
          r->band_bottom++;
        } else {
          break;
        }
      }
    }
    // Ruling pieces join their text stack's line; one without it is not text.
    int16_t prev = -1;
    for (int16_t m = unplaced; m >= 0;) {
      const int16_t next = k.comp(m)->next_member;
      ComponentBox* b = k.comp(m);
      if (b->kind == kCompRulingPiece) {
        if (prev >= 0) k.comp(prev)->next_member = next; else unplaced = next;
        if (stack_has_line(k, b)) {
          blk_line_add_component(k.lines, k.comps, k.comp(b->link)->owner, m);
        } else {
          b->kind = kCompNotText;
          b->owner = -1;
          b->next_member = -1;
        }
      } else {
        prev = m;
      }
      m = next;
    }
    check_heights(k, k.comps, false);
    // Two single-component lines of a small block are one.
    {
      const BlockRecord* br = k.block();
      const int16_t a = k.first();
      const int16_t s = a >= 0 ? k.next(a) : -1;
      if (br->child_count == 2 && br->y1 - br->y0 < 32 && br->x1 - br->x0 < 32 && k.line(a)->count == 1 &&
          k.line(s)->count == 1 && k.line(s)->y0 - k.line(a)->y1 <= 8 &&
          (height(k.line(a)) <= 8 || height(k.line(s)) <= 8))
        k.join(s, a);
    }
    // Small lines into the taller line just below, then into the taller line just above.
    for (int16_t q = k.first(); q >= 0;) {
      const int16_t w = k.next(q);
      if (w < 0) break;
      const LineRecord* ql = k.line(q);
      const LineRecord* wl = k.line(w);
      const bool close = wl->y0 - ql->y1 < 5;
      if ((close && ((ql->largest_height <= 10 && height(wl) > 10) ||
                     (ql->largest_height <= 12 && height(wl) > 2 * height(ql)))) ||
          marks_over(k, q, w))
        k.join(q, w);
      q = w;
    }
    for (int16_t q = k.first() >= 0 ? k.next(k.first()) : -1; q >= 0;) {
      const int16_t n = k.next(q), p = k.prev(q);
      if (height(k.line(p)) > 10 && height(k.line(q)) <= 10 && k.line(q)->y0 - k.line(p)->y1 < 5) k.join(q, p);
      q = n;
    }
    join_tall_neighbours(k);
    // Overlapping lines of low components.
    for (int16_t q = k.first(); q >= 0;) {
      const int16_t w = k.next(q);
      if (w < 0) break;
      auto all = [](const ComponentBox*) { return true; };
      if (k.line(q)->y1 > k.line(w)->y0 && mean_height(k, q, all) < 8 && mean_height(k, w, all) < 8) {
        k.band_union(q, w);
        k.join(w, q);
        continue;
      }
      q = w;
    }
    // Tiny lines: dotted rules and stray marks near a line.
    int16_t kept = -1;
    for (int16_t l = k.first(); l >= 0;) {
      const int16_t n = k.next(l);
      const LineRecord* r = k.line(l);
      const int32_t w = r->x1 - r->x0;
      const bool tiny = w < 128 && height(r) <= 8 &&
                        (w < 8 || (kept >= 0 && k.line(kept)->y1 - r->y0 <= 8) ||
                         (n >= 0 && k.line(n)->y0 - r->y1 <= 8));
      if (tiny) k.erase(l); else kept = l;
      l = n;
    }
    drop_too_tall(k, lp->max_line_height);
    // Specks: to the first line they touch within its band, then within its box.
    for (int32_t pass = 0; pass < 2; ++pass) {
      int16_t before = -1;
      for (int16_t m = unplaced; m >= 0;) {
        const int16_t next = k.comp(m)->next_member;
        const ComponentBox* b = k.comp(m);
        int16_t to = -1;
        for (int16_t l = k.first(); l >= 0 && to < 0; l = k.next(l)) {
          const LineRecord* r = k.line(l);
          const int32_t y0 = pass ? r->y0 : r->band_top, y1 = pass ? r->y1 : r->band_bottom;
          if (blk_gap(r->x0, r->x1, b->x0, b->x1) == 0 && blk_gap(y0, y1, b->y0, b->y1) == 0) to = l;
        }
        if (to >= 0) {
          if (before >= 0) k.comp(before)->next_member = next; else unplaced = next;
          blk_line_add_component(k.lines, k.comps, to, m);
        } else {
          before = m;
        }
        m = next;
      }
    }
    for (int16_t m = unplaced; m >= 0;) {
      const int16_t next = k.comp(m)->next_member;
      pool_remove(k.comps, m);
      m = next;
    }
    reassign_by_centre(k, rows, true);
    count_reaches(k, false);
    // Core bands.
    for (int16_t l = k.first(); l >= 0; l = k.next(l)) {
      LineRecord* r = k.line(l);
      blk_line_height(r, k.comps);
      for (int16_t c = r->first; c >= 0; c = k.comp(c)->next_member) {
        const ComponentBox* b = k.comp(c);
        if (b->mark) continue;
        r->band_top = std::min(r->band_top, b->y0);
        r->band_bottom = std::max(r->band_bottom, b->y1);
      }
      const int32_t mid = centre(r), half = r->typical_height / 2;
      r->band_top = int16_t(std::max<int32_t>(mid - half, r->y0));
      r->band_bottom = int16_t(std::min<int32_t>(mid + half, r->y1));
      if (r->band_bottom <= r->band_top) r->band_bottom = int16_t(r->band_top + 1);
    }
    // Thin lines into a much taller line just below.
    for (int16_t q = k.first(); q >= 0;) {
      const int16_t w = k.next(q);
      if (w < 0) break;
      if (7 * k.line(q)->largest_height < 2 * k.line(w)->typical_height && k.line(w)->y0 - k.line(q)->y1 < 5)
        k.join(q, w);
      q = w;
    }
  }
  eng_block_free(at, rows);
  return result;
}


constexpr int32_t kReachBelow = 16;  // rows below a line's bottom that are still visited
constexpr int32_t kTopSlack = 16;    // a line over another starts within this many rows of its top
constexpr int32_t kBelowSlack = 8;   // ... and this many rows below its bottom

}  // namespace

int32_t blk_lines_in_blocks(const LayoutContext* ctx, RecordPool* blocks, RecordPool* lines, RecordPool* components) {
  if (!ctx || !ctx->params || !blocks || !lines || !components) return -1;
  for (int16_t b = pool_first(blocks); b >= 0;) {
    const int16_t next = pool_next(blocks, b);
    if (!(lay_block(blocks, b)->kind & kBlockBitCells)) {
      BlockLines k{blocks, b, lines, components};
      if (find_block_lines(ctx, k) != 0) return -1;
      if (k.block()->first_child < 0) pool_remove(blocks, b);
    }
    b = next;
  }
  return 0;
}

int32_t blk_sort_block_lines(const AllocatorTable* at, BlockRecord* block, RecordPool* lines) {
  if (!block || !lines || block->first_child < 0) return -1;
  int32_t n = 0;
  for (int16_t l = block->first_child; l >= 0 && n <= kPoolMaxRecords; l = lay_line(lines, l)->next_line) ++n;
  struct Key {
    int32_t key, index;
  };
  Key* keys = static_cast<Key*>(eng_block_alloc(at, n * int32_t(sizeof(Key))));
  if (!keys) {
    err_report(kModPage, kSevError, kErrMemory);
    return -1;
  }
  int32_t i = 0;
  for (int16_t l = block->first_child; l >= 0 && i < n; l = lay_line(lines, l)->next_line)
    keys[i++] = Key{lay_line(lines, l)->band_top + lay_line(lines, l)->band_bottom, l};
  std::stable_sort(keys, keys + n, [](const Key& a, const Key& b) { return a.key < b.key; });
  for (i = 0; i < n; ++i) {
    LineRecord* r = lay_line(lines, int16_t(keys[i].index));
    r->prev_line = i > 0 ? int16_t(keys[i - 1].index) : -1;
    r->next_line = i + 1 < n ? int16_t(keys[i + 1].index) : -1;
  }
  block->first_child = int16_t(keys[0].index);
  block->last_child = int16_t(keys[n - 1].index);
  eng_block_free(at, keys);
  return 0;
}

int32_t blk_reline_block(const LayoutContext* ctx, int16_t block, RecordPool* blocks, RecordPool* lines,
                         RecordPool* components) {
  if (!ctx || !ctx->params || !blocks || !lines || !components || block < 0) return -1;
  BlockLines k{blocks, block, lines, components};
  if (k.first() < 0) return 0;
  int32_t lo = 32767, hi = -32767;
  for (int16_t l = k.first(); l >= 0; l = k.next(l)) {
    lo = std::min<int32_t>(lo, k.line(l)->band_top);
    hi = std::max<int32_t>(hi, k.line(l)->band_bottom);
  }
  const int32_t n_rows = std::max(hi - lo, 1);
  int32_t* rows = static_cast<int32_t*>(eng_block_alloc(ctx->alloc, n_rows * int32_t(sizeof(int32_t))));
  if (!rows) {
    err_report(kModPage, kSevError, kErrMemory);
    return -1;
  }
  std::memset(rows, 0, size_t(n_rows) * sizeof(int32_t));
  auto count_band = [&](int16_t l, int32_t sign) {
    const LineRecord* r = k.line(l);
    add_rows(rows, lo, std::max<int32_t>(r->band_top, lo), std::min<int32_t>(r->band_bottom, lo + n_rows),
             sign * r->count);
  };
  for (int16_t l = k.first(); l >= 0; l = k.next(l)) {
    count_band(l, 1);
    k.line(l)->owner = -1;
  }
  int32_t peak = 0, top = 0, bottom = 0;
  int32_t result = 0;
  while (find_peak(rows, n_rows, ctx->params->grey_document != 0, &peak, &top, &bottom)) {
    const int32_t c = top + lo, d = bottom + lo;
    auto meets = [&](int16_t l) {
      const LineRecord* r = k.line(l);
      return r->owner == -1 && r->band_top <= d && r->band_bottom > c;
    };
    int16_t taker = k.first();
    while (taker >= 0 && !meets(taker)) taker = k.next(taker);
    if (taker < 0) {
      result = -1;
      break;
    }
    count_band(taker, -1);
    k.line(taker)->band_top = int16_t(c);
    k.line(taker)->band_bottom = int16_t(d);
    k.line(taker)->owner = block;
    bool merged = false;
    for (int16_t l = k.next(taker); l >= 0 && rows[peak] != 0;) {
      const int16_t n = k.next(l);
      if (meets(l)) {
        count_band(l, -1);
        k.join(l, taker);
        merged = true;
      }
      l = n;
    }
    if (merged) blk_line_height(k.line(taker), components);
  }
  if (result == 0 && blk_sort_block_lines(ctx->alloc, k.block(), lines) != 0) result = -1;
  if (result == 0) {
    for (int16_t l = k.first(); l >= 0; l = k.next(l)) {
      LineRecord* r = k.line(l);
      r->largest_height = 0;
      for (int16_t m = r->first; m >= 0; m = k.comp(m)->next_member)
        r->largest_height = std::max<int16_t>(r->largest_height, int16_t(k.comp(m)->y1 - k.comp(m)->y0));
    }
    join_tall_neighbours(k);
    check_heights(k, components, true);
  }
  eng_block_free(ctx->alloc, rows);
  if (result != 0) return result;
  drop_too_tall(k, ctx->params->max_line_height);
  reassign_by_centre(k, nullptr, false);
  count_reaches(k, true);
  return 0;
}

int32_t blk_merge_close_lines(const LayoutContext* ctx, int32_t e, RecordPool* lines, RecordPool* components) {
  if (!ctx || !ctx->params || !lines || !components) return 0;
  const int32_t tallest = ctx->params->max_line_height;
  for (int16_t r = pool_first(lines); r >= 0; r = pool_next(lines, r)) {
    bool joined = true;
    while (joined) {
      joined = false;
      for (int16_t s = pool_next(lines, r); s >= 0; s = pool_next(lines, s)) {
        const LineRecord* rl = lay_line(lines, r);
        const LineRecord* sl = lay_line(lines, s);
        if (sl->y0 - rl->y1 > kReachBelow) break;
        const int32_t gap = blk_gap(rl->x0, rl->x1, sl->x0, sl->x1);
        const bool over = gap == 0 && sl->y0 - rl->y0 < kTopSlack && sl->y0 - rl->y1 < kBelowSlack;
        const bool beside = 2 * gap < e && sl->y0 < rl->y1 && sl->y1 - rl->y1 < kReachBelow;
        if (sl->y1 - rl->y0 >= tallest || !(over || beside)) continue;
        for (int16_t c = sl->first; c >= 0;) {
          const int16_t next = lay_comp(components, c)->next_member;
          lay_line_add_component(lines, r, components, c);
          c = next;
        }
        pool_remove(lines, s);
        blk_line_height(lay_line(lines, r), components);
        joined = true;
        break;
      }
    }
  }
  return 0;
}
