// Bitmap operations that cut glyph images out of line images.
//
// Line images hold each row's words in reverse order (zr_types.h), so an ordinary row is
// the line row read from its last word to its first; spans are copied out a word at a time
// by shifting. Glyph images are ordinary rows of (width + 31) / 32 words; grey images are
// one byte per pixel.
#pragma once
#include <cstdint>

// Columns min(first) .. max(end) - 1 of every row of a line image (rows of `words` words)
// into an ordinary glyph image of that width, then clears each row's pixels outside its own
// [first[y], end[y]). 0; -1 when no row has a span.
int32_t zr_extract_row_spans(const int16_t* first, const int16_t* end, const uint32_t* image, int32_t rows,
                             int32_t words, uint32_t* out, int32_t* out_width);
// Columns [first, end) of a glyph image into a left-aligned glyph image (may be `image`).
int32_t zr_crop_columns(int32_t first, int32_t end, const uint32_t* image, int32_t rows, int32_t width,
                        uint32_t* out, int32_t* out_width);
// First ink row and the row after the last; returns the first ink row's address, or null
// for a blank image (outputs untouched).
const uint32_t* zr_ink_row_range(const uint32_t* image, int32_t rows, int32_t width, int32_t* first_row,
                                 int32_t* end_row);
// Leftmost ink column and the column after the rightmost; 0, or -1 without ink.
int32_t zr_ink_column_range(const uint32_t* image, int32_t rows, int32_t width, int32_t* left, int32_t* end);
// The byte twins of zr_extract_row_spans: bytes outside each row's span become 255
// (zr_copy_grey_spans) or 0 (zr_copy_grey_spans_zero). 0; -1 when no row has a span.
int32_t zr_copy_grey_spans(const int16_t* first, const int16_t* end, const uint8_t* grey, int32_t rows,
                           int32_t bytes_per_row, uint8_t* out, int32_t* out_width);
int32_t zr_copy_grey_spans_zero(const int16_t* first, const int16_t* end, const uint8_t* grey, int32_t rows,
                                int32_t bytes_per_row, uint8_t* out, int32_t* out_width);
// Columns [first, end) of every row of a grey image; may work in place.
int32_t zr_crop_grey_columns(int32_t first, int32_t end, const uint8_t* grey, int32_t rows, int32_t bytes_per_row,
                             uint8_t* out, int32_t* out_width);
