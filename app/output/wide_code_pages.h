// The Unicode-to-code-page tables of the double-byte Windows code pages 932, 936, 949 and
// 950, generated at build time from the published code pages (round-trip mappings only, no
// best-fit substitutes): for each 16-bit value its single byte or its lead and trail bytes
// (lead byte high), 0 where the page has no character. Each page is stored as the sorted
// list of its mapped characters and looked up by binary search.
#pragma once
#include <cstdint>

struct WideCodePair {
  uint16_t unicode;
  uint16_t code;
};
struct WideCodePage {
  int32_t code_page;
  const WideCodePair* pairs;
  int32_t count;
};
extern const WideCodePage kWideCodePages[4];

// Whether a code page has a double-byte table.
bool exp_has_wide_table(int32_t code_page);
// The code of a 16-bit value in the code page; 0 where it has none (or has no table).
uint16_t exp_unicode_to_wide(int32_t code_page, uint16_t unit);
