// The engine's 1-bit image: rows top first, pixel x of a row in byte x / 8 at bit
// 7 - x % 8 (bit 7 the leftmost pixel), 1 black. Whole-image operations: the empty
// reduced image, copies, quarter and half turns, despeckling and pixel logic.
//
// Images made here are one block from eng_block_alloc: the descriptor, then the rows
// (rows points just behind the descriptor); eng_block_free releases the image.
// Failures are reported as error 145 (module 0x1AA0) by the creating function.
#pragma once
#include <array>
#include <cstdint>

#include "engine/base/engine_types.h"

// Engine blocks are 4-byte aligned (a 4-byte prefix keeps their cell), so the
// descriptor asks no more than that, also where addresses are 8 bytes.
#pragma pack(push, 4)
struct BitImage {
  uint8_t* rows;          // first byte of the top row
  int16_t height;         // rows (the height comes before the width)
  int16_t width;          // pixels per row
  int16_t bytes_per_row;  // a multiple of 4, except in sheared images
  int16_t resolution;     // dots per inch
  uint32_t reserved;      // 0
};
#pragma pack(pop)

// Turn types of images, box lists and zone lists.
constexpr int32_t kTurnCcw = 1;
constexpr int32_t kTurn180 = 2;
constexpr int32_t kTurnCw = 3;

// Bytes per row of an image `width` pixels wide: 4 x ceil(width / 32).
inline int32_t bm_stride_for(int32_t width) { return ((width + 31) / 32) * 4; }

// A new all-white image for the page reduced by 4 or 8 (any other factor: none, no
// report): height and width divided rounding up, stride 4 x ceil(ceil(bpr / 4) / f),
// resolution / f; the zeroed row area holds ceil(new height / 32) x 32 rows.
BitImage* bm_reduce(const AllocatorTable* at, int32_t factor, int32_t height, int32_t width,
                    int32_t bytes_per_row, int32_t resolution);
// A new image with the same descriptor and a copy of its rows.
BitImage* bm_copy(const AllocatorTable* at, const BitImage* image);

// Turns into a new image; none (no report) when the stride is not a multiple of 4.
// Only rows, height, width and bytes per row are set in the turned descriptor; the
// resolution is copied and reserved is 0.
BitImage* bm_turn_ccw(const AllocatorTable* at, const BitImage* image);  // (x, y) -> (y, W-1-x)
BitImage* bm_turn_180(const AllocatorTable* at, const BitImage* image);  // -> (W-1-x, H-1-y)
BitImage* bm_turn_cw(const AllocatorTable* at, const BitImage* image);   // -> (H-1-y, x)

// Turns into a caller's buffer; 0, or -1 when bytes per row is not a multiple of 4 or the
// capacity is short: 32 x ceil(height / 32) x bytes per row for the quarter turns (the
// output has `width` rows of 4 x ceil(height / 32) bytes; the rest of the buffer is
// scratch), height x bytes per row for the half turn. Output and input must not overlap.
int32_t bm_turn_rows_ccw(const uint8_t* rows, int32_t width, int32_t height, int32_t bytes_per_row,
                         uint8_t* out, int32_t out_capacity, int32_t* out_bytes_per_row);
int32_t bm_turn_rows_180(const uint8_t* rows, int32_t width, int32_t height, int32_t bytes_per_row,
                         uint8_t* out, int32_t out_capacity, int32_t* out_bytes_per_row);
int32_t bm_turn_rows_cw(const uint8_t* rows, int32_t width, int32_t height, int32_t bytes_per_row,
                        uint8_t* out, int32_t out_capacity, int32_t* out_bytes_per_row);
// Dispatch by turn type (note: height before width); another type returns the type.
int32_t bm_turn_rows(int32_t type, const uint8_t* rows, int32_t height, int32_t width,
                     int32_t bytes_per_row, uint8_t* out, int32_t out_capacity,
                     int32_t* out_bytes_per_row);

// Writes into `out` (height x bytes per row, not overlapping) the image with every
// black pixel that has no black 8-neighbour made white. The first and last rows and the
// first and last byte of each row are copied unchanged; the whole stride is processed.
// A one-row image is copied. Returns 0.
int32_t bm_despeckle(const uint8_t* rows, int32_t height, int32_t width, int32_t bytes_per_row,
                     uint8_t* out);

// Byte-wise logic over rows x bytes per row: target op= source. Return 0.
int32_t bm_and(uint8_t* target, const uint8_t* source, int32_t rows, int32_t bytes_per_row);
int32_t bm_and_not(uint8_t* target, const uint8_t* source, int32_t rows, int32_t bytes_per_row);
int32_t bm_or(uint8_t* target, const uint8_t* source, int32_t rows, int32_t bytes_per_row);
int32_t bm_xor(uint8_t* target, const uint8_t* source, int32_t rows, int32_t bytes_per_row);

// A new image reduced by 2, 4 or 8 (else none, no report): a reduced pixel is black when
// any pixel of its cell is; height / f (truncated), width rounded up, stride and
// resolution as bm_reduce.
BitImage* bm_or_reduce(const AllocatorTable* at, int32_t factor, const BitImage* image);

// Turns a rows x columns grid of cells of cell_size bytes (row by row) into `out`;
// stores the new row and column counts; 0, or -1 for a type other than 1, 2, 3.
int32_t bm_turn_cells(int32_t type, int32_t cell_size, const uint8_t* cells, int32_t rows,
                      int32_t columns, uint8_t* out, int32_t* rows_out, int32_t* columns_out);

// The 256-entry bit mirror table (0x01 <-> 0x80, 0x03 <-> 0xC0, ...).
constexpr std::array<uint8_t, 256> bm_make_mirror_table() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) {
    int m = 0;
    for (int b = 0; b < 8; ++b)
      if (i & (1 << b)) m |= 0x80 >> b;
    t[size_t(i)] = uint8_t(m);
  }
  return t;
}
inline constexpr std::array<uint8_t, 256> kBitMirror = bm_make_mirror_table();
