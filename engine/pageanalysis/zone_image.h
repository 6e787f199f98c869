// Cut-outs of zones: the page pixels inside a zone's outline (or inside the outlines of
// all graphic zones) copied into an image of their own, everything else white.
//
// The image's column 0 is the page column 8 * floor(x0 / 8) of its box and its row 0 the
// box's top row; rows are padded to a multiple of 4 bytes. The rows are one plain block
// from eng_block_alloc (free it with eng_block_free) holding one zeroed row more than the
// image. Reports go to err_report with module 0x1AA0: 145 when the block cannot be had,
// 339 when a zone's edges cannot be sorted.
#pragma once
#include <cstdint>

#include "engine/base/record_pool.h"

// Cuts zone `index` of the zone list out of the page. Rows at or below `page_height`
// (when it is positive) and columns beyond the page's stride are outside the page and stay
// white. The zone's edges are sorted and its box recomputed first. Returns the rows and
// stores the height (y1 - y0) and bytes per row, or null.
uint8_t* bm_zone_image(const AllocatorTable* at, RecordPool* zones, int16_t index, RecordPool* edges,
                       const uint8_t* page, int32_t page_height, int32_t page_bytes_per_row, int32_t* height,
                       int32_t* bytes_per_row);

// The same for the union of every zone of type 1 (graphic), over their common box. Null
// with height and bytes per row 0 when there is no such zone (or on failure).
uint8_t* bm_zones_image(const AllocatorTable* at, RecordPool* zones, RecordPool* edges, const uint8_t* page,
                        int32_t page_height, int32_t page_bytes_per_row, int32_t* height, int32_t* bytes_per_row);
