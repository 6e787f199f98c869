// Automatic zoning: the zoning pass that finds the text, graphic and table zones of a page
// in reading order, with the layout found inside them (table cells, text lines and their
// components), the page's orientation and its skew. The export do_zones
// (engine/frame/do_zones.h) runs it on the page an engine instance holds.
//
// Method: the page is binarised and despeckled once per page (both kept by the instance).
// One zoning pass lays out the whole page as a region (the page layout driver), makes
// candidate zones from text and table blocks, from ruling blocks, bands and framed regions
// and from the picture candidates, cleans them, gives large dense graphic zones a second
// look as white on black, orders them by columns in the frame the layout analysed, turns
// them back to the page's frame and publishes them in slots 0 .. n - 1.
//
// Errors: module 0x1AA0, once, where the failure is found.
#pragma once
#include <cstdint>

#include "engine/base/record_pool.h"
#include "engine/records/zones.h"
#include "engine/bits/bitimage.h"
#include "engine/bits/layout_settings.h"

// Zone fields as zoning uses them: polarity (1 white on black) in layout1, the skew in
// layout2, the maker's mark (0 blocks, 1 frames, 2 graphics) in stream_mark while zones are
// made; published zones carry their direction as stream mark.
inline int16_t& az_polarity(ZoneRecord* z) { return z->layout1; }
inline int16_t& az_skew(ZoneRecord* z) { return z->layout2; }
inline int16_t az_polarity(const ZoneRecord* z) { return z->layout1; }
inline int16_t az_skew(const ZoneRecord* z) { return z->layout2; }
inline uint8_t& az_mark(ZoneRecord* z) { return z->stream_mark; }
inline uint8_t az_mark(const ZoneRecord* z) { return z->stream_mark; }

constexpr uint8_t kMarkBlocks = 0;
constexpr uint8_t kMarkFrames = 1;
constexpr uint8_t kMarkGraphics = 2;

// Zone types during zoning.
constexpr int16_t kZoneText = 0;
constexpr int16_t kZoneGraphic = 1;
constexpr int16_t kZoneTable = 2;
constexpr int16_t kZoneRuling = 3;  // a ruling block or band without text, removed before publishing

// The page orientation test's signature: orientation 0..3, or -1 after a report.
typedef int32_t (*AutoZoneOrientationTest)(const LayoutContext* ctx, const uint8_t* rows, int32_t width,
                                           int32_t bytes_per_row, RecordPool* components);

// The stages of zoning that other files build: the page layout driver, the zones from
// blocks, their clean-up and the zone measures, and the orientation test of the layer above
// (a stand-in that fails with a report until the run installs the real one). Tests may
// point them at doubles.
struct AutoZoneSeams {
  int32_t (*lay_page_layout)(const LayoutContext* ctx, int32_t colour, const BitImage* page, const BitImage* analysis,
                             const ZoneRecord* region, RecordPool* edges, int32_t* skew, int32_t* orientation,
                             RecordPool** blocks, RecordPool** cells, RecordPool** lines, RecordPool** components,
                             BitImage** ruling, RecordPool** pictures, BitImage** reduced);
  int32_t (*az_zones_from_blocks)(const LayoutContext* ctx, int32_t colour, int32_t skew, int32_t orientation,
                                  const uint8_t* rows, int32_t height, int32_t width, int32_t bytes_per_row,
                                  int32_t left, int32_t right, int32_t top, int32_t bottom, RecordPool* blocks,
                                  RecordPool* cells, RecordPool* lines, RecordPool* components, RecordPool* zones,
                                  RecordPool* edges);
  int32_t (*az_clean_zones)(const LayoutContext* ctx, int32_t left, int32_t right, int32_t top, int32_t bottom,
                            RecordPool* zones, RecordPool* edges, RecordPool* cells, RecordPool* lines,
                            RecordPool* components);
  int32_t (*az_zone_area)(const AllocatorTable* at, const ZoneRecord* zone, RecordPool* edges, int32_t* area);
  int32_t (*az_zone_ink)(const AllocatorTable* at, const uint8_t* rows, int32_t bytes_per_row, const ZoneRecord* zone,
                         RecordPool* edges, int32_t* span, int32_t* black, int32_t* border);
  // The page orientation test, which the layout driver runs when automatic orientation is
  // on; do_zones hands it to the driver for the length of its call.
  AutoZoneOrientationTest orientation_test;
};
AutoZoneSeams& az_seams();
// Puts the installed defaults back.
void az_seams_reset();
// Installs the real orientation test as the default (and in the table, unless a double
// is in its slot); the run's wiring calls it.
void az_seams_install_orientation_test(AutoZoneOrientationTest test);

// One pass over the rectangle left..right, top..bottom of the page: the zone list's contents
// are replaced by the zones found (in reading order, order number = slot); the cell, line
// and component lists, the skew and the orientation are handed back. 0 or -1.
int32_t az_zoning_pass(const LayoutContext* ctx, const BitImage* page, const BitImage* analysis, int32_t left,
                       int32_t right, int32_t top, int32_t bottom, RecordPool* zones, RecordPool* edges,
                       RecordPool** cells, RecordPool** lines, RecordPool** components, int32_t* skew,
                       int32_t* orientation);

// Layout of one region (its outline in `edges`) and the zones made from it, in a new zone
// list whose outlines go to `new_edges`. Colour 0 for black ink on white, 1 for a region
// analysed as white on black. 0 or -1.
int32_t az_zone_region(const LayoutContext* ctx, int32_t colour, const BitImage* page, const BitImage* analysis,
                       const ZoneRecord* region, RecordPool* edges, RecordPool** zones, RecordPool* new_edges,
                       RecordPool** cells, RecordPool** lines, RecordPool** components, int32_t* skew,
                       int32_t* orientation);

// Reading order of the zones, removal of the type-3 zones and return of the zones to the
// page's frame (height x width at `resolution`). 0 or -1.
int32_t az_order_zones(const LayoutContext* ctx, int32_t orientation, RecordPool* zones, RecordPool* edges,
                       int32_t height, int32_t width, int32_t resolution);

