// Reduced images of a region and the non-text mask; the ink-extent statistics that tell
// flat rules from text.
//
// Region reduction: the region's rows are walked with their inside intervals (the edge
// rows toggle them); the page bytes of each interval are ORed into the reduced row y / f,
// a byte giving one reduced pixel at factor 8 and two at factor 4 (the left one for ink
// in the byte's left half, the right one for any ink in the byte). The minus-boxes form
// takes whole bytes and first clears the columns of the listed components that cover the
// row, so that the reduced image holds only what is not in a listed component.
//
// Extents: the vertical ink extent of every column of a box (or the horizontal extent of
// every row), trimmed at the ends; a flat component whose columns hold a thin, even band
// of ink is a rule.
//
// Non-text mask: flat rules (in the mode of the first setting) and over-wide components
// leave the list; the rest of the region's ink (for white on black, only where the page is
// dark over large areas) makes the reduced image.
//
// Errors go to err_report with module 0x1AA0: 145 memory, 514 reduction, 568 and 578
// flat rules, 593, 594, 612, 613 morphology.
#pragma once
#include <cstdint>

#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// ORs the region's page pixels (inverted first when `invert`) into the reduced rows (the
// stride of bm_reduce for the factor). 0; -1 after 145; -1 without a report for a factor
// other than 4 or 8.
int32_t bm_reduce_region(const AllocatorTable* at, int32_t factor, int32_t invert, const uint8_t* rows,
                         int32_t bytes_per_row, const ZoneRecord* region, RecordPool* edges, uint8_t* reduced);
// The same with whole interval bytes, the columns of the listed components (except kinds
// 3 and 4) cleared in the rows they cover.
int32_t bm_reduce_region_minus_boxes(const AllocatorTable* at, int32_t factor, int32_t invert, RecordPool* components,
                                     const uint8_t* rows, int32_t bytes_per_row, const ZoneRecord* region,
                                     RecordPool* edges, uint8_t* reduced);

// Mean and squared spread of the vertical ink extent of the box's columns (ink black for
// colour 0, white for 1), and of the horizontal extent of its rows. 0, or -1 after 145.
int32_t bm_column_extents(const AllocatorTable* at, int32_t colour, const uint8_t* rows, int32_t bytes_per_row,
                          int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t* mean, int32_t* spread);
int32_t bm_row_extents(const AllocatorTable* at, int32_t colour, const uint8_t* rows, int32_t bytes_per_row,
                       int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t* mean, int32_t* spread);

// Flat components that are rulings become kind 1. 0, or -1 after 578.
int32_t lay_mark_flat_rules(const LayoutContext* ctx, int32_t colour, const uint8_t* rows, int32_t bytes_per_row,
                            RecordPool* components);
// Kind-0 components wider than 512 become kind 1, then every kind 1 leaves the list. 0.
int32_t lay_drop_wide_components(const LayoutContext* ctx, RecordPool* components);
// Every component of kind 1 or 5 leaves the list. 0.
int32_t lay_drop_rule_components(const LayoutContext* ctx, RecordPool* components);

// Fills the reduced image with the region's non-text ink and cleans the component list;
// 0, or -1 after a report (the image and list may then be partly done).
int32_t lay_nontext_mask(const LayoutContext* ctx, int32_t colour, const BitImage* page, const ZoneRecord* region,
                         RecordPool* edges, RecordPool* components, BitImage* reduced);
