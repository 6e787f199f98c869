// Skew detection of grey, colour and 1-bit pages.
//
// The page is reduced to grids of ink sums; each grid is projected along candidate slopes
// and the slope whose profile has the sharpest steps wins: a coarse search over 47 slopes
// (0, 4, ..., 92, -4, ..., -92), then a fine one over b, b+1, b+2, b+3, b-1, b-2, b-3
// around the coarse winner b. A row pass (text lines) and a column pass (vertical
// strokes) each give a slope and a score; the sharper one, weighted by the page's height
// or width (at least 256), decides. The answer is the slope s/512 that straightens the
// page: text lines falling a pixels per pixel to the right give s close to -512 a.
#pragma once
#include <cstdint>

// Fills `buffer` with one row: mode 0 the first row of the image, 1 the next row.
typedef int32_t (*RotRowReader)(void* ctx, int32_t mode, uint8_t* buffer);

// Pixel kinds of the grey detector: 1 grey bytes, 2 blue-green-red, 3 red-green-blue.
// Rows are read twice from the top. 0, or -1 for another kind or no memory; the slope
// output is 0 and the denominator 512 from the start.
int32_t rot_detect_skew_grey(RotRowReader reader, void* ctx, int32_t pixel_kind, int32_t height, int32_t width,
                             int32_t* slope, int32_t* denominator);

// The 1-bit detector (bit 7 leftmost, 1 black). The stride must be a multiple of 4 and
// hold the width's 32-bit words, else -1 with the outputs untouched. Also gives the size
// rot_rotate_bilevel needs for the slope found. 0 or -1.
int32_t rot_detect_skew_bilevel(const uint8_t* rows, int32_t height, int32_t width, int32_t stride, int32_t* slope,
                                int32_t* denominator, int32_t* rotated_height, int32_t* rotated_width);
