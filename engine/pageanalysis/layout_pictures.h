// Text and graphics separation by run-length smoothing, on the reduced image of a region
// (factor g = 4) and the images of its horizontal and vertical rulings.
//
// Method: small text blocks leave first; large text blocks whose components stand on no
// common baselines (a photograph binarised into letter-sized blobs) join the region's ink.
// The region's ink is smoothed in rows and columns (picture areas grow solid, text lines
// stay thin), bridged along rulings, and the large smoothed shapes holding enough of the
// region's ink become picture candidates. Each
// candidate shape is smoothed again on its own (rows, columns, both diagonals); text blocks
// whose components touch the result with more than an eighth of their ink are absorbed into
// the picture. The region image ends as the smoothed mask of the picture areas.
//
// Candidates are BlockRecords in page coordinates with their ink in the third counter. The
// first run of a candidate's shape, a 32-bit index into a run list that may hold far more
// than 32767 runs, is kept in its fourth counter while the run list lives (first child -1).
//
// Errors go to err_report with module 0x1AA0: 145 memory (also of the texture test), 536
// candidates (after 530, 33, 34), 547 block removal, 593-596 smoothing, 601 and 608 dilation.
#pragma once
#include <cstdint>

#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// Finds the pictures of the region x0..x1, y0..y1 (page coordinates); R ends as the picture
// mask. 0 with the candidate list in `pictures` (the caller's), or -1 after a report.
int32_t lay_separate_pictures(const LayoutContext* ctx, BitImage* r, const BitImage* hr, const BitImage* vr,
                              int32_t x0, int32_t x1, int32_t y0, int32_t y1, RecordPool* blocks,
                              RecordPool* components, RecordPool** pictures);

// The candidates from the smoothed image A and the region image R, and the run list of A's
// components (both the caller's); 0 or -1 after a report.
int32_t lay_picture_candidates(const LayoutContext* ctx, const BitImage* r, const BitImage* a, int32_t x0,
                               int32_t x1, int32_t y0, int32_t y1, RecordPool** candidates, RecordPool32** runs);

// How strongly the bottoms of a block's components gather on common rows, as text lines'
// letters stand on their baselines: the mean number of other bottoms within an eighth of
// the typical component height of each, against evenly scattered bottoms, times 16 (16:
// no gathering). -1 when the block has too few components or lines to tell, -2 when memory
// runs out (nothing reported).
int32_t lay_block_gathering(const AllocatorTable* at, RecordPool* blocks, int16_t block, RecordPool* components);

// Removes a block with the components chained to it (owner -1, kind 0 first) and unlinks it
// from its parent; ruling pieces linked to a removed text stack lose the link and become
// not text (kind 1). Returns 0.
int32_t lay_remove_block_with_components(int16_t block, RecordPool* blocks, RecordPool* components);
// Fills the boxes of a block's components into A and removes them, then the block.
int32_t lay_absorb_block_into_picture(BitImage* a, int32_t g, int16_t block, RecordPool* blocks,
                                      RecordPool* components);
// Fills the boxes of a block's components into A.
int32_t lay_paint_block_boxes(BitImage* a, int32_t g, int16_t block, RecordPool* blocks, RecordPool* components);
