// Row scalers: halving through a table that folds the four pixel pairs of a byte into a
// nibble, doubling backwards through the row (each source byte gives two output bytes at or
// after it, so no copy is needed), and point sampling by the eight-step table walked with a
// bit position and a byte pointer.
#include "app/view/row_scale.h"

#include <array>
#include <cstddef>

namespace {

// The four pixel pairs of a byte ORed into a nibble (pair 7-6 in bit 3).
const std::array<uint8_t, 256>& pair_table() {
  static const std::array<uint8_t, 256> t = [] {
    std::array<uint8_t, 256> a{};
    for (int32_t b = 0; b < 256; ++b)
      for (int32_t k = 0; k < 4; ++k)
        if (b & (0xC0 >> (2 * k))) a[std::size_t(b)] = uint8_t(a[std::size_t(b)] | (0x8 >> k));
    return a;
  }();
  return t;
}

// Each pixel of a nibble doubled: 0x0 -> 00, 0x8 -> C0, 0xF -> FF.
constexpr uint8_t kDoubled[16] = {0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F,
                                  0xC0, 0xC3, 0xCC, 0xCF, 0xF0, 0xF3, 0xFC, 0xFF};

}  // namespace

int32_t pv_row_halve(uint8_t* row, int32_t width) {
  if (width < 2) return 0;
  const auto& t = pair_table();
  const int32_t n = width / 2, full = n / 8, r = n % 8;
  for (int32_t j = 0; j < full; ++j) row[j] = uint8_t(t[row[2 * j]] << 4 | t[row[2 * j + 1]]);
  if (r == 0) return full;
  uint8_t last = uint8_t(t[row[2 * full]] << 4);
  if (r > 4) last = uint8_t(last | t[row[2 * full + 1]]);
  row[full] = uint8_t(last & (0xFF00 >> r));
  return full + 1;
}

int32_t pv_row_double(uint8_t* row, int32_t width) {
  if (width < 1) return 0;
  const int32_t full = width / 8, r = width % 8;
  int32_t out = 2 * full;
  if (r > 0) {
    // The last source byte: its high nibble when more than 3 pixels remain, then 1 to 3 bits.
    uint8_t b = row[full];
    int32_t left = r;
    const int32_t at = 2 * full;
    uint8_t tail[2] = {0, 0};
    int32_t k = 0;
    if (left > 3) {
      tail[k++] = kDoubled[b >> 4];
      left -= 4;
      b = uint8_t(b << 4);
    }
    if (left > 0) {
      uint8_t v = 0;
      for (int32_t i = 0; i < left; ++i)
        if (b & (0x80 >> i)) v = uint8_t(v | (0xC0 >> (2 * i)));
      tail[k++] = v;
    }
    for (int32_t i = 0; i < k; ++i) row[at + i] = tail[i];
    out += k;
  }
  for (int32_t j = full - 1; j >= 0; --j) {
    const uint8_t b = row[j];
    row[2 * j + 1] = kDoubled[b & 0xF];
    row[2 * j] = kDoubled[b >> 4];
  }
  return out;
}

int32_t pv_row_reduce(uint8_t* row, int32_t width, int32_t divisor) {
  if (width < 1) return 0;
  if (divisor <= 8) return (width + 7) / 8;
  int32_t step[8];
  for (int32_t k = 0; k < 8; ++k) step[k] = (((k + 1) * divisor) >> 3) - ((k * divisor) >> 3);
  const uint8_t* src = row;
  int32_t p = -1;  // bit position of the last sample inside *src
  const int32_t full = width / divisor;
  auto advance = [&](int32_t k) {
    p += step[k];
    if (p > 7) {
      src += p / 8;
      p %= 8;
    }
  };
  for (int32_t j = 0; j < full; ++j) {
    uint8_t v = 0;
    for (int32_t k = 0; k < 8; ++k) {
      advance(k);
      if (*src & (0x80 >> p)) v = uint8_t(v | (0x80 >> k));
    }
    row[j] = v;
  }
  if (width % divisor == 0) return full;
  // The last pixel of the row, counted from the byte that holds the last sample so far.
  int32_t last = width - 1 - int32_t(src - row) * 8;
  uint8_t v = 0;
  for (int32_t k = 0; k < 8; ++k) {
    const uint8_t* before = src;
    advance(k);
    last -= int32_t(src - before) * 8;
    if (p > last) break;
    if (*src & (0x80 >> p)) v = uint8_t(v | (0x80 >> k));
  }
  row[full] = v;
  return full + 1;
}
