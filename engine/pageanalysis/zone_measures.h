// Zone measures and the clean-up of candidate zones.
//
// Measures read a zone's outline row by row: walking down from the zone's top, the x
// positions of every edge met so far (its smaller and its larger x) are kept sorted, equal
// neighbours cancel, and what remains, two by two, are the row's inside intervals (start
// inclusive, end exclusive). A zone with exactly two edges is its box. On them: the area of
// an outline, whether one outline lies inside another, and the ink inside a zone (span from
// first to last black pixel of each interval, black count, whether the border runs on black),
// with a twin that counts only ink a second image (the speck-free page) lacks.
//
// Clean-up of candidate zones: graphic zones up to 127 x 127 pixels, text zones narrower than
// the settings' smallest zone side, and low text zones or zones of type 3 at the region's top
// or bottom edge (within 32 rows) go; a graphic zone inside another goes; a graphic zone
// that holds a table goes, and so does one whose text and table zones fill more than a third
// of it, else those text zones go.
//
// Errors go to err_report with module 0x1AA0: 145 a working array, 377 a zone cannot be
// deleted, 581 the containment test failed.
#pragma once
#include <cstdint>

#include "engine/records/zones.h"
#include "engine/bits/layout_settings.h"

// Zones of type 3 exist only while zones are made (ruling blocks and bands without text).
constexpr int16_t kZoneTypeNoText = 3;

// The candidate zones of a region cleaned (see above); zones are deleted with their edges,
// cells, lines and components. 0, or -1 after a report (zones deleted so far stay deleted).
int32_t az_clean_zones(const LayoutContext* ctx, int32_t left, int32_t right, int32_t top, int32_t bottom,
                       RecordPool* zones, RecordPool* edges, RecordPool* cells, RecordPool* lines,
                       RecordPool* components);

// 1 when B's outline lies inside A's (with both areas), 0 when not, -1 after report 145.
int32_t az_zone_inside(const AllocatorTable* at, const ZoneRecord* a, const ZoneRecord* b, RecordPool* edges,
                       int32_t* area_a, int32_t* area_b);

// The area of a zone's outline in pixels. 0, or -1 after 145.
int32_t az_zone_area(const AllocatorTable* at, const ZoneRecord* zone, RecordPool* edges, int32_t* area);

// Ink inside a zone on an image (rows from row 0): summed span from the first to just after
// the last black pixel of each inside interval, black pixels, and the border flag (1 when no
// white pixel lies under the zone's left-to-right edges or at the start of any row's first
// interval). 0, or -1 after 145.
int32_t az_zone_ink(const AllocatorTable* at, const uint8_t* rows, int32_t bytes_per_row, const ZoneRecord* zone,
                    RecordPool* edges, int32_t* span, int32_t* black, int32_t* border);

// The span as az_zone_ink, and the black pixels of the image whose mask pixel is white.
int32_t az_zone_ink_outside_mask(const AllocatorTable* at, const uint8_t* rows, const uint8_t* mask,
                                 int32_t bytes_per_row, const ZoneRecord* zone, RecordPool* edges, int32_t* span,
                                 int32_t* black);
