/*
 * Thins heavy glyphs and sets slanted ones upright, working on packed rows of 32-bit words.
 * Thinning widens the strokes, uses a square erosion to measure how much of the ink is interior,
 * strips the outline with a plus erosion while the glyph is still heavy, and at the end crops to
 * the ink within the same buffer. Slant correction reduces each row to its margins and tries
 * shears by arithmetic on those alone; pixels move only once the angle is settled. Several steps
 * use fixed row buffers and don't check sizes themselves, so the limits tested at the entry points
 * must hold before they run.
 */
#include "engine/classifier/glyph_thin.h"

#include <cstring>

#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/glyph_scale.h"

using glyph_bits::words_for;

// Indexed by the absolute angle in whole degrees, in fortieths of a pixel per row. The entry for 6
// degrees is 4, a slope of one pixel in ten rows.
const uint8_t kSlantTangents[46] = {0,  1,  1,  2,  3,  3,  4,  5,  6,  6,  7,  8,  9,  9,  10, 11,
                                    11, 12, 13, 14, 15, 15, 16, 17, 18, 19, 20, 20, 21, 22, 23, 24,
                                    25, 26, 27, 28, 29, 30, 31, 32, 34, 35, 36, 37, 39, 40};

namespace {

constexpr int32_t kRowWords = 16;  // a row of up to 512 pixels

// Clears the bits right of the width in the last word of a row.
void clip_row(uint32_t* row, int32_t words, int32_t width) {
  // Needs at least one word. With a width of 40 in 2 words, the last word keeps its top 8 bits.
  row[words - 1] &= glyph_bits::top_bits(width - 32 * (words - 1));
}

// dst = src moved right by s pixels (left for s < 0) at dst's own word count; pixels moved
// outside the dst words are lost.
void move_row(const uint32_t* src, int32_t src_words, uint32_t* dst, int32_t dst_words, int32_t s) {
  for (int32_t k = 0; k < dst_words; ++k) {
    // dst pixel 32k + b takes src pixel 32k + b - s.
    int32_t start = 32 * k - s;
    // Division rounded down, written out because C++ rounds towards zero. For s = 5 and k = 0,
    // start is -5, wi is -1 and off is 27, so the result is src[0] >> 5 with white moved in from
    // the left.
    int32_t wi = start >= 0 ? start / 32 : -((-start + 31) / 32);
    int32_t off = start - 32 * wi;  // 0..31
    // Words outside the source row read as white.
    uint32_t hi = (wi >= 0 && wi < src_words) ? src[wi] : 0;
    uint32_t lo = (wi + 1 >= 0 && wi + 1 < src_words) ? src[wi + 1] : 0;
    // A zero offset is kept apart because shifting a 32-bit word by 32 is undefined.
    dst[k] = off ? (hi << off) | (lo >> (32 - off)) : hi;
  }
}

}  // namespace

int32_t cls_count_black(const uint32_t* image, int32_t rows, int32_t width) {
  // Whole words are counted, so padding bits must be clear for the result to be the number of
  // black pixels.
  return glyph_bits::count_words(image, rows * words_for(width));
}

int32_t cls_erode_square(const uint32_t* image, int32_t rows, int32_t width, uint32_t* out) {
  int32_t wpr = words_for(width);
  uint32_t col[kRowWords], l[kRowWords], r[kRowWords];
  // The loop below skips the first and last rows, which lack a neighbour, so this clearing is what
  // makes them white. It also means that out must not overlap image.
  std::memset(out, 0, sizeof(uint32_t) * static_cast<size_t>(rows * wpr));
  for (int32_t y = 1; y + 1 < rows; ++y) {
    // The 3 x 3 test is done in two stages: first the three rows are combined per column, then
    // each column is combined with its left and right neighbours. A pixel survives only if all
    // nine are black.
    for (int32_t k = 0; k < wpr; ++k)
      col[k] = image[(y - 1) * wpr + k] & image[y * wpr + k] & image[(y + 1) * wpr + k];
    glyph_bits::shift_right1(col, l, wpr);
    glyph_bits::shift_left1(col, r, wpr);
    for (int32_t k = 0; k < wpr; ++k) out[y * wpr + k] = col[k] & l[k] & r[k];
  }
  return 0;
}

int32_t cls_erode_plus(const uint32_t* image, int32_t rows, int32_t width, uint32_t* out) {
  int32_t wpr = words_for(width);
  uint32_t l[kRowWords], r[kRowWords];
  std::memset(out, 0, sizeof(uint32_t) * static_cast<size_t>(rows * wpr));
  for (int32_t y = 1; y + 1 < rows; ++y) {
    // Only the four direct neighbours count here, so a pixel with a white diagonal neighbour can
    // survive, which the square erosion would remove.
    const uint32_t* c = image + y * wpr;
    glyph_bits::shift_right1(c, l, wpr);
    glyph_bits::shift_left1(c, r, wpr);
    for (int32_t k = 0; k < wpr; ++k)
      out[y * wpr + k] = c[k] & l[k] & r[k] & image[(y - 1) * wpr + k] & image[(y + 1) * wpr + k];
  }
  return 0;
}

int32_t cls_interior_ratio(const uint32_t* image, const uint32_t* eroded, int32_t rows, int32_t width,
                           int32_t* ratio) {
  // The ratio is interior to outline pixels in units of 1/256. A solid 10 x 10 block has 100 black
  // pixels, of which 64 survive the square erosion, giving 256 * 64 / 36 = 455. Without outline
  // pixels the answer is 0, which avoids a division by zero.
  int32_t c = cls_count_black(image, rows, width);
  int32_t d = cls_count_black(eroded, rows, width);
  *ratio = (c - d) > 0 ? 256 * d / (c - d) : 0;
  return 0;
}

uint32_t* cls_crop_glyph_box(uint32_t* image, int32_t rows, int32_t width, int32_t* out_rows,
                             int32_t* out_width) {
  int32_t wpr = words_for(width);
  // Collects the ink of all rows in one row, so the left and right limits can be found in a single
  // scan.
  uint32_t any[kRowWords] = {0};
  int32_t first = -1, last = -1;
  for (int32_t y = 0; y < rows; ++y) {
    uint32_t row_any = 0;
    for (int32_t k = 0; k < wpr; ++k) {
      any[k] |= image[y * wpr + k];
      row_any |= image[y * wpr + k];
    }
    if (row_any) {
      if (first < 0) first = y;
      last = y;
    }
  }
  if (first < 0) {
    *out_rows = 0;
    *out_width = 0;
    return image;
  }
  int32_t x0 = -1, x1 = -1;
  // The scan stops at the width, so padding bits can't widen the box.
  for (int32_t x = 0; x < width; ++x)
    if (glyph_bits::get_pixel(any, x)) {
      if (x0 < 0) x0 = x;
      x1 = x;
    }
  int32_t nw = x1 - x0 + 1, nwords = words_for(nw);
  uint32_t tmp[kRowWords];
  // Columns are cut out and left-aligned at the new stride; forward order is safe.
  for (int32_t y = 0; y < rows; ++y) {
    // The new stride is never larger than the old one, so writing row y can't reach a row that is
    // still to be read. The detour through tmp covers a source and destination that overlap within
    // the row. With ink in columns 5 to 30 of a 40 pixel row, the stride drops from 2 words to 1.
    move_row(image + y * wpr, wpr, tmp, nwords, -x0);
    clip_row(tmp, nwords, nw);
    std::memcpy(image + y * nwords, tmp, sizeof(uint32_t) * static_cast<size_t>(nwords));
  }
  *out_rows = last - first + 1;
  *out_width = nw;
  // Blank rows above the ink were moved too, so the result starts first rows into the buffer. It
  // points into the caller's image and is not a separate allocation.
  return image + first * nwords;
}

uint32_t* cls_thin_heavy_glyph(uint32_t* image, int32_t rows, int32_t width, int32_t* out_rows,
                               int32_t* out_width) {
  int32_t wpr = words_for(width);
  // Also guards the steps below: 16 words per row fit their row buffers and 512 words in all fit
  // eroded.
  if (rows <= 0 || width <= 0 || wpr > kRowWords || rows * wpr > kThinWorkWords) return nullptr;
  uint32_t eroded[kThinWorkWords];
  cls_thicken_strokes(image, rows, width);
  for (int32_t round = 0; round < 2; ++round) {
    cls_erode_square(image, rows, width, eroded);
    int32_t ratio = 0;
    cls_interior_ratio(image, eroded, rows, width, &ratio);
    // Stops once interior pixels no longer clearly outnumber outline pixels. The image has been
    // widened by then, so this is also the form that gets cropped.
    if (ratio <= 256) break;
    cls_erode_plus(image, rows, width, eroded);
    // The erosion reads the rows above and below, so it can't run in place; its result is copied
    // back for the widening and the next round.
    std::memcpy(image, eroded, sizeof(uint32_t) * static_cast<size_t>(rows * wpr));
    cls_thicken_strokes(image, rows, width);
  }
  return cls_crop_glyph_box(image, rows, width, out_rows, out_width);
}

int32_t cls_slant_shifts(int32_t theta, int32_t rows, int32_t* shifts) {
  // Keeps the table index within its 46 entries.
  if (theta > 45) theta = 45;
  if (theta < -45) theta = -45;
  int32_t t = kSlantTangents[theta < 0 ? -theta : theta];
  int32_t shift = 0, term = 2 * t - 40;
  for (int32_t i = 0; i < rows; ++i) {
    // For a negative angle the rows are counted from the bottom, so the shifts never go below 0
    // and the top row moves furthest right.
    int32_t row = theta >= 0 ? i : rows - 1 - i;
    shifts[row] = shift;
    // Rounded line: the shift of a row is round(i * t / 40), halves upward.
    term += 2 * t;
    if (term > 0) {
      ++shift;
      term -= 80;
    }
  }
  return 0;
}

int32_t cls_slant_extent(int32_t theta, const int32_t* left_margins, const int32_t* right_margins,
                         int32_t rows, int32_t width, int32_t* shifts, int32_t* left, int32_t* right) {
  cls_slant_shifts(theta, rows, shifts);
  // The limits start at the wrong ends so that any row with ink can tighten them.
  int32_t lo = width, hi = 0;
  for (int32_t y = 0; y < rows; ++y) {
    // With width 20, margins 3 and 5 and a shift of 2, the ink of a row covers columns 5 to 16, so
    // left is 5 and right, which is exclusive, is 17.
    if (shifts[y] + left_margins[y] < lo) lo = shifts[y] + left_margins[y];
    if (width + shifts[y] - right_margins[y] > hi) hi = width + shifts[y] - right_margins[y];
  }
  *left = lo;
  *right = hi;
  return 0;
}

int32_t cls_shift_rows(const uint32_t* image, int32_t rows, int32_t width, const int32_t* shifts,
                       uint32_t* out_image, int32_t new_width) {
  int32_t src_words = words_for(width), dst_words = words_for(new_width);
  for (int32_t y = 0; y < rows; ++y) {
    uint32_t* out = out_image + y * dst_words;
    move_row(image + y * src_words, src_words, out, dst_words, shifts[y]);
    // With a new width of 0 there is no last word to clip, and clip_row would write in front of
    // the row.
    if (new_width > 0) clip_row(out, dst_words, new_width);
  }
  return 0;
}

int32_t cls_row_run_lengths(const uint32_t* row, int32_t first_bit, int32_t length, int32_t* lengths) {
  // Row ..###..# gives 2, 3, 2, 1. Only the first run can be 0 long, and a length of 0 gives no
  // runs at all.
  int32_t n = 0, x = first_bit, end = first_bit + length;
  bool black = false;
  while (x < end) {
    int32_t run = 0;
    while (x < end) {
      int32_t off = x & 31;
      uint32_t w = row[x >> 5];
      // The colour being followed is turned into ones, so the same count of leading ones serves
      // both colours.
      if (!black) w = ~w;
      w <<= off;  // pixels from x at the top
      int32_t avail = 32 - off;
      // __builtin_clz is undefined for 0, so a word made up entirely of the current colour is
      // handled apart.
      int32_t same = (~w == 0) ? 32 : __builtin_clz(~w);
      if (same > avail) same = avail;
      if (same > end - x) same = end - x;
      run += same;
      x += same;
      // A run that fills the rest of its word goes on into the next one. If the colour changes
      // exactly at the word boundary, the next pass finds 0 pixels and stops here.
      if (same < avail) break;  // the colour changes inside this word (or the row ends)
    }
    lengths[n++] = run;
    black = !black;
  }
  return n;
}

int32_t cls_rows_to_runs(const uint32_t* image, int32_t first_row, int32_t end_row, int32_t first_bit,
                         int32_t end_bit, int32_t words_per_row, int32_t* offsets, int32_t* counts,
                         int32_t* lengths) {
  int32_t used = 0;
  for (int32_t y = first_row; y < end_row; ++y) {
    // A row of L pixels has at most L + 1 runs.
    if (used + (end_bit - first_bit) + 1 > kProfileRuns) return -1;
    offsets[y - first_row] = used;
    counts[y - first_row] = cls_row_run_lengths(image + y * words_per_row, first_bit, end_bit - first_bit,
                                                lengths + used);
    used += counts[y - first_row];
  }
  return 0;
}

int32_t cls_row_profile(const uint32_t* image, int32_t rows, int32_t width, int32_t words_per_row,
                        int32_t* black_pixels, int32_t* black_runs, int32_t* left_margins,
                        int32_t* right_margins) {
  if (rows > kProfileRows || width > 32 * kRowWords || rows < 0) return -1;
  // One store shared by all calls, so calls must not run at the same time.
  static int32_t lengths[kProfileRuns];
  int32_t offsets[kProfileRows], counts[kProfileRows];
  // Rows of any width: runs are taken a band of rows at a time when the store is short.
  for (int32_t y0 = 0; y0 < rows;) {
    // Rows per band in the worst case of width + 1 runs each: 101 rows at width 100, 19 rows at
    // width 512.
    int32_t band = (kProfileRuns) / (width + 1);
    if (band < 1) return -1;
    int32_t y1 = y0 + band < rows ? y0 + band : rows;
    if (cls_rows_to_runs(image, y0, y1, 0, width, words_per_row, offsets, counts, lengths) != 0) return -1;
    for (int32_t y = y0; y < y1; ++y) {
      const int32_t* r = lengths + offsets[y - y0];
      int32_t n = counts[y - y0];
      left_margins[y] = n > 0 ? r[0] : width;
      // Runs start with white and alternate, so an odd count ends in white and an even count means
      // the row ends in black. Runs 2, 3, 2, 1 give margins 2 and 0, two black runs and four black
      // pixels. A blank row is a single white run, so both of its margins equal the width.
      right_margins[y] = (n & 1) ? r[n - 1] : 0;
      black_runs[y] = n / 2;
      int32_t sum = 0;
      for (int32_t i = 1; i < n; i += 2) sum += r[i];
      black_pixels[y] = sum;
    }
    y0 = y1;
  }
  return 0;
}

int32_t cls_shear_glyph(int32_t theta, const uint32_t* image, int32_t rows, int32_t width,
                        uint32_t* out_image, int32_t* out_width) {
  if (rows > kProfileRows || width >= 32 * kRowWords || rows < 0 || width <= 0) return -1;
  int32_t bp[kProfileRows], br[kProfileRows], lm[kProfileRows], rm[kProfileRows], sh[kProfileRows];
  if (cls_row_profile(image, rows, width, words_for(width), bp, br, lm, rm) != 0) return -1;
  int32_t left = 0, right = 0;
  cls_slant_extent(theta, lm, rm, rows, width, sh, &left, &right);
  int32_t nw = right - left;
  if (nw >= 32 * kRowWords) return -1;
  // Moves the leftmost ink to column 0. Shifts may become negative here, which move_row takes as a
  // move to the left.
  for (int32_t y = 0; y < rows; ++y) sh[y] -= left;
  cls_shift_rows(image, rows, width, sh, out_image, nw);
  *out_width = nw;
  return 0;
}

int32_t cls_deslant_glyph(const uint32_t* image, int32_t rows, int32_t width, uint32_t* out_image,
                          int32_t* out_width) {
  if (rows > kProfileRows || width >= 32 * kRowWords || rows < 0 || width <= 0) return -1;
  int32_t bp[kProfileRows], br[kProfileRows], lm[kProfileRows], rm[kProfileRows], sh[kProfileRows];
  if (cls_row_profile(image, rows, width, words_for(width), bp, br, lm, rm) != 0) return -1;
  int32_t best = 0;
  // Positive angles are tried first; negative ones only if no positive angle made the glyph
  // narrower.
  for (int32_t side = 1; side >= -1 && best == 0; side -= 2) {
    // The first trial is compared with the full image width, blank margins included.
    int32_t best_width = width;
    for (int32_t step = 1; step <= 6; ++step) {
      int32_t theta = side * 6 * step;
      int32_t left = 0, right = 0;
      cls_slant_extent(theta, lm, rm, rows, width, sh, &left, &right);
      // Gives up when the angle is more than two steps past the last improvement, so a long
      // stretch of equal widths ends the search.
      if (side * (theta - best) > 12) break;
      int32_t w = right - left;
      // A narrower result becomes the new best, an equal one goes on, a wider one ends this side.
      // From width 20, trials of 18, 17, 17 and 19 settle on 12 degrees.
      if (w < best_width) best = theta;
      else if (w > best_width) break;
      best_width = w;
    }
  }
  if (best == 0) return 1;
  int32_t left = 0, right = 0;
  // sh still holds the shifts of the last angle tried, which need not be the best one, so they are
  // computed again.
  cls_slant_extent(best, lm, rm, rows, width, sh, &left, &right);
  int32_t nw = right - left;
  if (nw >= 32 * kRowWords) return -1;
  for (int32_t y = 0; y < rows; ++y) sh[y] -= left;
  cls_shift_rows(image, rows, width, sh, out_image, nw);
  *out_width = nw;
  return 0;
}
