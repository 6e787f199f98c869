// The main program's bilevel page image: one bit per pixel, bit 7 the leftmost
// pixel, 1 black; rows top first at row index x stride from the start of one block.
// The first row, width, rows and stride are what the engine takes as its page image.
#pragma once
#include <cstdint>

constexpr int32_t kPageBitmapMagic = 23206;  // 0x5AA6 while the record is valid

struct PageBitmap {
  int32_t x_resolution;
  int32_t y_resolution;
  int32_t width;          // pixels per row
  int32_t rows;           // rows in use; may be lowered, never raised
  int32_t bytes_per_row;  // bytes of pixel data in a row
  int32_t stride;         // bytes per row rounded up to a multiple of 4
  int32_t magic;
  void* row_block;        // the memory layer's handle of rows x stride bytes
  uint8_t* row_pointer;   // the row block locked, or null
};

// A new all-white bitmap, or null. bytes_per_row 0 means (width + 7) / 8.
PageBitmap* pbm_create(int32_t resolution, int32_t width, int32_t rows, int32_t bytes_per_row);
void pbm_destroy(PageBitmap* bm);
int32_t pbm_is_valid(const PageBitmap* bm);  // 1 or 0

uint8_t* pbm_row(PageBitmap* bm, int32_t row);  // null outside 0 .. rows - 1
int32_t pbm_put_row(PageBitmap* bm, int32_t row, const uint8_t* src);  // 1, or -1
int32_t pbm_get_row(PageBitmap* bm, int32_t row, uint8_t* dst);        // 0, or -1

int32_t pbm_rows(const PageBitmap* bm);  // each -1 for a record without the magic
int32_t pbm_width(const PageBitmap* bm);
int32_t pbm_bytes_per_row(const PageBitmap* bm);
int32_t pbm_stride(const PageBitmap* bm);

void pbm_truncate_rows(PageBitmap* bm, int32_t rows);  // only ever lowers the count
int32_t pbm_release_rows(PageBitmap* bm);              // 0, no effect

// A copy with a white border: margin pixels (rounded up to whole bytes) left and right,
// margin_rows above and below, at the current page's resolution. Null on failure.
PageBitmap* pbm_copy_with_margins(const PageBitmap* bm, int32_t margin, int32_t margin_rows);
