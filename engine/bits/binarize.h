// The engine's binarisation entry points: the page bitmap of a grey or colour page, the
// x4 enlarged output for small print, the wrappers that fill a settings block for one
// conversion, and the getters of the settings block.
#pragma once
#include <cstdint>

#include "engine/bits/binarize_core.h"

int32_t bin_get_smoothing(const BinSettings* s, uint8_t* out);
int32_t bin_get_threshold(const BinSettings* s, uint8_t* out);
int32_t bin_get_gradient(const BinSettings* s, uint8_t* out);
int32_t bin_get_contrast(const BinSettings* s, uint8_t* out);
int32_t bin_get_dark_level(const BinSettings* s, uint8_t* out);
int32_t bin_get_min_threshold(const BinSettings* s, uint8_t* out);
int32_t bin_get_clip(const BinSettings* s, uint8_t* out);
int32_t bin_get_deviation(const BinSettings* s, int8_t* out);

// One conversion with a settings block of its own (created, filled, used, released).
int32_t bin_fixed(uint8_t smoothing, uint8_t threshold, BinAllocFn alloc, BinFreeFn free, BinRowReader read_row,
                  void* source, int32_t type, int32_t row_length, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                  uint8_t* output);
int32_t bin_adaptive_standard(uint8_t smoothing, BinAllocFn alloc, BinFreeFn free, BinRowReader read_row,
                              void* source, int32_t type, int32_t row_length, int32_t x0, int32_t x1, int32_t y0,
                              int32_t y1, uint8_t* output);
int32_t bin_adaptive_light(uint8_t smoothing, BinAllocFn alloc, BinFreeFn free, BinRowReader read_row, void* source,
                           int32_t type, int32_t row_length, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                           uint8_t* output);
// Smoothing 252 (standard) or 248 (light) when the flag is set.
int32_t bin_adaptive_standard_smoothed(int32_t flag, BinAllocFn alloc, BinFreeFn free, BinRowReader read_row,
                                       void* source, int32_t type, int32_t row_length, int32_t x0, int32_t x1,
                                       int32_t y0, int32_t y1, uint8_t* output);
int32_t bin_adaptive_light_smoothed(int32_t flag, BinAllocFn alloc, BinFreeFn free, BinRowReader read_row,
                                    void* source, int32_t type, int32_t row_length, int32_t x0, int32_t x1,
                                    int32_t y0, int32_t y1, uint8_t* output);

// Enlarges the rectangle by 2^power in both directions (power 0..2) by linear
// interpolation and thresholds it: at the threshold's low byte when `fixed` is set, else
// at the histogram split of the enlarged image (inverted polarity on dark pages). The
// output has (y1 - y0) << power rows of bm_stride_for((x1 - x0) << power) bytes.
int32_t bin_enlarged_bitmap(int32_t fixed, int32_t threshold, int32_t power, BinAllocFn alloc, BinFreeFn free,
                            BinRowReader read_row, void* source, int32_t type, int32_t row_length, int32_t x0,
                            int32_t x1, int32_t y0, int32_t y1, uint8_t* output);

// Doubles a grey image of width x height bytes in place in both directions; the buffer
// holds 4 x width x height bytes.
void bin_upscale2_in_place(uint8_t* grey, int32_t width, int32_t height);

// Histogram split of n grey bytes: the threshold and whether the page is dark (inverted).
void bin_auto_threshold(const uint8_t* grey, uint64_t n, uint8_t* threshold, int32_t* inverted);

// Packs a grey image into 1-bit rows: black below the threshold, or at or above it when
// inverted.
void bin_threshold_grey(const uint8_t* grey, int32_t width, int32_t height, uint8_t threshold, int32_t inverted,
                        uint8_t* output);

// Largest width or height of an enlarged page: the engine's boxes are 16-bit.
constexpr int32_t kBinMaxEnlargedSize = 32767;

// The engine's page bitmap of a grey or colour page.
//   mode 1: fixed threshold (threshold's low byte, with smoothing); mode 0: adaptive
//   (standard set, or light set when `light` is non-zero); enlarge != 0: x4 enlarged,
//   fixed in mode 1, automatic otherwise.
// On success *out_bitmap holds rows from `alloc` (the caller frees it with `free`) and
// *out_scale is 1 or 4; on failure *out_bitmap is null and the answer -1.
int32_t bin_make_page_bitmap(int32_t mode, int32_t threshold, int32_t smoothing, int32_t enlarge, int32_t light,
                             BinAllocFn alloc, BinFreeFn free, BinRowReader read_row, void* source, int32_t type,
                             int32_t height, int32_t width, uint8_t** out_bitmap, int32_t* out_scale);
