// Slope by projection profiles and pitch cuts by dynamic programming over a field's
// matches.
#include "engine/fieldreader/fld_pitch.h"

#include <cstring>

#include "engine/fieldreader/fld_match.h"
#include "engine/base/err.h"

namespace {

int32_t fail_memory() {
  err_report(kModField, kSevError, 1);
  return -1;
}

// The shear offsets d and e of slope s.
void shear_offsets(int32_t s, int32_t rows, int32_t bpr, int32_t* d, int32_t* e) {
  const int32_t w = bpr * 8;
  *d = 0;
  *e = 0;
  if (s > 0) *d = (s * rows + 511) / 512;
  if (s < 0) *e = (s * (w - (s * rows - 511) / 512) - 511) / 512;
}

template <typename F>
void each_match(RecordPool* pool, F f) {
  for (int16_t k = pool_first(pool); k >= 0; k = pool_next(pool, k)) f(static_cast<FieldMatch*>(pool_item(pool, k)));
}

int16_t i16(int32_t v) { return static_cast<int16_t>(v); }

}  // namespace

int32_t fld_match_skew(const AllocatorTable* at, int32_t rows, int32_t cols, RecordPool* pool, int32_t* slope) {
  *slope = 0;
  if (rows <= 0 || cols <= 0) return 0;
  const int32_t row_bytes = (cols + 7) / 8;
  const int32_t d = cols * 64 / 512;
  const int32_t span = rows + 2 * d;
  const int64_t img = static_cast<int64_t>(rows) * row_bytes;
  if (img + 4 * int64_t{span} >= (int64_t{1} << 30)) return fail_memory();
  int32_t* counters = static_cast<int32_t*>(eng_block_alloc(at, static_cast<int32_t>(img + 4 * int64_t{span})));
  if (counters == nullptr) return fail_memory();
  uint8_t* bits = reinterpret_cast<uint8_t*>(counters + span);
  std::memset(bits, 0, static_cast<size_t>(img));
  each_match(pool, [&](FieldMatch* m) {
    const int32_t x = (m->x0 + m->x1) / 2;
    if (x < 0 || x >= cols) return;
    for (int32_t y = m->y0 + 12; y <= m->y1 - 13; ++y)
      if (y >= 0 && y < rows) bits[static_cast<size_t>(y) * row_bytes + x / 8] |= static_cast<uint8_t>(128 >> (x % 8));
  });
  double best = -1.0;
  for (int32_t i = 0; i < 129; ++i) {
    const int32_t s = i <= 64 ? i : 64 - i;
    std::memset(counters, 0, sizeof(int32_t) * static_cast<size_t>(span));
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < cols; ++x)
        if (bits[static_cast<size_t>(y) * row_bytes + x / 8] & (128 >> (x % 8))) ++counters[y + x * s / 512 + d];
    double score = 0.0;
    for (int32_t k = 0; k < span; ++k) score += static_cast<double>(counters[k]) * counters[k];
    if (score > best) {
      best = score;
      *slope = s;
    }
  }
  eng_block_free(at, counters);
  return 0;
}

void fld_shear_matches(int32_t s, int32_t rows, int32_t bpr, RecordPool* pool) {
  if (s == 0) return;
  int32_t d, e;
  shear_offsets(s, rows, bpr, &d, &e);
  each_match(pool, [&](FieldMatch* m) {
    const int32_t h = d - s * ((m->y0 + m->y1) / 2) / 512;
    m->x0 = i16(m->x0 + h);
    m->x1 = i16(m->x1 + h);
    const int32_t l = s * ((m->x0 + m->x1) / 2) / 512 - e;
    m->y0 = i16(m->y0 + l);
    m->y1 = i16(m->y1 + l);
  });
}

void fld_unshear_matches(int32_t s, int32_t rows, int32_t bpr, RecordPool* pool) {
  if (s == 0) return;
  int32_t d, e;
  shear_offsets(s, rows, bpr, &d, &e);
  each_match(pool, [&](FieldMatch* m) {
    const int32_t h = s * ((m->x0 + m->x1) / 2) / 512 - e;
    m->y0 = i16(m->y0 - h);
    m->y1 = i16(m->y1 - h);
    const int32_t l = d - s * ((m->y0 + m->y1) / 2) / 512;
    m->x0 = i16(m->x0 - l);
    m->x1 = i16(m->x1 - l);
  });
}

int32_t fld_find_pitch(const AllocatorTable* at, int32_t cols, const int32_t* profile, int32_t* pitch,
                       int32_t* cut_count, int32_t* cuts) {
  *cut_count = 0;
  *pitch = 0;
  int32_t first = -1, last = -1;
  for (int32_t x = 0; x < cols; ++x)
    if (profile[x] != 0) {
      if (first < 0) first = x;
      last = x;
    }
  if (first < 0) return 0;
  static const int32_t kPitches[4] = {24, 25, 28, 29};
  const int32_t most = cols + 2 * 29;
  // Padded squares, costs and predecessors of one pitch at a time.
  const int64_t bytes = int64_t{most} * (8 + 8 + 4) + 8;
  if (bytes >= (int64_t{1} << 30)) return fail_memory();
  uint8_t* block = static_cast<uint8_t*>(eng_block_alloc(at, static_cast<int32_t>(bytes)));
  if (block == nullptr) return fail_memory();
  // The engine's blocks are 4-aligned; the 64-bit sums want 8.
  uint64_t* pad = reinterpret_cast<uint64_t*>(block + ((8 - reinterpret_cast<uintptr_t>(block) % 8) % 8));
  uint64_t* cost = pad + most;
  int32_t* pred = reinterpret_cast<int32_t*>(cost + most);
  uint64_t best_cost = 0;
  for (int32_t pi = 0; pi < 4; ++pi) {
    const int32_t p = kPitches[pi];
    const int32_t n = cols + 2 * p;
    for (int32_t x = 0; x < n; ++x) {
      const int32_t c = x - p;
      pad[x] = c >= 0 && c < cols ? static_cast<uint64_t>(profile[c]) * static_cast<uint64_t>(profile[c]) : 0;
      cost[x] = 0;
      pred[x] = -1;
    }
    for (int32_t x = p; x < n; ++x) {
      int32_t from = x - p;
      if (cost[x - p + 1] < cost[from]) from = x - p + 1;
      if (x > p && cost[x - p - 1] < cost[from]) from = x - p - 1;
      cost[x] = pad[x] + cost[from];
      pred[x] = from;
    }
    // The end cut: the cheapest of the trailing zero positions, leftmost on a tie.
    int32_t end = last + p + 1;
    for (int32_t x = end + 1; x < n; ++x)
      if (cost[x] < cost[end]) end = x;
    if (pi == 0 || cost[end] < best_cost) {
      best_cost = cost[end];
      *pitch = p;
      int32_t k = 0, x = end;
      cuts[k++] = x - p < cols ? x - p : cols;
      while (cuts[k - 1] > p && pred[x] >= 0 && k < cols) {
        x = pred[x];
        cuts[k++] = x - p;
      }
      *cut_count = k;
    }
  }
  eng_block_free(at, block);
  return 0;
}
