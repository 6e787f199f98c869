// Rotation of grey and colour pages by three shears (rows, columns, rows) with linear
// interpolation between neighbouring pixels, in the caller's buffer; uncovered corners
// become white.
//
// Pixels are packed without row padding: 1 byte (grey), 3 or 4 bytes (8-bit channels) or
// 2 bytes (three 5-bit channels, high byte first, bit 15 unused). Slopes are s/512 as in
// the 1-bit rotation; a positive slope carries the right side of the page down.
#pragma once
#include <cstdint>

#include "app/images/rotate_bilevel.h"

// The turned image's height (H1) and width (W2): 0, or -1 with both outputs 0 for a slope
// outside -96..96/512.
int32_t rot_rotated_size(int32_t slope, int32_t denominator, int32_t height, int32_t width, int32_t* rotated_height,
                         int32_t* rotated_width);

// Turns the `height` x `width` image at the start of `buffer` (stride width * bpp) into
// `rotated_height` x `rotated_width` (stride rotated_width * bpp); the buffer holds at
// least rotated_height * rotated_width * bpp bytes. Progress (done, 4). 0, or -1 for a bad
// slope, a size smaller than rot_rotated_size gives, bpp outside 1..4 or no line buffer.
int32_t rot_rotate_shear(int32_t slope, int32_t denominator, int32_t bytes_per_pixel, uint8_t* buffer,
                         int32_t height, int32_t width, int32_t rotated_height, int32_t rotated_width,
                         RotProgress progress);

// One shear of `lines` lines of `length` pixels (`stride` pixels apart, rows; or columns
// stepping by the stride) by `factor`: line i moves by floor((i + 0.5) * factor), the
// fraction mixing each pixel with its left (upper) neighbour. The new length is written to
// `new_length`. 0, or -1 when the line buffer cannot be had.
typedef int32_t (*RotShearKernel)(uint8_t fill, uint8_t* buffer, int32_t stride, int32_t lines, int32_t length,
                                  double factor, int32_t* new_length);
// The row and column kernels for 1 to 4 bytes per pixel (null for others).
RotShearKernel rot_row_kernel(int32_t bytes_per_pixel);
RotShearKernel rot_column_kernel(int32_t bytes_per_pixel);
