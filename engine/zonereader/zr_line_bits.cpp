// Cutting glyph images and grey windows out of line images.
#include "engine/zonereader/zr_line_bits.h"

#include <algorithm>
#include <cstring>

#include "engine/classifier/classify.h"
#include "engine/classifier/glyph_bits.h"

using glyph_bits::top_bits;
using glyph_bits::words_for;

namespace {

// Smallest first and largest end over the rows with a span; false when none has one.
bool span_extent(const int16_t* first, const int16_t* end, int32_t rows, int32_t limit, int32_t* f, int32_t* e) {
  *f = limit;
  *e = 0;
  for (int32_t y = 0; y < rows; ++y) {
    // Spans are clipped to the image, so a row whose span lies wholly outside it counts as empty
    // and cannot widen the result.
    const int32_t a = std::max<int32_t>(first[y], 0), b = std::min<int32_t>(end[y], limit);
    if (a >= b) continue;
    *f = std::min(*f, a);
    *e = std::max(*e, b);
  }
  // With no span found, f is still limit and e still 0, which fails this test.
  return *f < *e;
}

// Keeps the pixels [a, b) of an ordinary row of `words` words.
void keep_range(uint32_t* row, int32_t words, int32_t a, int32_t b) {
  for (int32_t k = 0; k < words; ++k) {
    const int32_t x = 32 * k;
    // Both counts can be negative or above 32, so this relies on top_bits giving no bits and all
    // bits there. With a = 5 and b = 40, word 0 keeps columns 5 to 31 and word 1 its first 8; a
    // row with a >= b is cleared whole.
    const uint32_t keep = top_bits(b - x) & ~top_bits(a - x);
    row[k] &= keep;
  }
}

int32_t copy_grey_spans(const int16_t* first, const int16_t* end, const uint8_t* grey, int32_t rows,
                        int32_t bytes_per_row, uint8_t* out, int32_t* out_width, uint8_t outside) {
  int32_t f, e;
  if (!grey || !out || !span_extent(first, end, rows, bytes_per_row, &f, &e)) return -1;
  const int32_t w = e - f;
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* dst = out + y * w;
    // Filling the full row first leaves rows with an empty span entirely at the filler value.
    std::memset(dst, outside, size_t(w));
    const int32_t a = std::max<int32_t>(first[y], f), b = std::min<int32_t>(end[y], e);
    if (a < b) std::memcpy(dst + (a - f), grey + y * bytes_per_row + a, size_t(b - a));
  }
  *out_width = w;
  return 0;
}

}  // namespace

int32_t zr_extract_row_spans(const int16_t* first, const int16_t* end, const uint32_t* image, int32_t rows,
                             int32_t words, uint32_t* out, int32_t* out_width) {
  int32_t f, e;
  if (!image || !out || !span_extent(first, end, rows, 32 * words, &f, &e)) return -1;
  const int32_t w = e - f, ow = words_for(w);
  for (int32_t y = 0; y < rows; ++y) {
    // Words are read from the row's end but written from its start, so out must not overlap image.
    const uint32_t* src = image + y * words;  // ordinary word j is src[words - 1 - j]
    uint32_t* dst = out + y * ow;
    for (int32_t k = 0; k < ow; ++k) {
      // With f = 40 and k = 0, j is 1 and sh is 8: the result is word 1 shifted left by 8, with
      // the top 8 bits of word 2 below it.
      const int32_t x = f + 32 * k, j = x >> 5, sh = x & 31;
      uint32_t v = src[words - 1 - j] << sh;
      // The sh test avoids a shift by 32, which is undefined; the j test keeps the read inside
      // this row.
      if (sh && j + 1 < words) v |= src[words - 2 - j] >> (32 - sh);
      dst[k] = v;
    }
    // Capping the end at e also clears the padding bits past column w in the last word.
    keep_range(dst, ow, first[y] - f, std::min<int32_t>(end[y], e) - f);
  }
  *out_width = w;
  return 0;
}

int32_t zr_crop_columns(int32_t first, int32_t end, const uint32_t* image, int32_t rows, int32_t width,
                        uint32_t* out, int32_t* out_width) {
  if (!image || !out) return -1;
  int32_t r0, r1;
  cls_crop_columns(first, end, image, rows, width, out, &r0, &r1, out_width);
  return 0;
}

const uint32_t* zr_ink_row_range(const uint32_t* image, int32_t rows, int32_t width, int32_t* first_row,
                                 int32_t* end_row) {
  if (!image || width <= 0) return nullptr;
  const int32_t words = words_for(width);
  int32_t a = 0, b = 0;
  if (!glyph_bits::inked_rows(image, rows, words, &a, &b)) return nullptr;
  *first_row = a;
  *end_row = b + 1;
  // This points into the caller's image, with end_row - first_row rows to read from there.
  return image + a * words;
}

int32_t zr_ink_column_range(const uint32_t* image, int32_t rows, int32_t width, int32_t* left, int32_t* end) {
  if (!image || width <= 0) return -1;
  const int32_t words = words_for(width);
  int32_t l = width, e = 0;
  for (int32_t k = 0; k < words; ++k) {
    uint32_t any = 0;
    for (int32_t y = 0; y < rows; ++y) any |= image[y * words + k];
    // Padding bits past the width must not count as ink.
    any &= top_bits(width - 32 * k);
    if (!any) continue;
    // Bit 31 is the leftmost pixel. If word 1 holds 0x00F00000, clz is 8 and ctz is 20, giving
    // left 40 and end 44.
    l = std::min(l, 32 * k + __builtin_clz(any));
    e = std::max(e, 32 * k + 32 - __builtin_ctz(any));
  }
  if (e <= l) return -1;
  *left = l;
  *end = e;
  return 0;
}

int32_t zr_copy_grey_spans(const int16_t* first, const int16_t* end, const uint8_t* grey, int32_t rows,
                           int32_t bytes_per_row, uint8_t* out, int32_t* out_width) {
  return copy_grey_spans(first, end, grey, rows, bytes_per_row, out, out_width, 255);
}

int32_t zr_copy_grey_spans_zero(const int16_t* first, const int16_t* end, const uint8_t* grey, int32_t rows,
                                int32_t bytes_per_row, uint8_t* out, int32_t* out_width) {
  return copy_grey_spans(first, end, grey, rows, bytes_per_row, out, out_width, 0);
}

int32_t zr_crop_grey_columns(int32_t first, int32_t end, const uint8_t* grey, int32_t rows, int32_t bytes_per_row,
                             uint8_t* out, int32_t* out_width) {
  first = std::max(first, 0);
  end = std::min(end, bytes_per_row);
  if (!grey || !out || end <= first) return -1;
  const int32_t w = end - first;
  // Since w is at most bytes_per_row, each row lands at or before its source, so going top down
  // never overwrites an unread row; memmove covers overlap within one.
  for (int32_t y = 0; y < rows; ++y) std::memmove(out + y * w, grey + y * bytes_per_row + first, size_t(w));
  *out_width = w;
  return 0;
}
