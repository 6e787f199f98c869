// Small pixel operations of the zone reader around classification: repair of broken or
// thin glyphs, the matching operations on the glyph's byte companion, stray-ink trims,
// ink-cluster test and the boldness measure. Images are rows of (width + 31) / 32 words,
// leftmost pixel in bit 31, 1 black; companions are rows of width bytes where 128 marks a
// pixel outside the glyph's mask. Rows are at most 256 and widths at most 512 pixels
// (functions answer -1 beyond that and leave their outputs untouched).
#pragma once
#include <cstdint>

constexpr uint8_t kMaskedByte = 128;

// Dilation over the pixel, its left and right and its four diagonal neighbours.
int32_t gm_dilate6(const uint32_t* src, uint32_t* dst, int32_t rows, int32_t width);
// Minimum over the same neighbourhood; 128 bytes are neither read as neighbours nor changed.
int32_t gm_grey_min_filter(const uint8_t* src, uint8_t* dst, int32_t rows, int32_t width);
int32_t gm_clear_masked(uint32_t* image, const uint8_t* bytes, int32_t rows, int32_t width);
int32_t gm_set_masked(uint32_t* image, const uint8_t* bytes, int32_t rows, int32_t width);
// 1 when rows < 12 or at most half the pixels are black, else 0.
int32_t gm_at_most_half_black(const uint32_t* image, int32_t rows, int32_t width);
// Widens one-pixel vertical strokes and closes horizontal gaps of up to n pixels.
int32_t gm_thicken_and_close(const uint32_t* src, uint32_t* dst, int32_t n, int32_t rows, int32_t width);
// 0 when some cluster of inked rows (separated by at most g empty rows) holds more than
// limit black pixels, else 1.
int32_t gm_ink_cluster_over(const uint32_t* image, int32_t rows, int32_t width, int32_t g, int32_t limit);
// Clears small ink separated from the body by g or more empty rows at the top and bottom.
// -1 for width <= 0 or an image without ink.
int32_t gm_trim_stray_rows(uint32_t* image, int32_t rows, int32_t width, int32_t g, int32_t q);
int32_t gm_trim_bottom_rows(uint32_t* image, int32_t rows, int32_t width, int32_t g, int32_t limit);
// Boldness 0..255: core pixels of the centre rows over the black pixels of rows 2..rows-3.
int32_t gm_boldness(const uint32_t* image, int32_t rows, int32_t width, uint8_t* out);
