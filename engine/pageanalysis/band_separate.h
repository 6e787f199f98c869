// The line band separator: finds the main text line of a one-line band image (a text
// zone read as one line, or a typed field) and clears the ink of the lines above and
// below it that reaches into the band.
//
// Method: the band is worked on in byte columns (8 pixels; a byte is white when all its
// pixels are). Wide white gaps of every row become gap segments, stacked vertically into
// white pieces; at up to nine sample columns the pieces group into white regions above
// and below each ink band. The ink band nearest the middle of the image is the text
// line; one path is traced through the white region above it and one through the region
// below it (band_trace.h), across the whole width. Rows above the upper path and below
// the lower path are cleared, and a mask of the band is written.
//
// Byte column positions run from the right-hand end of a row: position 0 is the last
// byte of the row. All work buffers come from the caller's AllocatorTable and are
// released before return. Nothing is reported; callers report failures.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

struct BandContext {
  uint8_t* bitmap;        // rows x stride bytes, modified in place
  int32_t rows;
  int32_t width;          // byte columns worked on: first the stride, then the trimmed width
  int32_t trim_offset;    // position of the first byte column worked on
  int32_t stride;         // bytes per row
  int16_t* upper;         // per trimmed column: rows 0..upper are outside the band; -1 none
  int16_t* lower;         // per trimmed column: rows lower..rows-1 are outside; 32767 none
  const AllocatorTable* at;
};

constexpr int16_t kBandNoUpper = -1;
constexpr int16_t kBandNoLower = 32767;

// Separates the band of `bitmap` (rows x bytes_per_row bytes, 1 black). When `mask` is
// given (rows x bytes_per_row bytes) and a band is found, it is filled with 255 and the
// bytes outside the band are set to 0; byte columns outside the inked width stay 255.
// Where no band is found (too little ink, too many regions, irregular spacing) the bitmap
// and mask are left as they were and the result is 0. Returns -1, with both untouched,
// for bad arguments or when a work buffer cannot be had. Columns and resolution play no
// part.
int32_t band_line_mask(const AllocatorTable* at, uint8_t* bitmap, int32_t rows, int32_t columns,
                       int32_t bytes_per_row, int32_t resolution, uint8_t* mask);
// The same over the engine's cell memory, on the C heap when no host is installed.
int32_t band_line_mask_default(uint8_t* bitmap, int32_t rows, int32_t columns, int32_t bytes_per_row,
                               int32_t resolution, uint8_t* mask);
// The separator on a context whose bitmap, rows, stride and allocator are set (the rest
// is filled here). 0, or -1 when a work buffer cannot be had.
int32_t band_separate(BandContext* ctx, uint8_t* mask);
