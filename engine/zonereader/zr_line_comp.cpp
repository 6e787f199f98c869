// Line components, their gaps and merges, and the slant estimate of a segment.
#include "engine/zonereader/zr_line_comp.h"

#include <algorithm>
#include <cstring>

#include "engine/base/err.h"
#include "engine/bits/runs.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "line images are read as little-endian words");

int32_t zr_bit_row_runs(const uint8_t* first_byte, int32_t start, int32_t length, int32_t* out) {
  if (length <= 0) return 0;
  const int32_t end = start + length;
  const int32_t last_byte = (end - 1) >> 3;
  int32_t pos = start, n = 0;
  uint8_t flip = 0;  // 0 while measuring white, 0xFF while measuring black
  while (pos < end) {
    for (;;) {
      // Four bytes at a time while all of them hold pixels before the end: bytes k .. k + 3
      // lie backwards from first_byte[-k], so a little-endian word ending there has byte k
      // on top, its pixels in order from bit 31.
      const int32_t k = pos >> 3;
      if (k + 3 <= last_byte) {
        uint32_t w;
        std::memcpy(&w, first_byte - k - 3, 4);
        w = (w ^ (flip ? ~0u : 0u)) & (~0u >> (pos & 7));
        if (w) {
          pos = 8 * k + __builtin_clz(w);
          break;
        }
        pos = 8 * k + 32;
        if (pos >= end) break;
        continue;
      }
      const uint8_t v = uint8_t((first_byte[-(pos >> 3)] ^ flip) & kRunTables.right_mask[size_t(pos & 7)]);
      const int32_t lead = kRunTables.leading_white[v];
      if (lead < 8) {
        pos = (pos & ~7) + lead;
        break;
      }
      pos = (pos & ~7) + 8;
      if (pos >= end) break;
    }
    if (pos > end) pos = end;
    out[n++] = pos;
    flip = uint8_t(~flip);
  }
  return n;
}

namespace {

constexpr int32_t kRunGrow = 512;

struct Run {
  int16_t start, end;  // columns, end exclusive
  int16_t comp;        // component number (upward pass)
  int16_t above;       // run above in its component, -1 none
  int16_t next;        // next run of the row, -1 at the end
  int16_t row;
  int16_t virt;        // 1: a continuation below ink, not ink of its own row
};

// The finder's growable run table and row heads.
struct RunTable {
  const AllocatorTable* at;
  Run* runs = nullptr;
  int32_t count = 0, capacity = 0;
  bool full = false;  // passed the run limit

  // Index of a new run, or -1 (full set when over the limit; false after no memory).
  bool add(int16_t start, int16_t end, int16_t row, int16_t virt, int32_t* index) {
    if (count >= kZrMaxRuns) {
      full = true;
      *index = -1;
      return true;
    }
    if (count == capacity) {
      const int32_t cap = capacity + kRunGrow;
      void* p = runs ? eng_block_realloc(at, runs, cap * int32_t(sizeof(Run)))
                     : eng_block_alloc(at, cap * int32_t(sizeof(Run)));
      if (!p) return false;
      runs = static_cast<Run*>(p);
      capacity = cap;
    }
    runs[count] = Run{start, end, -1, -1, -1, row, virt};
    *index = count++;
    return true;
  }
  ~RunTable() {
    if (runs) eng_block_free(at, runs);
  }
};

bool overlaps(const Run& a, const Run& b) { return a.end >= b.start && b.end >= a.start; }

// Row span of a component record: whether row y holds ink of its own (not the filler above
// the top, not an empty continuation).
bool has_ink(const LineComponent* c, const int16_t* l, const int16_t* r, int32_t y) {
  return y >= c->top && l[y] < r[y];
}

void fill_above_top(LineComponent* c, int32_t rows) {
  int16_t* l = zr_comp_left_ink(c);
  int16_t* r = zr_comp_right_ink(c, rows);
  const int16_t mid = int16_t((c->first_col + c->end_col) / 2);
  for (int32_t y = 0; y < c->top && y < rows; ++y) l[y] = r[y] = mid;
}

// Folds src's ink and extents into dst (per row the union of both spans).
void merge_into(LineComponent* dst, const LineComponent* src, int32_t rows) {
  int16_t* dl = zr_comp_left_ink(dst);
  int16_t* dr = zr_comp_right_ink(dst, rows);
  const int16_t* sl = zr_comp_left_ink(src);
  const int16_t* sr = zr_comp_right_ink(src, rows);
  for (int32_t y = src->top; y < rows; ++y) {
    if (!has_ink(src, sl, sr, y)) continue;
    if (!has_ink(dst, dl, dr, y)) {
      dl[y] = sl[y];
      dr[y] = sr[y];
    } else {
      dl[y] = std::min(dl[y], sl[y]);
      dr[y] = std::max(dr[y], sr[y]);
    }
  }
  dst->first_col = std::min(dst->first_col, src->first_col);
  dst->end_col = std::max(dst->end_col, src->end_col);
  dst->bottom = std::max(dst->bottom, src->bottom);
  if (src->top < dst->top) dst->top = src->top;
  fill_above_top(dst, rows);
}

// Links each row's black runs (collection) into the table; false after no memory.
bool collect_runs(RunTable* t, const uint32_t* image, int32_t rows, int32_t words, int32_t first_col,
                  int32_t columns, int16_t* heads, int32_t* pos) {
  for (int32_t y = 0; y < rows; ++y) {
    heads[y] = -1;
    const int32_t n = zr_bit_row_runs(zr_line_first_byte(image + y * words, words), first_col, columns, pos);
    int32_t last = -1;
    for (int32_t i = 0; i + 1 < n; i += 2) {
      int32_t k;
      if (!t->add(int16_t(pos[i]), int16_t(pos[i + 1]), int16_t(y), 0, &k)) return false;
      if (k < 0) return true;
      if (last < 0) heads[y] = int16_t(k);
      else t->runs[last].next = int16_t(k);
      last = k;
    }
  }
  return true;
}

// Continues every run straight down: runs below a run absorb their row neighbours that
// touch it, and a run with nothing below gets a virtual run.
bool link_down(RunTable* t, int32_t rows, int16_t* heads, bool union_rule) {
  for (int32_t y = 1; y < rows; ++y) {
    int32_t c = heads[y], before = -1;
    for (int32_t u = heads[y - 1]; u != -1; u = t->runs[u].next) {
      const Run up = t->runs[u];
      while (c != -1 && t->runs[c].end < up.start) {
        before = c;
        c = t->runs[c].next;
      }
      if (c != -1 && t->runs[c].start <= up.end) {
        Run& r = t->runs[c];
        int32_t f = r.next;
        while (f != -1 && t->runs[f].start <= up.end) {
          r.end = std::max(r.end, t->runs[f].end);
          f = t->runs[f].next;
        }
        r.next = int16_t(f);
        if (union_rule) {
          r.start = std::min(r.start, up.start);
          r.end = std::max(r.end, up.end);
        }
        continue;
      }
      const int16_t mid = int16_t((up.start + up.end) / 2);
      int32_t v;
      if (!t->add(union_rule ? up.start : mid, union_rule ? up.end : mid, int16_t(y), 1, &v)) return false;
      if (v < 0) return true;
      t->runs[v].next = int16_t(c);
      if (before < 0) heads[y] = int16_t(v);
      else t->runs[before].next = int16_t(v);
      before = v;
    }
  }
  return true;
}

}  // namespace

int32_t zr_find_components(const AllocatorTable* at, int32_t cls, const uint32_t* image, int32_t rows,
                           int32_t words, int32_t first_col, int32_t columns, RecordPool* components) {
  if (!at || !image || !components || rows <= 0 || rows > kZrMaxLineRows || columns <= 0 || first_col < 0 ||
      first_col + columns > 32 * words || 32 * words > 32767)
    return 0;
  const bool union_rule = cls != 0;
  RunTable t;
  t.at = at;
  int16_t heads[kZrMaxLineRows];
  int32_t* pos = static_cast<int32_t*>(eng_block_alloc(at, (columns + 2) * 4));
  if (!pos) return zr_report(kZrErrNoMemory);
  const bool collected = collect_runs(&t, image, rows, words, first_col, columns, heads, pos);
  eng_block_free(at, pos);
  if (!collected) return zr_report(kZrErrNoMemory);
  if (t.full) return 0;
  if (!link_down(&t, rows, heads, union_rule)) return zr_report(kZrErrNoMemory);
  if (t.full) return 0;

  // Upward pass: components numbered by the runs of the last row, left to right; a run
  // takes the component of the first run below it that it touches.
  int32_t ncomp = 0;
  for (int32_t r = heads[rows - 1]; r != -1; r = t.runs[r].next) t.runs[r].comp = int16_t(ncomp++);
  for (int32_t y = rows - 2; y >= 0; --y) {
    int32_t below = heads[y + 1];
    for (int32_t q = heads[y]; q != -1; q = t.runs[q].next) {
      while (below != -1 && t.runs[below].end < t.runs[q].start) below = t.runs[below].next;
      int32_t r = below;
      while (r != -1 && t.runs[r].start <= t.runs[q].end && !overlaps(t.runs[q], t.runs[r])) r = t.runs[r].next;
      if (r == -1 || !overlaps(t.runs[q], t.runs[r])) {
        t.runs[q].comp = int16_t(ncomp++);  // cannot happen with every run continued down
        continue;
      }
      Run& qr = t.runs[q];
      qr.comp = t.runs[r].comp;
      t.runs[r].above = int16_t(q);
      int32_t f = qr.next;
      while (f != -1 && overlaps(t.runs[f], t.runs[r])) {
        qr.start = std::min(qr.start, t.runs[f].start);
        qr.end = std::max(qr.end, t.runs[f].end);
        qr.virt = int16_t(qr.virt && t.runs[f].virt);
        f = t.runs[f].next;
      }
      qr.next = int16_t(f);
    }
  }
  if (ncomp == 0) return 0;

  // The lowest run of each component: walk the rows bottom up, first seen wins.
  int32_t* bottom = static_cast<int32_t*>(eng_block_alloc(at, ncomp * 4));
  if (!bottom) return zr_report(kZrErrNoMemory);
  for (int32_t k = 0; k < ncomp; ++k) bottom[k] = -1;
  for (int32_t y = rows - 1; y >= 0; --y)
    for (int32_t r = heads[y]; r != -1; r = t.runs[r].next)
      if (t.runs[r].comp >= 0 && bottom[t.runs[r].comp] < 0) bottom[t.runs[r].comp] = r;

  int32_t result = 0;
  for (int32_t k = 0; k < ncomp && result == 0; ++k) {
    const int32_t b = bottom[k];
    if (b < 0) continue;
    const int16_t n = pool_insert(components, kPoolAppend);
    if (n < 0) {
      result = zr_report(kZrErrRecordInsert);
      break;
    }
    LineComponent* c = zr_component(components, n);
    int16_t* l = zr_comp_left_ink(c);
    int16_t* rr = zr_comp_right_ink(c, rows);
    c->first_col = 32767;
    c->end_col = -32768;
    c->bottom = -1;
    c->gap = c->cut_col = c->cut_row = 0;
    c->bottom_run = int16_t(b);
    c->segment = c->next_in_seg = -1;
    int32_t top = rows;
    for (int32_t r = b; r != -1; r = t.runs[r].above) {
      const Run& run = t.runs[r];
      l[run.row] = run.start;
      rr[run.row] = run.end;
      c->first_col = std::min(c->first_col, run.start);
      c->end_col = std::max(c->end_col, run.end);
      if (!run.virt && c->bottom < 0) c->bottom = int16_t(run.row + 1);
      top = run.row;
      c->top_run = int16_t(r);
    }
    const int32_t low = t.runs[b].row;
    c->top = int16_t(top);
    if (c->bottom < 0) c->bottom = int16_t(low + 1);
    for (int32_t y = low + 1; y < rows; ++y) l[y] = rr[y] = int16_t((c->first_col + c->end_col) / 2);
    fill_above_top(c, rows);
  }
  eng_block_free(at, bottom);
  if (result != 0) return result;

  // Forward merge: a right neighbour whose centre lies left of this one's end joins it;
  // when it sits under an overhang, right of this one's ink, it keeps a forced cut.
  for (int16_t ri = pool_first(components); ri != -1;) {
    const int16_t pi = pool_next(components, ri);
    if (pi == -1) break;
    LineComponent* r = zr_component(components, ri);
    LineComponent* p = zr_component(components, pi);
    if (p->first_col + p->end_col >= 2 * r->end_col) {
      ri = pi;
      continue;
    }
    r->cut_col = r->cut_row = 0;
    bool cut = r->top < p->top && p->top < r->bottom && (r->bottom - r->top) < 4 * (p->top - r->top) &&
               p->end_col - p->first_col > 2 && p->bottom - p->top > 2 &&
               r->first_col + r->end_col < 2 * p->end_col;
    const int16_t* right = zr_comp_right_ink(r, rows);
    for (int32_t y = p->top; cut && y < p->bottom; ++y) cut = right[y] <= p->first_col;
    if (cut) {
      r->cut_col = p->first_col;
      r->cut_row = p->top;
    }
    merge_into(r, p, rows);
    pool_remove(components, pi);
  }
  // Backward merge: a left neighbour whose centre lies right of this one's start joins it.
  for (int16_t pi = pool_last(components); pi != -1;) {
    const int16_t bi = pool_prev(components, pi);
    if (bi == -1) break;
    LineComponent* p = zr_component(components, pi);
    LineComponent* b = zr_component(components, bi);
    if (2 * p->first_col >= b->first_col + b->end_col) {
      pi = bi;
      continue;
    }
    merge_into(p, b, rows);
    pool_remove(components, bi);
  }
  // Specks: narrower than 2 columns with under 2 pixels of span.
  for (int16_t ci = pool_first(components); ci != -1;) {
    const int16_t next = pool_next(components, ci);
    LineComponent* c = zr_component(components, ci);
    if (c->end_col - c->first_col < 2) {
      const int16_t* l = zr_comp_left_ink(c);
      const int16_t* r = zr_comp_right_ink(c, rows);
      int32_t sum = 0;
      for (int32_t y = 0; y < rows; ++y) sum += r[y] - l[y];
      if (sum < 2) pool_remove(components, ci);
    }
    ci = next;
  }
  // Gaps.
  int16_t prev = -1;
  for (int16_t ci = pool_first(components); ci != -1; ci = pool_next(components, ci)) {
    LineComponent* c = zr_component(components, ci);
    c->gap = prev < 0 ? int16_t(0)
                      : int16_t(zr_component_gap(rows, zr_comp_right_ink(zr_component(components, prev), rows),
                                                 zr_comp_left_ink(c)));
    prev = ci;
  }
  return 0;
}

int32_t zr_component_gap(int32_t rows, const int16_t* right_ink_left, const int16_t* left_ink_right) {
  if (rows <= 0 || rows > kZrMaxLineRows) return 0;
  int32_t l[kZrMaxLineRows], r[kZrMaxLineRows], t[kZrMaxLineRows];
  for (int32_t y = 0; y < rows; ++y) {
    l[y] = right_ink_left[y];
    r[y] = left_ink_right[y];
    if (l[y] >= r[y]) return 1;
  }
  // Every move closes every row by at least one column, so the edges meet within 65,536.
  for (int32_t moves = 1; moves <= 65536; ++moves) {
    const bool left_moves = (moves & 1) != 0;
    int32_t* v = left_moves ? l : r;
    for (int32_t y = 0; y < rows; ++y) {
      int32_t m = v[y];
      if (y > 0) m = left_moves ? std::max(m, v[y - 1]) : std::min(m, v[y - 1]);
      if (y + 1 < rows) m = left_moves ? std::max(m, v[y + 1]) : std::min(m, v[y + 1]);
      t[y] = left_moves ? m + 1 : m - 1;
    }
    bool met = false;
    for (int32_t y = 0; y < rows; ++y) {
      v[y] = t[y];
      met = met || l[y] >= r[y];
    }
    if (met) return moves;
  }
  return 65536;
}

namespace {

// Merges the followers of each component while `extends` (component, group top, group
// bottom, previous end, follower) allows; the component keeps its gap and forced cut.
template <typename Extends>
void merge_followers(RecordPool* components, int32_t rows, Extends extends) {
  for (int16_t pi = pool_first(components); pi != -1; pi = pool_next(components, pi)) {
    for (int16_t qi = pool_next(components, pi); qi != -1; qi = pool_next(components, pi)) {
      LineComponent* p = zr_component(components, pi);
      const LineComponent* q = zr_component(components, qi);
      if (!extends(*p, *q)) break;
      merge_into(p, q, rows);
      pool_remove(components, qi);
    }
  }
}

}  // namespace

int32_t zr_merge_pitch_cells(RecordPool* components, int32_t rows, int32_t steps, int32_t gap_limit) {
  if (!components || rows <= 0 || rows > kZrMaxLineRows) return 0;
  for (int32_t i = 1; i <= steps; ++i)
    merge_followers(components, rows, [&](const LineComponent& p, const LineComponent& q) {
      return q.first_col - p.end_col <= gap_limit && 2 * (q.end_col - p.first_col) <= 3 * i;
    });
  return 0;
}

int32_t zr_merge_broken_pieces(RecordPool* components, int32_t rows, int32_t passes, int32_t a, int32_t b) {
  if (!components || rows <= 0 || rows > kZrMaxLineRows) return 0;
  for (int32_t i = 0; i <= passes; ++i)
    merge_followers(components, rows, [&](const LineComponent& p, const LineComponent& q) {
      const int32_t h = std::max(p.bottom, q.bottom) - std::min(p.top, q.top);
      return q.first_col - p.end_col <= i && h * a >= b * (q.end_col - p.first_col);
    });
  return 0;
}

namespace {
constexpr int32_t kShear[6] = {0, 2, 4, 6, 9, 11};  // 1/40 column per row, per 3 of the code
}  // namespace

int32_t zr_slant_shear40(int32_t slant) { return slant < 0 || slant > 15 ? 0 : kShear[slant / 3]; }

int32_t zr_estimate_slant(const AllocatorTable* at, const uint32_t* image, int32_t rows, int32_t words,
                          int32_t first_col, int32_t end_col) {
  if (!at || !image || rows <= 0 || first_col < 0 || end_col > 32 * words || end_col <= first_col) return 0;
  const int32_t width = end_col - first_col;
  int32_t* pos = static_cast<int32_t*>(eng_block_alloc(at, (width + 2) * 4));
  if (!pos) return zr_report(kZrErrNoMemory);
  int32_t y0 = 0;
  for (; y0 < rows; ++y0) {
    if (zr_bit_row_runs(zr_line_first_byte(image + y0 * words, words), first_col, width, pos) > 1) break;
  }
  if (y0 == rows) {
    eng_block_free(at, pos);
    return 0;
  }
  const int32_t size = width + ((rows - 1 - y0) * kShear[5] + 19) / 40 + 1;
  int32_t* hist = static_cast<int32_t*>(eng_block_alloc(at, 6 * size * 4));
  if (!hist) {
    eng_block_free(at, pos);
    return zr_report(kZrErrNoMemory);
  }
  std::memset(hist, 0, size_t(6 * size) * 4);
  // Each run adds 1 over its columns: noted as +1 at its start and -1 at its end, the
  // histograms summed from the left once all rows are in.
  for (int32_t y = y0; y < rows; ++y) {
    const int32_t n = zr_bit_row_runs(zr_line_first_byte(image + y * words, words), first_col, width, pos);
    for (int32_t k = 0; k < 6; ++k) {
      int32_t* h = hist + k * size + ((y - y0) * kShear[k] + 19) / 40;
      for (int32_t i = 0; i + 1 < n; i += 2) {
        ++h[pos[i] - first_col];
        --h[pos[i + 1] - first_col];
      }
    }
  }
  for (int32_t k = 0; k < 6; ++k)
    for (int32_t i = 1; i < size; ++i) hist[k * size + i] += hist[k * size + i - 1];
  int64_t energy[6];
  int32_t best = 0;
  for (int32_t k = 0; k < 6; ++k) {
    energy[k] = 0;
    for (int32_t i = 0; i < size; ++i) energy[k] += int64_t(hist[k * size + i]) * hist[k * size + i];
    if (energy[k] > energy[best]) best = k;
  }
  eng_block_free(at, hist);
  eng_block_free(at, pos);
  if ((energy[best] - energy[0]) * 64 < energy[best]) return 0;
  return 3 * best;
}
