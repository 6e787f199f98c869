// Reversed text bands and the split of long components.
//
// A reversed band is a long, dense black component of even thickness whose white holes
// look like letters (enough cells, few forks for their ink); it gets kind 2, its white
// cells join the component list (colour 1) and what lay inside them leaves. A long flat
// component in which a ruling touches letters is cut: the ruling pixels (thin runs along
// the line, found by morphology) are taken out, the letters become text parts (kind 5)
// merged column by column into text stacks (kind 4), and the ruling under them becomes
// ruling pieces (kind 3) linked to a stack. A ruling piece that no stack reaches is marked
// not text (kind 1) rather than left unlinked, so no later stage follows an empty link.
//
// Mode 0 is for upright text (bands and rulings horizontal), mode 1 for text turned by a
// quarter (rows and columns exchange roles). Lists stay in descending order of bottom and
// never grow past 32766 records here.
//
// Errors go to err_report with module 0x1AA0: 578 extents, 257 labelling, 544 split,
// 577 insertion, 34 records, 145 memory, 597-601, 608 morphology; in the image search 580
// copies, 593 and 594 smoothing, 531 and 532 rulings, 530 shapes.
#pragma once
#include <cstdint>

#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// Tests component `index` (kind 0) for a reversed band: kind 2 with its cells handed out
// (the caller's), kind 1, or unchanged. 0 or -1.
int32_t lay_test_reversed_band(const LayoutContext* ctx, int32_t colour, int32_t mode, const BitImage* page,
                               RecordPool* components, int16_t index, RecordPool** cells);
// Runs the band test over every kind-0 component; bands' cells replace what lies inside
// them. 0 or -1.
int32_t lay_find_reversed_bands(const LayoutContext* ctx, int32_t colour, int32_t mode, const BitImage* page,
                                RecordPool* components);
// Removes the components after `index`, while their bottom is below y0, that lie inside
// the box.
void lay_remove_inside(RecordPool* components, int16_t index, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
// Inserts a copy of a band unless a band overlapping its columns is already there; the new
// index or -1 in `index`. 0, or -1 after 34.
int32_t lay_insert_band(RecordPool* components, const ComponentBox* band, int16_t* index);
// Every band becomes a block of kind 5 (box on the reduction grid, inside the region), is
// filled into the rulings image and leaves the list. 0, or -1 after 34.
int32_t lay_bands_to_blocks(const LayoutContext* ctx, RecordPool* components, BitImage* rulings, int32_t x0,
                            int32_t x1, int32_t y0, int32_t y1, RecordPool* blocks);

// Looks for reversed bands in the dense areas of the reduced region image (without its
// rulings) that the component list missed; a band found is inserted with its cells and its
// area cleared in the reduced image. 0 or -1.
int32_t lay_find_reversed_in_image(const LayoutContext* ctx, int32_t colour, int32_t mode, const BitImage* page,
                                   BitImage* reduced, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                   RecordPool* components);

// Cuts the long flat components of kind 0 at their rulings and links ruling pieces to text
// stacks. 0 or -1.
int32_t lay_split_long_components(const LayoutContext* ctx, int32_t colour, int32_t mode, const BitImage* page,
                                  RecordPool* components);
// The parts of the component with box x0..x1, y0..y1 (page coordinates): none when it is
// not cut, an empty list for a plain ruling, else text parts, stacks and ruling pieces.
// `length` is the least ruling length, `run` the least run of ruling pixels. 0 or -1.
int32_t lay_split_by_rulings(const LayoutContext* ctx, int32_t colour, int32_t mode, int32_t length, int32_t run,
                             const uint8_t* rows, int32_t bytes_per_row, int32_t x0, int32_t x1, int32_t y0,
                             int32_t y1, RecordPool** parts);
