// Separating-pixel search: one pixel at which two glyphs of almost the same size differ
// for sure (not merely through a moved outline or a speck), as a cascade of passes from
// strict to lax; the first hit wins. Also the stable masks and the row helpers shared
// with the template comparison.
#pragma once
#include <cstdint>

#include "engine/zonereader/glyph_shape.h"

// Largest plane (rows x words) the kernels work on; two glyphs of at most 2048 bytes of
// glyph data each, aligned, stay well inside it.
constexpr int32_t kGlyphPlaneWords = 4096;

// Probe of one word a row and an entry of at most 32 pixels. Row 0: no separating pixel.
int32_t gm_separating_pixel(const uint32_t* probe, const GlyphShape* ps, const uint32_t* entry,
                            const GlyphShape* es, uint8_t* row, uint8_t* column);
// Multi-word rows. The column is the full pixel column (32 x word + bit), not cut to 8
// bits. -1 (373 reported) when the glyphs are too large for the work area.
int32_t gm_separating_pixel_wide(const uint32_t* probe, const GlyphShape* ps, const uint32_t* entry,
                                 const GlyphShape* es, uint8_t* row, uint16_t* column);

// Stable mask of an image (1 where a pixel has the colour of its neighbourhood; first and
// last rows all ones) by the mask mode of the comparison settings. Images wider than 32
// pixels use the wide builder. -1 when the mask mode does not fit the image.
int32_t gm_stable_mask(const uint32_t* image, uint32_t* mask, const GlyphShape* shape);
// 0; -1 (unreported) for a mask mode outside 0-3; -1 with 373 when the image is too large.
int32_t gm_stable_mask_wide(const uint32_t* image, uint32_t* mask, const GlyphShape* shape);

int32_t gm_pick_set_bit(uint32_t word, uint8_t* position);
int32_t gm_row_shl1(const uint32_t* src, int32_t words, uint32_t* dst);
int32_t gm_row_shr1(const uint32_t* src, int32_t words, uint32_t* dst);
int32_t gm_row_xor(const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb, uint32_t* dst);
int32_t gm_row_copy_pad(const uint32_t* src, int32_t n, uint32_t* dst, int32_t m);
int32_t gm_popcount32(uint32_t word);
