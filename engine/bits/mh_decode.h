// Row decoder of the one-dimensional modified Huffman code (T.4): alternating white and
// black runs, starting with white, until a given number of pixels is made. Used by the
// classifier data reader (a whole glyph is one long row) and by the raster reader for
// TIFF compression 2.
#pragma once
#include <cstdint>

// Decodes the runs of one row and, when `row` is given, paints them from bit
// `row_bit_offset` on (bit 7 of a byte the leftmost pixel, 1 black). The first code
// starts at bit `bit_pos` of `input` (bit 7 of input[0] is bit 0); the row may use at
// most `bit_budget` bits, and no byte past the budget is ever read, so callers need no
// read padding. Returns the bits consumed, or -1 when a bit pattern is no code, the
// budget runs out first, the runs do not add up to exactly *pixel_count pixels, or
// *pixel_count is negative. A pixel count of 0 returns 0. On -1 the row is untouched;
// only bytes holding the row's pixels are ever written, and the row needs no alignment.
// End-of-line codes and twelve-0-bit fill codes are passed over.
int32_t bm_decode_mh_row(const uint8_t* input, int32_t bit_pos, int32_t bit_budget, uint8_t* row,
                         int32_t row_bit_offset, const int32_t* pixel_count);

// Decodes one line of `rows` x `row_bits` pixels (row_bits 1 to 32, rows 1 to 2^21), coded from bit 0 of
// `input`, straight into one 32-bit word per row, the row's first pixel in bit 31 and the
// bits past row_bits 0. Accepts and refuses exactly what bm_decode_mh_row does for a
// pixel count of rows x row_bits: the bits consumed, or -1 (the words then undefined).
int32_t bm_decode_mh_words(const uint8_t* input, int32_t bit_budget, int32_t row_bits, int32_t rows,
                           uint32_t* words);

// Paints runs into a bit row from `bit_offset`: alternately white (cleared) and black
// (set), starting with white. Bits before the offset and after the last run keep their
// values. Returns 0.
int32_t bm_fill_bits(uint8_t* row, int32_t bit_offset, const uint16_t* runs, int32_t run_count);

// Sets (black 1) or clears (0) the pixels from `x` up to `x + n` of a bit row.
void bm_paint_span(uint8_t* row, int32_t x, int32_t n, int32_t black);
