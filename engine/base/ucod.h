// Zero-terminated UCOD strings, one code as UTF-8, and two small numeric helpers of the classifier:
// the square root used by page analysis and the quarter turn of a packed glyph.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

// Number of codes before the 0; -1 for a null string.
int32_t ucod_len(const UCOD* s);
// Copies src with its 0; returns dst, or null when either is null.
UCOD* ucod_copy(UCOD* dst, const UCOD* src);
// Copies at most n codes of src, then a 0; returns dst, or null when either is null.
UCOD* ucod_ncopy(UCOD* dst, const UCOD* src, int32_t n);
// Appends src with its 0 to dst; returns dst, or null when either is null.
UCOD* ucod_cat(UCOD* dst, const UCOD* src);
// Code-by-code comparison as signed 16-bit values: -1, 0 or 1; a string that ends
// first is the smaller; -1 when either is null.
int32_t ucod_cmp(const UCOD* a, const UCOD* b);
// As ucod_cmp over at most n codes.
int32_t ucod_ncmp(const UCOD* a, const UCOD* b, int32_t n);

// The UTF-8 bytes of one code of the basic plane (1 to 3) into out; their count.
inline int32_t ucod_utf8(uint32_t c, uint8_t out[3]) {
  if (c < 0x80) {
    out[0] = static_cast<uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
    out[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  out[0] = static_cast<uint8_t>(0xE0 | ((c >> 12) & 0x0F));
  out[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
  out[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 3;
}

double cls_sqrt(double v);

// Turns a packed glyph (32 rows of one word each, leftmost pixel in bit 31, width w)
// a quarter turn counter-clockwise: pixel (r, c) goes to row 8*ceil(w/8) - 1 - c,
// column r. Writes 8*ceil(w/8) rows (at most 32) to out and returns out.
uint32_t* cls_rotate32(const uint32_t* rows, int32_t w, uint32_t* out);
