// Writes a sequence of 1-bit rows as a raster file of one of eight formats. The
// compression is an encoder passed in by the caller; the writer manages a bit buffer,
// row sizes and the header, which it writes provisionally at creation and finally, with
// the real row count, data size and strip tables, at close.
#pragma once
#include <cstdint>
#include <cstdio>

#include "app/images/image_host.h"
#include "app/images/raster_codec.h"

// Formats (high byte of a save code) and compressions (low byte).
enum RasterFormat : int32_t {
  kRasSun = 0,
  kRasTiff = 256,
  kRasPcx = 512,
  kRasGem = 768,
  kRasPaint1 = 1024,
  kRasScannerRaw = 1280,
  kRasDcdc = 1536,
  kRasPaint2 = 1792,
};
enum RasterCompression : int32_t {
  kRasNone = 0,
  kRasPackBits = 1,
  kRasMh = 2,
  kRas2dRead = 3,
  kRasRawFfff = 4,
  kRasPcxRle = 5,
  kRasPaintRle = 8,
  kRasG4 = 11,
};

struct RasterWriter;

// A writer on `out` (opened for binary writing by the caller, who also closes it), or null
// when an allocation fails, the combination is not one the writer knows, or the header
// cannot be written. `buffer` (buffer_size bytes) is the caller's work buffer.
RasterWriter* ras_writer_create(int32_t format, int32_t compression, RowEncoder encoder, uint8_t* buffer,
                                int32_t buffer_size, int32_t width, int32_t rows, int32_t x_resolution,
                                int32_t y_resolution, FILE* out, ImgAllocFn alloc, ImgFreeFn free);

// Adds one row ((width + 7) / 8 bytes, not changed). Returns the bits of image data added,
// or a negative value: -1 when the stream refuses the data, the encoder's failure when the
// row cannot be coded even into an empty buffer. After a failure the writer is spoiled:
// later rows are refused and the close reports the failure.
int32_t ras_writer_put_row(RasterWriter* w, const uint8_t* row, int32_t row_index);

// Finishes the file and frees the writer. 0 on success; -1 after an earlier row failure
// or a header that cannot be written; -2 when the buffer cannot be flushed; -3 when the
// stream cannot be flushed. The stream stays open.
int32_t ras_writer_close(RasterWriter* w);

// The row-buffer size in bytes that holds any coded row of this width, for callers that
// size the work buffer.
int32_t ras_writer_buffer_for(int32_t width);
