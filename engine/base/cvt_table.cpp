/*
 * Converts between UCOD and one 8-bit code page with a single caller-supplied table for both
 * directions. The string functions test for the substitution character first, then the euro sign,
 * and only then ask the single-character functions.
 */
#include "engine/base/cvt_table.h"

UCOD cvt_byte_to_ucod(const uint8_t* table, uint8_t b) {
  // The back half starts at byte 1280 with two bytes per code: b = 0x93 is read from bytes 1574
  // and 1575.
  const uint8_t* w = table + kUcodRange + 2 * b;
  return static_cast<UCOD>((w[0] << 8) | w[1]);
}

uint8_t cvt_ucod_to_byte(const uint8_t* table, UCOD c) {
  if (c < kUcodRange) return table[c];
  // Starts at 1 because 0 means "no byte"; if two bytes share a character, the lower one is
  // returned.
  for (int b = 1; b < 256; ++b) {
    if (cvt_byte_to_ucod(table, static_cast<uint8_t>(b)) == c) return static_cast<uint8_t>(b);
  }
  return 0;
}

void cvt_ansi_to_ucod(const CvtContext& cx, const char* in, UCOD* out, int substitute_switch) {
  for (; *in; ++in) {
    auto b = static_cast<uint8_t>(*in);
    if (substitute_switch && b == cx.substitute) {
      *out++ = kUcodSubstitute;
    } else if (b == cx.euro_byte) {
      *out++ = kUcodEuro;
    } else {
      *out++ = cvt_byte_to_ucod(cx.table, b);
    }
  }
  *out = 0;
}

void cvt_ucod_to_ansi(const CvtContext& cx, const UCOD* in, char* out, int substitute_switch) {
  for (; *in; ++in) {
    UCOD c = *in;
    uint8_t b;
    if (substitute_switch && c == kUcodSubstitute) {
      b = cx.substitute;
    } else if (c == kUcodEuro) {
      b = cx.euro_byte;
    } else {
      b = cvt_ucod_to_byte(cx.table, c);
    }
    if (b != 0) *out++ = static_cast<char>(b);
  }
  *out = 0;
}
