// Cut costs and cut paths: shear, the down and up programmes over one piece, the columns
// offered for cutting, and the search for an acceptable pair of cut paths.
//
// The down and up passes are one routine run over the rows in two orders ("processing
// rows": top first for down paths, bottom first for up paths), so every step of one pass
// has its mirror in the other by construction.
#include "engine/zonereader/zr_cut_costs.h"

#include <cstring>

#include "engine/base/err.h"
#include "engine/base/record_pool.h"

namespace {

constexpr int32_t kShearSteps[6] = {0, 2, 4, 6, 9, 11};
constexpr int32_t kErrNoMemory = 373;
constexpr int32_t kErrShear = 1571;
constexpr int32_t kHeaderAlign = alignof(CutCostMap);

inline int32_t words_of(int32_t width) { return (width + 31) / 32; }

inline bool bit_at(const uint32_t* row, int32_t x) { return (row[x >> 5] >> (31 - (x & 31))) & 1u; }

// 32 pixels of a row starting at pixel `pos` (may be negative); pixels outside [0, width) white.
uint32_t row_bits32(const uint32_t* row, int32_t width, int32_t pos) {
  auto word = [&](int32_t i) -> uint32_t {
    if (i < 0 || i >= words_of(width)) return 0;
    uint32_t w = row[i];
    const int32_t valid = width - 32 * i;
    if (valid < 32) w &= ~(0xFFFFFFFFu >> valid);
    return w;
  };
  const int32_t q = pos >= 0 ? pos / 32 : -((31 - pos) / 32);
  const int32_t r = pos - 32 * q;
  if (r == 0) return word(q);
  return (word(q) << r) | (word(q + 1) >> (32 - r));
}

// First ink column (width for an empty row) and end of ink (0 for an empty row).
void row_ink_extent(const uint32_t* row, int32_t width, int32_t* first, int32_t* end) {
  *first = width;
  *end = 0;
  const int32_t n = words_of(width);
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t w = row_bits32(row, width, 32 * i);
    if (w) {
      *first = 32 * i + __builtin_clz(w);
      break;
    }
  }
  for (int32_t i = n - 1; i >= 0; --i) {
    const uint32_t w = row_bits32(row, width, 32 * i);
    if (w) {
      *end = 32 * i + 32 - __builtin_ctz(w);
      break;
    }
  }
}

// Pixel of processing row k (top first for down, bottom first for up).
inline const uint8_t* processing_row(const CutCostMap* m, bool up, int32_t k) {
  return m->pixels + static_cast<size_t>(up ? m->rows - 1 - k : k) * m->width;
}

// The column's path is taken down to processing row t; below it the path runs straight.
void finish_column(const int32_t* work, uint8_t* moves, int32_t rows, int32_t width, int32_t x, int32_t t,
                   int32_t* cost) {
  const int32_t c = work[static_cast<size_t>(t + 1) * width + x];
  cost[x] = c < kCutNone ? c : kCutNone - 1;
  for (int32_t k = t + 1; k < rows; ++k) moves[static_cast<size_t>(k) * width + x] = kCutStraight;
}

// One pass (down or up) over the map: costs, moves, free far end, profile valleys, minima.
void run_pass(CutCostMap* m, bool up, int32_t ink_weight, int32_t* work, int32_t* profile) {
  const int32_t rows = m->rows, width = m->width, margin = m->margin;
  int32_t* cost = up ? m->up : m->down;
  uint8_t* moves = up ? m->up_moves : m->down_moves;
  for (int32_t x = 0; x < width; ++x) work[x] = (x < margin || x >= width - margin) ? ink_weight * ink_weight : 0;
  for (int32_t k = 0; k < rows; ++k)
    zr_cost_row_step(work + static_cast<size_t>(k) * width, processing_row(m, up, k), width, ink_weight,
                     work + static_cast<size_t>(k + 1) * width, moves + static_cast<size_t>(k) * width);
  // Free far end: the path ends just past the last ink that touches the column.
  for (int32_t x = 0; x < width; ++x) {
    int32_t f = 0;
    for (int32_t k = rows - 1; k >= 0; --k) {
      const uint8_t* p = processing_row(m, up, k);
      if (p[x] || (x > 0 && p[x - 1]) || (x + 1 < width && p[x + 1])) {
        f = k;
        break;
      }
    }
    finish_column(work, moves, rows, width, x, f + 1 == rows ? f : f + 1, cost);
  }
  // Valleys of the far profile: columns whose ink ends nearest the start of the pass.
  for (int32_t x = 0; x < width; ++x) {
    profile[x] = 0;
    for (int32_t k = rows - 1; k >= 0; --k)
      if (processing_row(m, up, k)[x]) {
        profile[x] = k;
        break;
      }
  }
  zr_keep_profile_valleys(profile, width);
  for (int32_t x = 0; x < width; ++x)
    if (profile[x] != kCutNone)
      finish_column(work, moves, rows, width, x, profile[x] + 1 == rows ? profile[x] : profile[x] + 1, cost);
  zr_keep_cost_minima(cost, profile, width);
  for (int32_t x = 0; x < width; ++x)
    if (x < margin || x >= width - margin) cost[x] = kCutNone;
}

// Traces a path ending at column c of the last processing row back to the first one.
void trace_path(const CutCostMap* m, int32_t kind, int32_t c, int32_t* path) {
  const bool up = kind == kCutKindUp;
  const uint8_t* moves = up ? m->up_moves : m->down_moves;
  const int32_t rows = m->rows, width = m->width;
  for (int32_t k = rows - 1; k >= 0; --k) {
    path[up ? rows - 1 - k : k] = c;
    const uint8_t mv = moves[static_cast<size_t>(k) * width + c];
    if (mv == kCutFromLeft && c > 0) --c;
    else if (mv == kCutFromRight && c + 1 < width) ++c;
  }
}

inline bool map_black(const CutCostMap* m, int32_t y, int32_t x) {
  return x >= 0 && x < m->width && m->pixels[static_cast<size_t>(y) * m->width + x];
}

}  // namespace

int32_t zr_slant_shift(int32_t slant, int32_t y) {
  if (slant <= 0 || slant > 15 || slant % 3 != 0) return 0;
  return (y * kShearSteps[slant / 3] + 19) / 40;
}

int32_t zr_deslant_bitmap(const AllocatorTable* at, int32_t slant, const uint32_t* bitmap, int32_t rows,
                          int32_t width, uint32_t** out, int32_t* out_width, int32_t** out_shift) {
  *out_shift = nullptr;
  if (slant == 0) {
    *out = const_cast<uint32_t*>(bitmap);
    *out_width = width;
    return 0;
  }
  const int32_t in_words = words_of(width);
  int32_t lo = 0, hi = 0;
  bool any = false;
  for (int32_t y = 0; y < rows; ++y) {
    int32_t f, e;
    row_ink_extent(bitmap + static_cast<size_t>(y) * in_words, width, &f, &e);
    if (e == 0) continue;  // an empty row neither widens nor narrows the sheared piece
    const int32_t s = zr_slant_shift(slant, y);
    if (!any || s + f < lo) lo = s + f;
    if (!any || s + e > hi) hi = s + e;
    any = true;
  }
  const int32_t new_width = any ? hi - lo : width;
  const int32_t new_words = words_of(new_width);
  const int32_t alloc_words = new_words > in_words ? new_words : in_words;
  auto* sheared = static_cast<uint32_t*>(eng_block_alloc(at, rows * alloc_words * 4));
  auto* shift = static_cast<int32_t*>(eng_block_alloc(at, rows * 4));
  if (!sheared || !shift) {
    if (sheared) eng_block_free(at, sheared);
    if (shift) eng_block_free(at, shift);
    err_report(kModBanks, kSevError, kErrNoMemory);
    return -1;
  }
  for (int32_t y = 0; y < rows; ++y) {
    const int32_t t = any ? zr_slant_shift(slant, y) - lo : 0;
    shift[y] = t;
    const uint32_t* src = bitmap + static_cast<size_t>(y) * in_words;
    uint32_t* dst = sheared + static_cast<size_t>(y) * new_words;
    for (int32_t j = 0; j < new_words; ++j) dst[j] = row_bits32(src, width, 32 * j - t);
    const int32_t tail = new_width - 32 * (new_words - 1);
    if (new_words > 0 && tail < 32) dst[new_words - 1] &= ~(0xFFFFFFFFu >> tail);
  }
  *out = sheared;
  *out_width = new_width;
  *out_shift = shift;
  return 0;
}

void zr_cost_row_step(const int32_t* prev, const uint8_t* ink, int32_t width, int32_t ink_weight, int32_t* out,
                      uint8_t* moves) {
  for (int32_t x = 0; x < width; ++x) {
    int32_t best = prev[x] + ink_weight * ink[x];
    uint8_t move = kCutStraight;
    if (x > 0) {
      const int32_t c = prev[x - 1] + ink_weight * (ink[x] + ink[x - 1]) + kCutDiagonal;
      if (c < best) best = c, move = kCutFromLeft;
    }
    if (x + 1 < width) {
      const int32_t c = prev[x + 1] + ink_weight * (ink[x] + ink[x + 1]) + kCutDiagonal;
      if (c < best) best = c, move = kCutFromRight;
    }
    out[x] = best;
    moves[x] = move;
  }
}

// Valleys are runs of equal values lower than both neighbours; the ends of the array count
// as walls higher than any value, so a run that starts at the first column (or ends at the
// last) only needs its inner neighbour to be higher. Columns of every other run become
// kCutNone unless `keep` (may be null) marks them. Runs are visited left to right and the
// left neighbour's value is remembered before its run is overwritten.
static void clear_non_valleys(int32_t* v, int32_t n, const int32_t* keep) {
  int32_t left = 0;
  for (int32_t i = 0; i < n;) {
    int32_t j = i;
    while (j + 1 < n && v[j + 1] == v[i]) ++j;
    const int32_t value = v[i];
    const bool is_valley = (i == 0 || left > value) && (j == n - 1 || v[j + 1] > value);
    if (!is_valley)
      for (int32_t x = i; x <= j; ++x)
        if (!keep || keep[x] == kCutNone) v[x] = kCutNone;
    left = value;
    i = j + 1;
  }
}

void zr_keep_profile_valleys(int32_t* profile, int32_t n) { clear_non_valleys(profile, n, nullptr); }

void zr_keep_cost_minima(int32_t* costs, const int32_t* valleys, int32_t n) {
  clear_non_valleys(costs, n, valleys);
}

int32_t zr_min_near_middle(const int32_t* values, int32_t a, int32_t b) {
  if (b <= a) return -1;
  const int32_t m = a + (b - a - 1) / 2;
  int32_t best = m;
  for (int32_t d = 1; m - d >= a || m + d < b; ++d) {
    if (m - d >= a && values[m - d] < values[best]) best = m - d;
    if (m + d < b && values[m + d] < values[best]) best = m + d;
  }
  return best;
}

int32_t zr_pick_cut_column(CutCostMap* map, int32_t a, int32_t b, int32_t* kind, int32_t* first,
                           int32_t* second) {
  if (a < 0) a = 0;
  if (b > map->width) b = map->width;
  if (map->rows < kCutMinRows || b - a <= 2 * map->margin) return 0;
  const int32_t d = zr_min_near_middle(map->down, a, b);
  const int32_t u = zr_min_near_middle(map->up, a, b);
  const bool use_up = map->up[u] < map->down[d];
  int32_t* costs = use_up ? map->up : map->down;
  const int32_t i = use_up ? u : d;
  const int32_t v = costs[i];
  if (v >= kCutNone) return 0;
  int32_t l = i, r = i;
  while (l - 1 >= a && costs[l - 1] == v) --l;
  while (r + 1 < b && costs[r + 1] == v) ++r;
  *kind = use_up ? kCutKindUp : kCutKindDown;
  // A chosen column is no longer offered by either kind of path.
  if (v != 0) {
    const int32_t c = (l + r + 1) / 2;
    map->down[c] = map->up[c] = kCutNone;
    *first = *second = c;
  } else {
    for (int32_t x = l; x <= r; ++x) map->down[x] = map->up[x] = kCutNone;
    *first = l;
    *second = r;
  }
  return 1;
}

CutCostMap* zr_build_cut_costs(const AllocatorTable* at, int32_t slant, const uint32_t* bitmap, int32_t rows,
                               int32_t width, int32_t ink_weight, int32_t margin) {
  if (!at || !bitmap || width < margin || rows < 1 || rows > kCutMaxRows || width < 1) return nullptr;
  uint32_t* sheared = nullptr;
  int32_t sheared_width = width;
  int32_t* shift = nullptr;
  if (slant != 0 && zr_deslant_bitmap(at, slant, bitmap, rows, width, &sheared, &sheared_width, &shift) != 0) {
    err_report(kModBanks, kSevError, kErrShear);
    return nullptr;
  }
  const uint32_t* src = slant != 0 ? sheared : bitmap;
  const int64_t bytes = static_cast<int64_t>(sizeof(CutCostMap)) + 8LL * sheared_width +
                        3LL * rows * sheared_width + kHeaderAlign;
  auto* raw = bytes < 0x7FFFFF00LL ? static_cast<uint8_t*>(eng_block_alloc(at, static_cast<int32_t>(bytes)))
                                   : nullptr;
  if (!raw) {
    if (sheared) eng_block_free(at, sheared);
    if (shift) eng_block_free(at, shift);
    err_report(kModBanks, kSevError, kErrNoMemory);
    return nullptr;
  }
  std::memset(raw, 0, static_cast<size_t>(bytes));
  uint8_t* block = raw + (kHeaderAlign - reinterpret_cast<uintptr_t>(raw) % kHeaderAlign) % kHeaderAlign;
  auto* m = reinterpret_cast<CutCostMap*>(block);
  m->block = raw;
  m->rows = rows;
  m->width = sheared_width;
  m->margin = margin;
  m->slant = slant;
  m->shift = shift;
  m->down = reinterpret_cast<int32_t*>(block + sizeof(CutCostMap));
  m->up = m->down + sheared_width;
  m->pixels = reinterpret_cast<uint8_t*>(m->up + sheared_width);
  m->down_moves = m->pixels + static_cast<size_t>(rows) * sheared_width;
  m->up_moves = m->down_moves + static_cast<size_t>(rows) * sheared_width;
  const int32_t words = words_of(sheared_width);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < sheared_width; ++x)
      m->pixels[static_cast<size_t>(y) * sheared_width + x] = bit_at(src + static_cast<size_t>(y) * words, x);
  if (sheared) eng_block_free(at, sheared);

  // Costs of every processing row plus the start row, and one profile row.
  auto* work = static_cast<int32_t*>(eng_block_alloc(at, (rows + 2) * sheared_width * 4));
  if (!work) {
    zr_free_cut_costs(at, m);
    return nullptr;
  }
  int32_t* profile = work + static_cast<size_t>(rows + 1) * sheared_width;
  run_pass(m, false, ink_weight, work, profile);
  run_pass(m, true, ink_weight, work, profile);
  eng_block_free(at, work);
  return m;
}

void zr_free_cut_costs(const AllocatorTable* at, CutCostMap* map) {
  if (!at || !map) return;
  if (map->shift) eng_block_free(at, map->shift);
  eng_block_free(at, map->block);
}

int32_t zr_find_cut_path(CutCostMap* map, int32_t left_column, const int16_t* left_limit, int32_t right_column,
                         const int16_t* right_limit, int16_t* path_a, int16_t* path_b, int32_t* max_a,
                         int32_t* min_b) {
  const int32_t rows = map->rows, width = map->width, margin = map->margin;
  int32_t lim_l[kCutMaxRows], lim_r[kCutMaxRows], a_path[kCutMaxRows], b_path[kCutMaxRows];
  int32_t a = left_column, b = right_column;
  for (int32_t y = 0; y < rows; ++y) {
    lim_l[y] = left_limit[y];
    lim_r[y] = right_limit[y];
    if (map->shift) {
      lim_l[y] += map->shift[y];
      lim_r[y] += map->shift[y];
      if (lim_l[y] < 0) lim_l[y] = 0;
      if (lim_r[y] > width) lim_r[y] = width;
      if (y == 0 || lim_l[y] < a) a = lim_l[y];
      if (y == 0 || lim_r[y] > b) b = lim_r[y];
    }
  }
  for (;;) {
    if (b - a <= 2 * margin || 4 * (b - a) < rows) return 0;
    int32_t kind, c1, c2;
    if (!zr_pick_cut_column(map, a, b, &kind, &c1, &c2)) return 0;
    trace_path(map, kind, c1, a_path);
    trace_path(map, kind, c2, b_path);
    int32_t lmin = width, lmax = -1, rmin = width, rmax = -1;
    for (int32_t y = 0; y < rows; ++y) {
      auto clamp = [&](int32_t v) { return v < lim_l[y] ? lim_l[y] : (v > lim_r[y] ? lim_r[y] : v); };
      a_path[y] = clamp(a_path[y]);
      b_path[y] = clamp(b_path[y]);
      for (int32_t x = lim_l[y]; x < a_path[y]; ++x)
        if (map_black(map, y, x)) {
          if (x < lmin) lmin = x;
          if (x > lmax) lmax = x;
        }
      for (int32_t x = b_path[y]; x < lim_r[y]; ++x)
        if (map_black(map, y, x)) {
          if (x < rmin) rmin = x;
          if (x > rmax) rmax = x;
        }
    }
    if (lmax < 0 || rmax < 0) continue;
    const int32_t overlap = lmax - rmin;
    if (lmax - lmin + 1 >= margin && rmax - rmin + 1 >= margin && overlap < rmin - lmin && overlap < rmax - lmax)
      break;
  }
  if (map->shift) {
    // Back to the piece's own columns, then pulled tight against the ink on both sides.
    auto black = [&](int32_t y, int32_t x) { return map_black(map, y, x + map->shift[y]); };
    for (int32_t y = 0; y < rows; ++y) {
      a_path[y] -= map->shift[y];
      b_path[y] -= map->shift[y];
    }
    int32_t h = a_path[0], g = b_path[0];
    for (int32_t y = 1; y < rows; ++y) {
      if (a_path[y] < h) h = a_path[y];
      if (b_path[y] > g) g = b_path[y];
    }
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = a_path[y] - 1; x >= h; --x)
        if (black(y, x)) {
          h = x;
          break;
        }
    for (int32_t y = 0; y < rows; ++y)
      if (a_path[y] > h + 1) a_path[y] = h + 1;
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = b_path[y]; x < g; ++x)
        if (black(y, x)) {
          g = x;
          break;
        }
    for (int32_t y = 0; y < rows; ++y)
      if (b_path[y] < g) b_path[y] = g;
  }
  int32_t amax = a_path[0], bmin = b_path[0];
  for (int32_t y = 0; y < rows; ++y) {
    path_a[y] = static_cast<int16_t>(a_path[y]);
    path_b[y] = static_cast<int16_t>(b_path[y]);
    if (a_path[y] > amax) amax = a_path[y];
    if (b_path[y] < bmin) bmin = b_path[y];
  }
  *max_a = amax;
  *min_b = bmin;
  return 1;
}
