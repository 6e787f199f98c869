// Ruling lines of a region: images of its horizontal and vertical rulings, the ruling
// segments as records, frame blocks for ruled shapes (tables, forms, boxes), and the text
// pieces inside frames that touch a ruling.
//
// Method, on the region image reduced by 4: a ruling image keeps the long, thin runs of
// one direction (smoothed across small gaps so that dashed lines join, thick bands and
// short runs erased, then the long ones kept). Each large shape of the region is tested:
// with little ink left once its rulings are taken out, and enough crossings between its
// horizontal and vertical segments, it is a frame and becomes a block of kind 7; its
// segments are recorded with the frame, others with none. Free segments on one line with
// small gaps are joined.
//
// Errors go to err_report with module 0x1AA0: 530 labelling, 531 and 532 ruling images
// (after 145, 593, 594, 597-601, 608 from their steps), 33 and 34 lists, 533 and 534
// segment records, 535 frame items, 577 item insertion, 579 sort, 580 combined image.
#pragma once
#include <cstdint>

#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// One ruling segment (pool grow step 32), page coordinates. Horizontal: start and end are
// x0 and x1, across0 and across1 y0 and y1, centre the y of its middle; vertical the other
// way round.
struct RulingRecord {
  int16_t prev, next;
  int16_t start, end;
  int16_t across0, across1;
  int16_t centre;
  int16_t frame;  // the frame block of the segment, -1 for none
};

// Finds the rulings of the region x0..x1, y0..y1 (page coordinates) in the reduced image
// R, which loses its rulings and frame interiors. Adds frame blocks to `blocks` and frame
// items to `components`; hands out the two ruling lists and the images of all, horizontal
// and vertical rulings. 0, or -1 after a report (nothing handed out).
int32_t lay_find_rulings(const LayoutContext* ctx, BitImage* r, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         RecordPool* components, RecordPool* blocks, RecordPool** horizontal, RecordPool** vertical,
                         BitImage** all, BitImage** hr, BitImage** vr);

// The horizontal (or vertical) rulings of an image inside a reduced box: gap, least length
// and greatest thickness in page pixels. A new image, or none after a report.
BitImage* lay_rulings_image_h(const LayoutContext* ctx, int32_t gap, int32_t length, int32_t thickness,
                              const BitImage* image, int32_t rx0, int32_t rx1, int32_t ry0, int32_t ry1);
BitImage* lay_rulings_image_v(const LayoutContext* ctx, int32_t gap, int32_t length, int32_t thickness,
                              const BitImage* image, int32_t rx0, int32_t rx1, int32_t ry0, int32_t ry1);

// Sets or clears the reduced pixels of the page box x0..x1, y0..y1 (reduced by g, right and
// bottom rounded up).
void lay_fill_reduced_box(int32_t g, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* rows,
                          int32_t bytes_per_row);
void lay_clear_reduced_box(int32_t g, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* rows,
                           int32_t bytes_per_row);

// Frame blocks without parent and children (and other blocks of bit 2 so) are taken out of
// the ruling image and filled into R, and removed. Returns 0.
int32_t lay_fill_empty_frames(const LayoutContext* ctx, RecordPool* blocks, BitImage* r, BitImage* all);

// Black pixels of a box of an image, and one pixel (0 outside the image).
int32_t lay_count_pixels(const BitImage* image, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
int32_t lay_pixel_at(const BitImage* image, int32_t x, int32_t y);

// A copy of a box (first run, owner and next member -1, no runs) inserted before the first
// record of a list sorted by descending bottom whose bottom is smaller; its index, or -1
// after 34. The boxes of a whole list the same way; 0 or -1.
int16_t lay_insert_box_by_bottom(RecordPool* to, const ComponentBox* box);
int32_t lay_insert_boxes_by_bottom(RecordPool* to, RecordPool* from);

// Re-links a ruling list by frame block, then centre; -1 after 145.
int32_t lay_sort_rulings(const AllocatorTable* at, RecordPool* rulings);
