#include "engine/bits/grey_filter.h"

#include <cmath>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/bits/binarize.h"

namespace {

// One direction of an image: `count` items (pixels of a row, or rows) along the axis,
// each `lanes` wide (rows, or pixels of a row). Item i of lane l lies at
// i * item + l * lane.
struct Axis {
  int32_t count;
  int32_t lanes;
  size_t item;
  size_t lane;
};

Axis along_rows(int32_t rows, int32_t width) {  // within each row, pixel by pixel
  return {width, rows, 1, static_cast<size_t>(width)};
}
Axis along_cols(int32_t rows, int32_t width) {  // within each column, row by row
  return {rows, width, static_cast<size_t>(width), 1};
}

bool sizes_ok(const void* src, const void* dst, int32_t rows, int32_t width) {
  return src && dst && rows > 0 && width > 0;
}

// Minimum or maximum over a window of items i - r .. i + r cut at the ends.
template <bool kMin>
void window_filter(const uint8_t* src, uint8_t* dst, const Axis& in, int32_t r) {
  for (int32_t i = 0; i < in.count; ++i) {
    const int32_t lo = i - r < 0 ? 0 : i - r;
    const int32_t hi = i + r > in.count - 1 ? in.count - 1 : i + r;
    for (int32_t l = 0; l < in.lanes; ++l) {
      const uint8_t* p = src + static_cast<size_t>(l) * in.lane;
      uint8_t v = p[static_cast<size_t>(lo) * in.item];
      for (int32_t k = lo + 1; k <= hi; ++k) {
        const uint8_t q = p[static_cast<size_t>(k) * in.item];
        if (kMin ? q < v : q > v) v = q;
      }
      dst[static_cast<size_t>(i) * in.item + static_cast<size_t>(l) * in.lane] = v;
    }
  }
}

// Sets the items closer than r to either end to white.
void whiten_ends(uint8_t* dst, const Axis& in, int32_t r) {
  for (int32_t i = 0; i < in.count; ++i) {
    if (i >= r && i <= in.count - 1 - r) continue;
    for (int32_t l = 0; l < in.lanes; ++l) dst[static_cast<size_t>(i) * in.item + static_cast<size_t>(l) * in.lane] = 255;
  }
}

// How an output item of an enlargement is made from source items i and j.
enum class Blend { kCopy, kMean, kQuarter };  // i; (i + j) / 2; (i + 3 j) / 4, truncated

inline uint8_t blend(Blend kind, uint8_t x, uint8_t y) {
  switch (kind) {
    case Blend::kMean: return static_cast<uint8_t>((x + y) >> 1);
    case Blend::kQuarter: return static_cast<uint8_t>((x + 3 * y) >> 2);
    default: return x;
  }
}

// Runs an enlargement given as `items(put)`, which calls put(o, kind, i, j) for every output
// item. Lanes side by side are made a whole item at a time (loops the compiler runs many
// bytes at once); lanes apart, one lane after another along its items.
template <typename Items>
void enlarge_axis(const uint8_t* src, const Axis& in, uint8_t* dst, const Axis& out, Items items) {
  const int32_t lanes = in.lanes;
  if (in.lane == 1 && out.lane == 1) {
    items([&](int32_t o, Blend kind, int32_t i, int32_t j) {
      const uint8_t* __restrict x = src + static_cast<size_t>(i) * in.item;
      const uint8_t* __restrict y = src + static_cast<size_t>(j) * in.item;
      uint8_t* __restrict d = dst + static_cast<size_t>(o) * out.item;
      if (kind == Blend::kCopy) std::memcpy(d, x, static_cast<size_t>(lanes));
      else if (kind == Blend::kMean)
        for (int32_t l = 0; l < lanes; ++l) d[l] = static_cast<uint8_t>((x[l] + y[l]) >> 1);
      else
        for (int32_t l = 0; l < lanes; ++l) d[l] = static_cast<uint8_t>((x[l] + 3 * y[l]) >> 2);
    });
    return;
  }
  for (int32_t l = 0; l < lanes; ++l) {
    const uint8_t* s = src + static_cast<size_t>(l) * in.lane;
    uint8_t* d = dst + static_cast<size_t>(l) * out.lane;
    items([&](int32_t o, Blend kind, int32_t i, int32_t j) {
      const uint8_t x = s[static_cast<size_t>(i) * in.item], y = s[static_cast<size_t>(j) * in.item];
      d[static_cast<size_t>(o) * out.item] = blend(kind, x, y);
    });
  }
}

// Doubling along an axis: item 2i = i, 2i + 1 = the mean of i and i + 1, the last two
// both the last item.
void double_axis(const uint8_t* src, const Axis& in, uint8_t* dst, const Axis& out) {
  const int32_t n = in.count;
  enlarge_axis(src, in, dst, out, [n](auto put) {
    for (int32_t i = 0; i < n; ++i) {
      put(2 * i, Blend::kCopy, i, i);
      put(2 * i + 1, i == n - 1 ? Blend::kCopy : Blend::kMean, i, i == n - 1 ? i : i + 1);
    }
  });
}

int32_t three_halves_count(int32_t n) { return n % 2 ? 3 * n / 2 : 3 * n / 2 - 1; }

// Enlargement by 3/2 along an axis.
void three_halves_axis(const uint8_t* src, const Axis& in, uint8_t* dst, const Axis& out) {
  const int32_t n = in.count;
  enlarge_axis(src, in, dst, out, [n](auto put) {
    int32_t o = 0;
    for (int32_t p = 0; p < (n - 1) / 2; ++p) {
      const int32_t i = 2 * p;
      put(o++, Blend::kCopy, i, i);
      put(o++, Blend::kQuarter, i, i + 1);
      put(o++, Blend::kQuarter, i + 2, i + 1);
    }
    if (n % 2 == 0 && n >= 2) put(o++, Blend::kCopy, n - 2, n - 2);
    put(o, Blend::kCopy, n - 1, n - 1);
  });
}

// One step of a resampling: output item o of every lane set to 0 (kZero), to source
// item i (kCopy), or to weight x source item i plus 0 (kStart) or plus its value so far
// (kAdd), truncated and held to 0..255.
struct ResampleStep {
  enum Kind : int32_t { kZero, kCopy, kStart, kAdd };
  double weight;
  int32_t o, i;
  Kind kind;
};

// The steps of an area-weighted resampling of m items to n items, in the order they
// apply (an output item takes its shares one after another); their count, or -1 when
// `room` is too small.
int32_t resample_steps(int32_t m, int32_t n, ResampleStep* steps, int32_t room) {
  int32_t count = 0;
  bool fits = true;
  auto put = [&](int32_t o, double weight, int32_t i, ResampleStep::Kind kind) {
    if (o < 0 || o >= n) return;
    if (count == room) {
      fits = false;
      return;
    }
    steps[count++] = {weight, o, i, kind};
  };
  auto add = [&](int32_t o, double weight, int32_t i, bool start) {
    put(o, weight, i, start ? ResampleStep::kStart : ResampleStep::kAdd);
  };
  if (m == n) {
    for (int32_t i = 0; i < m; ++i) put(i, 0.0, i, ResampleStep::kCopy);
  } else if (m > n) {
    // b: the end of the current output item, in source items.
    const double share = static_cast<double>(n) / m;
    int32_t cur = 0;
    double b = static_cast<double>(m) / n;
    add(0, share, 0, true);
    for (int32_t i = 1; i <= m - 2; ++i) {
      if (b < i + 1) {
        add(cur, n * (b - i) / m, i, false);
        ++cur;
        add(cur, n * (i + 1 - b) / m, i, true);
        b = static_cast<double>(m) * (cur + 1) / n;
      } else {
        add(cur, share, i, false);
      }
    }
    add(cur, n * (b - (m - 1)) / m, m - 1, false);
  } else {
    // Enlargement: source item i covers output items n*i/m .. n*(i+1)/m.
    for (int32_t o = 0; o < n; ++o) put(o, 0.0, 0, ResampleStep::kZero);
    for (int32_t i = 0; i < m; ++i) {
      const double s = static_cast<double>(n) * i / m, e = static_cast<double>(n) * (i + 1) / m;
      const int32_t first = static_cast<int32_t>(std::floor(s)), end = static_cast<int32_t>(std::floor(e));
      add(first, first + 1 - s, i, false);
      for (int32_t o = first + 1; o < end && o < n; ++o) put(o, 0.0, i, ResampleStep::kCopy);
      if (end > first && end < n) add(end, e - end, i, true);
    }
  }
  return fits ? count : -1;
}

#if defined(__SSE2__)
// A weighted share of four lanes side by side: d = w x s (+ d when kAdd), truncated and
// held to 0..255, the very arithmetic of the scalar steps (products and sums in double;
// adding 0 to a product of nonnegative numbers changes nothing).
template <bool kAdd>
inline void share4(const uint8_t* s, uint8_t* d, __m128d w) {
  const __m128i zero = _mm_setzero_si128();
  int32_t sv = 0, dv = 0;
  std::memcpy(&sv, s, 4);
  const __m128i s32 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(sv), zero), zero);
  __m128d lo = _mm_mul_pd(w, _mm_cvtepi32_pd(s32));
  __m128d hi = _mm_mul_pd(w, _mm_cvtepi32_pd(_mm_srli_si128(s32, 8)));
  if (kAdd) {
    std::memcpy(&dv, d, 4);
    const __m128i d32 = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(dv), zero), zero);
    lo = _mm_add_pd(lo, _mm_cvtepi32_pd(d32));
    hi = _mm_add_pd(hi, _mm_cvtepi32_pd(_mm_srli_si128(d32, 8)));
  }
  const __m128i v = _mm_unpacklo_epi64(_mm_cvttpd_epi32(lo), _mm_cvttpd_epi32(hi));
  // Saturating packs hold the values to 0..255.
  const int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(v, zero), zero));
  std::memcpy(d, &out, 4);
}
#endif

// Runs the steps one after another, each over every lane; kUnit: lanes lie side by side.
template <bool kUnit>
void steps_across_lanes(const ResampleStep* steps, int32_t count, const uint8_t* src, const Axis& in, uint8_t* dst,
                        const Axis& out) {
  const int32_t lanes = out.lanes;
  const size_t il = kUnit ? 1 : in.lane, ol = kUnit ? 1 : out.lane;
  for (int32_t k = 0; k < count; ++k) {
    const ResampleStep& st = steps[k];
    const uint8_t* s = src + static_cast<size_t>(st.i) * in.item;
    uint8_t* d = dst + static_cast<size_t>(st.o) * out.item;
    const double w = st.weight;
#if defined(__SSE2__)
    if (kUnit && (st.kind == ResampleStep::kStart || st.kind == ResampleStep::kAdd)) {
      const __m128d wv = _mm_set1_pd(w);
      const bool add = st.kind == ResampleStep::kAdd;
      int32_t l = 0;
      for (; l + 4 <= lanes; l += 4) add ? share4<true>(s + l, d + l, wv) : share4<false>(s + l, d + l, wv);
      for (; l < lanes; ++l) {
        const int32_t v = static_cast<int32_t>(w * s[l] + (add ? static_cast<double>(d[l]) : 0.0));
        d[l] = static_cast<uint8_t>(v > 255 ? 255 : (v < 0 ? 0 : v));
      }
      continue;
    }
#endif
    switch (st.kind) {
      case ResampleStep::kZero:
        for (int32_t l = 0; l < lanes; ++l) d[l * ol] = 0;
        break;
      case ResampleStep::kCopy:
        for (int32_t l = 0; l < lanes; ++l) d[l * ol] = s[l * il];
        break;
      case ResampleStep::kStart:
        for (int32_t l = 0; l < lanes; ++l) {
          const int32_t v = static_cast<int32_t>(w * s[l * il] + 0.0);
          d[l * ol] = static_cast<uint8_t>(v > 255 ? 255 : (v < 0 ? 0 : v));
        }
        break;
      case ResampleStep::kAdd:
        for (int32_t l = 0; l < lanes; ++l) {
          const int32_t v = static_cast<int32_t>(w * s[l * il] + static_cast<double>(d[l * ol]));
          d[l * ol] = static_cast<uint8_t>(v > 255 ? 255 : (v < 0 ? 0 : v));
        }
        break;
    }
  }
}

// Area-weighted resampling of m items to n items. Each share (weight x value + value so
// far) is truncated before it is stored. The steps (and their weights) are worked out
// once for the axis, then each runs over every lane.
// The steps of the last few axis sizes, kept: a glyph is brought to every font table's
// grid, and most tables share a few grids, so the same sizes come again and again.
struct StepCache {
  static constexpr int32_t kEntries = 8;
  static constexpr int32_t kRoom = 512;  // axes of up to about 250 items, as glyphs have
  int32_t m[kEntries] = {}, n[kEntries] = {}, count[kEntries] = {};
  int32_t next = 0;
  ResampleStep steps[kEntries][kRoom];
  // The steps of m to n items and their count, or -1 when they need more room.
  int32_t find(int32_t mi, int32_t ni, const ResampleStep** out) {
    for (int32_t e = 0; e < kEntries; ++e)
      if (m[e] == mi && n[e] == ni) {
        *out = steps[e];
        return count[e];
      }
    const int32_t e = next;
    const int32_t c = resample_steps(mi, ni, steps[e], kRoom);
    if (c < 0) return -1;
    next = (next + 1) % kEntries;
    m[e] = mi;
    n[e] = ni;
    count[e] = c;
    *out = steps[e];
    return c;
  }
};

// Turns a block of `rows` x `cols` bytes (rows `from` bytes apart) into `cols` rows of
// `rows` bytes (`to` bytes apart): d[c * to + r] = s[r * from + c].
void turn(const uint8_t* s, size_t from, int32_t rows, int32_t cols, uint8_t* d, size_t to) {
  int32_t r = 0;
#if defined(__SSE2__)
  // Eight rows at a time, eight columns at a time through three rounds of interleaving.
  for (; r + 8 <= rows; r += 8) {
    const uint8_t* p = s + static_cast<size_t>(r) * from;
    int32_t c = 0;
    for (; c + 8 <= cols; c += 8) {
      __m128i x[8];
      for (int32_t k = 0; k < 8; ++k)
        x[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + static_cast<size_t>(k) * from + c));
      const __m128i t0 = _mm_unpacklo_epi8(x[0], x[1]), t1 = _mm_unpacklo_epi8(x[2], x[3]);
      const __m128i t2 = _mm_unpacklo_epi8(x[4], x[5]), t3 = _mm_unpacklo_epi8(x[6], x[7]);
      const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
      const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
      const __m128i v[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2), _mm_unpacklo_epi32(u1, u3),
                            _mm_unpackhi_epi32(u1, u3)};
      uint8_t* q = d + static_cast<size_t>(c) * to + r;
      for (int32_t k = 0; k < 4; ++k) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q + static_cast<size_t>(2 * k) * to), v[k]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q + static_cast<size_t>(2 * k + 1) * to), _mm_srli_si128(v[k], 8));
      }
    }
    for (; c < cols; ++c)
      for (int32_t k = 0; k < 8; ++k) d[static_cast<size_t>(c) * to + r + k] = p[static_cast<size_t>(k) * from + c];
  }
#endif
  for (; r < rows; ++r) {
    const uint8_t* p = s + static_cast<size_t>(r) * from;
    for (int32_t c = 0; c < cols; ++c) d[static_cast<size_t>(c) * to + r] = p[c];
  }
}

void resample_axis(const uint8_t* src, const Axis& in, uint8_t* dst, const Axis& out) {
  const int32_t m = in.count, n = out.count;
  static StepCache cache;
  const ResampleStep* steps = nullptr;
  int32_t count = cache.find(m, n, &steps);
  std::vector<ResampleStep> more;
  if (count < 0) {
    more.resize(static_cast<size_t>(2 * (m + n) + 4));
    count = resample_steps(m, n, more.data(), static_cast<int32_t>(more.size()));
    steps = more.data();
  }
  if (in.lane == 1 && out.lane == 1) {
    steps_across_lanes<true>(steps, count, src, in, dst, out);
    return;
  }
  // Items side by side and lanes apart (the pixels of rows): a glyph's lanes are turned
  // side by side first, so that the shares run four lanes at a time, and turned back.
  constexpr int32_t kTurned = 16384;
  const int32_t lanes = in.lanes;
  if (in.item == 1 && out.item == 1 && static_cast<int64_t>(lanes) * (m > n ? m : n) <= kTurned) {
    static uint8_t a[kTurned], b[kTurned];
    turn(src, in.lane, lanes, m, a, static_cast<size_t>(lanes));
    const Axis turned_in{m, lanes, static_cast<size_t>(lanes), 1}, turned_out{n, lanes, static_cast<size_t>(lanes), 1};
    steps_across_lanes<true>(steps, count, a, turned_in, b, turned_out);
    turn(b, static_cast<size_t>(lanes), n, lanes, dst, out.lane);
    return;
  }
  steps_across_lanes<false>(steps, count, src, in, dst, out);
}

}  // namespace

int32_t gf_min3_rows(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst) {
  if (!sizes_ok(src, dst, rows, width)) return -1;
  window_filter<true>(src, dst, along_rows(rows, width), 1);
  return 0;
}

int32_t gf_min3_cols(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst) {
  if (!sizes_ok(src, dst, rows, width)) return -1;
  window_filter<true>(src, dst, along_cols(rows, width), 1);
  return 0;
}

int32_t gf_max3_cols(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst) {
  return gf_max_cols(1, src, rows, width, dst);
}

int32_t gf_min_cols(int32_t r, const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst) {
  if (!sizes_ok(src, dst, rows, width) || r < 0) return -1;
  window_filter<true>(src, dst, along_cols(rows, width), r);
  return 0;
}

int32_t gf_max_cols(int32_t r, const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst) {
  if (!sizes_ok(src, dst, rows, width) || r < 0) return -1;
  const Axis a = along_cols(rows, width);
  window_filter<false>(src, dst, a, r);
  whiten_ends(dst, a, r);
  return 0;
}

int32_t gf_upscale2(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst) {
  if (!sizes_ok(src, dst, rows, width)) return -1;
  if (dst != src) std::memmove(dst, src, static_cast<size_t>(rows) * static_cast<size_t>(width));
  bin_upscale2_in_place(dst, width, rows);
  return 0;
}

int32_t gf_upscale_cols2(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst) {
  if (!sizes_ok(src, dst, rows, width)) return -1;
  double_axis(src, along_rows(rows, width), dst, along_rows(rows, 2 * width));
  return 0;
}

int32_t gf_upscale_rows2(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst) {
  if (!sizes_ok(src, dst, rows, width)) return -1;
  double_axis(src, along_cols(rows, width), dst, along_cols(2 * rows, width));
  return 0;
}

int32_t gf_upscale_cols_3_2(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst, int32_t* out_width) {
  if (!sizes_ok(src, dst, rows, width) || !out_width) return -1;
  const int32_t w = three_halves_count(width);
  three_halves_axis(src, along_rows(rows, width), dst, along_rows(rows, w));
  *out_width = w;
  return 0;
}

int32_t gf_upscale_rows_3_2(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst, int32_t* out_rows) {
  if (!sizes_ok(src, dst, rows, width) || !out_rows) return -1;
  const int32_t h = three_halves_count(rows);
  three_halves_axis(src, along_cols(rows, width), dst, along_cols(h, width));
  *out_rows = h;
  return 0;
}

int32_t gf_resample_cols(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst, int32_t new_width) {
  if (!sizes_ok(src, dst, rows, width) || new_width <= 0) return -1;
  resample_axis(src, along_rows(rows, width), dst, along_rows(rows, new_width));
  return 0;
}

int32_t gf_resample_rows(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst, int32_t new_rows) {
  if (!sizes_ok(src, dst, rows, width) || new_rows <= 0) return -1;
  resample_axis(src, along_cols(rows, width), dst, along_cols(new_rows, width));
  return 0;
}
