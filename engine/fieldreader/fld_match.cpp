// Field template matching by early-exit sums over spread-out template pixels.
#include "engine/fieldreader/fld_match.h"

#include <cstring>

#include "engine/fieldreader/fld_types.h"
#include "engine/base/err.h"

namespace {

int32_t fail(int32_t code) {
  err_report(kModField, kSevError, code);
  return -1;
}

bool bit_at(const uint8_t* img, int32_t bpr, int32_t r, int32_t c) {
  return (img[static_cast<size_t>(r) * bpr + c / 8] & (128 >> (c % 8))) != 0;
}

}  // namespace

bool fld_is_thin_code(UCOD c) {
  return c == kFldStroke || c == '-' || c == '.' || c == '1' || c == 'I' || c == 'J' || c == 'L' || c == 'T' ||
         c == 'l';
}

int32_t fld_sum_at(int32_t limit, const uint8_t* base, int32_t n, const int32_t* offsets) {
  int32_t sum = 0;
  for (int32_t k = 0; k < n; ++k) {
    sum += base[offsets[k]];
    if (sum > limit) break;
  }
  return sum;
}

int32_t fld_match_positions(int32_t tolerance, int32_t limit, const uint8_t* white, const uint8_t* outside,
                            int32_t wrows, int32_t wcols, UCOD code, int32_t rows, int32_t cols,
                            const int32_t* offsets, int32_t n, RecordPool* pool) {
  const bool thin = fld_is_thin_code(code);
  const bool strict = code == kFldStroke || code == '-' || code == '.';
  for (int32_t i = 0; i < wrows - rows; ++i) {
    for (int32_t j = 0; j < wcols - cols; ++j) {
      const size_t at = static_cast<size_t>(i) * wcols + j;
      const int32_t distance = fld_sum_at(tolerance, white + at, n, offsets);
      if (distance > tolerance) continue;
      int32_t mask_distance = 0;
      if (thin) {
        mask_distance = fld_sum_at(tolerance + 24, outside + at, n, offsets);
        if (mask_distance > tolerance && (mask_distance > tolerance + 24 || strict)) continue;
      }
      if (pool_count(pool) >= limit) return 1;
      const int16_t k = pool_insert(pool, kPoolAppend);
      if (k < 0) return fail(3);
      FieldMatch* m = static_cast<FieldMatch*>(pool_item(pool, k));
      const PoolLinks links{m->prev, m->next};
      std::memset(m, 0, sizeof(*m));
      m->prev = links.prev;
      m->next = links.next;
      m->x0 = static_cast<int16_t>(j);
      m->y0 = static_cast<int16_t>(i);
      m->x1 = static_cast<int16_t>(j + cols);
      m->y1 = static_cast<int16_t>(i + rows);
      m->code = code;
      m->distance = static_cast<int16_t>(distance);
      m->mask_distance = static_cast<int16_t>(mask_distance);
    }
  }
  return 0;
}

int32_t fld_match_glyph(int32_t tolerance, int32_t limit, const uint8_t* white, const uint8_t* outside,
                        int32_t wrows, int32_t wcols, UCOD code, const uint8_t* bitmap, int32_t rows, int32_t cols,
                        RecordPool* pool) {
  // The list holds every pixel a field-font bitmap can have; a larger template is refused.
  const int32_t row_bytes = (cols + 7) / 8;
  if (rows < 0 || cols < 0 || static_cast<int64_t>(rows) * row_bytes > kFieldFontStride) return -1;
  int32_t listed[kFldMaxTemplatePixels];
  int32_t n = 0;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      if (bitmap[r * row_bytes + c / 8] & (128 >> (c % 8))) listed[n++] = r * wcols + c;
  // Spread-out order: 0, s, 2s, ..., then 1, 1 + s, ... with s the root of the count.
  int32_t offsets[kFldMaxTemplatePixels];
  int32_t s = 0;
  while ((s + 1) * (s + 1) <= n) ++s;
  int32_t k = 0;
  for (int32_t a = 0; a < s; ++a)
    for (int32_t b = a; b < n; b += s) offsets[k++] = listed[b];
  return fld_match_positions(tolerance, limit, white, outside, wrows, wcols, code, rows, cols, offsets, k, pool);
}

int32_t fld_match_font(const AllocatorTable* at, const FieldFont* font, const uint8_t* allowed, int32_t tolerance,
                       int32_t x0, int32_t x1, int32_t y0, int32_t y1, const uint8_t* ink, const uint8_t* mask,
                       int32_t bpr, RecordPool** out) {
  *out = nullptr;
  const int32_t wcols = x1 > x0 ? x1 - x0 : 0, wrows = y1 > y0 ? y1 - y0 : 0;
  const int64_t bytes = static_cast<int64_t>(wcols) * wrows;
  if (bytes >= (int64_t{1} << 29)) return fail(1);
  uint8_t* white = static_cast<uint8_t*>(eng_block_alloc(at, static_cast<int32_t>(2 * bytes + 1)));
  if (white == nullptr) return fail(1);
  uint8_t* outside = white + bytes;
  for (int32_t r = 0; r < wrows; ++r)
    for (int32_t c = 0; c < wcols; ++c) {
      white[static_cast<size_t>(r) * wcols + c] = bit_at(ink, bpr, y0 + r, x0 + c) ? 0 : 1;
      outside[static_cast<size_t>(r) * wcols + c] = bit_at(mask, bpr, y0 + r, x0 + c) ? 0 : 1;
    }
  RecordPool* pool = pool_create(at, kFldMatchGrow, sizeof(FieldMatch));
  if (pool == nullptr) {
    eng_block_free(at, white);
    return fail(2);
  }
  int32_t count = 0, result = 0;
  cd_field_font_count(font, &count);
  for (int32_t g = 0; g < count && result == 0; ++g) {
    UCOD code = 0;
    const uint8_t* bitmap = nullptr;
    int32_t rows = 0, cols = 0;
    if (cd_field_font_glyph(font, g, &code, &bitmap, &rows, &cols) != 0 || code >= kUcodRange || !allowed[code])
      continue;
    result = fld_match_glyph(tolerance, kFldMatchLimit, white, outside, wrows, wcols, code, bitmap, rows, cols, pool);
    if (result < 0) {
      eng_block_free(at, white);
      pool_destroy(pool);
      return fail(66);
    }
  }
  eng_block_free(at, white);
  for (int16_t k = pool_first(pool); k >= 0; k = pool_next(pool, k)) {
    FieldMatch* m = static_cast<FieldMatch*>(pool_item(pool, k));
    m->x0 = static_cast<int16_t>(m->x0 + x0);
    m->x1 = static_cast<int16_t>(m->x1 + x0);
    m->y0 = static_cast<int16_t>(m->y0 + y0);
    m->y1 = static_cast<int16_t>(m->y1 + y0);
  }
  *out = pool;
  return result;
}
