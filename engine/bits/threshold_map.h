// The threshold map of the adaptive conversion: one threshold byte per cell of 4 x 4
// pixels, (width + 3) / 4 cells a row, (height + 3) / 4 cell rows; 0 = no threshold.
// Thresholds come from the statistics of edge pixels in each cell's 3 x 3 cell
// neighbourhood; dark cells without edges get the dark level in a second map; open
// cells are filled from their neighbours and the two maps merged.
#pragma once
#include <cstdint>

#include "engine/bits/binarize_core.h"

// Per-cell sums over the edge pixels of a cell (and its grey sum over all pixels).
struct BinCellStats {
  int32_t sum_min;  // 3x3 minima
  int32_t sum_max;  // 3x3 maxima
  int32_t sq_min;   // squared minima
  int32_t sq_max;   // squared maxima
  int32_t count;    // edge pixels
  int32_t grey;     // grey values of every pixel of the cell
};

// Builds the map from raw (or smoothed) grey rows of the rectangle. On success *out_map
// holds a block from `alloc` of t * m bytes; on failure it holds null.
int32_t bin_threshold_map(BinAllocFn alloc, BinFreeFn free, uint8_t clip, uint8_t gradient, uint8_t contrast,
                          uint8_t dark_level, int8_t deviation, BinRowReader read_row, void* source, int32_t type,
                          int32_t row_length, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t** out_map);
int32_t bin_threshold_map_smoothed(BinAllocFn alloc, BinFreeFn free, uint8_t smoothing, uint8_t clip,
                                   uint8_t gradient, uint8_t contrast, uint8_t dark_level, int8_t deviation,
                                   BinRowReader read_row, void* source, int32_t type, int32_t row_length,
                                   int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t** out_map);

// Adds one image row (c, with u above and d below, w columns) to the cell statistics of
// its cell row (w / 4 rounded up records).
void bin_cell_stats_row(uint8_t gradient, uint8_t contrast, const uint8_t* u, const uint8_t* c, const uint8_t* d,
                        int32_t w, BinCellStats* stats);

// Computes the thresholds of cells 1..t-2 of the middle cell row into map rows a and b.
void bin_cell_thresholds(uint8_t dark_level, int8_t deviation, const BinCellStats* above, const BinCellStats* at,
                         const BinCellStats* below, int32_t t, uint8_t* a, uint8_t* b);

// Fills the open (0) cells of a t x m map from their neighbours; a map without any
// threshold is left as it is.
int32_t bin_fill_threshold_map(BinAllocFn alloc, BinFreeFn free, uint8_t* map, int32_t t, int32_t m);
