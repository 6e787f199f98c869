// Whole-page TIFF reading for grey, palette and colour pages and every bilevel code: the
// directory chain is walked (a loop or an unreachable directory refuses the file), the
// chosen page's strips are decompressed (none, PackBits, LZW with or without the
// horizontal predictor, Deflate through zlib, modified Huffman, Group 3 one-dimensional,
// Group 4) and its samples (1 to 16 bits) turned into 1-bit, 8-bit or 24-bit rows. The row-streaming
// reader (raster_reader.h) stays the reader of bilevel pages for the page pipeline.
#pragma once
#include <cstddef>
#include <cstdint>

#include "app/images/raster_image.h"

// True when the bytes start like a TIFF file.
bool tiff_is_tiff(const uint8_t* data, size_t size);
// The number of pages (directories), or kRimBadData for a chain that loops, runs outside
// the file or is longer than 4096.
int32_t tiff_page_count(const uint8_t* data, size_t size);
// Reads page `page` (0 the first) into `out`: 0 or a RasterImageCode. With `header_only`
// only the size, depth, palette and resolutions are filled. Resolutions are in dots per
// inch (centimetre units converted), 0 when the page states none.
int32_t tiff_read_page(const uint8_t* data, size_t size, int32_t page, RasterImage* out, bool header_only);
