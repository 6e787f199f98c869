/*
 * The string functions answer null arguments before they touch memory, but take no buffer size, so
 * the caller provides the room, terminator included. The unlimited comparison runs through the
 * limited one. The glyph turn works bit by bit into a separate output.
 */
#include "engine/base/ucod.h"

#include <cmath>

int32_t ucod_len(const UCOD* s) {
  if (!s) return -1;
  int32_t n = 0;
  while (s[n]) ++n;
  return n;
}

UCOD* ucod_copy(UCOD* dst, const UCOD* src) {
  if (!dst || !src) return nullptr;
  int32_t i = 0;
  do {
    dst[i] = src[i];
  } while (src[i++]);
  return dst;
}

UCOD* ucod_ncopy(UCOD* dst, const UCOD* src, int32_t n) {
  if (!dst || !src) return nullptr;
  int32_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  // Written even when the limit cuts src short, so dst needs room for n + 1 codes.
  dst[i] = 0;
  return dst;
}

UCOD* ucod_cat(UCOD* dst, const UCOD* src) {
  if (!dst || !src) return nullptr;
  ucod_copy(dst + ucod_len(dst), src);
  return dst;
}

int32_t ucod_ncmp(const UCOD* a, const UCOD* b, int32_t n) {
  if (!a || !b) return -1;
  for (int32_t i = 0; i < n; ++i) {
    const int16_t ca = static_cast<int16_t>(a[i]), cb = static_cast<int16_t>(b[i]);
    if (ca == 0 && cb == 0) return 0;
    if (ca == 0) return -1;
    if (cb == 0) return 1;
    if (ca < cb) return -1;
    if (ca > cb) return 1;
  }
  return 0;
}

int32_t ucod_cmp(const UCOD* a, const UCOD* b) { return ucod_ncmp(a, b, INT32_MAX); }

double cls_sqrt(double v) { return std::sqrt(v); }

uint32_t* cls_rotate32(const uint32_t* rows, int32_t w, uint32_t* out) {
  if (w < 0) w = 0;
  if (w > 32) w = 32;
  const int32_t out_rows = 8 * ((w + 7) / 8);
  for (int32_t i = 0; i < out_rows; ++i) out[i] = 0;
  for (int32_t r = 0; r < 32; ++r) {
    const uint32_t word = rows[r];
    if (!word) continue;
    // With w = 20 there are 24 output rows: column 0 lands in row 23, column 19 in row 4, and rows
    // 0 to 3 stay clear.
    for (int32_t c = 0; c < w; ++c)
      if (word & (0x80000000u >> c)) out[out_rows - 1 - c] |= 0x80000000u >> r;
  }
  return out;
}
