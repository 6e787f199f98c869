// Skew of a region, the shear that makes its text lines horizontal, and the mapping of
// boxes between the page and the sheared frame; turns of component lists.
//
// Slopes are integers in units of 1/512 (s / 512 pixels down per pixel to the right);
// T(v) = v / 512 truncated towards zero (dsk_slope_offset).
//
// Skew estimate: each candidate slope gets a row profile of the region in which every
// character-sized component adds its width to the rows of its body, shifted by the
// candidate's displacement at the component's centre; the candidate whose profile has the
// greatest sum of squares (sharpest lines) wins: 33 candidates from -64 to 64 in steps of
// 4, then the best and its three neighbours on each side.
//
// Shear: rows are shifted right by the displacement down the page, then byte columns down
// by the displacement across it, in a block enlarged for the margins; the inverse moves
// the columns up and the rows left and packs them to a narrower stride.
//
// Mapping: a box moves by the displacements at its centre (or its corners), with the
// margins hx and dy of the frame (H rows, stride P bytes). Coordinates are 16-bit; a box
// that would leave the 16-bit range wraps modulo 2^16, and the centres are always taken
// from the stored 16-bit values, so mapping there and back is exact for every box.
#pragma once
#include <cstdint>

#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// T(slope x value).
int32_t dsk_slope_offset(int32_t slope, int32_t value);
// 512 (units per pixel of displacement).
int32_t dsk_slope_unit();

// The slope of the region x0..x1, y0..y1 from its components; 0, or -1 without a report
// when the profiles cannot be allocated.
int32_t dsk_estimate_skew(const LayoutContext* ctx, RecordPool* components, int32_t x0, int32_t x1, int32_t y0,
                          int32_t y1, int32_t* slope);

// Shears an image of eng_block_alloc (descriptor and rows in one block) in place,
// enlarging the block; returns the possibly moved image (slope 0: unchanged), or none
// after error 146, the image then being left as it was (still the caller's to free).
BitImage* dsk_shear_image(int32_t slope, const AllocatorTable* at, BitImage* image);
// Undoes dsk_shear_image with the same slope: the image's rows come back to where they
// were, in a descriptor of the original height and a stride one byte wider (white).
int32_t dsk_unshear_image(int32_t slope, BitImage* image);

// Box lists (records that start with prev, next, x0, x1, y0, y1) into the sheared frame
// and back, by the box centres; 0.
int32_t dsk_boxes_to_deskewed(int32_t slope, int32_t h, int32_t p, RecordPool* boxes);
int32_t dsk_boxes_from_deskewed(int32_t slope, int32_t h, int32_t p, RecordPool* boxes);
// One rectangle by its corners; 0.
int32_t dsk_rect_to_deskewed(int32_t slope, int32_t h, int32_t p, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                             int32_t* ox0, int32_t* ox1, int32_t* oy0, int32_t* oy1);
int32_t dsk_rect_from_deskewed(int32_t slope, int32_t h, int32_t p, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                               int32_t* ox0, int32_t* ox1, int32_t* oy0, int32_t* oy1);
// Every box back by its corners, clipped to the page rectangle x0..x1, y0..y1; 0.
int32_t dsk_boxes_from_deskewed_clipped(int32_t slope, int32_t h, int32_t p, int32_t x0, int32_t x1, int32_t y0,
                                        int32_t y1, RecordPool* boxes);

// The components of blocks back to the page, and the block boxes from them (clipped to
// the region): blocks of lines (kind without bit 2), and blocks made of cells.
int32_t dsk_unskew_blocks(int32_t slope, int32_t h, int32_t p, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                          const LayoutContext* ctx, RecordPool* blocks, RecordPool* lines, RecordPool* components);
int32_t dsk_unskew_grouped_blocks(int32_t slope, int32_t h, int32_t p, int32_t x0, int32_t x1, int32_t y0,
                                  int32_t y1, const LayoutContext* ctx, RecordPool* blocks, RecordPool* cells,
                                  RecordPool* lines, RecordPool* components);

// Component lists turned with their image: a quarter turn counter-clockwise (W the width
// before the turn) and a half turn.
int32_t bm_turn_boxes_ccw(int32_t w, RecordPool* boxes);
int32_t bm_turn_boxes_180(int32_t h, int32_t w, RecordPool* boxes);
