// Binarisation around screens and dark bands: screened blocks smoothed to tints (unless
// they hold no text), the standard adaptive conversion of the result, and turned polarity
// in bands of dark flat ground; and the grey page with dithered text smoothed (see
// ground_binarize.h).
#include "engine/bits/ground_binarize.h"

#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/bits/binarize.h"

namespace {

constexpr uint8_t kScreen = 1, kDither = 2, kDitherWeak = 3;  // block kinds
constexpr int32_t kBlock = 16;        // screen detection block side
constexpr int32_t kDotMargin = 40;    // a dot differs from its four neighbours by more than this
constexpr int32_t kScreenDots = 12;   // repeating dots of a screened block (of 256 pixels)
constexpr int32_t kDotReach = 5;      // dots of a screen lie this close across and down
constexpr int32_t kScreenSpread = 4;  // rows and columns of the block that hold dots
constexpr int32_t kScreenCover = 10;  // 4 x 4 squares of the block (of 16) that hold dots
constexpr int32_t kScreenNeighbours = 3;  // screened blocks around a screened block
// Dithered text: strokes drawn as ink dots among paper (or with paper holes) show as dots
// of full contrast, many of them and most of the block's ink.
constexpr int32_t kDitherMargin = 96;     // a sharp dot differs from its neighbours by more than this
constexpr int32_t kDitherDots = 24;       // sharp dots of a dithered block (of 256 pixels)
constexpr int32_t kDitherWeakDots = 8;    // dots of a block joining dithered text it touches
constexpr int32_t kDitherInk = 3;         // at most this many ink pixels per dot
constexpr int32_t kDitherNeighbours = 2;  // dithered blocks around a dithered block
constexpr int32_t kInkedBlock = 8;        // ink pixels of a block that holds text
constexpr int32_t kDitherPageShare = 20;  // dithered blocks, 1 in this many inked ones: dithered page
constexpr int32_t kPaperMargin = 8;   // greys this close to the paper level are paper
constexpr uint64_t kScreenText = 64;  // pixels a clear step below its tint that show a screen holds text
constexpr int32_t kCell = 8;          // side of the cells that find dark bands
constexpr int32_t kContrast = 48;     // a clear step of grey: text below a tint; twice a band's least level step
constexpr int32_t kDarkShare = 80;    // dark ground: cell mean below this share (%) of the paper
constexpr double kFlatCell = 24;      // deviation of a flat cell
constexpr int32_t kBandCells = 24;    // smallest dark band, in cells
constexpr int32_t kBandSide = 3;      // and its smallest height and width in cells
constexpr int32_t kBandEdge = 60;     // share (%) of dark cells along a band's top and bottom rows
constexpr int32_t kBandAspect = 3;    // a band is this many times wider than tall
constexpr int32_t kBandGapAcross = 3;  // light cells a band's row may hold between dark ones

// A block from the caller's allocator, released at scope end.
template <typename T>
struct Buffer {
  BinFreeFn release;
  T* p;
  Buffer(BinAllocFn alloc, BinFreeFn f, uint64_t count)
      : release(f), p(static_cast<T*>(bin_alloc_checked(alloc, count * sizeof(T)))) {
    if (p) std::memset(p, 0, static_cast<size_t>(count * sizeof(T)));
  }
  ~Buffer() {
    if (p) release(p);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
};

inline int32_t min4(int32_t a, int32_t b, int32_t c, int32_t d) {
  const int32_t x = a < b ? a : b, y = c < d ? c : d;
  return x < y ? x : y;
}
inline int32_t max4(int32_t a, int32_t b, int32_t c, int32_t d) {
  const int32_t x = a > b ? a : b, y = c > d ? c : d;
  return x > y ? x : y;
}

inline int32_t popcount16(uint32_t v) {
  int32_t n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

// Calls f with the values of the blocks around (bx, by) in a bw x bh map, the block itself
// included when `self` is set.
template <typename F>
void around(const uint8_t* map, int32_t bw, int32_t bh, int32_t bx, int32_t by, bool self, F f) {
  for (int32_t dy = -1; dy <= 1; ++dy)
    for (int32_t dx = -1; dx <= 1; ++dx) {
      const int32_t nx = bx + dx, ny = by + dy;
      if ((self || dx || dy) && nx >= 0 && ny >= 0 && nx < bw && ny < bh) f(map[ny * bw + nx]);
    }
}

// Pixels of block (bx, by) darker than mid grey.
int32_t ink_pixels(const uint8_t* g, int32_t w, int32_t h, int32_t bx, int32_t by) {
  const int32_t y1 = (by + 1) * kBlock < h ? (by + 1) * kBlock : h;
  const int32_t x1 = (bx + 1) * kBlock < w ? (bx + 1) * kBlock : w;
  int32_t n = 0;
  for (int32_t y = by * kBlock; y < y1; ++y)
    for (int32_t x = bx * kBlock; x < x1; ++x) n += g[static_cast<size_t>(y) * static_cast<size_t>(w) + x] < 128;
  return n;
}

// The dots of row y (0 outside the page and on its two outer rows and columns): 1 where
// the pixel steps away from its four neighbours at distance one or at distance two by more
// than kDotMargin, 2 where by more than kDitherMargin (full ink among paper, or paper among
// ink). Only a step above zero matters, so each difference is taken saturated at zero.
void dot_row(const uint8_t* g, int32_t w, int32_t h, int32_t y, uint8_t* out) {
  const size_t stride = static_cast<size_t>(w);
  std::memset(out, 0, stride);
  if (y < 2 || y >= h - 2) return;
  const uint8_t* c = g + static_cast<size_t>(y) * stride;
  const uint8_t *u1 = c - stride, *d1 = c + stride, *u2 = c - 2 * stride, *d2 = c + 2 * stride;
  int32_t x = 2;
#if defined(__SSE2__)
  const __m128i one = _mm_set1_epi8(1), dot = _mm_set1_epi8(kDotMargin), sharp = _mm_set1_epi8(kDitherMargin);
  auto at = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  for (; x + 16 <= w - 2; x += 16) {
    const __m128i p = at(c + x);
    const __m128i l1 = at(c + x - 1), r1 = at(c + x + 1), a1 = at(u1 + x), b1 = at(d1 + x);
    const __m128i l2 = at(c + x - 2), r2 = at(c + x + 2), a2 = at(u2 + x), b2 = at(d2 + x);
    const __m128i lo1 = _mm_min_epu8(_mm_min_epu8(l1, r1), _mm_min_epu8(a1, b1));
    const __m128i hi1 = _mm_max_epu8(_mm_max_epu8(l1, r1), _mm_max_epu8(a1, b1));
    const __m128i lo2 = _mm_min_epu8(_mm_min_epu8(l2, r2), _mm_min_epu8(a2, b2));
    const __m128i hi2 = _mm_max_epu8(_mm_max_epu8(l2, r2), _mm_max_epu8(a2, b2));
    const __m128i step = _mm_max_epu8(_mm_max_epu8(_mm_subs_epu8(lo1, p), _mm_subs_epu8(p, hi1)),
                                      _mm_max_epu8(_mm_subs_epu8(lo2, p), _mm_subs_epu8(p, hi2)));
    const __m128i v = _mm_add_epi8(_mm_min_epu8(_mm_subs_epu8(step, dot), one), _mm_min_epu8(_mm_subs_epu8(step, sharp), one));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v);
  }
#endif
  for (; x < w - 2; ++x) {
    const int32_t p = c[x];
    const int32_t lo1 = min4(c[x - 1], c[x + 1], u1[x], d1[x]), hi1 = max4(c[x - 1], c[x + 1], u1[x], d1[x]);
    const int32_t lo2 = min4(c[x - 2], c[x + 2], u2[x], d2[x]), hi2 = max4(c[x - 2], c[x + 2], u2[x], d2[x]);
    const int32_t step = max4(lo1 - p, p - hi1, lo2 - p, p - hi2);
    out[x] = step > kDitherMargin ? 2 : step > kDotMargin ? 1 : 0;
  }
}

// The work area of find_screens for a page `w` pixels wide: the dot band (kBlock +
// 2 kDotReach rows), a row's running dot count, the dot counts down each column and the
// tallies of a block row's blocks.
struct BlockTally {
  int32_t dots, any_dots, sharp;
  uint32_t rows, cols, quarters;
};
uint64_t screen_work_bytes(int32_t w) {
  const uint64_t side = kBlock + 2 * kDotReach, uw = static_cast<uint64_t>(w);
  return side * uw + 4 * (uw + 1) + uw + sizeof(BlockTally) * ((uw + kBlock - 1) / kBlock) + 16;
}

// Per block, 1 where the block is of the kind asked for, else 0. Screened (kScreen): dots
// at distance one or two, spread over the block's rows and columns; a dot-rich block with
// few screened neighbours is left plain (thin diagonal strokes and dotted rules make dots
// too). Dithered text (kDither): many sharp dots that make up most of the block's ink, among
// other dotted blocks, and spreading into the more faintly dotted blocks they touch. The
// blocks found are then widened by one block. `work` holds screen_work_bytes(w); for
// dithered text `area` receives the screened blocks (widened), which it stays out of.
//
// A dot's neighbours within kDotReach across and down are counted from a running count
// along its row and a count down its column kept as the row moves down the block row, so
// each pixel is visited a fixed number of times whatever the dots around it.
void find_screens(const uint8_t* g, int32_t w, int32_t h, int32_t bw, int32_t bh, uint8_t kind, uint8_t* radius,
                  uint8_t* tmp, uint8_t* work, uint8_t* area = nullptr) {
  const size_t stride = static_cast<size_t>(w);
  constexpr int32_t kSide = kBlock + 2 * kDotReach;
  uint8_t* dots_band = work;
  int32_t* run = reinterpret_cast<int32_t*>(work + ((kSide * stride + 3) & ~size_t(3)));  // w + 1 prefix counts
  uint8_t* down = reinterpret_cast<uint8_t*>(run + stride + 1);                              // w column counts
  BlockTally* tally = reinterpret_cast<BlockTally*>(down + ((stride + 7) & ~size_t(7)));      // bw tallies
  for (int32_t by = 0; by < bh; ++by) {
    // The dots of the block row and a margin of kDotReach rows above and below; columns
    // outside the page read as no dot. The band's last 2 kDotReach rows are the next block
    // row's first ones.
    const int32_t oy = by * kBlock - kDotReach;
    int32_t j = 0;
    if (by > 0) {
      std::memmove(dots_band, dots_band + static_cast<size_t>(kBlock) * stride, static_cast<size_t>(kSide - kBlock) * stride);
      j = kSide - kBlock;
    }
    for (; j < kSide; ++j) dot_row(g, w, h, oy + j, dots_band + static_cast<size_t>(j) * stride);
    // A screen repeats across and down: count the block's dots with another dot near
    // them in their row and in their column (a dotted rule repeats in one direction,
    // the dots of a word's thin strokes in neither). And it covers the block: dots in
    // most of its 4 x 4 squares (dithered text leaves the paper between strokes bare).
    std::memset(tally, 0, sizeof(BlockTally) * static_cast<size_t>(bw));
    // Dots down each column over the rows within kDotReach of the block row's first row.
    std::memset(down, 0, stride);
    for (int32_t j = 0; j <= 2 * kDotReach; ++j) {
      const uint8_t* row = dots_band + static_cast<size_t>(j) * stride;
      for (int32_t x = 0; x < w; ++x) down[x] = static_cast<uint8_t>(down[x] + (row[x] != 0));
    }
    for (int32_t j = kDotReach; j < kDotReach + kBlock; ++j) {
      const uint8_t* row = dots_band + static_cast<size_t>(j) * stride;
      if (j > kDotReach) {
        const uint8_t* in = row + kDotReach * stride;
        const uint8_t* gone = row - static_cast<size_t>(kDotReach + 1) * stride;
        for (int32_t x = 0; x < w; ++x) down[x] = static_cast<uint8_t>(down[x] + (in[x] != 0) - (gone[x] != 0));
      }
      run[0] = 0;
      for (int32_t x = 0; x < w; ++x) run[x + 1] = run[x] + (row[x] != 0);
      const int32_t jj = j - kDotReach;
      for (int32_t x = 0; x < w; ++x) {
        if (!row[x]) continue;
        BlockTally& t = tally[x / kBlock];
        const int32_t i = x % kBlock;
        ++t.any_dots;
        t.sharp += row[x] == 2;
        t.quarters |= 1u << (jj / 4 * 4 + i / 4);
        const int32_t a = x - kDotReach > 0 ? x - kDotReach : 0, b = x + kDotReach < w - 1 ? x + kDotReach : w - 1;
        if (run[b + 1] - run[a] <= 1 || down[x] <= 1) continue;
        ++t.dots;
        t.rows |= 1u << jj;
        t.cols |= 1u << i;
      }
    }
    for (int32_t bx = 0; bx < bw; ++bx) {
      const BlockTally& t = tally[bx];
      uint8_t r = 0;
      if (t.dots >= kScreenDots && popcount16(t.rows) >= kScreenSpread && popcount16(t.cols) >= kScreenSpread &&
          popcount16(t.quarters) >= kScreenCover)
        r = kScreen;
      else if (t.sharp >= kDitherDots && ink_pixels(g, w, h, bx, by) <= kDitherInk * t.sharp)
        r = kDither;
      else if (t.any_dots >= kDitherWeakDots && ink_pixels(g, w, h, bx, by) <= kDitherInk * t.any_dots)
        r = kDitherWeak;
      tmp[by * bw + bx] = r;
    }
  }
  const size_t n = static_cast<size_t>(bw) * static_cast<size_t>(bh);
  // Screened blocks are kept among screened neighbours (a screen covers an area; dots in a
  // word do not), then widened by one block.
  auto widen = [&](uint8_t* map, uint8_t* scratch) {
    std::memcpy(scratch, map, n);
    for (int32_t by = 0; by < bh; ++by)
      for (int32_t bx = 0; bx < bw; ++bx) {
        uint8_t r = 0;
        around(scratch, bw, bh, bx, by, true, [&](uint8_t v) { r = v > r ? v : r; });
        map[by * bw + bx] = r;
      }
  };
  uint8_t* screens = kind == kScreen ? radius : area;
  for (int32_t by = 0; by < bh; ++by)
    for (int32_t bx = 0; bx < bw; ++bx) {
      int32_t near = 0;
      around(tmp, bw, bh, bx, by, false, [&](uint8_t v) { near += v == kScreen; });
      screens[by * bw + bx] = tmp[by * bw + bx] == kScreen && near >= kScreenNeighbours;
    }
  if (kind == kScreen) {
    widen(radius, tmp);
    return;
  }
  // Dithered blocks are kept among other dithered blocks (a line of text runs across
  // blocks), more of them than screened ones (text on a screen makes dots among the
  // screen's), and spread into the blocks of fainter dots that touch them (lighter or
  // sparser letters); then widened.
  for (int32_t by = 0; by < bh; ++by)
    for (int32_t bx = 0; bx < bw; ++bx) {
      int32_t near = 0, screened = 0;
      around(tmp, bw, bh, bx, by, false, [&](uint8_t v) { near += v == kDither || v == kDitherWeak; });
      around(area, bw, bh, bx, by, false, [&](uint8_t v) { screened += v; });
      const int32_t b = by * bw + bx;
      radius[b] = tmp[b] == kDither && near >= kDitherNeighbours && near > screened;
    }
  for (bool grown = true; grown;) {
    grown = false;
    for (int32_t by = 0; by < bh; ++by)
      for (int32_t bx = 0; bx < bw; ++bx) {
        const int32_t b = by * bw + bx;
        if (radius[b] || tmp[b] != kDitherWeak) continue;
        bool touch = false;
        around(radius, bw, bh, bx, by, false, [&](uint8_t v) { touch = touch || v; });
        if (touch) radius[b] = 1, grown = true;
      }
  }
  widen(area, tmp);
  widen(radius, tmp);
}

// Box mean of radius r around (x, y) over the rows in `rows` (row y at rows[y - top]),
// the window cut at the page's edges.
inline uint8_t box_mean(const uint8_t* const* rows, int32_t top, int32_t w, int32_t h, int32_t x, int32_t y,
                        int32_t r) {
  const int32_t ya = y - r > 0 ? y - r : 0, yb = y + r < h - 1 ? y + r : h - 1;
  const int32_t xa = x - r > 0 ? x - r : 0, xb = x + r < w - 1 ? x + r : w - 1;
  uint32_t sum = 0;
  for (int32_t yy = ya; yy <= yb; ++yy) {
    const uint8_t* row = rows[yy - top];
    for (int32_t xx = xa; xx <= xb; ++xx) sum += row[xx];
  }
  const uint32_t n = static_cast<uint32_t>((yb - ya + 1) * (xb - xa + 1));
  return static_cast<uint8_t>((sum + n / 2) / n);
}

// Smooths the screened blocks in place, one block row at a time: `keep` holds copies of
// the original rows the block row reads (two above, its own, two below).
void smooth_screens(uint8_t* g, int32_t w, int32_t h, int32_t bw, int32_t bh, const uint8_t* radius,
                    uint8_t* keep) {
  const size_t stride = static_cast<size_t>(w);
  const int32_t span = kBlock + 4;
  const uint8_t* rows[kBlock + 4];
  for (int32_t by = 0; by < bh; ++by) {
    bool any = false;
    for (int32_t bx = 0; bx < bw && !any; ++bx) any = radius[by * bw + bx] != 0;
    const int32_t y0 = by * kBlock, y1 = y0 + kBlock < h ? y0 + kBlock : h;
    // keep rows 0..1 hold rows y0-2, y0-1 (saved by the block row above, unsmoothed).
    const int32_t top = y0 - 2;
    for (int32_t y = y0; y < y1 + 2 && y < h; ++y)
      std::memcpy(keep + static_cast<size_t>(y - top) * stride, g + static_cast<size_t>(y) * stride, stride);
    for (int32_t i = 0; i < span; ++i) rows[i] = keep + static_cast<size_t>(i) * stride;
    if (any) {
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t bx = 0; bx < bw; ++bx) {
          const int32_t r = radius[by * bw + bx];
          if (!r) continue;
          const int32_t x1 = (bx + 1) * kBlock < w ? (bx + 1) * kBlock : w;
          uint8_t* out = g + static_cast<size_t>(y) * stride;
          for (int32_t x = bx * kBlock; x < x1; ++x) out[x] = box_mean(rows, top, w, h, x, y, r);
        }
    }
    // The last two original rows of this block row are the next one's rows above.
    if (y1 - y0 == kBlock)
      std::memmove(keep, keep + static_cast<size_t>(kBlock) * stride, 2 * stride);
  }
}

// Labels the 4-connected regions of dark cells (short gaps filled) and keeps those large
// and flat enough, and whose content is lighter than their ground, as dark bands:
// band[c] = the band's level and band_ground[c] its ground for their cells, 0 elsewhere.
// A region holds one ground: neighbouring cells join only when their grounds (a dark
// cell's mean; a filled gap's, that of the dark cells it joins) lie within a clear step,
// so that a black band beside a grey tint (a dark block next to a shaded box) makes two
// regions, each judged and thresholded on its own ground.
int32_t find_bands(BinAllocFn alloc, BinFreeFn free, const uint8_t* dark, const uint8_t* flat, const uint8_t* cmean,
                   const uint8_t* cmin, const uint8_t* cmax, int32_t cw, int32_t ch, uint8_t* band,
                   uint8_t* band_ground) {
  const size_t n = static_cast<size_t>(cw) * static_cast<size_t>(ch);
  Buffer<uint8_t> closed(alloc, free, n);
  Buffer<uint8_t> ground_of(alloc, free, n);
  Buffer<int32_t> stack(alloc, free, n), label(alloc, free, n);
  if (!closed.p || !ground_of.p || !stack.p || !label.p) return -1;
  // Dark cells, with short gaps between dark cells of one ground (the light text of a band)
  // filled: up to kBandGapAcross cells along a row, one cell down a column.
  std::memcpy(closed.p, dark, n);
  std::memcpy(ground_of.p, cmean, n);
  auto one_ground = [&](int32_t a, int32_t b) {
    return std::abs(static_cast<int32_t>(ground_of.p[a]) - static_cast<int32_t>(ground_of.p[b])) < kContrast;
  };
  auto fill = [&](int32_t c, int32_t a, int32_t b) {
    if (closed.p[c]) return;
    closed.p[c] = 1;
    ground_of.p[c] = static_cast<uint8_t>((cmean[a] + cmean[b] + 1) / 2);
  };
  for (int32_t y = 0; y < ch; ++y) {
    int32_t last = -1;  // the last dark cell of the row so far
    for (int32_t x = 0; x < cw; ++x) {
      const int32_t c = y * cw + x;
      if (!dark[c]) continue;
      if (last >= 0 && x - last - 1 <= kBandGapAcross && one_ground(y * cw + last, c))
        for (int32_t k = last + 1; k < x; ++k) fill(y * cw + k, y * cw + last, c);
      last = x;
    }
  }
  for (int32_t y = 1; y + 1 < ch; ++y)
    for (int32_t x = 0; x < cw; ++x) {
      const int32_t up = (y - 1) * cw + x, down = (y + 1) * cw + x;
      if (dark[up] && dark[down] && one_ground(up, down)) fill(y * cw + x, up, down);
    }
  std::memset(band, 0, n);
  std::memset(band_ground, 0, n);
  int32_t next_label = 0;
  for (size_t start = 0; start < n; ++start) {
    if (!closed.p[start] || label.p[start]) continue;
    const int32_t id = ++next_label;
    int32_t top = 0, cells = 0, flats = 0;
    int64_t ground_sum = 0;
    int32_t x0 = cw, x1 = -1, y0 = ch, y1 = -1;
    stack.p[top++] = static_cast<int32_t>(start);
    label.p[start] = id;
    while (top) {
      const int32_t c = stack.p[--top];
      const int32_t x = c % cw, y = c / cw;
      ++cells;
      if (dark[c]) {
        ++flats;
        ground_sum += cmean[c];
      }
      x0 = x < x0 ? x : x0, x1 = x > x1 ? x : x1, y0 = y < y0 ? y : y0, y1 = y > y1 ? y : y1;
      const int32_t nb[4] = {x > 0 ? c - 1 : -1, x + 1 < cw ? c + 1 : -1, y > 0 ? c - cw : -1,
                             y + 1 < ch ? c + cw : -1};
      for (int32_t k : nb)
        if (k >= 0 && closed.p[k] && !label.p[k] && one_ground(c, k)) {
          label.p[k] = id;
          stack.p[top++] = k;
        }
    }
    if (cells < kBandCells || y1 - y0 + 1 < kBandSide || x1 - x0 + 1 < kBandSide || 2 * flats < cells) continue;
    const int32_t ground = static_cast<int32_t>(ground_sum / flats);
    // A band's ground runs along its top and bottom edges (the margins around its text);
    // the strokes of large bold letters do not.
    int32_t edge = 0;
    for (int32_t x = x0; x <= x1; ++x) edge += dark[y0 * cw + x] + dark[y1 * cw + x];
    if (edge * 100 < kBandEdge * 2 * (x1 - x0 + 1)) continue;
    // A compact region (most of its box) takes its whole box, text cells included; a thin
    // one (a frame) only its own cells.
    const int32_t bw_cells = x1 - x0 + 1, bh_cells = y1 - y0 + 1;
    const bool compact = 2 * cells >= bw_cells * bh_cells;
    // A band is much wider than tall, or most of the page (a dark page); a dark patch of
    // another shape is a picture, a logo or a frame and keeps its look.
    if (bw_cells < kBandAspect * bh_cells && static_cast<size_t>(4 * cells) < n) continue;
    // Flat light cells in the box are paper around the band, not its text.
    auto member = [&](int32_t c) {
      return label.p[c] == id || (compact && !(flat[c] && !dark[c] && cmean[c] > ground + kContrast));
    };
    // Its content (the cells that are not ground) must stand out lighter than the ground,
    // not darker: then it is a dark band with light text.
    int64_t lighter = 0, darker = 0;
    int32_t lightest = 0;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const int32_t c = y * cw + x;
        if (!member(c)) continue;
        const bool inner = x > x0 && x < x1 && y > y0 && y < y1;
        if (inner && cmax[c] > lightest) lightest = cmax[c];
        if (dark[c]) continue;
        lighter += cmax[c] > ground ? cmax[c] - ground : 0;
        darker += cmin[c] < ground ? ground - cmin[c] : 0;
      }
    if (lighter < darker) continue;
    // The band's level: halfway from its ground to its lightest pixel inside (its edge cells
    // may hold paper rather than text).
    int32_t level = (ground + lightest + 1) / 2;
    if (level < ground + kContrast / 2) level = ground + kContrast / 2;
    if (level > 254) level = 254;
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x)
        if (member(y * cw + x)) {
          band[y * cw + x] = static_cast<uint8_t>(level);
          band_ground[y * cw + x] = static_cast<uint8_t>(ground);
        }
  }
  return 0;
}

// Screens that hold neither text darker than their tint (the commonest grey below the
// paper level) nor a dark band are pictures or plain tints: their blocks get their
// unsmoothed pixels back from `plain`, so that they look as the standard conversion makes
// them. Regions are 8-connected screened blocks of one tint.
int32_t keep_text_screens(BinAllocFn alloc, BinFreeFn free, uint8_t* grey, const uint8_t* plain, int32_t w, int32_t h,
                          const uint8_t* screened, int32_t bw, int32_t bh, const uint8_t* band, int32_t cw,
                          int32_t paper) {
  const size_t n = static_cast<size_t>(bw) * static_cast<size_t>(bh);
  const size_t stride = static_cast<size_t>(w);
  Buffer<int32_t> label(alloc, free, n), stack(alloc, free, n), members(alloc, free, n);
  Buffer<uint8_t> tint_of(alloc, free, n);
  if (!label.p || !stack.p || !members.p || !tint_of.p) return -1;
  // Each screened block's tint: the commonest grey (in steps of eight) below the paper over
  // it and its screened neighbours (so that bold text filling one block does not pass for
  // its ground), when most of them lies below the paper, else 0 (the screen's edge, mostly
  // paper). Blocks join a region only where their tints lie within a clear step, so that a
  // dark screen beside a light one makes two regions; a block without a tint joins but does
  // not carry the region further.
  for (size_t b = 0; b < n; ++b) {
    tint_of.p[b] = 0;
    if (!screened[b]) continue;
    const int32_t bx = static_cast<int32_t>(b % bw), by = static_cast<int32_t>(b / bw);
    uint32_t bins[32] = {}, below = 0, all = 0;
    for (int32_t ny = by - 1; ny <= by + 1; ++ny)
      for (int32_t nx = bx - 1; nx <= bx + 1; ++nx) {
        if (nx < 0 || ny < 0 || nx >= bw || ny >= bh || !screened[ny * bw + nx]) continue;
        const int32_t y1 = (ny + 1) * kBlock < h ? (ny + 1) * kBlock : h;
        const int32_t x1 = (nx + 1) * kBlock < w ? (nx + 1) * kBlock : w;
        for (int32_t y = ny * kBlock; y < y1; ++y)
          for (int32_t x = nx * kBlock; x < x1; ++x, ++all) {
            const int32_t v = grey[static_cast<size_t>(y) * stride + x];
            if (v + kPaperMargin < paper) ++bins[v / 8], ++below;
          }
      }
    int32_t most = 0;
    for (int32_t k = 1; k < 32; ++k) most = bins[k] > bins[most] ? k : most;
    if (2 * below >= all) tint_of.p[b] = static_cast<uint8_t>(most * 8 + 4);
  }
  int32_t next_label = 0;
  for (size_t visit = 0; visit < 2 * n; ++visit) {
    // Regions grow from blocks with a tint first; blocks left without one then stand alone.
    const size_t start = visit % n;
    if ((visit < n && !tint_of.p[start]) || !screened[start] || label.p[start]) continue;
    const int32_t id = ++next_label;
    int32_t top = 0, count = 0;
    stack.p[top++] = static_cast<int32_t>(start);
    label.p[start] = id;
    while (top) {
      const int32_t b = stack.p[--top];
      members.p[count++] = b;
      if (!tint_of.p[b]) continue;
      const int32_t bx = b % bw, by = b / bw;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = bx + dx, ny = by + dy;
          if (nx < 0 || ny < 0 || nx >= bw || ny >= bh) continue;
          const int32_t k = ny * bw + nx;
          const bool one_tint = !tint_of.p[k] || std::abs(static_cast<int32_t>(tint_of.p[b]) -
                                                          static_cast<int32_t>(tint_of.p[k])) < kContrast;
          if (screened[k] && !label.p[k] && one_tint) {
            label.p[k] = id;
            stack.p[top++] = k;
          }
        }
    }
    // The region's greys, and whether a band lies in it.
    uint32_t hist[256] = {};
    bool has_band = false;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t bx = members.p[i] % bw, by = members.p[i] / bw;
      const int32_t y1 = (by + 1) * kBlock < h ? (by + 1) * kBlock : h;
      const int32_t x1 = (bx + 1) * kBlock < w ? (bx + 1) * kBlock : w;
      for (int32_t y = by * kBlock; y < y1; ++y) {
        const uint8_t* row = grey + static_cast<size_t>(y) * stride;
        for (int32_t x = bx * kBlock; x < x1; ++x) ++hist[row[x]];
        for (int32_t x = bx * kBlock; x < x1 && !has_band; x += kCell)
          has_band = band[static_cast<size_t>(y / kCell) * cw + x / kCell] != 0;
      }
    }
    // The tint: the commonest grey (in steps of eight) below the paper.
    uint32_t best = 0;
    int32_t tint = 0;
    for (int32_t v = 0; v + 8 <= paper - kPaperMargin; v += 8) {
      uint32_t run = 0;
      for (int32_t k = v; k < v + 8; ++k) run += hist[k];
      if (run > best) best = run, tint = v + 4;
    }
    uint64_t darker = 0;
    for (int32_t v = 0; v < tint - kContrast; ++v) darker += hist[v];
    if (has_band || best == 0 || darker >= kScreenText) continue;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t bx = members.p[i] % bw, by = members.p[i] / bw;
      const int32_t y1 = (by + 1) * kBlock < h ? (by + 1) * kBlock : h;
      const int32_t x0 = bx * kBlock, x1 = (bx + 1) * kBlock < w ? (bx + 1) * kBlock : w;
      for (int32_t y = by * kBlock; y < y1; ++y) {
        const size_t at = static_cast<size_t>(y) * stride + static_cast<size_t>(x0);
        std::memcpy(grey + at, plain + at, static_cast<size_t>(x1 - x0));
      }
    }
  }
  return 0;
}

// Rows of a grey buffer in memory for the standard conversion's row reader.
struct GreyRows {
  const uint8_t* grey;
  size_t width;
  int32_t height;
  int32_t next;
};

int32_t ZEL_CALL grey_rows_read(void* source, int32_t mode, void* row) {
  GreyRows* g = static_cast<GreyRows*>(source);
  if (mode == 0) g->next = 0;
  if (g->next >= g->height) return -1;
  std::memcpy(row, g->grey + static_cast<size_t>(g->next++) * g->width, g->width);
  return 0;
}

// Reads the whole page as grey, width bytes a row.
int32_t read_grey(BinAllocFn alloc, BinFreeFn free, BinRowReader read_row, void* source, int32_t type, int32_t w,
                  int32_t h, uint8_t* grey) {
  const size_t stride = static_cast<size_t>(w);
  BinRowStream st;
  if (bin_stream_open(&st, alloc, free, read_row, source, type, w, 0, w, 0, h, 0, 0) < 0) return -1;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = bin_stream_next(&st);
    if (!row) {
      bin_stream_close(&st);
      return -1;
    }
    std::memcpy(grey + static_cast<size_t>(y) * stride, row, stride);
  }
  bin_stream_close(&st);
  return 0;
}

}  // namespace

int32_t bin_grey_page(BinAllocFn alloc, BinFreeFn free, BinRowReader read_row, void* source, int32_t type,
                      int32_t width, int32_t height, uint8_t* grey) {
  if (!alloc || !free || !read_row || !grey) return -1;
  if (!bin_rect_valid(type, width, 0, width, 0, height)) return -1;
  if (read_grey(alloc, free, read_row, source, type, width, height, grey) < 0) return -1;
  if (width <= 4 || height <= 4) return 0;
  const int32_t bw = (width + kBlock - 1) / kBlock, bh = (height + kBlock - 1) / kBlock;
  const uint64_t blocks = static_cast<uint64_t>(bw) * static_cast<uint64_t>(bh);
  Buffer<uint8_t> dithered(alloc, free, blocks), tmp(alloc, free, blocks), screens(alloc, free, blocks);
  Buffer<uint8_t> keep(alloc, free, screen_work_bytes(width));
  if (!dithered.p || !tmp.p || !screens.p || !keep.p) return -1;
  find_screens(grey, width, height, bw, bh, kDither, dithered.p, tmp.p, keep.p, screens.p);
  // The blocks found are only the most clearly dotted ones. When they make a fair share of
  // the blocks that hold ink, the page's text is dithered as a whole and all of it is
  // smoothed alike, so that its letters do not come out part smooth, part ragged (screens
  // excepted: the ground binarisation finds and smooths them itself).
  int64_t found = 0, inked = 0;
  for (int32_t by = 0; by < bh; ++by)
    for (int32_t bx = 0; bx < bw; ++bx) {
      tmp.p[by * bw + bx] =
          !screens.p[by * bw + bx] && ink_pixels(grey, width, height, bx, by) >= kInkedBlock;
      found += dithered.p[by * bw + bx];
      inked += tmp.p[by * bw + bx];
    }
  if (!found) return 0;
  if (found * kDitherPageShare >= inked)
    for (uint64_t b = 0; b < blocks; ++b) dithered.p[b] |= tmp.p[b];
  smooth_screens(grey, width, height, bw, bh, dithered.p, keep.p);
  return 0;
}

namespace {

// bin_ground_page over the rows read (in_place null) or over the grey page in_place.
int32_t ground_page(BinAllocFn alloc, BinFreeFn free, BinRowReader read_row, void* source, int32_t type,
                    int32_t width, int32_t height, uint8_t* in_place, uint8_t* output) {
  if (!alloc || !free || (!read_row && !in_place) || !output) return -1;
  if (!bin_rect_valid(type, width, 0, width, 0, height)) return -1;
  const int32_t w = width, h = height;
  const size_t stride = static_cast<size_t>(w);
  Buffer<uint8_t> copy(alloc, free, in_place ? 1 : static_cast<uint64_t>(w) * static_cast<uint64_t>(h));
  const struct {
    uint8_t* p;
  } grey = {in_place ? in_place : copy.p};
  if (!grey.p || (!in_place && read_grey(alloc, free, read_row, source, type, w, h, grey.p) < 0)) return -1;

  // Screens back to tints: two passes of the 3 x 3 box over the screened blocks, a 5 x 5
  // tent that flattens screens of pitch two to four and blurs strokes less than a box. The
  // unsmoothed page is kept for screens that turn out to hold no text (below).
  const int32_t bw = (w + kBlock - 1) / kBlock, bh = (h + kBlock - 1) / kBlock;
  const uint64_t blocks = static_cast<uint64_t>(bw) * static_cast<uint64_t>(bh);
  Buffer<uint8_t> screened(alloc, free, blocks);
  if (!screened.p) return -1;
  bool any_screen = false;
  if (w > 4 && h > 4) {
    Buffer<uint8_t> tmp(alloc, free, blocks);
    Buffer<uint8_t> keep(alloc, free, screen_work_bytes(w));
    if (!tmp.p || !keep.p) return -1;
    find_screens(grey.p, w, h, bw, bh, kScreen, screened.p, tmp.p, keep.p);
    for (uint64_t b = 0; b < blocks && !any_screen; ++b) any_screen = screened.p[b] != 0;
  }
  Buffer<uint8_t> plain(alloc, free, any_screen ? static_cast<uint64_t>(w) * static_cast<uint64_t>(h) : 1);
  if (!plain.p) return -1;
  if (any_screen) {
    std::memcpy(plain.p, grey.p, stride * static_cast<size_t>(h));
    Buffer<uint8_t> keep(alloc, free, static_cast<uint64_t>(kBlock + 4) * stride);
    if (!keep.p) return -1;
    smooth_screens(grey.p, w, h, bw, bh, screened.p, keep.p);
    smooth_screens(grey.p, w, h, bw, bh, screened.p, keep.p);
  }

  // Cell statistics: mean, least and largest value, and whether the cell is flat.
  const int32_t cw = (w + kCell - 1) / kCell, ch = (h + kCell - 1) / kCell;
  const size_t cells = static_cast<size_t>(cw) * static_cast<size_t>(ch);
  Buffer<uint8_t> cmean(alloc, free, cells), cmin(alloc, free, cells), cmax(alloc, free, cells),
      flat(alloc, free, cells), dark(alloc, free, cells), band(alloc, free, cells), fringe(alloc, free, cells);
  if (!cmean.p || !cmin.p || !cmax.p || !flat.p || !dark.p || !band.p || !fringe.p) return -1;
  std::memset(cmin.p, 255, cells);
  {
    Buffer<uint32_t> csum(alloc, free, cells), csq(alloc, free, cells);
    if (!csum.p || !csq.p) return -1;
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* row = grey.p + static_cast<size_t>(y) * stride;
      const size_t crow = static_cast<size_t>(y / kCell) * cw;
      for (int32_t x = 0; x < w; ++x) {
        const uint32_t v = row[x];
        const size_t c = crow + x / kCell;
        if (v < cmin.p[c]) cmin.p[c] = static_cast<uint8_t>(v);
        if (v > cmax.p[c]) cmax.p[c] = static_cast<uint8_t>(v);
        csum.p[c] += v;
        csq.p[c] += v * v;
      }
    }
    for (int32_t cy = 0; cy < ch; ++cy) {
      const int32_t cell_h = (cy + 1) * kCell < h ? kCell : h - cy * kCell;
      for (int32_t cx = 0; cx < cw; ++cx) {
        const size_t c = static_cast<size_t>(cy) * cw + cx;
        const int32_t cell_w = (cx + 1) * kCell < w ? kCell : w - cx * kCell;
        const double n = static_cast<double>(cell_w * cell_h);
        const double m = csum.p[c] / n;
        cmean.p[c] = static_cast<uint8_t>(m + 0.5);
        flat.p[c] = csq.p[c] / n - m * m < kFlatCell * kFlatCell ? 1 : 0;
      }
    }
  }
  // Dark ground: flat cells whose mean is well below the paper (the level nine cells in
  // ten reach); text cells are not flat, so a band does not spread into the lines around.
  int32_t paper = 255;
  {
    uint32_t hist[256] = {};
    for (size_t c = 0; c < cells; ++c) ++hist[cmean.p[c]];
    uint64_t seen = 0;
    while (paper > 0 && (seen + hist[paper]) * 10 <= cells) seen += hist[paper--];
    const int32_t dark_level = paper * kDarkShare / 100;
    for (size_t c = 0; c < cells; ++c) dark.p[c] = cmean.p[c] < dark_level && flat.p[c] ? 1 : 0;
  }
  // (`dark` is free once the bands are found: it then holds each band cell's ground.)
  if (find_bands(alloc, free, dark.p, flat.p, cmean.p, cmin.p, cmax.p, cw, ch, band.p, fringe.p) < 0) return -1;
  if (any_screen &&
      keep_text_screens(alloc, free, grey.p, plain.p, w, h, screened.p, bw, bh, band.p, cw, paper) < 0)
    return -1;

  // The standard conversion of the descreened page.
  GreyRows rows = {grey.p, stride, h, 0};
  if (bin_adaptive_light(0, alloc, free, grey_rows_read, &rows, 1, w, 0, w, 0, h, output) < 0) return -1;

  // The cells just outside a band hold its edge: there its ground is not ink. fringe[c]
  // becomes the ground of the band next to cell c (0: none).
  std::memcpy(dark.p, fringe.p, cells);
  for (int32_t cy = 0; cy < ch; ++cy)
    for (int32_t cx = 0; cx < cw; ++cx) {
      const size_t c = static_cast<size_t>(cy) * cw + cx;
      uint8_t g = 0;
      if (!band.p[c])
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = cx + dx, ny = cy + dy;
            if (nx >= 0 && ny >= 0 && nx < cw && ny < ch && dark.p[ny * cw + nx] > g) g = dark.p[ny * cw + nx];
          }
      fringe.p[c] = g;
    }

  // In the bands the polarity turns: black above the band's level. Beside them, pixels of
  // the band's ground are white.
  const size_t out_stride = static_cast<size_t>(bm_stride_for(w));
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = grey.p + static_cast<size_t>(y) * stride;
    const size_t crow = static_cast<size_t>(y / kCell) * cw;
    uint8_t* out = output + static_cast<size_t>(y) * out_stride;
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t level = band.p[crow + x / kCell], edge = fringe.p[crow + x / kCell];
      if (!level && !edge) continue;
      const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
      if (level && row[x] > level)
        out[x >> 3] |= bit;
      else if (level || row[x] + kContrast > edge)
        out[x >> 3] &= static_cast<uint8_t>(~bit);
    }
  }
  return 0;
}

}  // namespace

int32_t bin_ground_page(BinAllocFn alloc, BinFreeFn free, BinRowReader read_row, void* source, int32_t type,
                        int32_t width, int32_t height, uint8_t* output) {
  if (!read_row) return -1;
  return ground_page(alloc, free, read_row, source, type, width, height, nullptr, output);
}

int32_t bin_ground_grey(BinAllocFn alloc, BinFreeFn free, uint8_t* grey, int32_t width, int32_t height,
                        uint8_t* output) {
  if (!grey) return -1;
  return ground_page(alloc, free, nullptr, nullptr, 1, width, height, grey, output);
}
