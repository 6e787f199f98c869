// Row-by-row decoding of the common PNG pages: 8 bits a sample, grey, grey with alpha,
// colour or colour with alpha, not interlaced, no transparent colour. The image data are
// inflated by zlib into one row at a time and unfiltered against the row above, so that no
// more than two rows of samples are held besides the caller's image (a whole-image decoder
// holds the inflated data and the samples of the whole page at once).
#pragma once
#include <cstddef>
#include <cstdint>

// Receives row y's samples (width x channels bytes, top row first).
using PngRowFn = void (*)(void* context, int32_t y, const uint8_t* samples, int32_t channels);

// Decodes a PNG file of width x rows pixels into `row`. Answers the channels per pixel
// (1 to 4) when every row was decoded, 0 when the file is of a kind left to another decoder
// (another depth, a palette, interlacing, a transparent colour, a header other than
// stated), and -1 when its data are damaged; rows may have been delivered before a -1.
int32_t png_rows(const uint8_t* data, size_t size, int32_t width, int32_t rows, PngRowFn row, void* context);
