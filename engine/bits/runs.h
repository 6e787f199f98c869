// Runs of bit rows and the light connected-component tracer built on them.
//
// A RunList is an array of 32-bit columns, one per run: the column just after it. Runs
// alternate in colour starting with the colour given (0 white, 1 black); the first entry
// equals the start column when the stretch begins with the other colour, and the last is
// always the end column. In pairs (0,1), (2,3), ... they are the (start, end) of the
// runs of the other colour. A stretch of n pixels gives at most n + 1 entries.
#pragma once
#include <array>
#include <cstdint>

#include "engine/base/record_pool.h"

// Entries a RunList needs for any stretch of a row of `bytes_per_row` bytes: a full row
// of alternating pixels gives 8 x bytes per row + 1 entries.
inline int32_t bm_run_list_capacity(int32_t bytes_per_row) { return 8 * bytes_per_row + 2; }

// Fills `runs` for the n pixels of `row` from column x on; returns the entry count
// (0 when n <= 0).
int32_t bm_row_runs(int32_t colour, const uint8_t* row, int32_t x, int32_t n, int32_t* runs);

// Fixed data of run extraction: leading 0 bits and leading 1 bits of a byte from bit 7,
// and the masks of the bits from position k to the end (right) or before k (left),
// positions counted from bit 7.
struct RunTables {
  std::array<uint8_t, 256> leading_white;
  std::array<uint8_t, 256> leading_black;
  std::array<uint8_t, 8> right_mask;
  std::array<uint8_t, 8> left_mask;
};
constexpr RunTables bm_make_run_tables() {
  RunTables t{};
  for (int i = 0; i < 256; ++i) {
    int w = 0, b = 0;
    while (w < 8 && !(i & (0x80 >> w))) ++w;
    while (b < 8 && (i & (0x80 >> b))) ++b;
    t.leading_white[size_t(i)] = uint8_t(w);
    t.leading_black[size_t(i)] = uint8_t(b);
  }
  for (int k = 0; k < 8; ++k) {
    t.right_mask[size_t(k)] = uint8_t(0xFF >> k);
    t.left_mask[size_t(k)] = uint8_t(~(0xFF >> k));
  }
  return t;
}
inline constexpr RunTables kRunTables = bm_make_run_tables();

// One record of a tracer's box list (x1 and y1 exclusive).
struct TraceBox {
  int16_t prev, next;
  int16_t x0, x1, y0, y1;
};
constexpr int32_t kTraceBoxLimit = 32000;

// Decides a component's fate from its box and pixel count: 0 keep (list its box), 1 erase
// (paint its pixels with the other colour), anything else drop. It is also asked about
// components still growing, where 0 is final, so it must be monotone.
typedef int32_t (*TraceFilter)(void* user, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t pixels);

// Traces the 8-connected components of colour 0 (black) or 1 (white) in columns x0..x1
// and rows y0..y1 (ends exclusive) and returns the box list (a RecordPool of TraceBox,
// grow step 1024) of those the filter keeps, last completed first; erased components
// are painted with the colour value (0 clears, 1 sets). None on failure, after a report
// (145 work block, 33 pool, 34 then 16 or 9 for a record). At most 32000 boxes are
// listed; further kept components are traced (and erased ones painted) but not listed.
RecordPool* bm_components_from_runs(const AllocatorTable* at, uint8_t* rows, int32_t bytes_per_row, int32_t x0,
                                    int32_t x1, int32_t y0, int32_t y1, int32_t colour, TraceFilter filter,
                                    void* user);

// The horizontal (centres) or vertical (middles) mid-points of at most `limit` boxes,
// from the last record towards the first. 0, or -1 with count 0 for no list or limit < 1.
int32_t bm_component_centres(RecordPool* boxes, int32_t limit, int32_t* count, int16_t* centres);
int32_t bm_component_middles(RecordPool* boxes, int32_t limit, int32_t* count, int16_t* middles);

// Box list helpers: append copies of every box of `from` (0, or -1 after report 34);
// the number of boxes; box n (0, or -1 when there is no list or no record n).
int32_t bm_boxes_append(RecordPool* to, RecordPool* from);
int32_t bm_boxes_count(const RecordPool* boxes);
int32_t bm_boxes_get(RecordPool* boxes, int16_t n, TraceBox* out);
