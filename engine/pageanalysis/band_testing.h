// Band images for the line band separator's tests: the folder's plain 1-bit image with
// clipped pixel and box drawing, and counts of ink kept against a reference image.
#pragma once
#include <cstdint>

#include "engine/bits/bitimage_testing.h"

namespace bandtest {

using Bits = bitstest::Img;

inline Bits make(int32_t rows, int32_t width) { return Bits(width, rows); }
inline bool black(const Bits& b, int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < b.w && y < b.h && b.get(x, y); }
inline void dot(Bits& b, int32_t x, int32_t y) {
  if (x >= 0 && y >= 0 && x < b.w && y < b.h) b.set(x, y, true);
}
inline void box(Bits& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {  // x1, y1 exclusive
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) dot(b, x, y);
}
// Pixels black in `ref` that are still black in `img`.
inline int32_t kept_of(const Bits& img, const Bits& ref) {
  int32_t n = 0;
  for (int32_t y = 0; y < img.h; ++y)
    for (int32_t x = 0; x < img.w; ++x) n += ref.get(x, y) && img.get(x, y);
  return n;
}
inline int32_t ink(const Bits& img) {
  int32_t n = 0;
  for (uint8_t b : img.bits)
    for (; b; b &= uint8_t(b - 1)) ++n;
  return n;
}

}  // namespace bandtest
