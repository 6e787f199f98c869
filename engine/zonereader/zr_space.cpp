// Word-space threshold from the gap histogram of a line.
#include "engine/zonereader/zr_space.h"

#include <algorithm>
#include <vector>

#include "engine/base/err.h"
#include "engine/zonereader/zr_types.h"

namespace {

constexpr int32_t kBins = 64;
constexpr int32_t kCoarse = 24;

// Coarse bin of every fine bin.
constexpr int8_t kCoarseOf[kBins] = {0,  2,  5,  7,  8,  9,  10, 11, 12, 12, 13, 14, 14, 15, 15, 15,
                                     16, 16, 16, 17, 17, 17, 17, 18, 18, 18, 18, 19, 19, 19, 19, 19,
                                     20, 20, 20, 20, 20, 20, 21, 21, 21, 21, 21, 21, 21, 22, 22, 22,
                                     22, 22, 22, 22, 22, 22, 23, 23, 23, 23, 23, 23, 23, 23, 23, 23};
// Weight (out of 18) of a mean word length of t cells.
constexpr int8_t kWordLengthWeight[32] = {0, 7, 16, 17, 18, 18, 17, 17, 16, 15, 14, 13, 11, 10, 9, 8,
                                          7, 5,  5,  4,  3,  2,  2,  1,  1,  1,  1,  0,  0,  0,  0,  0};

// Adds the bump centred on bin v: 20, 13, 8, ... upward from v, 13, 8, ... downward from
// v - 1 (down to bin 1).
void bump(int32_t* a, int32_t v) {
  static const int32_t kUp[7] = {20, 13, 8, 5, 3, 2, 1};
  for (int32_t t = 0; t < 7; ++t)
    if (v + t >= 0 && v + t < kBins) a[v + t] += kUp[t];
  for (int32_t t = 0; t < 6; ++t)
    if (v - 1 - t >= 1 && v - 1 - t < kBins) a[v - 1 - t] += kUp[t + 1];
}

}  // namespace

int32_t zr_space_threshold(const int32_t* cells, const int32_t* gaps, int32_t count, int32_t size, int32_t q) {
  int32_t h[kBins] = {}, d[kBins], a[kBins] = {}, b[kBins] = {};
  // Coarse histogram with two spare bins: the valley walk reads two bins past 23.
  int32_t c[kCoarse + 2] = {};
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    n += cells[i];
    h[0] += std::max(cells[i] - 1, 0);
  }
  if (n <= 0) return 12;
  if (n < 5) return 2 * size / 3;
  const int32_t w = std::max((size + q - 1) / q, 1);
  const int32_t half = (size / w) / 2;
  for (int32_t i = 1; i < count; ++i) h[std::clamp((gaps[i] + w - 1) / w, 0, kBins - 1)] += 1;
  h[kBins - 1] += 1;

  std::copy(h, h + kBins, d);
  for (int32_t i = 0; i + 2 < kBins; ++i)
    if (h[i + 1] == 0 && h[i] > 0 && h[i + 2] > 0) d[i + 1] = 1;

  int32_t m = 3;
  if (d[0] > n / 2) m = 0;
  else if (d[0] + d[1] > n / 2) m = 1;
  else if (d[0] + d[1] + d[2] > n / 2) m = 2;

  // Bonus of empty runs, growing along a run and capped from its end backwards.
  const int32_t step = 512 / (half + 2);
  int32_t acc = 0, state = -1;
  for (int32_t i = m; i < kBins; ++i) {
    if (state < 0) {
      if (d[i] != 0) state = 0;
    } else if (state == 0) {
      if (d[i] == 0) {
        acc = 512;
        b[i] = 512 / (i + 2);
        state = 1;
      } else if (h[i] == 0) {
        a[i] = 512 / (2 * i + 8);
      }
    } else if (d[i] == 0) {
      acc += step;
      b[i] = acc / (i + 2);
      ++state;
    } else {
      acc = 512;
      for (int32_t j = i - 1; j >= m && b[j] > acc / (j + 2); --j) {
        b[j] = acc / (j + 2);
        acc += step;
      }
      state = 0;
    }
  }
  int32_t top = 1;
  for (int32_t k = 0; k < kBins; ++k) {
    a[k] += b[k];
    if (k >= m) top = std::max(top, a[k]);
  }
  for (int32_t k = m; k < kBins; ++k) a[k] = a[k] * 32 / top + 1;
  bump(a, half);

  // Valley of the coarse histogram.
  for (int32_t i = 0; i < kBins; ++i) c[kCoarseOf[i]] += h[i];
  c[1] = c[0];
  c[3] = c[2];
  c[4] = c[2];
  c[6] = c[5];
  int32_t valley = -1;
  for (int32_t k = kCoarseOf[m + 1], v = 0; k < kCoarseOf[62]; ++k) {
    const int32_t dk = c[k + 2] + c[k + 1] - c[k] - c[k - 1];
    if (v != 0 && (dk + 2 * c[k] < 0 || k - v > 3)) {
      valley = k - 1;
      for (int32_t j = k; j <= k + 2; ++j) {
        if (c[j] > c[valley]) break;
        if (c[j] < c[valley]) valley = j;
      }
      break;
    }
    if (dk < 0) v = k;
  }
  int32_t at = half;
  if (valley > 0) {
    for (int32_t i = m; i < kBins; ++i) {
      if (kCoarseOf[i] >= valley) {
        at = kCoarseOf[i] == valley ? i : i - 1;
        break;
      }
    }
  }
  bump(a, at);

  // Plausibility of the mean word length each threshold implies.
  if (n > 5) {
    int32_t e[kBins];
    e[kBins - 1] = n;
    int32_t tail = h[kBins - 1];
    for (int32_t j = kBins - 2; j >= 0; --j) {
      e[j] = tail == 0 ? n : n / tail;
      tail += h[j];
    }
    for (int32_t j = kBins - 2; j >= 1; --j) {
      const int32_t t = (e[j - 1] + e[j] + e[j + 1]) / 3;
      a[j] = (t >= 0 && t < 32) ? kWordLengthWeight[t] * a[j] / 18 : 0;
    }
  }
  int32_t best = -1;
  for (int32_t j = m; j < kBins; ++j)
    if (a[j] > 0 && (best < 0 || a[j] > a[best])) best = j;
  return best < 0 ? (n - 1) * w + 1 : (best - 1) * w + 1;
}

namespace {

// The median of the gaps above t (`above`) or not above it; 0 for none.
int32_t median_gap(const int32_t* gaps, int32_t count, int32_t t, bool above) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < count; ++i)
    if ((gaps[i] > t) == above) v.push_back(gaps[i]);
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
  return v[v.size() / 2];
}

// A line of long words (field names, hyphenated compounds: "Maintainer: nom-complet-et-...")
// implies a mean word length the histogram finds implausible, and its threshold falls among
// the loose letter gaps: 5 and 6 pass a threshold of 4 where the letters stand 3 apart and the
// line's two word spaces 13. When the gaps above t part into a band within twice the letter
// gap, holding under one in eight of the line's gaps, and a band of three times the letter gap
// or more, with none between, the lower band is loose letters: t rises to twice the letter gap.
int32_t loose_letters_risen(const int32_t* gaps, int32_t count, int32_t t) {
  const int32_t letter = median_gap(gaps, count, t, false);
  if (letter <= 0) return t;
  int32_t loose = 0, wide = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (gaps[i] <= t) continue;
    if (gaps[i] <= 2 * letter)
      ++loose;
    else if (gaps[i] >= 3 * letter)
      ++wide;
    else
      return t;
  }
  if (loose == 0 || wide == 0 || 8 * loose >= count) return t;
  return 2 * letter;
}

}  // namespace

int32_t zr_space_threshold_centred(const int32_t* gaps, int32_t count, int32_t t) {
  t = loose_letters_risen(gaps, count, t);
  const bool letters = std::any_of(gaps, gaps + count, [&](int32_t g) { return g <= t; });
  const bool spaces = std::any_of(gaps, gaps + count, [&](int32_t g) { return g > t; });
  if (!letters || !spaces) return t;
  const int32_t centre = (median_gap(gaps, count, t, false) + median_gap(gaps, count, t, true)) / 2;
  return std::max(t, std::min(centre, 2 * t));
}

int32_t zr_space_threshold_valley(const int32_t* gaps, int32_t count) {
  if (count < 4) return -1;
  int32_t h[kBins] = {};
  for (int32_t i = 0; i < count; ++i) h[std::clamp(gaps[i], 0, kBins - 1)] += 1;
  int32_t mode = 0;
  for (int32_t k = 1; k < kBins / 2; ++k)
    if (h[k] > h[mode]) mode = k;
  int32_t k = mode + 1;
  while (k < kBins - 2 && h[k] != 0 && h[k] > h[k + 1]) ++k;
  return k;
}

int32_t zr_space_letter_gap(const int32_t* gaps, int32_t count, int32_t t) {
  return median_gap(gaps, count, t, false);
}

int32_t zr_space_threshold_components(const AllocatorTable* at, RecordPool* components, int32_t size) {
  const int32_t count = components ? pool_count(components) : 0;
  if (count <= 0) return 12;
  int32_t* cells = static_cast<int32_t*>(eng_block_alloc(at, 8 * count));
  if (!cells) {
    return zr_report(kZrErrNoMemory);
  }
  int32_t* gaps = cells + count;
  int32_t k = 0;
  const int32_t s = std::max(size, 1);
  for (int16_t i = pool_first(components); i != -1 && k < count; i = pool_next(components, i), ++k) {
    const LineComponent* c = zr_component(components, i);
    cells[k] = (c->end_col - c->first_col + s - 1) / s;
    gaps[k] = c->gap;
  }
  const int32_t t = zr_space_threshold(cells, gaps, k, size, 64);
  eng_block_free(at, cells);
  return t;
}
