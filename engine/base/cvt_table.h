// Code tables between UCOD and one 8-bit code page. A table is 1792 bytes: for each UCOD
// value 0..1279 the 8-bit code (0 when none), then for each 8-bit code its character as a
// big-endian 16-bit word. Characters above 1279 (curly quotes, dashes ...) live only in
// the back half and are found there by search.
#pragma once
#include "engine/base/engine_types.h"

constexpr int kCvtTableBytes = 1792;
constexpr UCOD kUcodSubstitute = 31;  // stands for the substitution character

// The character of byte b.
UCOD cvt_byte_to_ucod(const uint8_t* table, uint8_t b);
// The byte of character c, 0 when the code page has none.
uint8_t cvt_ucod_to_byte(const uint8_t* table, UCOD c);

// The settings a conversion depends on besides the table.
struct CvtContext {
  const uint8_t* table;  // kCvtTableBytes bytes
  uint8_t euro_byte;     // 8-bit code of the euro sign
  uint8_t substitute;    // substitution character
};

// Converts a zero-terminated 8-bit string; out must hold strlen(in) + 1 codes. With the
// switch on, the substitution character becomes 31.
void cvt_ansi_to_ucod(const CvtContext& cx, const char* in, UCOD* out, int substitute_switch);
// Converts a zero-terminated UCOD string; out must hold ucod length + 1 bytes. With the
// switch on, 31 becomes the substitution character. A character the code page lacks is
// left out (it never becomes a 0 byte that would end the string early).
void cvt_ucod_to_ansi(const CvtContext& cx, const UCOD* in, char* out, int substitute_switch);
