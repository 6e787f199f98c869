// Field image preparation: one pass of the field reader turns the grey field into the
// bilevel image on which the field font is matched, a grey copy that the one-line
// recognizer reads, and a valid-area mask that says where characters may lie.
//
// Types with a background behind the text (4, 5, 9) get a vertical grey opening (small
// dark marks vanish) and a background image (dark areas that fill a 47-row window); the
// straightened types (1, 4, 5, 9) have every image shifted column by column; the banded
// types (2, 3, 6, 7, 8) keep only the ink of their text band; for every type the ruling
// structures (long horizontal and vertical strokes, found by run smoothing and component
// heights) are cleared from the mask. The caller's grey image is never written: the
// filters run on the work copy.
//
// 1-bit images: 1 black, bit 7 leftmost, rows of (columns + 31) / 32 x 4 bytes. Errors go
// to err_report(0x1AB0, 0xC0, code).
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

// Fills `grey_copy` (rows x cols bytes), `bits` and `mask` (the mask comes in with every
// bit set) from the caller's grey image. 0 or -1.
int32_t fld_prepare_image(const AllocatorTable* at, int32_t type, const uint8_t* grey, int32_t rows, int32_t cols,
                          uint8_t* grey_copy, uint8_t* bits, uint8_t* mask);

// Vertical 3-row opening (maximum, then minimum): dark marks at most 2 rows tall vanish.
int32_t fld_grey_open3(const AllocatorTable* at, uint8_t* grey, int32_t rows, int32_t cols);
// Dark structures that fill a 47-row window stay dark, the rest turns light.
int32_t fld_grey_background(const AllocatorTable* at, uint8_t* grey, int32_t rows, int32_t cols);

// The binariser's row reader over a packed grey image.
struct FldGreyRows {
  int32_t rows, row_bytes, pixel_bytes;
  const uint8_t* grey;
  int32_t next;
};
int32_t ZEL_CALL fld_grey_row_reader(void* source, int32_t mode, void* row);

// The adaptive conversion of a grey image into `bits` (light settings, centre weight 8).
int32_t fld_binarise(const uint8_t* grey, int32_t rows, int32_t cols, uint8_t* bits);

// Ruling structures of the working image `w` (changed) together with the background
// image `bg`: `h` gets the horizontal structures, `bg` is replaced by the vertical ones.
int32_t fld_line_masks(const AllocatorTable* at, int32_t type, uint8_t* w, uint8_t* h, uint8_t* bg, int32_t rows,
                       int32_t cols, int32_t bpr);
// Removes from `w` the strokes taller (wider) than `limit`, keeping pixels within two
// columns (rows) of what remains. 0 or -1.
int32_t fld_drop_tall_cols(const AllocatorTable* at, uint8_t* w, int32_t rows, int32_t cols, int32_t bpr,
                           int32_t limit);
int32_t fld_drop_wide_rows(const AllocatorTable* at, uint8_t* w, int32_t rows, int32_t cols, int32_t bpr,
                           int32_t limit);

// 3 x 3 dilation (any neighbour black) and erosion (all black; beyond the row's ends
// white, rows beyond the top and bottom left out) into `out`.
void fld_or3x3(const uint8_t* in, int32_t rows, int32_t bpr, uint8_t* out);
void fld_and3x3(const uint8_t* in, int32_t rows, int32_t bpr, uint8_t* out);
