/*
 * Builds a map of binarisation thresholds, one byte for each cell of 4 x 4 pixels, from the grey
 * rows of a rectangle. Rows come from a stream into a ring of three, each row adds its edge
 * statistics to its cells, and once three cell rows are gathered the middle one gets its
 * thresholds. Two maps are kept, one holding edge thresholds alone and one that also marks flat
 * dark cells; both have their gaps filled and the larger value of each cell is returned.
 * Throughout, 0 means a cell still open.
 */
#include "engine/bits/threshold_map.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <initializer_list>

static inline int32_t min3(int32_t a, int32_t b, int32_t c) {
  int32_t m = a < b ? a : b;
  return m < c ? m : c;
}
static inline int32_t max3(int32_t a, int32_t b, int32_t c) {
  int32_t m = a > b ? a : b;
  return m > c ? m : c;
}

// Adds one image row to its cells, with u, c and d the rows above, at and below. It only
// accumulates, so the caller zeroes stats, (w + 3) / 4 entries, before a cell's first row.
void bin_cell_stats_row(uint8_t gradient, uint8_t contrast, const uint8_t* u, const uint8_t* c, const uint8_t* d,
                        int32_t w, BinCellStats* stats) {
  if (w <= 0) return;
  stats[0].grey += c[0];
  if (w == 1) return;
  // The end pixels lack a neighbour on one side, so they add their grey and never count as edges.
  // The return for w == 1 keeps a lone pixel from being added twice.
  stats[(w - 1) >> 2].grey += c[w - 1];
  // Each gradient below is a sum of three pixels less a sum of three, so the limit is tripled to
  // match. With gradient 10 the limit is 30, and an upright edge from 100 to 112 gives horiz = 36
  // and passes.
  const int32_t g = 3 * static_cast<int32_t>(gradient);
  const int32_t need = contrast;
  // Pixel x of the row's inner ones: its grey, and when its 3 x 3 neighbourhood spans the
  // contrast and one of its four gradients reaches the gradient, its neighbourhood's
  // least and largest value.
  auto pixel = [&](int32_t x) {
    BinCellStats& cell = stats[x >> 2];
    cell.grey += c[x];
    const int32_t mn = min3(min3(u[x - 1], c[x - 1], d[x - 1]), min3(u[x], c[x], d[x]), min3(u[x + 1], c[x + 1], d[x + 1]));
    const int32_t mx = max3(max3(u[x - 1], c[x - 1], d[x - 1]), max3(u[x], c[x], d[x]), max3(u[x + 1], c[x + 1], d[x + 1]));
    if (mx - mn < need) return;
    const int32_t horiz = (u[x + 1] + c[x + 1] + d[x + 1]) - (u[x - 1] + c[x - 1] + d[x - 1]);
    const int32_t vert = (d[x - 1] + d[x] + d[x + 1]) - (u[x - 1] + u[x] + u[x + 1]);
    const int32_t diag = (c[x + 1] + d[x] + d[x + 1]) - (u[x - 1] + u[x] + c[x - 1]);
    const int32_t anti = (u[x] + u[x + 1] + c[x + 1]) - (c[x - 1] + d[x - 1] + d[x]);
    if (std::abs(horiz) >= g || std::abs(vert) >= g || std::abs(diag) >= g || std::abs(anti) >= g) {
      cell.sum_min += mn;
      cell.sum_max += mx;
      cell.sq_min += mn * mn;
      cell.sq_max += mx * mx;
      cell.count += 1;
    }
  };
  int32_t x = 1;
#if defined(__SSE2__)
  // Most of a page is flat: sixteen pixels at a time (four whole cells) whose neighbourhoods
  // all span less than the contrast add only their greys.
  for (; x < 4 && x < w - 1; ++x) pixel(x);
  // SSE2 compares bytes only as signed; flipping the top bit maps 0..255 to -128..127 in the same
  // order.
  const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
  const __m128i span = _mm_set1_epi8(static_cast<char>(need > 255 ? 255 : need));
  auto at = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // The loads at x + 1 reach pixel x + 16, which must still lie in the row. Since x starts at 4
  // and moves by 16, each block covers four whole cells.
  for (; x + 16 < w; x += 16) {
    const __m128i lo = _mm_min_epu8(_mm_min_epu8(_mm_min_epu8(at(u + x - 1), at(c + x - 1)), _mm_min_epu8(at(d + x - 1), at(u + x))),
                                    _mm_min_epu8(_mm_min_epu8(at(c + x), at(d + x)), _mm_min_epu8(_mm_min_epu8(at(u + x + 1), at(c + x + 1)), at(d + x + 1))));
    const __m128i hi = _mm_max_epu8(_mm_max_epu8(_mm_max_epu8(at(u + x - 1), at(c + x - 1)), _mm_max_epu8(at(d + x - 1), at(u + x))),
                                    _mm_max_epu8(_mm_max_epu8(at(c + x), at(d + x)), _mm_max_epu8(_mm_max_epu8(at(u + x + 1), at(c + x + 1)), at(d + x + 1))));
    // Spans of need or more, compared as signed bytes after the bias (need <= 255).
    const __m128i wide = _mm_cmpgt_epi8(_mm_xor_si128(_mm_sub_epi8(hi, lo), bias), _mm_xor_si128(_mm_sub_epi8(span, _mm_set1_epi8(1)), bias));
    // With need 0 the subtraction of 1 wraps to 255 and no span would compare as wide, though
    // pixel() then rejects nothing for its span; such blocks must go pixel by pixel.
    if (need > 0 && _mm_movemask_epi8(wide) == 0) {
      for (int32_t k = 0; k < 16; k += 4)
        stats[(x + k) >> 2].grey += c[x + k] + c[x + k + 1] + c[x + k + 2] + c[x + k + 3];
      continue;
    }
    for (int32_t k = 0; k < 16; ++k) pixel(x + k);
  }
#endif
  for (; x < w - 1; ++x) pixel(x);
}

// Computes the inner cells of one cell row; the first and last cell are left as they are, having
// no neighbour on one side. A cell without edge pixels stays open in a, and gets dark_level in b
// when its 16 pixels average no more than that.
void bin_cell_thresholds(uint8_t dark_level, int8_t deviation, const BinCellStats* above, const BinCellStats* at,
                         const BinCellStats* below, int32_t t, uint8_t* a, uint8_t* b) {
  const double f = deviation / 128.0;
  for (int32_t j = 1; j < t - 1; ++j) {
    if (at[j].count == 0) {
      if (at[j].grey <= 16 * static_cast<int32_t>(dark_level)) b[j] = dark_level;
      continue;
    }
    // Sums over 3 x 3 cells cover at most 144 pixels, so n * qmin and smin * smin stay within 144
    // * 144 * 255 * 255, about 1.35e9, which fits 32 bits.
    int32_t n = 0, smin = 0, smax = 0, qmin = 0, qmax = 0, grey = 0;
    for (const BinCellStats* row : {above, at, below}) {
      for (int32_t k = j - 1; k <= j + 1; ++k) {
        n += row[k].count;
        smin += row[k].sum_min;
        smax += row[k].sum_max;
        qmin += row[k].sq_min;
        qmax += row[k].sq_max;
        grey += row[k].grey;
      }
    }
    // Eight or fewer edge pixels around the cell give no threshold; it stays open in both maps for
    // the fill.
    if (n <= 8) continue;
    const int32_t mid = (smin + smax) / (2 * n);
    // The spreads of the minima and maxima; the standard square root serves.
    const double dmin = std::sqrt(static_cast<double>(n * qmin - smin * smin));
    // Each root is n times the standard deviation, on the same scale as the sums, so one division
    // by 2 * n serves for all. Five minima of 40 and five of 60 give n = 10, smin = 500, qmin =
    // 26000 and a root of 100, a deviation of 10; with f = 0.5 the sum moves by 50, the mean by 5.
    const double dmax = std::sqrt(static_cast<double>(n * qmax - smax * smax));
    int32_t value;
    if (grey / 16 > mid) {
      value = (static_cast<int32_t>(smin + f * dmin) + static_cast<int32_t>(smax + f * dmax)) / (2 * n);
      if (value > 255) value = 255;
    } else {
      value = (static_cast<int32_t>(smin - f * dmin) + static_cast<int32_t>(smax - f * dmax)) / (2 * n);
      if (value < 0) value = 0;
    }
    a[j] = static_cast<uint8_t>(value);
    b[j] = static_cast<uint8_t>(value);
  }
}

static inline uint8_t min_u8(uint8_t a, uint8_t b) { return a < b ? a : b; }

// Gives every open cell a nonzero value taken from its surroundings, leaving known thresholds
// unchanged. A map with no threshold at all stays zero and still counts as success.
int32_t bin_fill_threshold_map(BinAllocFn alloc, BinFreeFn free, uint8_t* map, int32_t t, int32_t m) {
  if (!map || t <= 0 || m <= 0) return -1;
  const size_t cells = static_cast<size_t>(t) * static_cast<size_t>(m);
  bool any = false;
  for (size_t i = 0; i < cells && !any; ++i) any = map[i] != 0;
  if (!any) return 0;
  uint8_t* copy = static_cast<uint8_t*>(alloc(static_cast<uint32_t>(cells)));
  if (!copy) return -1;
  auto at = [t](uint8_t* p, int32_t row, int32_t col) -> uint8_t& {
    return p[static_cast<size_t>(row) * static_cast<size_t>(t) + static_cast<size_t>(col)];
  };

  // Open cells of the inner rows take the largest threshold around them.
  std::memcpy(copy, map, cells);
  // Neighbours are read from the copy, so a cell filled here does not feed the next one and
  // thresholds spread by one cell only.
  for (int32_t row = 1; row < m - 1; ++row) {
    for (int32_t col = 0; col < t; ++col) {
      if (at(map, row, col) != 0) continue;
      uint8_t best = 0;
      for (int32_t r = row - 1; r <= row + 1; ++r)
        for (int32_t k = col - 1; k <= col + 1; ++k)
          if (k >= 0 && k < t && at(copy, r, k) > best) best = at(copy, r, k);
      at(map, row, col) = best;
    }
  }

  // The cells still open take the smallest threshold reachable in two sweeps.
  std::memcpy(copy, map, cells);
  // The copy now marks which cells are still open; in the map they start at 255 so that any
  // threshold met is smaller or equal.
  for (size_t i = 0; i < cells; ++i)
    if (copy[i] == 0) map[i] = 255;
  // This sweep carries values right and down, the next one left and up. A single row 0 0 90 0 0 50
  // 0 becomes 255 255 90 90 90 50 50 here, then 90 90 90 50 50 50 50 after the second.
  for (int32_t row = 0; row < m; ++row) {
    for (int32_t col = 0; col < t; ++col) {
      if (at(copy, row, col) != 0) continue;
      uint8_t& v = at(map, row, col);
      if (row == 0) {
        if (col > 0) v = min_u8(v, at(map, 0, col - 1));
      } else if (col == 0) {
        v = min_u8(v, at(map, row - 1, 0));
      } else {
        v = min_u8(min_u8(v, at(map, row, col - 1)), min_u8(at(map, row - 1, col), at(map, row - 1, col - 1)));
      }
    }
  }
  for (int32_t row = m - 1; row >= 0; --row) {
    for (int32_t col = t - 1; col >= 0; --col) {
      if (at(copy, row, col) != 0) continue;
      uint8_t& v = at(map, row, col);
      if (row == m - 1) {
        if (col < t - 1) v = min_u8(v, at(map, row, col + 1));
      } else if (col == t - 1) {
        v = min_u8(v, at(map, row + 1, col));
      } else {
        v = min_u8(min_u8(v, at(map, row, col + 1)), min_u8(at(map, row + 1, col), at(map, row + 1, col + 1)));
      }
    }
  }
  free(copy);
  return 0;
}

// The map from raw (smoothing 0) or smoothed rows.
static int32_t build_map(BinAllocFn alloc, BinFreeFn free, uint8_t smoothing, uint8_t clip, uint8_t gradient,
                         uint8_t contrast, uint8_t dark_level, int8_t deviation, BinRowReader read_row, void* source,
                         int32_t type, int32_t row_length, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         uint8_t** out_map) {
  if (!out_map) return -1;
  *out_map = nullptr;
  if (!alloc || !free || !read_row || !bin_rect_valid(type, row_length, x0, x1, y0, y1)) return -1;
  const int32_t w = x1 - x0, h = y1 - y0;
  const int32_t t = (w + 3) / 4, m = (h + 3) / 4;
  const uint64_t cells = static_cast<uint64_t>(t) * static_cast<uint64_t>(m);
  uint8_t* a = static_cast<uint8_t*>(bin_alloc_checked(alloc, cells));
  uint8_t* b = a ? static_cast<uint8_t*>(bin_alloc_checked(alloc, cells)) : nullptr;
  if (!b) {
    if (a) free(a);
    return -1;
  }
  std::memset(a, 0, static_cast<size_t>(cells));
  std::memset(b, 0, static_cast<size_t>(cells));

  // Cell rows 0..k-1 are accumulated and rows 1..k-2 computed; the last accumulated
  // image row needs one row below it (two source rows below it when smoothed).
  const int32_t k = smoothing ? (h - 2) / 4 : (h - 1) / 4;
  int32_t result = 0;
  // Fewer than three cell rows or columns leave no inner cell, so the map is returned all zero,
  // with success.
  if (k > 2 && t >= 3) {
    BinRowStream st;
    // Cleared first because the close below also runs when rows could not be allocated and the
    // stream was never opened.
    std::memset(&st, 0, sizeof(st));
    BinCellStats* stats =
        static_cast<BinCellStats*>(bin_alloc_checked(alloc, 3ull * sizeof(BinCellStats) * static_cast<uint64_t>(t)));
    uint8_t* rows = stats ? static_cast<uint8_t*>(bin_alloc_checked(alloc, 3ull * static_cast<uint64_t>(w))) : nullptr;
    if (!rows || bin_stream_open(&st, alloc, free, read_row, source, type, row_length, x0, x1, y0, y1, clip,
                                 smoothing) < 0) {
      result = -1;
    } else {
      uint8_t* ring[3] = {rows, rows + w, rows + 2 * w};  // above, at, below
      auto fetch = [&](uint8_t* dst) {
        const uint8_t* g = bin_stream_next(&st);
        if (!g) return false;
        std::memcpy(dst, g, static_cast<size_t>(w));
        return true;
      };
      // Image row 0 is its own upper neighbour.
      bool ok = fetch(ring[1]) && fetch(ring[2]);
      if (ok) std::memcpy(ring[0], ring[1], static_cast<size_t>(w));
      int32_t y = 0;
      for (int32_t cell_row = 0; ok && cell_row < k; ++cell_row) {
        // Three slots are reused in turn. At cell_row 4 the current statistics are in slot 1,
        // while rows 2 and 3 are still in slots 2 and 0.
        BinCellStats* cur = stats + (cell_row % 3) * t;
        std::memset(cur, 0, sizeof(BinCellStats) * static_cast<size_t>(t));
        for (int32_t i = 0; i < 4 && ok; ++i, ++y) {
          // Row 0 and its neighbours are already in the ring; each later row turns the ring by one
          // and reads the row below into the buffer of the oldest.
          if (y > 0) {
            uint8_t* oldest = ring[0];
            ring[0] = ring[1];
            ring[1] = ring[2];
            ring[2] = oldest;
            ok = fetch(ring[2]);
            if (!ok) break;
          }
          bin_cell_stats_row(gradient, contrast, ring[0], ring[1], ring[2], w, cur);
        }
        if (ok && cell_row >= 2) {
          const int32_t mid = cell_row - 1;
          bin_cell_thresholds(dark_level, deviation, stats + ((mid - 1) % 3) * t, stats + (mid % 3) * t, cur, t,
                              a + static_cast<size_t>(mid) * t, b + static_cast<size_t>(mid) * t);
        }
      }
      if (!ok) result = -1;
    }
    bin_stream_close(&st);
    if (rows) free(rows);
    if (stats) free(stats);
  }

  // The maps are filled before they are combined, so the dark levels in b spread to open cells
  // without changing what a spreads.
  if (result == 0 && (bin_fill_threshold_map(alloc, free, a, t, m) < 0 || bin_fill_threshold_map(alloc, free, b, t, m) < 0))
    result = -1;
  if (result == 0)
    for (uint64_t i = 0; i < cells; ++i)
      if (b[i] > a[i]) a[i] = b[i];
  free(b);
  if (result < 0) {
    free(a);
    return -1;
  }
  *out_map = a;
  return 0;
}

// On success the caller owns *out_map, (w + 3) / 4 by (h + 3) / 4 bytes, and releases it with the
// same free; on failure it is null if out_map was given.
int32_t bin_threshold_map(BinAllocFn alloc, BinFreeFn free, uint8_t clip, uint8_t gradient, uint8_t contrast,
                          uint8_t dark_level, int8_t deviation, BinRowReader read_row, void* source, int32_t type,
                          int32_t row_length, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t** out_map) {
  return build_map(alloc, free, 0, clip, gradient, contrast, dark_level, deviation, read_row, source, type,
                   row_length, x0, x1, y0, y1, out_map);
}

// A smoothing of 0 gives the same map as bin_threshold_map.
int32_t bin_threshold_map_smoothed(BinAllocFn alloc, BinFreeFn free, uint8_t smoothing, uint8_t clip,
                                   uint8_t gradient, uint8_t contrast, uint8_t dark_level, int8_t deviation,
                                   BinRowReader read_row, void* source, int32_t type, int32_t row_length,
                                   int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t** out_map) {
  return build_map(alloc, free, smoothing, clip, gradient, contrast, dark_level, deviation, read_row, source, type,
                   row_length, x0, x1, y0, y1, out_map);
}
