#include "engine/classifier/glyph_planes.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/classifier/classdata.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/glyph_scale.h"

namespace {

constexpr int32_t kMaxRows = 80;

// X⁻: every pixel takes its left neighbour; X⁺: its right neighbour.
inline uint32_t mi(uint32_t x) { return x >> 1; }
inline uint32_t pl(uint32_t x) { return x << 1; }
inline uint64_t mi(uint64_t x) { return x >> 1; }
inline uint64_t pl(uint64_t x) { return x << 1; }

template <typename T>
inline T row_at(const T* r, int32_t y, int32_t h) {
  return (y >= 0 && y < h) ? r[y] : T(0);
}

// The 2 x 2 uniform plane (small and medium cross plane).
void plane_2x2(const uint32_t* r, int32_t h, uint32_t* out) {
  for (int32_t y = 0; y < h; ++y) {
    uint32_t c = r[y];
    if (y == 0) {
      out[y] = ~(c | mi(c));
    } else {
      uint32_t u = r[y - 1];
      out[y] = (mi(c) & mi(u) & c & u) | ~(mi(u | c) | c | u);
    }
  }
}

// The five-pixel cross plane of large grids.
void plane_cross5(const uint32_t* r, int32_t h, uint32_t* out) {
  for (int32_t y = 0; y < h; ++y) {
    uint32_t c = r[y], u = row_at(r, y - 1, h), d = row_at(r, y + 1, h);
    if (y == 0) {
      out[y] = ~(mi(c) | pl(c) | c | d);
    } else if (y == h - 1) {
      out[y] = ~(mi(c) | pl(c) | u | c);
    } else {
      out[y] = ~(u | d | pl(c) | mi(c) | c) | (u & d & pl(c) & mi(c) & c);
    }
  }
}

void block_small(const uint32_t* r, int32_t h, uint32_t* out) {
  for (int32_t y = 0; y < h; ++y) {
    uint32_t c = r[y], u = row_at(r, y - 1, h), d = row_at(r, y + 1, h);
    if (h == 1) {
      uint32_t e = ~c;
      out[y] = e & mi(e) & pl(e);
    } else if (y == 0) {
      uint32_t e = ~(c | d);
      out[y] = e & mi(e) & pl(e);
    } else if (y == h - 1) {
      uint32_t e = ~(u | c);
      out[y] = e & mi(e) & pl(e);
    } else {
      uint32_t e = ~(u | c | d), k = u & c & d;
      out[y] = (e & mi(e) & pl(e)) | (k & mi(k) & pl(k));
    }
  }
}

void block_large(const uint32_t* r, int32_t h, uint32_t* out) {
  uint32_t s[kMaxRows] = {0}, t[kMaxRows] = {0};
  plane_cross5(r, h, s);
  for (int32_t y = 0; y < h; ++y) t[y] = s[y] & mi(s[y]) & pl(s[y]);
  for (int32_t y = 0; y < h; ++y) {
    uint32_t v = t[y];
    if (y > 0) v &= t[y - 1];
    if (y + 1 < h) v &= t[y + 1];
    out[y] = v;
  }
}

inline uint32_t z4(uint32_t a) { return ~(a | mi(a) | mi(mi(a)) | mi(mi(mi(a)))); }

void block_medium(const uint32_t* r, int32_t h, uint32_t* out) {
  for (int32_t y = 0; y < h; ++y) {
    if (y == 0) {
      out[y] = pl(z4(r[0] | row_at(r, 1, h)));
    } else if (y == 1) {
      out[y] = pl(z4(r[0] | r[1] | row_at(r, 2, h)));
    } else if (y == h - 1) {
      out[y] = pl(z4(r[h - 1] | r[h - 2] | row_at(r, h - 3, h)));
    } else {
      uint32_t k = r[y - 2] & r[y - 1] & r[y] & r[y + 1];
      uint32_t kk = k & mi(k) & mi(mi(k)) & mi(mi(mi(k)));
      out[y] = pl(z4(r[y - 2] | r[y - 1] | r[y] | r[y + 1]) | kk);
    }
  }
}

// Line plane from the shifted uniform plane A (rows 0 and middle rows; the last row is
// given by the caller's rule).
uint32_t line_row(const uint32_t* a_rows, int32_t y, int32_t h) {
  uint32_t a = a_rows[y];
  if (y == 0) {
    uint32_t n = row_at(a_rows, 1, h);
    return (pl(n | pl(n)) | (pl(pl(a)) & a) | (n & ~1u)) & pl(a);
  }
  uint32_t p = a_rows[y - 1];
  if (y == h - 1) return ((pl(pl(a)) & a) | pl(p | pl(p)) | (p & ~1u)) & pl(a);
  uint32_t n = a_rows[y + 1];
  return ((pl(pl(a)) & a) | (pl(pl(n)) & p) | (pl(pl(p)) & n) | pl(n & p)) & pl(a);
}

void line_large(const uint32_t* r, int32_t h, uint32_t* out) {
  uint32_t a[kMaxRows] = {0};
  for (int32_t y = 0; y < h; ++y) {
    uint32_t c = r[y], u = row_at(r, y - 1, h), d = row_at(r, y + 1, h);
    if (y == 0) {
      a[y] = ~(mi(c) | mi(mi(c)) | mi(d) | c);
    } else if (y == h - 1) {
      a[y] = ~(mi(u) | mi(mi(c)) | mi(c) | c);
    } else {
      a[y] = (mi(u) & mi(d) & mi(mi(c)) & mi(c) & c) | ~(mi(u) | mi(d) | mi(mi(c)) | mi(c) | c);
    }
  }
  for (int32_t y = 0; y < h; ++y) out[y] = line_row(a, y, h);
}

void line_medium(const uint32_t* r, int32_t h, uint32_t* out) {
  uint32_t a[kMaxRows] = {0};
  plane_2x2(r, h, a);
  for (int32_t y = 0; y < h; ++y) a[y] = mi(a[y]);
  for (int32_t y = 0; y + 1 < h; ++y) out[y] = line_row(a, y, h);
  if (h == 1) return;
  uint32_t al = a[h - 1];
  uint32_t l0 = row_at(r, h - 3, h) | r[h - 2];
  uint32_t l1 = r[h - 2] | r[h - 1];
  uint32_t x = mi(~(l0 | mi(l0)));
  uint32_t yy = mi(~(l1 | mi(l1)));
  out[h - 1] = (pl(pl(al) & al) & al) | (((x & ~1u) | pl(x | pl(x))) & pl(yy));
}

void core_small(const uint32_t* r, int32_t h, uint32_t* out) {
  for (int32_t y = 0; y < h; ++y) {
    uint32_t f = mi(row_at(r, y - 1, h)), e = mi(r[y]), g = mi(row_at(r, y + 1, h));
    uint32_t hh = e | f | g;
    uint32_t a = (mi(e) & mi(f) & mi(g)) | pl(e & f & g) | e;
    uint32_t b = (pl(g) & g & mi(g)) | (mi(f) & pl(f) & f) | e;
    out[y] = pl(~(a & b)) | pl(e & (mi(g) | g | pl(g)) & (mi(f) | f | pl(f))) | (pl(pl(hh) & e) & hh);
  }
}

void core_large(const uint32_t* r, int32_t h, uint32_t* out) {
  uint64_t x[kMaxRows + 2], y[kMaxRows + 2];
  uint32_t rs[kMaxRows + 2];  // the rows between clear rows: row i at i + 1
  x[0] = 0;
  x[h + 1] = 0;
  rs[0] = rs[h + 1] = 0;
  for (int32_t i = 0; i < h; ++i) {
    x[i + 1] = (static_cast<uint64_t>(r[i]) << 32) >> 1;
    rs[i + 1] = r[i];
  }
  cls_prune_gaps(x, h + 2, y);
  for (int32_t i = 0; i < h; ++i) {
    uint32_t c = rs[i + 1], u = rs[i], d = rs[i + 2];
    uint32_t ink = c & u & d & mi(c) & pl(c);
    // Y around bordered (i + 1, x + 1): rows i, i + 1, i + 2; columns x, x + 1, x + 2.
    uint64_t cross = y[i] | y[i + 2] | y[i + 1] | (y[i + 1] << 1) | (y[i + 1] >> 1);
    uint32_t none = ~static_cast<uint32_t>((cross << 1) >> 32);
    out[i] = ink | none;
  }
}

void core_medium(const uint32_t* r, int32_t h, uint32_t* out) {
  uint32_t t[kMaxRows] = {0};
  cls_prune_gaps_medium(r, h, t);
  for (int32_t y = 0; y < h; ++y) {
    if (y == 0) {
      out[y] = ~(t[0] | mi(t[0]));
    } else {
      uint32_t c = r[y], u = r[y - 1];
      out[y] = (mi(c) & mi(u) & c & u) | ~(mi(t[y] | t[y - 1]) | t[y] | t[y - 1]);
    }
  }
}

#if defined(__SSE2__)
// The 16 bytes of a vector in reverse order.
inline __m128i bytes_reversed(__m128i x) {
  x = _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(x, 0x1B), 0x1B), 0x4E);
  return _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
}

// Row words (pixel x in bit 31 - x) of the 32 bytes at `p`: where a byte is 128 or more
// (its top bit), and where it is above 128.
void light_bytes(const uint8_t* p, uint32_t* from_128, uint32_t* above_128) {
  // Reversed, the first 16 bytes give bits 31 - x of the high half, the others the low.
  const __m128i lo = bytes_reversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  const __m128i hi = bytes_reversed(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
  auto row = [](__m128i first, __m128i second) {
    return static_cast<uint32_t>(_mm_movemask_epi8(first)) << 16 | static_cast<uint32_t>(_mm_movemask_epi8(second));
  };
  *from_128 = row(lo, hi);
  // Above 128 as signed bytes: v - 128 > 0.
  const __m128i sign = _mm_set1_epi8(static_cast<char>(0x80)), zero = _mm_setzero_si128();
  *above_128 = row(_mm_cmpgt_epi8(_mm_xor_si128(lo, sign), zero), _mm_cmpgt_epi8(_mm_xor_si128(hi, sign), zero));
}
#endif

}  // namespace

GridSize cls_grid_size(int32_t h, int32_t w) {
  if (h <= 12 && w <= 12) return GridSize::Small;
  if (h > 20 || w > 16) return GridSize::Large;
  return GridSize::Medium;
}

int32_t cls_plane_cross(const uint32_t* rows, int32_t h, int32_t w, uint32_t* out) {
  if (h <= 0 || h > kMaxRows) return -1;
  if (cls_grid_size(h, w) == GridSize::Large) plane_cross5(rows, h, out);
  else plane_2x2(rows, h, out);
  return 0;
}

int32_t cls_plane_block(const uint32_t* rows, int32_t h, int32_t w, uint32_t* out) {
  if (h <= 0 || h > kMaxRows) return -1;
  switch (cls_grid_size(h, w)) {
    case GridSize::Small: block_small(rows, h, out); break;
    case GridSize::Medium: block_medium(rows, h, out); break;
    case GridSize::Large: block_large(rows, h, out); break;
  }
  return 0;
}

int32_t cls_plane_line(const uint32_t* rows, int32_t h, int32_t w, uint32_t* out) {
  if (h <= 0 || h > kMaxRows) return -1;
  switch (cls_grid_size(h, w)) {
    case GridSize::Small: block_small(rows, h, out); break;
    case GridSize::Medium: line_medium(rows, h, out); break;
    case GridSize::Large: line_large(rows, h, out); break;
  }
  return 0;
}

int32_t cls_plane_core(const uint32_t* rows, int32_t h, int32_t w, uint32_t* out) {
  if (h <= 0 || h > kMaxRows) return -1;
  switch (cls_grid_size(h, w)) {
    case GridSize::Small: core_small(rows, h, out); break;
    case GridSize::Medium: core_medium(rows, h, out); break;
    case GridSize::Large: core_large(rows, h, out); break;
  }
  return 0;
}

int32_t cls_prune_gaps(const uint64_t* x, int32_t h, uint64_t* y) {
  // Rows held one place down, between clear rows (row i at i + 1), so that no neighbour
  // needs a bounds test.
  uint64_t xs[kMaxRows + 4], dil[kMaxRows + 4], gv[kMaxRows + 4];
  xs[0] = xs[h + 1] = dil[0] = dil[h + 1] = gv[0] = gv[h + 1] = 0;
  std::memcpy(xs + 1, x, sizeof(uint64_t) * static_cast<size_t>(h));
  for (int32_t i = 1; i <= h; ++i) dil[i] = xs[i - 1] | xs[i] | xs[i + 1];
  // Vertical gaps: clear pixels with ink dilated above, at and below (never on the first
  // and last rows, whose outer neighbour is the clear row), less those with another gap
  // pixel right below.
  for (int32_t i = 1; i <= h; ++i) gv[i] = dil[i - 1] & dil[i] & dil[i + 1] & ~xs[i];
  for (int32_t i = 1; i < h; ++i) gv[i] &= ~gv[i + 1];
  for (int32_t i = 1; i <= h; ++i) {
    // Horizontal gaps: clear pixels with dilated ink left, at and right, less those with
    // another right beside them.
    const uint64_t dh = xs[i] | mi(xs[i]) | pl(xs[i]);
    uint64_t gh = dh & mi(dh) & pl(dh) & ~xs[i];
    gh &= ~pl(gh);
    const uint64_t near_h = gh | mi(gh) | pl(gh);
    const uint64_t near_v = gv[i] | gv[i - 1] | gv[i + 1];
    y[i - 1] = xs[i] & ~near_h & ~near_v;
  }
  return 0;
}

int32_t cls_prune_gaps_medium(const uint32_t* r, int32_t h, uint32_t* out) {
  for (int32_t k = 0; k < h; ++k) {
    uint32_t g_below = 0;
    int32_t j = k + 1;
    if (j >= 1 && j <= h - 2) g_below = r[j - 1] & ~r[j] & r[j + 1];
    uint32_t b = mi(r[k]) & pl(r[k]) & ~r[k];
    out[k] = r[k] & ~g_below & ~pl(b);
  }
  return 0;
}

int32_t cls_split_by_plane(const uint32_t* plane, const uint8_t* grey, int32_t h, int32_t w, uint8_t* ink,
                           uint8_t* background) {
  std::memset(ink, 128, static_cast<size_t>(h * w));
  std::memset(background, 128, static_cast<size_t>(h * w));
  for (int32_t y = 0; y < h; ++y)
    for (uint32_t row = plane[y] & glyph_bits::top_bits(w); row; row &= row - 1) {
      const int32_t i = y * w + 31 - __builtin_ctz(row);
      const uint8_t v = grey[i];
      if (v < 128) ink[i] = v;
      else background[i] = v;
    }
  return 0;
}

int32_t cls_cost_map(const uint8_t* ink1, const uint8_t* bg1, const uint8_t* ink2, const uint8_t* bg2,
                     int32_t h, int32_t w, int32_t* out) {
  int32_t n = h * w;
  auto ink = [](uint8_t v) { return v <= 128 ? 128 - v : 0; };
  auto bg = [](uint8_t v) { return v >= 128 ? v - 128 : 0; };
  for (int32_t k = 0; k < n; ++k) {
    int32_t b2 = bg(bg2[k]), b1 = 4 * bg(bg1[k]);
    int32_t i2 = ink(ink2[k]), i1 = 4 * ink(ink1[k]);
    out[k] = b2 > b1 ? b2 : b1;
    out[n + k] = i2 > i1 ? i2 : i1;
  }
  return 0;
}

namespace {

#if defined(__SSE2__)
// Ink and background strengths of the four pixels x .. x + 3 of a grey row (128 - v below
// 128, v - 128 above, else 0), and where each row plane has them set (all ones).
struct Strengths4 {
  __m128i ink, background;
};
inline Strengths4 strengths4(const uint8_t* row, int32_t x) {
  int32_t four = 0;
  std::memcpy(&four, row + x, 4);
  const __m128i zero = _mm_setzero_si128(), mid = _mm_set1_epi32(128);
  const __m128i v = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero), zero);
  const __m128i above = _mm_sub_epi32(v, mid), below = _mm_sub_epi32(mid, v);
  return {_mm_and_si128(below, _mm_cmpgt_epi32(below, zero)), _mm_and_si128(above, _mm_cmpgt_epi32(above, zero))};
}
inline __m128i plane_lanes(uint32_t word, int32_t x) {
  const __m128i sel = _mm_srl_epi32(_mm_setr_epi32(static_cast<int32_t>(0x80000000u), 0x40000000, 0x20000000, 0x10000000),
                                    _mm_cvtsi32_si128(x));
  return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int32_t>(word)), sel), sel);
}
#endif

// The ink and background strengths of one pixel.
inline int32_t ink_strength(int32_t v) { return v < 128 ? 128 - v : 0; }
inline int32_t background_strength(int32_t v) { return v > 128 ? v - 128 : 0; }

}  // namespace

namespace {

// Puts the low `n` bits of `bits` at bit `at` of a set of 64-bit words.
inline void put_set_bits(uint64_t* set, int32_t at, uint32_t bits, int32_t n) {
  const int32_t word = at >> 6, off = at & 63;
  set[word] |= static_cast<uint64_t>(bits) << off;
  if (off + n > 64) set[word + 1] |= static_cast<uint64_t>(bits) >> (64 - off);
}

// cls_grey_cost_map; with `sets`, also its charged cells (column x of a row at bit x); with
// `compare`, also the comparison costs of cls_grey_compare_costs with every pixel set.
int32_t grey_cost_map(const uint8_t* grey, const uint32_t* block, const uint32_t* line, int32_t h, int32_t w,
                      int32_t* out, ClsGreyChargedSets* sets, int16_t* compare) {
  // A pixel of the block plane counts four times its strength, one only of the line plane
  // once, any other nothing: the larger of the two split maps' shares.
  const int32_t n = h * w;
  if (sets) {
    const int32_t words = (2 * n + 63) / 64;
    std::memset(sets->dear, 0, sizeof(uint64_t) * static_cast<size_t>(words));
    std::memset(sets->cheap, 0, sizeof(uint64_t) * static_cast<size_t>(words));
  }
  const int32_t budget = sets ? sets->budget : 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = grey + y * w;
    int32_t* bg = out + y * w;
    int32_t* ink = out + n + y * w;
    // The row's charged cells: dear (above the budget) and cheap (the others above 0).
    uint32_t bg_dear = 0, bg_cheap = 0, ink_dear = 0, ink_cheap = 0;
    int32_t x = 0;
#if defined(__SSE2__)
    const __m128i limit = _mm_set1_epi32(budget), zero = _mm_setzero_si128();
    // Eight pixels at a time in 16-bit lanes (costs stay below 4 x 128, budgets below
    // 32768); the last few four at a time or one by one.
    {
      const __m128i mid = _mm_set1_epi16(128), limit16 = _mm_set1_epi16(static_cast<int16_t>(budget));
      const __m128i sel = _mm_setr_epi16(0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01);
      const auto lanes8 = [&](uint32_t word) {
        const __m128i b = _mm_set1_epi16(static_cast<int16_t>((word << x) >> 24));
        return _mm_cmpeq_epi16(_mm_and_si128(b, sel), sel);
      };
      // Pixels x .. x + 7 go to places 31 - x down to 24 - x: eight 16-bit costs reversed.
      const auto reversed8 = [](__m128i v) {
        return _mm_shuffle_epi32(_mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3)),
                                 _MM_SHUFFLE(1, 0, 3, 2));
      };
      for (; x + 8 <= w; x += 8) {
        const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x)), zero);
        const __m128i si = _mm_max_epi16(_mm_sub_epi16(mid, v), zero), sb = _mm_max_epi16(_mm_sub_epi16(v, mid), zero);
        const __m128i in_block = lanes8(block[y]), in_line = lanes8(line[y]);
        auto charge = [&](__m128i c) {
          return _mm_or_si128(_mm_and_si128(in_block, _mm_slli_epi16(c, 2)),
                              _mm_andnot_si128(in_block, _mm_and_si128(in_line, c)));
        };
        const __m128i cb = charge(sb), ci = charge(si);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bg + x), _mm_unpacklo_epi16(cb, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bg + x + 4), _mm_unpackhi_epi16(cb, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ink + x), _mm_unpacklo_epi16(ci, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ink + x + 4), _mm_unpackhi_epi16(ci, zero));
        if (compare) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(compare + 64 * y + 24 - x), reversed8(si));
          _mm_storeu_si128(reinterpret_cast<__m128i*>(compare + 64 * y + 56 - x), reversed8(sb));
        }
        if (sets) {
          const __m128i db = _mm_cmpgt_epi16(cb, limit16), di = _mm_cmpgt_epi16(ci, limit16);
          const uint32_t dear = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(db, di)));
          const uint32_t cheap = static_cast<uint32_t>(_mm_movemask_epi8(
              _mm_packs_epi16(_mm_andnot_si128(db, _mm_cmpgt_epi16(cb, zero)), _mm_andnot_si128(di, _mm_cmpgt_epi16(ci, zero)))));
          bg_dear |= (dear & 0xFFu) << x;
          ink_dear |= (dear >> 8) << x;
          bg_cheap |= (cheap & 0xFFu) << x;
          ink_cheap |= (cheap >> 8) << x;
        }
      }
    }
    for (; x + 4 <= w; x += 4) {
      const Strengths4 s = strengths4(row, x);
      const __m128i in_block = plane_lanes(block[y], x), in_line = plane_lanes(line[y], x);
      auto charge = [&](__m128i v) {
        return _mm_or_si128(_mm_and_si128(in_block, _mm_slli_epi32(v, 2)),
                            _mm_andnot_si128(in_block, _mm_and_si128(in_line, v)));
      };
      const __m128i cb = charge(s.background), ci = charge(s.ink);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bg + x), cb);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(ink + x), ci);
      if (compare) {
        // Pixels x .. x + 3 go to places 31 - x down to 28 - x: four 16-bit costs reversed.
        const auto reversed4 = [&](__m128i v) {
          return _mm_shufflelo_epi16(_mm_packs_epi32(v, zero), _MM_SHUFFLE(0, 1, 2, 3));
        };
        _mm_storel_epi64(reinterpret_cast<__m128i*>(compare + 64 * y + 28 - x), reversed4(s.ink));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(compare + 64 * y + 60 - x), reversed4(s.background));
      }
      if (sets) {
        auto mask = [](__m128i m) { return static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(m))); };
        const __m128i db = _mm_cmpgt_epi32(cb, limit), di = _mm_cmpgt_epi32(ci, limit);
        bg_dear |= mask(db) << x;
        bg_cheap |= mask(_mm_andnot_si128(db, _mm_cmpgt_epi32(cb, zero))) << x;
        ink_dear |= mask(di) << x;
        ink_cheap |= mask(_mm_andnot_si128(di, _mm_cmpgt_epi32(ci, zero))) << x;
      }
    }
#endif
    for (; x < w; ++x) {
      const uint32_t bit = 0x80000000u >> x;
      const int32_t f = (block[y] & bit) ? 4 : ((line[y] & bit) ? 1 : 0);
      bg[x] = f * background_strength(row[x]);
      ink[x] = f * ink_strength(row[x]);
      if (compare) {
        compare[64 * y + 31 - x] = static_cast<int16_t>(ink_strength(row[x]));
        compare[64 * y + 63 - x] = static_cast<int16_t>(background_strength(row[x]));
      }
      bg_dear |= static_cast<uint32_t>(bg[x] > budget) << x;
      bg_cheap |= static_cast<uint32_t>(bg[x] > 0 && bg[x] <= budget) << x;
      ink_dear |= static_cast<uint32_t>(ink[x] > budget) << x;
      ink_cheap |= static_cast<uint32_t>(ink[x] > 0 && ink[x] <= budget) << x;
    }
    if (sets) {
      put_set_bits(sets->dear, y * w, bg_dear, w);
      put_set_bits(sets->cheap, y * w, bg_cheap, w);
      put_set_bits(sets->dear, n + y * w, ink_dear, w);
      put_set_bits(sets->cheap, n + y * w, ink_cheap, w);
    }
  }
  return 0;
}

}  // namespace

int32_t cls_grey_cost_map(const uint8_t* grey, const uint32_t* block, const uint32_t* line, int32_t h, int32_t w,
                          int32_t* out) {
  return grey_cost_map(grey, block, line, h, w, out, nullptr, nullptr);
}

int32_t cls_grey_compare_costs(const uint8_t* grey, const uint32_t* plane, int32_t h, int32_t w, int16_t* out) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = grey + y * w;
    int16_t* costs = out + 64 * y;
    int32_t x = 0;
#if defined(__SSE2__)
    for (; x + 4 <= w; x += 4) {
      const Strengths4 s = strengths4(row, x);
      const __m128i on = plane_lanes(plane[y], x), zero = _mm_setzero_si128();
      // Pixels x .. x + 3 go to places 31 - x down to 28 - x: four 16-bit costs reversed.
      const auto reversed4 = [&](__m128i v) {
        return _mm_shufflelo_epi16(_mm_packs_epi32(_mm_and_si128(on, v), zero), _MM_SHUFFLE(0, 1, 2, 3));
      };
      _mm_storel_epi64(reinterpret_cast<__m128i*>(costs + 28 - x), reversed4(s.ink));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(costs + 60 - x), reversed4(s.background));
    }
#endif
    for (; x < w; ++x) {
      const bool on = (plane[y] >> (31 - x) & 1u) != 0;
      costs[31 - x] = static_cast<int16_t>(on ? ink_strength(row[x]) : 0);
      costs[63 - x] = static_cast<int16_t>(on ? background_strength(row[x]) : 0);
    }
  }
  return 0;
}

int32_t cls_dark_planes(const uint8_t* grey, int32_t h, int32_t w, uint32_t* a, uint32_t* b) {
  for (int32_t y = 0; y < h; ++y) {
    uint32_t ra = 0, rb = 0;
#if defined(__SSE2__)
    // Rows whose 32 bytes lie inside the image are read 16 pixels at a time.
    if (y * w + 32 <= h * w) {
      uint32_t from_128 = 0, above_128 = 0;
      light_bytes(grey + y * w, &from_128, &above_128);
      a[y] = ~from_128 & glyph_bits::top_bits(w);
      b[y] = ~above_128 & glyph_bits::top_bits(w);
      continue;
    }
#endif
    for (int32_t x = 0; x < w; ++x) {
      uint8_t v = grey[y * w + x];
      if (v < 128) ra |= 0x80000000u >> x;
      if (v <= 128) rb |= 0x80000000u >> x;
    }
    a[y] = ra;
    b[y] = rb;
  }
  return 0;
}

int32_t cls_ink_planes(const uint8_t* grey, int32_t h, int32_t w, uint32_t* a, uint32_t* b) {
  cls_dark_planes(grey, h, w, a, b);
  cls_thicken_grid(a, h, w);
  cls_thicken_grid(b, h, w);
  return 0;
}

void cls_install_plane_operators() { cd_set_plane_operators(cls_plane_cross, cls_plane_core); }

int32_t cls_grey_glyph_cost_map(const uint8_t* grey, int32_t h, int32_t w, uint32_t* a, uint32_t* b, int32_t* out,
                                uint32_t* dark, ClsGreyChargedSets* sets, int16_t* compare) {
  if (h <= 0 || h > kMaxRows) return -1;
  uint32_t pa[kMaxRows], pb[kMaxRows], block[kMaxRows], line[kMaxRows];
  cls_dark_planes(grey, h, w, a, b);
  if (dark) std::memcpy(dark, a, sizeof(uint32_t) * static_cast<size_t>(h));
  const size_t bytes = sizeof(uint32_t) * static_cast<size_t>(h);
  // The planes differ only at pixels of 128: without any, B's planes are A's.
  if (std::memcmp(a, b, bytes) == 0) {
    cls_thicken_grid(a, h, w);
    std::memcpy(b, a, bytes);
    cls_plane_block(a, h, w, block);
    cls_plane_line(a, h, w, line);
    return grey_cost_map(grey, block, line, h, w, out, sets, compare);
  }
  cls_thicken_grid(a, h, w);
  cls_thicken_grid(b, h, w);
  cls_plane_block(a, h, w, pa);
  cls_plane_block(b, h, w, pb);
  for (int32_t y = 0; y < h; ++y) block[y] = pa[y] & pb[y];
  cls_plane_line(a, h, w, pa);
  cls_plane_line(b, h, w, pb);
  for (int32_t y = 0; y < h; ++y) line[y] = pa[y] & pb[y];
  return grey_cost_map(grey, block, line, h, w, out, sets, compare);
}
