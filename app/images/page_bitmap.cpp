/*
 * Creates, reads and copies bilevel page images held as a record plus one separate block of rows.
 * The magic number marks a live record, and the functions that use a record's fields test it
 * first, so null or unmarked records yield an error value or no effect. Row access goes through
 * pbm_row, which checks the index and finds the address. Both allocations come from the installed
 * host, so that host must stay in place until the bitmap is destroyed.
 */
#include "app/images/page_bitmap.h"

#include <cstring>

#include "app/images/image_host.h"

namespace {
bool valid(const PageBitmap* bm) { return bm && bm->magic == kPageBitmapMagic; }
}  // namespace

PageBitmap* pbm_create(int32_t resolution, int32_t width, int32_t rows, int32_t bytes_per_row) {
  if (width < 0 || rows < 0 || bytes_per_row < 0) return nullptr;
  if (bytes_per_row == 0) bytes_per_row = static_cast<int32_t>((static_cast<int64_t>(width) + 7) / 8);
  // Sizes are worked out in 64 bits so the limit test sees the true product: 2480 pixels give 310
  // bytes, a stride of 312.
  int64_t stride = (static_cast<int64_t>(bytes_per_row) + 3) / 4 * 4;
  int64_t size = stride * rows;
  if (stride > INT32_MAX || size > INT32_MAX) return nullptr;
  auto* bm = static_cast<PageBitmap*>(img_alloc(sizeof(PageBitmap)));
  if (!bm) return nullptr;
  bm->x_resolution = bm->y_resolution = resolution;
  bm->width = width;
  bm->rows = rows;
  bm->bytes_per_row = bytes_per_row;
  bm->stride = static_cast<int32_t>(stride);
  bm->magic = kPageBitmapMagic;
  bm->row_block = img_alloc(static_cast<uint32_t>(size));
  if (!bm->row_block) {
    // The record is already allocated here, so it has to be released before reporting failure.
    img_free(bm);
    return nullptr;
  }
  bm->row_pointer = static_cast<uint8_t*>(bm->row_block);  // this memory layer locks as identity
  std::memset(bm->row_pointer, 0, static_cast<size_t>(size));
  return bm;
}

void pbm_destroy(PageBitmap* bm) {
  if (!valid(bm)) return;
  // The block goes first, because its only handle is inside the record.
  img_free(bm->row_block);
  bm->row_block = nullptr;
  bm->row_pointer = nullptr;
  bm->magic = 0;
  img_free(bm);
}

int32_t pbm_is_valid(const PageBitmap* bm) { return valid(bm) ? 1 : 0; }

uint8_t* pbm_row(PageBitmap* bm, int32_t row) {
  if (!valid(bm) || row < 0 || row >= bm->rows) return nullptr;
  // A cleared row pointer is restored from the block on demand.
  if (!bm->row_pointer) bm->row_pointer = static_cast<uint8_t*>(bm->row_block);
  if (!bm->row_pointer) return nullptr;
  return bm->row_pointer + static_cast<size_t>(row) * static_cast<size_t>(bm->stride);
}

int32_t pbm_put_row(PageBitmap* bm, int32_t row, const uint8_t* src) {
  uint8_t* p = pbm_row(bm, row);
  if (!p) return -1;
  // Only the pixel bytes are copied, so src needs bytes_per_row bytes, not a full stride, and the
  // row's padding is untouched.
  std::memcpy(p, src, static_cast<size_t>(bm->bytes_per_row));
  return 1;
}

int32_t pbm_get_row(PageBitmap* bm, int32_t row, uint8_t* dst) {
  uint8_t* p = pbm_row(bm, row);
  if (!p) return -1;
  std::memcpy(dst, p, static_cast<size_t>(bm->bytes_per_row));
  return 0;
}

int32_t pbm_rows(const PageBitmap* bm) { return valid(bm) ? bm->rows : -1; }
int32_t pbm_width(const PageBitmap* bm) { return valid(bm) ? bm->width : -1; }
int32_t pbm_bytes_per_row(const PageBitmap* bm) { return valid(bm) ? bm->bytes_per_row : -1; }
int32_t pbm_stride(const PageBitmap* bm) { return valid(bm) ? bm->stride : -1; }

void pbm_truncate_rows(PageBitmap* bm, int32_t rows) {
  // The block keeps its size and the rows their addresses; only the tail becomes unreachable.
  if (valid(bm) && rows >= 0 && rows <= bm->rows) bm->rows = rows;
}

int32_t pbm_release_rows(PageBitmap*) { return 0; }

PageBitmap* pbm_copy_with_margins(const PageBitmap* src, int32_t margin, int32_t margin_rows) {
  if (!valid(src) || margin < 0 || margin_rows < 0) return nullptr;
  // Whole-byte margins let rows be copied without shifting bits. A margin of 1 becomes 8 pixels a
  // side, so width 100 grows to 116.
  int64_t m = (static_cast<int64_t>(margin) + 7) / 8;
  int64_t width = src->width + 16 * m;
  int64_t rows = src->rows + 2 * static_cast<int64_t>(margin_rows);
  if (width > INT32_MAX || rows > INT32_MAX) return nullptr;
  PageBitmap* out = pbm_create(img_host().page_resolution(), static_cast<int32_t>(width),
                               static_cast<int32_t>(rows), 0);
  if (!out) return nullptr;
  // pbm_create cleared every row, padding included.
  const uint8_t* s = src->row_pointer ? src->row_pointer : static_cast<const uint8_t*>(src->row_block);
  // A source with extra bytes per row keeps only what fits before the right margin.
  int64_t copy = src->bytes_per_row;
  if (copy > out->bytes_per_row - m) copy = out->bytes_per_row - m;
  for (int32_t i = 0; i < src->rows; ++i) {
    // Source row 0 lands just below the top margin; the new row count includes both margins, so
    // this index stays in range.
    uint8_t* d = pbm_row(out, margin_rows + i);
    std::memcpy(d + m, s + static_cast<size_t>(i) * static_cast<size_t>(src->stride),
                static_cast<size_t>(copy));
  }
  return out;
}
