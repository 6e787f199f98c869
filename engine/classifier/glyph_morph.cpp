/*
 * Repairs, masks, trims and measures glyph images packed 32 pixels to a word, with the help of
 * byte companions. Routines that build rows in stack buffers of kMaxWords words first pass
 * outside_limits, which keeps those buffers large enough. Bits past the width in a row's last word
 * are padding and must stay white, because ink counts take whole words. The trims and the cluster
 * test walk the rows with a running ink sum that restarts at a long enough gap.
 */
#include "engine/classifier/glyph_morph.h"

#include <cstring>

#include "engine/classifier/glyph_bits.h"

using glyph_bits::words_for;

namespace {

constexpr int32_t kMaxRows = 256;
constexpr int32_t kMaxWords = 16;

bool outside_limits(int32_t rows, int32_t width) {
  return rows < 0 || rows > kMaxRows || width <= 0 || words_for(width) > kMaxWords;
}

}  // namespace

int32_t gm_dilate6(const uint32_t* src, uint32_t* dst, int32_t rows, int32_t width) {
  if (outside_limits(rows, width)) return -1;
  int32_t wpr = words_for(width);
  uint32_t f[kMaxWords], l[kMaxWords], r[kMaxWords];
  // For width 70 there are 3 words and the last holds 6 pixels, so the tail is 0xFC000000; for
  // width 64 it is all ones.
  uint32_t tail = glyph_bits::top_bits(width - 32 * (wpr - 1));
  for (int32_t y = 0; y < rows; ++y) {
    const uint32_t* c = src + y * wpr;
    // f joins the rows above, at and below, so shifting it sideways brings in the side and
    // diagonal neighbours at once. The pixel itself is added from c, not f, or ink would also
    // spread straight up and down. Row y still reads source row y - 1 after that output row is
    // written, so dst must not overlap src.
    for (int32_t k = 0; k < wpr; ++k) {
      f[k] = c[k];
      if (y > 0) f[k] |= src[(y - 1) * wpr + k];
      if (y + 1 < rows) f[k] |= src[(y + 1) * wpr + k];
    }
    glyph_bits::shift_right1(f, l, wpr);
    glyph_bits::shift_left1(f, r, wpr);
    uint32_t* out = dst + y * wpr;
    for (int32_t k = 0; k < wpr; ++k) out[k] = l[k] | r[k] | c[k];
    out[wpr - 1] &= tail;
  }
  return 0;
}

int32_t gm_grey_min_filter(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t width) {
  if (rows < 0 || width <= 0) return -1;
  for (int32_t y = 0; y < rows; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t p = src[y * width + x];
      if (p != kMaskedByte) {
        static const int32_t kDy[6] = {0, 0, -1, -1, 1, 1};
        static const int32_t kDx[6] = {-1, 1, -1, 1, -1, 1};
        for (int32_t i = 0; i < 6; ++i) {
          int32_t yy = y + kDy[i], xx = x + kDx[i];
          if (yy < 0 || yy >= rows || xx < 0 || xx >= width) continue;
          // Neighbours come from src, not from dst, so a minimum travels one step only; the two
          // buffers must be separate.
          uint8_t v = src[yy * width + xx];
          if (v != kMaskedByte && v < p) p = v;
        }
      }
      dst[y * width + x] = p;
    }
  }
  return 0;
}

// Touches only the pixels whose byte is 128 and leaves the rest as they were. Byte rows are width
// apart, image rows wpr words apart.
static int32_t mark_masked(uint32_t* image, const uint8_t* bytes, int32_t rows, int32_t width, bool set) {
  if (outside_limits(rows, width)) return -1;
  int32_t wpr = words_for(width);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < width; ++x) {
      if (bytes[y * width + x] != kMaskedByte) continue;
      uint32_t* w = image + y * wpr + (x >> 5);
      if (set) *w |= glyph_bits::pixel_bit(x);
      else *w &= ~glyph_bits::pixel_bit(x);
    }
  return 0;
}

int32_t gm_clear_masked(uint32_t* image, const uint8_t* bytes, int32_t rows, int32_t width) {
  return mark_masked(image, bytes, rows, width, false);
}

int32_t gm_set_masked(uint32_t* image, const uint8_t* bytes, int32_t rows, int32_t width) {
  return mark_masked(image, bytes, rows, width, true);
}

int32_t gm_at_most_half_black(const uint32_t* image, int32_t rows, int32_t width) {
  if (rows < 12) return 1;
  int32_t black = glyph_bits::count_words(image, rows * words_for(width));
  // Comparing the area with twice the black count avoids rounding: 12 rows of 8 make 96, so 48
  // black pixels still give 1 and 49 give 0.
  return static_cast<int64_t>(rows) * width >= 2 * static_cast<int64_t>(black) ? 1 : 0;
}

int32_t gm_thicken_and_close(const uint32_t* src, uint32_t* dst, int32_t n, int32_t rows, int32_t width) {
  if (outside_limits(rows, width)) return -1;
  int32_t wpr = words_for(width);
  uint32_t l[kMaxWords], r[kMaxWords], d[kMaxWords];
  for (int32_t y = 0; y < rows; ++y) {
    const uint32_t* c = src + y * wpr;
    glyph_bits::shift_right1(c, l, wpr);  // left neighbour
    glyph_bits::shift_left1(c, r, wpr);   // right neighbour
    uint32_t thin[kMaxWords];
    // Keeps ink with white on both sides; adding it again shifted by one column makes such strokes
    // two pixels wide.
    for (int32_t k = 0; k < wpr; ++k) thin[k] = c[k] & ~(l[k] | r[k]);
    glyph_bits::shift_right1(thin, l, wpr);
    for (int32_t k = 0; k < wpr; ++k) d[k] = c[k] | thin[k] | l[k];
    // Each pass spreads ink one column right, and the next loop takes the same n columns off
    // again. With n = 5, ink at columns 1 and 7 fills 2 to 6 and stays joined; ink at 1 and 8
    // leaves column 7 white, so the gap opens again.
    for (int32_t i = 0; i < n; ++i) {
      glyph_bits::shift_right1(d, l, wpr);
      for (int32_t k = 0; k < wpr; ++k) d[k] |= l[k];
    }
    for (int32_t i = 0; i < n; ++i) {
      // The left shift feeds 0 into the row's final bit. Without putting that bit back, ink in
      // column 31 of a 32-pixel row would vanish in the first pass.
      uint32_t last = d[wpr - 1] & 1u;
      glyph_bits::shift_left1(d, r, wpr);
      for (int32_t k = 0; k < wpr; ++k) d[k] &= r[k];
      d[wpr - 1] = (d[wpr - 1] & ~1u) | last;
    }
    d[wpr - 1] &= glyph_bits::top_bits(width - 32 * (wpr - 1));  // keep the padding white
    std::memcpy(dst + y * wpr, d, sizeof(uint32_t) * static_cast<size_t>(wpr));
  }
  return 0;
}

int32_t gm_ink_cluster_over(const uint32_t* image, int32_t rows, int32_t width, int32_t g, int32_t limit) {
  int32_t wpr = words_for(width);
  int32_t sum = 0, gap = 0;
  for (int32_t y = 0; y < rows; ++y) {
    int32_t c = glyph_bits::row_ink(image, wpr, y);
    if (c) {
      sum += c;
      gap = 0;
      if (sum > limit) return 0;
    } else if (++gap > g) {
      sum = 0;
    }
  }
  return 1;
}

static void clear_rows(uint32_t* image, int32_t wpr, int32_t from, int32_t to_incl) {
  for (int32_t y = from; y <= to_incl; ++y)
    std::memset(image + y * wpr, 0, sizeof(uint32_t) * static_cast<size_t>(wpr));
}

// Walks rows from `from` to `to` (step +1 or -1) summing ink; whenever g or more empty
// rows in a row have been met, the sum restarts and the current row is remembered.
// Stops when the sum passes the limit; answers the last remembered row, else none.
static int32_t stray_gap_row(const uint32_t* image, int32_t wpr, int32_t from, int32_t to, int32_t step,
                             int32_t g, int32_t limit, int32_t none) {
  int32_t sum = 0, gap = 0, at = none;
  for (int32_t y = from; y != to + step; y += step) {
    int32_t c = glyph_bits::row_ink(image, wpr, y);
    if (c) {
      sum += c;
      gap = 0;
      if (sum > limit) break;
    } else if (++gap >= g) {
      sum = 0;
      at = y;
    }
  }
  return at;
}

int32_t gm_trim_stray_rows(uint32_t* image, int32_t rows, int32_t width, int32_t g, int32_t q) {
  if (width <= 0 || q <= 0) return -1;
  int32_t wpr = words_for(width);
  int32_t i, j;
  if (!glyph_bits::inked_rows(image, rows, wpr, &i, &j)) return -1;
  // The ink allowed in a stray grows with the height of the inked part; below q rows it is 0, so
  // the first inked row ends each walk.
  int32_t limit = (j + 1 - i) / q;
  // From each end towards the body: the body starts after the last gap of g or more
  // empty rows met before the ink sum passes the limit.
  int32_t f = stray_gap_row(image, wpr, i, j, 1, g, limit, i - 1) + 1;
  int32_t e = stray_gap_row(image, wpr, j, i, -1, g, limit, j + 1);
  // When f reaches e the two walks have left no body between them, and the image stays as it is.
  // With no gap at an end, the range given to clear_rows is empty.
  if (f < e) {
    clear_rows(image, wpr, i, f - 1);
    clear_rows(image, wpr, e, j);
  }
  return 0;
}

int32_t gm_trim_bottom_rows(uint32_t* image, int32_t rows, int32_t width, int32_t g, int32_t limit) {
  int32_t wpr = words_for(width);
  int32_t first, last;
  if (width <= 0 || !glyph_bits::inked_rows(image, rows, wpr, &first, &last)) return -1;
  int32_t f = last + 1, sum = 0, gap = 0, empty = 0;
  for (int32_t y = last; y >= first; --y) {
    int32_t c = glyph_bits::row_ink(image, wpr, y);
    if (c) {
      sum += c;
      gap = 0;
      if (sum > limit) break;
    } else {
      ++gap;
      ++empty;
      if (gap >= g) {
        sum = 0;
        f = y;
      }
    }
  }
  // Without a gap of g rows f is still last + 1, and the first test keeps the image unchanged.
  if (f <= last && (f - first) >= 4 * (last + 1 - empty - f)) clear_rows(image, wpr, f, last);
  return 0;
}

int32_t gm_boldness(const uint32_t* image, int32_t rows, int32_t width, uint8_t* out) {
  if (outside_limits(rows, width)) return -1;
  int32_t wpr = words_for(width);
  int32_t total = 0, core = 0;
  for (int32_t y = 2; y <= rows - 3; ++y) total += glyph_bits::row_ink(image, wpr, y);
  uint32_t a[kMaxWords], l[kMaxWords], r[kMaxWords];
  // Core pixels have their whole 3 by 3 block black. The block's rows must lie within the rows 2
  // to rows - 3 counted in total, hence the range one row shorter at each end.
  for (int32_t y = 3; y <= rows - 4; ++y) {
    for (int32_t k = 0; k < wpr; ++k)
      a[k] = image[(y - 1) * wpr + k] & image[y * wpr + k] & image[(y + 1) * wpr + k];
    glyph_bits::shift_right1(a, l, wpr);
    glyph_bits::shift_left1(a, r, wpr);
    for (int32_t k = 0; k < wpr; ++k) core += glyph_bits::count32(a[k] & l[k] & r[k]);
  }
  int32_t b = total > 0 ? core * 256 / total : 0;
  *out = static_cast<uint8_t>(b > 255 ? 255 : b);
  return 0;
}
