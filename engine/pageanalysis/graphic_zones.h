// Graphic zones and frame zones of automatic zoning, both from bitmaps at the reduced
// scale of the layout (factor f = 4), and the tracing of a bitmap into orthogonal outlines.
//
// Graphic zones: every shape of non-text ink in the reduced region image (as the text and
// graphics separation leaves it) becomes a mask, cut back to its own ink, kept off the
// tiles of other shapes and off the text and table zones made so far, smoothed, and traced;
// each outer outline of the union of the masks becomes a graphic zone (type 1, mark 2).
// Frame zones: every ruling block, reversed-text band or framed region becomes a zone
// (type 3, 0 with polarity flipped, or 2) whose box is cut back to the ink of the combined
// ruling image, smoothed and traced; a frame zone that keeps no outline is deleted.
//
// Tracing: the boundaries between black and white in each row (the runs of a row XOR the
// row above, the black runs of the first and last rows) become edges; edges that share an
// x at their ends are joined, and each closed chain of joined edges is one outline.
//
// Errors go to err_report with module 0x1AA0: 33, 34 lists and records, 145 working
// images, 257 components, 339, 340 sorting, 377 deleting a frame zone, 536 components of
// the reduced image, 563 graphic or frame zones, 564 painting, 565 cutting back to ink,
// 566 tracing, 593, 594 gap filling, 597, 598 dropping short runs.
#pragma once
#include <cstdint>

#include "engine/base/record_pool.h"
#include "engine/records/zones.h"
#include "engine/bits/bitimage.h"
#include "engine/bits/layout_settings.h"

// Graphic zones from the reduced image and the picture candidates (nothing when there are
// none). 0 or -1.
int32_t az_graphic_zones(const LayoutContext* ctx, int32_t colour, int32_t skew, BitImage* reduced,
                         RecordPool* pictures, RecordPool* zones, RecordPool* edges);

// Zones for the blocks whose kind word has bit 4, outlined on the combined ruling image.
int32_t az_frame_zones(const LayoutContext* ctx, int32_t colour, int32_t skew, BitImage* ruling, RecordPool* blocks,
                       RecordPool* zones, RecordPool* edges, RecordPool* cells, RecordPool* lines,
                       RecordPool* components);

// One traced edge (page pixels): a horizontal boundary of a black area.
struct TracedEdge {
  int16_t prev, next;
  int16_t x_start, x_end;
  int16_t row;
  int16_t side;        // 0 black below the boundary, 1 black above
  int16_t join_start;  // edge joined at x_start, -1
  int16_t join_end;    // edge joined at x_end, -1
  int16_t taken;       // zone that took the edge, -1
};

// Traces the box x0..x1, y0..y1 of an image at the reduced scale; edges scaled by f.
// The traced list (the caller destroys it), or none after a report (145, 33 or 34).
RecordPool* az_trace_outlines(const AllocatorTable* at, int32_t f, const uint8_t* rows, int32_t bytes_per_row,
                              int32_t x0, int32_t x1, int32_t y0, int32_t y1);

// ORs into a reduced image (rows, height, bytes per row) the inside of every zone whose mark
// differs from `mark`. 0 or -1 (145).
int32_t az_paint_zones(const LayoutContext* ctx, int32_t mark, RecordPool* zones, RecordPool* edges, uint8_t* rows,
                       int32_t height, int32_t bytes_per_row);
