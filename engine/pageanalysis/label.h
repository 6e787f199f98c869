// Component labelling: the 8-connected components of one colour of a 1-bit image inside
// a region (an orthogonal polygon given as a zone with its edge rows, or a rectangle),
// each kept as a ComponentBox with its counters and, on request, its row runs.
//
// Method: one pass over the rows, top to bottom. The region's edge rows toggle the
// inside intervals of each row (scan conversion of the polygon); the runs of the
// labelled colour inside the intervals come from the table-driven run extraction. Each
// run is linked to the runs of the row above that it touches (8-connectivity): it
// continues a vertical chain of runs (a strand) of an open component, merges the
// components of further runs it touches, or starts a new component. A component no row
// continues is finished and, unless it touches the region's border (with the border
// switch on), is too small or too large, put at the head of the result list.
//
// Too many fragments: the result list never holds more than 31999 boxes: while it is
// full the least pixel count of a kept box is raised and the smaller boxes are dropped,
// so a dithered page keeps its largest components. The labeller's working records have
// 32-bit indices, so no count of open fragments makes it give up.
//
// Errors go to err_report with module 0x1AA0: 145 work block, 33 pools, 34 a record
// (then 16 from linking or 9 from closing); 257 from lay_components_in_rect.
#pragma once
#include <cstdint>

#include "engine/base/record_pool.h"
#include "engine/records/zones.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// The most boxes a result list holds; past it the least kept pixel count rises.
constexpr int16_t kLabelMaxBoxes = 31999;

// Labels colour 0 (black) or 1 (white) in rows region->y0 .. y1 - 1 of the bitmap `rows`
// (stride `bytes_per_row`) inside the region, whose edges are read through its sorted
// chain from `edges`. The region's rows must lie inside the bitmap; columns outside
// 0 .. 8 x bytes per row are never read. `mask` (optional) is the region reduced by the
// settings' reduction factor (4; see lay_or_mask_row), ORed into the page before
// labelling. `run_list` (optional) receives the RecordPool32 of ComponentRuns (the caller
// destroys it). Returns a new ComponentBox list (last finished first), or none.
RecordPool* lay_label_components(const LayoutContext* ctx, int32_t colour, int32_t border, const uint8_t* rows,
                                 int32_t bytes_per_row, const ZoneRecord* region, RecordPool* edges,
                                 const uint8_t* mask, RecordPool32** run_list);

// The same over columns x0 .. x1 - 1 and rows y0 .. y1 - 1 (a temporary two-edge region),
// without a mask.
RecordPool* lay_components_in_rect(const LayoutContext* ctx, int32_t colour, int32_t border, const uint8_t* rows,
                                   int32_t bytes_per_row, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                   RecordPool32** run_list);

// Re-links a component list by descending bottom (y1; boxes with equal bottoms keep their
// order, so a labelled list stays in descending order of index, which the line chaining's
// row table relies on) and sets every owner to -1. 0, or -1 after report 145. An empty list is untouched.
int32_t lay_sort_by_bottom(const AllocatorTable* at, RecordPool* components);

// Sets (clear 0) or clears (clear 1) the pixels of every run of the chain from first_run.
void lay_paint_runs(int32_t clear, uint8_t* rows, int32_t bytes_per_row, int32_t first_run, RecordPool32* runs);

// Sets (value 1) or clears (any other value) `count` pixels of a row from column x.
void bm_fill_span(uint8_t* row, int32_t x, int32_t count, int32_t value);

// The mask step: for each 32-bit word of pixels from start / 32 up to (end + 31) / 32,
// writes into `out` (same byte layout as the page row) the page row's word ORed with the
// mask byte at the same word position, each mask pixel widened into 4 pixels. Words
// beyond `row_bytes` are not touched. 0, or -1 unless the factor is 4.
int32_t lay_or_mask_row(uint8_t* out, const uint8_t* page_row, const uint8_t* mask_row, int32_t factor,
                        int32_t start, int32_t end, int32_t row_bytes);

// Row stride of the mask of a page with `bytes_per_row`, reduced by `factor`.
inline int32_t lay_mask_stride(int32_t bytes_per_row, int32_t factor) {
  return ((bytes_per_row + 3) / 4 + factor - 1) / factor * 4;
}

// Turns the inside-interval boundaries of a region row after new edge rows were appended:
// sorts them and drops every pair of equal neighbours (an edge row toggles the columns it
// spans). Returns the new count.
int32_t lay_toggle_intervals(int32_t* bounds, int32_t count);

// Walks a region's rows top to bottom: advance(y) takes in the edge rows at or above row y
// (through the sorted chain) and leaves the inside intervals of row y in bounds[0..count)
// as (start, exclusive end) pairs. The bounds need room for 2 x edge rows + 2 values.
struct RegionRows {
  RecordPool* edges = nullptr;
  int16_t next = -1;
  int32_t* bounds = nullptr;
  int32_t count = 0, capacity = 0;
  void start(const ZoneRecord* region, RecordPool* edge_pool, int32_t* buffer, int32_t room);
  void advance(int32_t y);
};
// The number of edge rows in a region's sorted chain (at most the pool's count).
int32_t lay_region_edge_count(const ZoneRecord* region, RecordPool* edges);
