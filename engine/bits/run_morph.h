// Run smoothing and run morphology on a rectangle of a 1-bit image, in place.
//
// Every operation takes the allocator, the amount n (pixels or rows), the rows and the
// bytes per row, then the rectangle x0..x1, y0..y1 (ends exclusive); the diagonal ones
// take the image height before the rectangle. Only pixels inside the rectangle are
// read as part of a run or written; pixels outside count as white. Comparisons with n
// are strict. Smoothing fills only white gaps with black on both sides inside the
// rectangle; runs touching the rectangle's border are runs like any other (erosion
// shortens them there too). Each returns 0, or -1 after report 145 (module 0x1AA0) when
// its work block cannot be had; the image is then unchanged.
#pragma once
#include <cstdint>

#include "engine/base/record_pool.h"

#define ZEL_RUN_OP(name)                                                                              \
  int32_t name(const AllocatorTable* at, int32_t n, uint8_t* rows, int32_t bytes_per_row, int32_t x0, \
               int32_t x1, int32_t y0, int32_t y1)
#define ZEL_DIAG_OP(name)                                                                             \
  int32_t name(const AllocatorTable* at, int32_t n, uint8_t* rows, int32_t bytes_per_row,             \
               int32_t height, int32_t x0, int32_t x1, int32_t y0, int32_t y1)

ZEL_RUN_OP(bm_rlsa_rows);             // white gaps shorter than n between black runs become black
ZEL_RUN_OP(bm_rlsa_cols);             // the same down the columns
ZEL_DIAG_OP(bm_rlsa_antidiag);        // the same along x + y = constant
ZEL_DIAG_OP(bm_rlsa_diag);            // the same along x - y = constant
ZEL_RUN_OP(bm_drop_short_runs_rows);  // black runs shorter than n become white
ZEL_RUN_OP(bm_drop_short_runs_cols);
ZEL_DIAG_OP(bm_drop_short_runs_antidiag);  // except runs starting in row y0 or reaching y1 - 1
ZEL_DIAG_OP(bm_drop_short_runs_diag);
ZEL_RUN_OP(bm_drop_long_runs_rows);   // black runs longer than n become white
ZEL_RUN_OP(bm_drop_long_runs_cols);
ZEL_RUN_OP(bm_dilate_rows);           // black runs widened by n on both sides, clipped
ZEL_RUN_OP(bm_dilate_cols);           // lengthened by n up and down, clipped
ZEL_RUN_OP(bm_erode_rows);            // runs longer than 2n lose n at each end; others vanish
ZEL_RUN_OP(bm_erode_cols);
ZEL_RUN_OP(bm_dilate_dots_rows);      // one-pixel runs widened by n on both sides
ZEL_RUN_OP(bm_dilate_dots_cols);      // one-row runs lengthened upwards by n

#undef ZEL_RUN_OP
#undef ZEL_DIAG_OP

// Finds the vertical strokes taller than min_height (box and comb separators) of a line
// image, erases them while keeping the character pixels that cross them, and returns
// their box list (TraceBox records, see runs.h), or none: without a report when the work
// block cannot be had, after the failing step's report otherwise. The zone reader uses
// (119, 48, 2, 1, 16).
RecordPool* bm_remove_vertical_rules(const AllocatorTable* at, uint8_t* rows, int32_t height, int32_t width,
                                     int32_t bytes_per_row, int32_t min_height, int32_t min_run,
                                     int32_t first_widening, int32_t second_widening, int32_t gap);
// The same for horizontal strokes wider than min_width.
RecordPool* bm_remove_horizontal_rules(const AllocatorTable* at, uint8_t* rows, int32_t height, int32_t width,
                                       int32_t bytes_per_row, int32_t min_width, int32_t min_run,
                                       int32_t first_widening, int32_t second_widening, int32_t gap);
