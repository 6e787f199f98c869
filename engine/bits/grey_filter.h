// Filters and resampling of grey images: rows x width bytes, 0 black, 255 white, rows
// one after another without padding. The destination is a separate buffer of the
// result's size unless stated otherwise. Every operation answers 0, or -1 for a missing
// buffer or a size below one pixel.
#pragma once
#include <cstdint>

// 3-tap minimum along the row (left, self, right); the windows are cut at the ends.
int32_t gf_min3_rows(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst);
// 3-tap minimum along the column; the windows are cut at the first and last rows.
int32_t gf_min3_cols(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst);
// 3-tap maximum along the column; the first and last rows become 255.
int32_t gf_max3_cols(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst);
// Minimum over rows y - r .. y + r of the column, the window cut at the edges.
int32_t gf_min_cols(int32_t r, const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst);
// Maximum over rows y - r .. y + r; rows closer than r to an edge become 255.
int32_t gf_max_cols(int32_t r, const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst);

// Doubles both directions (dst holds 4 x rows x width bytes and may equal src).
int32_t gf_upscale2(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst);
// Doubles the width: each pixel followed by the mean with its right neighbour.
int32_t gf_upscale_cols2(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst);
// Doubles the rows the same way.
int32_t gf_upscale_rows2(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst);
// Enlarges the width by 3/2: 3w/2 columns for odd w, 3w/2 - 1 for even w.
int32_t gf_upscale_cols_3_2(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst, int32_t* out_width);
// Enlarges the rows by 3/2 the same way.
int32_t gf_upscale_rows_3_2(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst, int32_t* out_rows);
// Area-weighted change of the width (rows) to any size; truncated after every step.
int32_t gf_resample_cols(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst, int32_t new_width);
int32_t gf_resample_rows(const uint8_t* src, int32_t rows, int32_t width, uint8_t* dst, int32_t new_rows);
