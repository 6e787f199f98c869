// Glyph scaling to a font-table grid, and the thickening of thin strokes.
//
// Images are packed: rows of ceil(width / 32) 32-bit words, the leftmost pixel in bit 31
// of a row's first word, 1 black, bits right of the width 0. One scaling at a time: the
// step tables are static work tables.
#pragma once
#include <cstdint>

// Splits length a over n cells (a, n <= 255) so that the cells add up to a; answers
// floor(a / n). Cells get floor(a/n) or one more, spread evenly by an error term.
int32_t cls_step_table(int32_t a, int32_t n, uint8_t* table);

// Brings a glyph of h rows by w columns to H rows by W columns. The source buffer is
// work space and is overwritten. The destination is cleared first. Answers 0, or -1 when
// h or w is 0 or 256 or more (destination untouched). Same size in and out is a copy.
int32_t cls_scale_glyph(uint32_t* src, int32_t h, int32_t w, uint32_t* dst, int32_t H, int32_t W);

// Widening of isolated pixels on medium grids (width <= 30, one word per row): a pixel
// with no black neighbour above or below blackens the pixel below (above in the last
// row); one with no black neighbour left or right blackens the pixel left (right in the
// first column). Answers 0, or -1 with the image unchanged when a > 30 (or n > 256).
int32_t cls_thicken_isolated(uint32_t* image, int32_t n, int32_t a);

// Widens strokes one or two pixels thin to three pixels (width <= 30, one word per row);
// additions that would fall outside are reflected inward. Answers 0, or -1 unchanged
// when a > 30 (or n > 256).
int32_t cls_thicken_grid(uint32_t* image, int32_t n, int32_t a);

// The same widening on images of any width (rows of ceil(a/32) words); additions above,
// below or left of the image are dropped, one right of the last column is kept when the
// row's last word has room. Answers 0, or -1 unchanged when the image needs more than
// 512 row words.
int32_t cls_thicken_strokes(uint32_t* image, int32_t n, int32_t a);

// Crops an image in place to its ink box: moves it left and up so that its first black
// column and row become 0, repacks the rows to ceil(new width / 32) words and gives the
// new width and rows (0 and 0 for an image without ink). Answers 0.
int32_t cls_crop_to_ink(uint32_t* image, int32_t* width, int32_t* rows, int32_t words_per_row);
