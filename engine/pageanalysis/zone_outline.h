// Candidate zones from layout blocks: one zone per text or table block whose outline is an
// orthogonal polygon that follows the block's components row by row.
//
// Method: every component of the block, widened by 2 pixels across and 4 rows up and down,
// widens the left and right ends of the rows it covers; rows between lines take the ends
// of their neighbours, so paragraphs stay one piece. Each row becomes a row segment (all
// zones' segments in one 32-bit list sorted by row and left end). Segments of two zones that
// overlap on a row are pulled apart at the middle, 4 pixels between them. Segment ends then
// move outward over empty page (straightening: one level at a time, up and down from the
// segments already there, stopped by ink or by the 16-pixel keep-off from a neighbouring
// zone on the row), and short notches (fewer than 32 rows) are filled. The outline is read
// off the segments: top edge, a step edge wherever the left end changes going down, bottom
// edge, a step edge wherever the right end changes going up; joined, sorted and boxed.
//
// The zone record's fields used here: box, order (its own slot), type (0 text, 2 table),
// layout1 (polarity: 1 white on black), layout2 (skew), stream_mark (the mark byte, 0),
// direction, first child and child count (the block's), and the outline edges.
//
// Errors go to err_report with module 0x1AA0: 145 row arrays, 33 segment list, 34 a
// segment, zone or edge, 339 sorting segments or a zone's edges, 340 sorting the edges.
#pragma once
#include <cstdint>

#include "engine/records/zones.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// One row of one candidate zone (RecordPool32, grow step 256). The first five fields are
// laid out as the row sort of the zone list expects them.
struct ZoneRowSegment {
  int32_t prev, next;
  int16_t left, right;  // page pixels in the turned frame, right exclusive
  int16_t row;
  int16_t zone;         // slot of the candidate zone
  int32_t prev_segment, next_segment;  // same zone, row order; -1 for none
};
static_assert(sizeof(ZoneRowSegment) == 24, "ZoneRowSegment is 24 bytes");

// The analysis image the outline tests for ink: rows from page row 0, the page's height,
// width and bytes per row (in the page's own frame), colour and orientation.
struct ZoneInkImage {
  const uint8_t* rows;
  int32_t height, width, bytes_per_row;
  int32_t colour;       // 0 black ink on white, 1 white on black
  int32_t orientation;  // 0..3: how the turned frame of the segments lies on the page
};

// Zones for every block of the list without kind bit 4, added to `zones` (a new candidate
// list: every zone in it is taken as one made here) with their edges
// in `edges` (edge list sorted at the end). The region box is in the turned frame. 0 when
// zones were made, 1 when no block qualifies, -1 after a report (zones and edges already
// added stay; the caller destroys the lists).
int32_t az_zones_from_blocks(const LayoutContext* ctx, int32_t colour, int32_t skew, int32_t orientation,
                             const uint8_t* rows, int32_t height, int32_t width, int32_t bytes_per_row,
                             int32_t left, int32_t right, int32_t top, int32_t bottom, RecordPool* blocks,
                             RecordPool* cells, RecordPool* lines, RecordPool* components, RecordPool* zones,
                             RecordPool* edges);

// While its segments are worked on, every zone of the list holds the 32-bit index of its
// first segment as quotient and remainder of a division by 32767 in its two sorted-edge
// fields (az_zone_first_segment reads it back).
int32_t az_zone_first_segment(const ZoneRecord* zone);
// Moves segment ends outward over empty page.
void az_straighten_zone_edges(RecordPool* zones, RecordPool32* segments, const ZoneInkImage* image);
// Fills notches shorter than 32 rows; 1 when a segment changed, else 0.
int32_t az_fill_edge_notches(RecordPool* zones, RecordPool32* segments);
// The furthest position a segment's left (right) end may move to.
int32_t az_left_edge_limit(const ZoneRecord* zone, RecordPool32* segments, int32_t segment);
int32_t az_right_edge_limit(const ZoneRecord* zone, RecordPool32* segments, int32_t segment);
// Joins consecutive edges of one row and drops empty edges of the zone. Returns 0.
int32_t az_join_zone_edges(ZoneRecord* zone, RecordPool* edges);
