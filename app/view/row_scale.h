// Row scalers of the page view: one row of a bilevel page (bit 7 of a byte the leftmost pixel,
// 1 black) shrunk or grown in place for the zoom it is shown at. Halving ORs pixel pairs so
// thin black strokes survive; doubling repeats each pixel through a nibble table; the fit
// modes point-sample the last pixel of each group through a table of eight steps that add up
// to the divisor (in eighths). Each returns the number of bytes it produced; bits past the last
// output pixel of that final byte are 0.
#pragma once
#include <cstdint>

// width / 2 output pixels, each the OR of two neighbours. Room: the source row.
int32_t pv_row_halve(uint8_t* row, int32_t width);
// 2 x width output pixels. Room: twice the source row's bytes.
int32_t pv_row_double(uint8_t* row, int32_t width);
// One output pixel per divisor / 8 source pixels (divisor in eighths); divisors of 8 or less
// leave the row as it is and return (width + 7) / 8.
int32_t pv_row_reduce(uint8_t* row, int32_t width, int32_t divisor);
