// The raster file reader: delivers the rows of a 1-bit TIFF (uncompressed, PackBits,
// modified Huffman, Group 4), PCX, BMP or Sun raster file behind ImageSource, always
// with 1 meaning black. Errors are reported through the host (group 0x1300).
#pragma once
#include <cstdint>

#include "app/images/image_source.h"

// Error codes reported with group 0x1300.
enum RasterReaderCode : int32_t {
  kRasErrModeFlags = 6177,
  kRasErrOpen = 6178,
  kRasErrHeader = 6186,
  kRasErrUnsupported = 6187,
  kRasErrDirectory = 6208,
  kRasErrCompression = 6209,
  kRasErrStripCounts = 6211,
  kRasErrStripOffsets = 6214,
  kRasErrRow = 6218,
  kRasErrStripOverrun = 6219,
};

constexpr int32_t kRasMaxRows = 32766;  // the row counter is 16-bit; 32767 means not positioned

// A reader session (the file reader's kind of ImageSource), or null. No file is opened yet.
ImageSource* ras_open_reader(const char* path, const void* unused, uint32_t mode);
// Releases the session: 0, or -1 for null.
int32_t ras_close_reader(ImageSource* src);

// The slots, also reachable through src->ops.
int32_t ras_reader_open(ImageSource* src, const char* path);
int32_t ras_reader_close(ImageSource* src);
int32_t ras_reader_seek_row(ImageSource* src, int32_t row);
int32_t ras_reader_read_rows(ImageSource* src, uint8_t* dst, int32_t count, int32_t stride);
int32_t ras_reader_release(ImageSource* src);

// Extension code 2: the next row as change positions (Group 4 TIFF only), up to and
// including the first value not below the width. Returns the width or a negative result.
int32_t ras_reader_next_changes(ImageSource* src, uint16_t* changes);
// Extension code 5: counts the pages of a TIFF and selects one for the next open.
// Returns the page count, -1 (index out of range, not a TIFF, bad directory), or -801.
int32_t ras_reader_select_page(ImageSource* src, const char* path, int32_t page);
