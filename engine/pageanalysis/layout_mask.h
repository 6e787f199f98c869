// The picture mask of a region and the filter of its components.
//
// Picture mask: halftones and drawings are dense textures whose small white gaps a
// closing fills. The gaps filled by a closing of the page (vertical gaps of up to 3 rows,
// then horizontal gaps of up to 3 pixels), closed once more, are sampled into an image
// reduced by 4 (two pixels per page byte from every fourth row). Smoothed in rows and
// columns, cleaned of thin strokes and small blobs and smoothed again, the mask's blobs
// are the picture boxes; the labeller adds the mask to the page so that each picture
// becomes one component.
//
// Component filter: components holding a picture box, too long, long and thin, or combs
// (a long component over many short ones: frames, brackets) are removed; groups of specks
// and line drawings (few pixels for their forks and contour) are marked not text (kind 1).
//
// Errors go to err_report with module 0x1AA0: 518 gap fill, 519 picture boxes (after 145,
// 593, 594, 597, 598 or 520 from their steps), 257 labelling, 19 grouping.
#pragma once
#include <cstdint>

#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// Fills `mask` (reduced by the settings' factor, made by bm_reduce) for the region's box and
// makes the picture boxes (page coordinates). -1 without a report for a factor other than
// 4 or 8; else 0, or -1 after a report.
int32_t lay_region_mask(const LayoutContext* ctx, int32_t colour, const uint8_t* rows, int32_t bytes_per_row,
                        const ZoneRecord* region, RecordPool* edges, BitImage* mask, RecordPool** pictures);

// The gap-fill mask of rows y0..y1 over the words of columns x0..x1 (colour 1: the page is
// inverted first), written into mask_rows (stride of bm_reduce) for factor 4; the factor 8
// leaves the mask empty, as does a region under 8 rows. `gap` must be 4. 0, or -1 after 145.
int32_t lay_gap_fill_mask(const AllocatorTable* at, int32_t gap, int32_t factor, int32_t colour, const uint8_t* rows,
                          int32_t bytes_per_row, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* mask_rows);

// Smooths and cleans the mask in place over the region's reduced box and returns its blobs
// as page boxes, or none after a report.
RecordPool* lay_picture_boxes(const AllocatorTable* at, BitImage* mask, int32_t factor, int32_t x0, int32_t x1,
                              int32_t y0, int32_t y1);

// The black components of a reduced box of an image (no size limit, least pixel count 0),
// optionally with their runs; none after error 257.
RecordPool* lay_components_of_image(const LayoutContext* ctx, const BitImage* image, int32_t rx0, int32_t rx1,
                                    int32_t ry0, int32_t ry1, RecordPool32** runs);

// The black components of a reduced image inside the reduced box rx0..rx1, ry0..ry1, with
// their boxes multiplied by the factor; none after error 257.
RecordPool* lay_scaled_components(const AllocatorTable* at, int32_t factor, const uint8_t* rows,
                                  int32_t bytes_per_row, int32_t rx0, int32_t rx1, int32_t ry0, int32_t ry1);

// Clears from the reduced image the reduced box of every component (page coordinates)
// less than 64 / factor reduced pixels high or wide.
void lay_drop_small_blobs(int32_t factor, uint8_t* rows, int32_t bytes_per_row, RecordPool* components);

// Clears count pixels of a row from column x.
void bm_clear_span(uint8_t* row, int32_t x, int32_t count);

// Removes the components that hold a picture box, are too long, long and thin, or are combs
// over short components; parity 0 measures length down the page, 1 across it. Returns 0.
int32_t lay_filter_components(const LayoutContext* ctx, int32_t parity, RecordPool* components,
                              RecordPool* pictures);

// Marks the members of groups of specks and line drawings as not text (kind 1); every
// component's owner and next member end as -1. 0, or -1 after 19 (or 770 in Asian layout).
int32_t lay_mark_noise(const LayoutContext* ctx, RecordPool* components);
