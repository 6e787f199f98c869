// The zone list: the recognition zones of the page with their outlines, and the layout
// records (table cells, text lines) that a run hangs under them. Zones, edges, cells and
// lines are RecordPools; every link and index is a pool index, -1 for none.
//
// A zone outline is a closed orthogonal polygon kept as its horizontal edges in walk
// order: edge i runs along row y(i) from x0(i) to x1(i), the walk then goes vertically
// to the next edge's row, so x0(i+1) == x1(i) and x0(first) == x1(last).
#pragma once
#include "engine/base/record_pool.h"

struct ZoneRecord {
  int16_t prev, next;
  int16_t x0, x1, y0, y1;  // box of the outline
  int16_t order;           // place in the reading order; -1 marks a deleted zone
  int16_t type;            // 0 text, 1 graphic, 2 table
  int16_t layout1;         // 1 when the box came from the zone's own layout block
  int16_t layout2;         // skew slope, 1/512 units
  uint8_t stream_mark;     // 1: the result stream marks the zone (vertical lines)
  uint8_t direction;       // page analysis: 1 vertical writing
  int16_t first_edge, last_edge;
  int16_t first_sorted, last_sorted;
  int16_t edge_cursor;
  int16_t edge_count;
  int16_t first_child;     // first LineRecord (text) or CellRecord (table) of the run
  int16_t child_count;
  int16_t order_link;      // next zone in reading order (zl_order_by_kind)
};

struct ZoneEdge {
  int16_t prev, next;
  int16_t x0, x1;  // start and end of the edge in the walk (x1 < x0 when going left)
  int16_t y;
  int16_t zone;
  int16_t next_walk;
  int16_t next_sorted;
};

struct CellRecord {
  int16_t prev, next;
  int16_t x0, x1, y0, y1;
  int32_t sums[4];  // page analysis
  int16_t first_line;
  int16_t zone;     // the block or zone that holds the cell
  int16_t next_cell;
  int16_t last_line;
  int16_t line_count;
  int16_t first_col, last_col, first_row, last_row;
  int16_t value;    // cell value (ruling sides)
  int16_t row_end;  // non-zero: the cell ends its row
  int16_t spare;
};

struct LineRecord {
  int16_t prev, next;
  int16_t x0, x1, y0, y1;
  int16_t band_top, band_bottom;  // zone reader
  int16_t centre;
  int16_t spacing;
  int16_t typical_height;
  int16_t largest_height;
  int16_t word_gap;
  int16_t pitch;  // positive for a fixed-pitch line
  uint8_t frame_mark, pitch_class;  // zone reader and page analysis
  uint8_t kind;   // 1 and 2 toggle the line tags of the result stream
  uint8_t inverted;
  int32_t pitch_fit;
  int16_t run_sum, fork_sum;
  int32_t pixel_sum, edge_sum;
  int16_t owner;       // zone (or cell, block) of the line
  int16_t first;       // first component while laid out, first word after reading
  int16_t last;        // last component
  int16_t prev_line, next_line;
  int16_t count;       // components, then words
};

// Layout components live in a pool of LineRecord size; the zone list only follows
// their "next component of the same line" link, a 16-bit field at this byte offset.
constexpr int32_t kComponentNextMemberOffset = 36;
static_assert(sizeof(LineRecord) >= 40, "a component record must fit a line record");

RecordPool* zl_create_zone_list(const AllocatorTable* at);
RecordPool* zl_create_edge_list(const AllocatorTable* at);
RecordPool* zl_create_cell_list(const AllocatorTable* at);
RecordPool* zl_create_line_list(const AllocatorTable* at);

// The zone record n when it exists and is not deleted, else null.
ZoneRecord* zl_zone(RecordPool* zones, int16_t n);

// Host operations; indices are taken as unsigned 16-bit. 0 or -1.
int32_t zl_read_zone(RecordPool* zones, uint16_t n, int16_t* x0, int16_t* x1, int16_t* y0,
                     int16_t* y1, int16_t* order, int16_t* edge_count, int32_t* type);
int32_t zl_first_edge(RecordPool* zones, RecordPool* edges, uint16_t n, int16_t* y, int16_t* x0,
                      int16_t* x1);
int32_t zl_next_edge(RecordPool* zones, RecordPool* edges, uint16_t n, int16_t* y, int16_t* x0,
                     int16_t* x1);
int32_t zl_add_zone(RecordPool* zones, int32_t type, uint16_t order, int16_t* out_index);
int32_t zl_set_zone_kind(RecordPool* zones, uint16_t n, uint16_t order);
int32_t zl_add_edge(RecordPool* zones, RecordPool* edges, uint16_t n, uint16_t y, uint16_t x0,
                    uint16_t x1);
int32_t zl_delete_zone(RecordPool* zones, uint16_t n, RecordPool* edges, RecordPool* cells,
                       RecordPool* lines, RecordPool* components);
int32_t zl_delete_all_zones(RecordPool* zones, RecordPool* edges, RecordPool* cells,
                            RecordPool* lines, RecordPool* components);
int32_t zl_clear_zone_children(RecordPool* zones);

// Sorts (each allocates its key buffer through at; 145 when it cannot).
int32_t zl_sort_by_top_left(const AllocatorTable* at, RecordPool* boxes);
int32_t zl_sort_by_kind(const AllocatorTable* at, RecordPool* zones);
int32_t zl_order_by_kind(const AllocatorTable* at, RecordPool* zones, int32_t* out_first);
int32_t zl_sort_by_top_minx(const AllocatorTable* at, RecordPool* boxes);
int32_t zl_sort_blocks32(const AllocatorTable* at, RecordPool32* rows);
int32_t zl_zone_sort_edges(const AllocatorTable* at, ZoneRecord* zone, RecordPool* edges);

// Quarter turns and the mirror. h and w are the page height and width before the turn.
// The whole-list turns turn every zone or none: a failure leaves the list as it was.
int32_t zl_rotate_zones_ccw(const AllocatorTable* at, RecordPool* zones, RecordPool* edges,
                            int32_t h, int32_t w);
int32_t zl_rotate_zones_180(const AllocatorTable* at, RecordPool* zones, RecordPool* edges,
                            int32_t h, int32_t w);
int32_t zl_rotate_zones_cw(const AllocatorTable* at, RecordPool* zones, RecordPool* edges,
                           int32_t h, int32_t w);
int32_t zl_mirror_zones(const AllocatorTable* at, RecordPool* zones, RecordPool* edges,
                        int32_t h, int32_t w);
// Multiplies every zone box and edge by num / den (whole list or nothing): zones follow the
// prepared image when it is enlarged or replaced. -1 when a value would leave 0..32767.
int32_t zl_scale_zones(RecordPool* zones, RecordPool* edges, int32_t num, int32_t den);
int32_t zl_zone_rotate_ccw(const AllocatorTable* at, ZoneRecord* zone, RecordPool* edges,
                           int32_t h, int32_t w);
int32_t zl_zone_rotate_180(const AllocatorTable* at, ZoneRecord* zone, RecordPool* edges,
                           int32_t h, int32_t w);
int32_t zl_zone_rotate_cw(const AllocatorTable* at, ZoneRecord* zone, RecordPool* edges,
                          int32_t h, int32_t w);
int32_t zl_zone_mirror(const AllocatorTable* at, ZoneRecord* zone, RecordPool* edges,
                       int32_t h, int32_t w);

// Appends copies of the source zones to dst; their lines, cells and edges follow.
int32_t zl_publish_zones(RecordPool* src, RecordPool* dst, RecordPool* edges, RecordPool* cells,
                         RecordPool* lines);

int32_t zl_compare_pair(int16_t a1, int16_t a2, int16_t b1, int16_t b2);
int32_t zl_compare_key(int16_t a, int16_t b);
int32_t zl_compare_pair32(int32_t a1, int32_t a2, int32_t b1, int32_t b2);

// True when record n of the pool is in use (inside the high-water mark and not free).
bool zl_pool_in_use(const RecordPool* p, int16_t n);
