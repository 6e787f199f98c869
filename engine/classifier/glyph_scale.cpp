/*
 * Scales packed one-bit glyphs and thickens their thin strokes. cls_scale_glyph fills the static
 * step tables, turns them into start offsets, and only then calls reduce_blocks or enlarge_blocks,
 * which read both. Pure enlargement takes one pass; when a side shrinks, the glyph is reduced in
 * its own buffer and cropped to its ink, and a side that does not shrink is stretched last. The
 * thickening routines share nothing with the scaler: they collect new pixels in a separate array
 * and OR them in at the end, so added pixels never count as neighbours.
 */
#include "engine/classifier/glyph_scale.h"

#include <cstring>

#include "engine/classifier/glyph_bits.h"

using glyph_bits::count_range;
using glyph_bits::set_range;
using glyph_bits::words_for;

namespace {

constexpr int32_t kMaxSide = 256;
constexpr int32_t kMaxWords = (kMaxSide + 31) / 32;

// The scaler's static step tables (horizontal and vertical) and their start offsets.
uint8_t g_hsteps[kMaxSide];
uint8_t g_vsteps[kMaxSide];
// Block i covers start[i] up to but not including start[i + 1], hence one entry more than there
// are steps: steps 2, 3, 2, 3 give 0, 2, 5, 7, 10.
int32_t g_hstart[kMaxSide + 1];
int32_t g_vstart[kMaxSide + 1];

void unit_steps(uint8_t* table, int32_t n) {
  for (int32_t i = 0; i < n; ++i) table[i] = 1;
}

void starts_of(const uint8_t* table, int32_t n, int32_t* start) {
  start[0] = 0;
  for (int32_t i = 0; i < n; ++i) start[i + 1] = start[i] + table[i];
}

// Black when at least t pixels of the block are black; blocks laid end to end.
void reduce_blocks(const uint32_t* src, int32_t src_words, int32_t w1, int32_t h1, int32_t t,
                   uint32_t* out, int32_t out_words) {
  std::memset(out, 0, sizeof(uint32_t) * static_cast<size_t>(h1 * out_words));
  // A block within one word of its rows is counted through its column mask there.
  uint32_t mask[kMaxSide];
  int32_t word[kMaxSide];
  for (int32_t i = 0; i < w1; ++i) {
    const int32_t x0 = g_hstart[i], n = g_hsteps[i];
    // A block from column 30 with 4 columns ends past bit 0 of its word (30 + 4 > 32), so its mask
    // stays 0 and the loops below fall back to count_range.
    const bool one_word = n > 0 && (x0 & 31) + n <= 32;
    word[i] = x0 >> 5;
    mask[i] = one_word ? glyph_bits::top_bits(n) >> (x0 & 31) : 0;
  }
  for (int32_t j = 0; j < h1; ++j) {
    uint32_t* orow = out + j * out_words;
    if (t == 1) {
      // At a threshold of one pixel a block is black when any of its pixels is: the rows
      // of its band are ORed once and each block tests its columns there.
      uint32_t any[kMaxWords] = {};
      for (int32_t y = g_vstart[j]; y < g_vstart[j + 1]; ++y)
        for (int32_t k = 0; k < src_words; ++k) any[k] |= src[y * src_words + k];
      for (int32_t i = 0; i < w1; ++i)
        if (mask[i] ? (any[word[i]] & mask[i]) != 0 : count_range(any, g_hstart[i], g_hsteps[i]) > 0)
          orow[i >> 5] |= glyph_bits::pixel_bit(i);
      continue;
    }
    for (int32_t i = 0; i < w1; ++i) {
      int32_t count = 0;
      if (mask[i]) {
        const uint32_t* col = src + word[i];
        for (int32_t y = g_vstart[j]; y < g_vstart[j + 1] && count < t; ++y)
          count += glyph_bits::count32(col[y * src_words] & mask[i]);
      } else {
        for (int32_t y = g_vstart[j]; y < g_vstart[j + 1] && count < t; ++y)
          count += count_range(src + y * src_words, g_hstart[i], g_hsteps[i]);
      }
      if (count >= t) orow[i >> 5] |= glyph_bits::pixel_bit(i);
    }
  }
}

// Each black source pixel blackens its block of target pixels.
void enlarge_blocks(const uint32_t* src, int32_t src_words, int32_t sw, int32_t sh, uint32_t* dst,
                    int32_t dst_words) {
  uint32_t row[kMaxWords];
  // Into a one-word target row, a source column's block is one mask.
  uint32_t mask[kMaxSide];
  // The masks hold only if the blocks together fit in 32 columns; otherwise set_range writes each
  // block across words.
  const bool one_word = dst_words == 1 && g_hstart[sw] <= 32;
  for (int32_t x = 0; one_word && x < sw; ++x) mask[x] = glyph_bits::top_bits(g_hsteps[x]) >> (g_hstart[x] & 31);
  for (int32_t y = 0; y < sh; ++y) {
    const uint32_t* srow = src + y * src_words;
    std::memset(row, 0, sizeof(row));
    bool any = false;
    // The black pixels alone, a word at a time, leftmost first.
    for (int32_t k = 0; 32 * k < sw; ++k) {
      for (uint32_t v = srow[k] & glyph_bits::top_bits(sw - 32 * k); v; v &= v - 1) {
        // __builtin_ctz gives the lowest set bit, the rightmost pixel still in v, and v &= v - 1
        // clears it. The blocks are ORed together, so the order of the pixels does not matter.
        const int32_t x = 32 * k + 31 - __builtin_ctz(v);
        if (one_word) row[0] |= mask[x];
        else set_range(row, g_hstart[x], g_hsteps[x]);
        any = true;
      }
    }
    if (!any) continue;
    // The finished row is repeated over the whole band of target rows. It is ORed in, so the
    // caller must have cleared dst.
    for (int32_t r = g_vstart[y]; r < g_vstart[y + 1]; ++r)
      for (int32_t k = 0; k < dst_words; ++k) dst[r * dst_words + k] |= row[k];
  }
}

}  // namespace

// Works like a line-drawing error term. For a = 10, n = 4: q = 2, r = 2 and term starts at -2, so
// cell 0 gets 2 and term rises to 2; cell 1 gets 3 and term falls back to -2, giving 2, 3, 2, 3.
// With no remainder term stays negative and every cell gets q.
int32_t cls_step_table(int32_t a, int32_t n, uint8_t* table) {
  if (n <= 0) return 0;
  int32_t q = a / n, r = a % n;
  int32_t term = r - n;
  for (int32_t i = 0; i < n; ++i) {
    if (term >= 0) {
      table[i] = static_cast<uint8_t>(q + 1);
      term += 2 * r - 2 * n;
    } else {
      table[i] = static_cast<uint8_t>(q);
      term += 2 * r;
    }
  }
  return q;
}

int32_t cls_crop_to_ink(uint32_t* image, int32_t* width, int32_t* rows, int32_t words_per_row) {
  int32_t w = *width, h = *rows;
  int32_t first_row = -1, last_row = -1;
  // Collects the ink of all rows, so one scan over the columns finds both side limits. It has room
  // for 8 words per row.
  uint32_t any[kMaxWords] = {0};
  for (int32_t y = 0; y < h; ++y) {
    uint32_t row_any = 0;
    for (int32_t k = 0; k < words_per_row; ++k) {
      row_any |= image[y * words_per_row + k];
      any[k] |= image[y * words_per_row + k];
    }
    if (row_any) {
      if (first_row < 0) first_row = y;
      last_row = y;
    }
  }
  if (first_row < 0) {
    *width = 0;
    *rows = 0;
    return 0;
  }
  int32_t first_col = -1, last_col = -1;
  for (int32_t x = 0; x < w; ++x) {
    if (glyph_bits::get_pixel(any, x)) {
      if (first_col < 0) first_col = x;
      last_col = x;
    }
  }
  int32_t new_w = last_col - first_col + 1, new_h = last_row - first_row + 1;
  int32_t new_words = words_for(new_w);
  // First ink in column 37 means a move of one word and 5 bits.
  int32_t word_shift = first_col >> 5, bit_shift = first_col & 31;
  // Rows move up and left only, so writing forward never overtakes unread data.
  for (int32_t y = 0; y < new_h; ++y) {
    const uint32_t* s = image + (first_row + y) * words_per_row;
    uint32_t tmp[kMaxWords];
    for (int32_t k = 0; k < new_words; ++k) {
      int32_t i = k + word_shift;
      uint32_t hi = i < words_per_row ? s[i] : 0;
      uint32_t lo = i + 1 < words_per_row ? s[i + 1] : 0;
      // A shift of a 32-bit word by 32 is undefined, so a move by whole words takes hi alone.
      tmp[k] = bit_shift ? (hi << bit_shift) | (lo >> (32 - bit_shift)) : hi;
    }
    // Clears what lies right of the new width: 40 columns take 2 words, and the second keeps its
    // top 8 bits.
    uint32_t tail = glyph_bits::top_bits(new_w - 32 * (new_words - 1));
    tmp[new_words - 1] &= tail;
    std::memcpy(image + y * new_words, tmp, sizeof(uint32_t) * static_cast<size_t>(new_words));
  }
  *width = new_w;
  *rows = new_h;
  return 0;
}

int32_t cls_scale_glyph(uint32_t* src, int32_t h, int32_t w, uint32_t* dst, int32_t H, int32_t W) {
  int32_t dst_words = words_for(W);
  // This comes before the range checks, so an equal size is copied even when a side is 256 or
  // more.
  if (h == H && w == W) {
    std::memmove(dst, src, sizeof(uint32_t) * static_cast<size_t>(H) * static_cast<size_t>(dst_words));
    return 0;
  }
  if (h <= 0 || h >= kMaxSide || w <= 0 || w >= kMaxSide) return -1;
  if (H <= 0 || H >= kMaxSide || W <= 0 || W >= kMaxSide) return -1;
  std::memset(dst, 0, sizeof(uint32_t) * static_cast<size_t>(H * dst_words));
  int32_t src_words = words_for(w);
  bool reduce_x = W < w, reduce_y = H < h;

  if (!reduce_x && !reduce_y) {
    cls_step_table(W, w, g_hsteps);
    cls_step_table(H, h, g_vsteps);
    starts_of(g_hsteps, w, g_hstart);
    starts_of(g_vsteps, h, g_vstart);
    enlarge_blocks(src, src_words, w, h, dst, dst_words);
    return 0;
  }

  // A side that does not shrink keeps its length here through steps of 1.
  int32_t w1 = reduce_x ? W : w, h1 = reduce_y ? H : h;
  int32_t qx = 1, qy = 1;
  if (reduce_x) qx = cls_step_table(w, W, g_hsteps); else unit_steps(g_hsteps, w);
  if (reduce_y) qy = cls_step_table(h, H, g_vsteps); else unit_steps(g_vsteps, h);
  starts_of(g_hsteps, w1, g_hstart);
  starts_of(g_vsteps, h1, g_vstart);
  // The threshold is the mean of the two whole steps, not half the block's area. From 60 by 40 to
  // 30 by 16 both steps are 2, so t = 2, while the blocks hold 4 or 6 pixels.
  int32_t t = (qx + qy) / 2;
  if (t < 1) t = 1;

  // The reduced image replaces the source in its buffer, at the source's row stride.
  uint32_t reduced[kMaxSide * kMaxWords];
  reduce_blocks(src, src_words, w1, h1, t, reduced, src_words);
  std::memset(src, 0, sizeof(uint32_t) * static_cast<size_t>(h * src_words));
  std::memcpy(src, reduced, sizeof(uint32_t) * static_cast<size_t>(h1 * src_words));

  int32_t cw = w1, ch = h1;
  // From here on the rows in src are words_for(cw) words apart, no longer src_words.
  cls_crop_to_ink(src, &cw, &ch, src_words);
  if (ch == 0) return 0;  // nothing reached the threshold: a blank result
  int32_t crop_words = words_for(cw);

  // The target may have more words per row than the crop; those were cleared above and stay white.
  if (reduce_x && reduce_y) {
    for (int32_t y = 0; y < ch; ++y)
      for (int32_t k = 0; k < crop_words; ++k) dst[y * dst_words + k] = src[y * crop_words + k];
    return 0;
  }
  // The steps are spread over the full h, but only the first ch are used, so a cropped glyph does
  // not fill the grid. From 20 rows to 30 the steps are 1, 2, 1, 2 and so on; if 18 rows are left
  // after the crop, they cover 27.
  if (reduce_x) {  // every column once, rows stretched by H over h from the first row
    unit_steps(g_hsteps, cw);
    cls_step_table(H, h, g_vsteps);
  } else {  // every row once, columns stretched by W over w from the first column
    cls_step_table(W, w, g_hsteps);
    unit_steps(g_vsteps, ch);
  }
  starts_of(g_hsteps, reduce_x ? cw : w, g_hstart);
  starts_of(g_vsteps, reduce_x ? h : ch, g_vstart);
  enlarge_blocks(src, crop_words, cw, ch, dst, dst_words);
  return 0;
}

// ---- thickening ----

namespace {
constexpr uint32_t kBit31 = 0x80000000u;
}

int32_t cls_thicken_isolated(uint32_t* image, int32_t n, int32_t a) {
  if (a > 30 || n > 256) return -1;
  if (n <= 0) return 0;
  uint32_t add[256] = {0};
  for (int32_t y = 0; y < n; ++y) {
    uint32_t c = image[y];
    uint32_t u = y > 0 ? image[y - 1] : 0, d = y + 1 < n ? image[y + 1] : 0;
    uint32_t lone_v = c & ~u & ~d;
    if (y + 1 < n) add[y + 1] |= lone_v;
    else if (y > 0) add[y - 1] |= lone_v;
    // c >> 1 brings each pixel's left neighbour onto its own bit, and c << 1 the right one.
    uint32_t lone_h = c & ~(c >> 1) & ~(c << 1);
    add[y] |= ((lone_h & ~kBit31) << 1) | ((lone_h & kBit31) >> 1);
  }
  // In an image one column wide the pixel added right of column 0 falls outside, and this mask
  // removes it.
  uint32_t width_mask = glyph_bits::top_bits(a);
  for (int32_t y = 0; y < n; ++y) image[y] |= add[y] & width_mask;
  return 0;
}

int32_t cls_thicken_grid(uint32_t* image, int32_t n, int32_t a) {
  if (a > 30 || n > 256) return -1;
  if (n <= 0 || a <= 0) return 0;
  // Rows held one place down between clear rows (row y at y + 1), so that no neighbour
  // needs a bounds test.
  uint32_t im[258], av[258], cv[258], add[256];
  // cv[n + 1] is cleared because the last row below looks at cv[y + 2]; cv[0] is never read.
  im[0] = im[n + 1] = av[0] = av[n + 1] = cv[n + 1] = 0;
  std::memcpy(im + 1, image, sizeof(uint32_t) * static_cast<size_t>(n));
  std::memset(add, 0, sizeof(uint32_t) * static_cast<size_t>(n));
  // av marks pixels with ink above and below, the inside of a run of three or more. Taking av and
  // its neighbours away leaves in cv the runs of one or two: rows 4 to 6 vanish through av at row
  // 5, while rows 4 and 5 stay, and row 5 then grows to rows 4 to 6.
  for (int32_t y = 1; y <= n; ++y) av[y] = im[y] & im[y - 1] & im[y + 1];
  for (int32_t y = 1; y <= n; ++y) cv[y] = im[y] & ~(av[y] | av[y - 1] | av[y + 1]);
  uint32_t col_a = glyph_bits::pixel_bit(a - 1);
  for (int32_t y = 0; y < n; ++y) {
    // Vertical part: the lowest pixel of every thin vertical run grows up and down.
    uint32_t dv = cv[y + 1] & ~cv[y + 2];
    add[y] |= dv;
    // A run at the edge grows inward twice instead: a lone pixel in row 0 fills rows 1 and 2, one
    // in the last row fills n - 2 and n - 3. The tests below drop reflections that miss a grid of
    // fewer than three rows.
    int32_t up = y - 1 >= 0 ? y - 1 : 2;
    int32_t down = y + 1 < n ? y + 1 : n - 3;
    if (up < n) add[up] |= dv;
    if (down >= 0) add[down] |= dv;
    // Horizontal part: the rightmost pixel of every thin horizontal run grows sideways.
    uint32_t c = image[y];
    uint32_t ah = c & (c >> 1) & (c << 1);
    uint32_t ch = c & ~(ah | (ah >> 1) | (ah << 1));
    uint32_t dh = ch & ~(ch << 1);
    uint32_t left = (dh & ~kBit31) << 1;
    if (dh & kBit31) left |= glyph_bits::pixel_bit(2);
    uint32_t right = (dh >> 1) & ~(col_a >> 1);
    // At a = 24 a lone pixel in column 23 gets column 22 from left and column 21 from here.
    if (dh & col_a) right |= a >= 3 ? glyph_bits::pixel_bit(a - 3) : 0;
    add[y] |= dh | left | right;
  }
  uint32_t width_mask = glyph_bits::top_bits(a);
  for (int32_t y = 0; y < n; ++y) image[y] |= add[y] & width_mask;
  return 0;
}

// Follows the steps of cls_thicken_grid, but without reflection at the edges: a lone pixel in row
// 0 gains only row 1 and ends two rows thick.
int32_t cls_thicken_strokes(uint32_t* image, int32_t n, int32_t a) {
  constexpr int32_t kWork = 512;
  if (n <= 0 || a <= 0) return 0;
  int32_t wpr = words_for(a);
  int32_t total = n * wpr;
  if (total > kWork || wpr > 16) return -1;
  uint32_t av[kWork], cv[kWork], add[kWork] = {0};
  uint32_t s1[16], s2[16];
  auto row = [&](const uint32_t* rows, int32_t y, int32_t k) {
    return (y >= 0 && y < n) ? rows[y * wpr + k] : 0u;
  };
  for (int32_t y = 0; y < n; ++y)
    for (int32_t k = 0; k < wpr; ++k)
      av[y * wpr + k] = image[y * wpr + k] & row(image, y - 1, k) & row(image, y + 1, k);
  for (int32_t y = 0; y < n; ++y)
    for (int32_t k = 0; k < wpr; ++k)
      cv[y * wpr + k] = image[y * wpr + k] & ~(av[y * wpr + k] | row(av, y - 1, k) | row(av, y + 1, k));
  for (int32_t y = 0; y < n; ++y) {
    uint32_t* out = add + y * wpr;
    const uint32_t* c = image + y * wpr;
    for (int32_t k = 0; k < wpr; ++k) {
      uint32_t dv = cv[y * wpr + k] & ~row(cv, y + 1, k);
      out[k] |= dv;
      if (y > 0) add[(y - 1) * wpr + k] |= dv;
      if (y + 1 < n) add[(y + 1) * wpr + k] |= dv;
    }
    // Horizontal part on the multi-word row.
    uint32_t ah[16], ch[16], dh[16];
    // s1 and s2 are reused by each stage, so every pair of shifts must be consumed before the next
    // one overwrites it.
    glyph_bits::shift_right1(c, s1, wpr);
    glyph_bits::shift_left1(c, s2, wpr);
    for (int32_t k = 0; k < wpr; ++k) ah[k] = c[k] & s1[k] & s2[k];
    glyph_bits::shift_right1(ah, s1, wpr);
    glyph_bits::shift_left1(ah, s2, wpr);
    for (int32_t k = 0; k < wpr; ++k) ch[k] = c[k] & ~(ah[k] | s1[k] | s2[k]);
    glyph_bits::shift_left1(ch, s2, wpr);
    for (int32_t k = 0; k < wpr; ++k) dh[k] = ch[k] & ~s2[k];
    glyph_bits::shift_right1(dh, s1, wpr);
    glyph_bits::shift_left1(dh, s2, wpr);
    for (int32_t k = 0; k < wpr; ++k) out[k] |= dh[k] | s1[k] | s2[k];
  }
  for (int32_t i = 0; i < total; ++i) image[i] |= add[i];
  return 0;
}
