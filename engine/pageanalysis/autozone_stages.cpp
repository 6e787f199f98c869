// The stage table of automatic zoning: the page layout driver, the zones made from blocks,
// their clean-up, the zone measures and the page orientation test (which reads samples with
// the zone reader, above the driver: do_zones hands it to the driver for its call), each
// reached through a slot that tests may point at a double.
#include "engine/pageanalysis/autozone.h"
#include "engine/pageanalysis/layout_driver.h"
#include "engine/pageanalysis/layout_orient.h"
#include "engine/pageanalysis/zone_measures.h"
#include "engine/pageanalysis/zone_outline.h"

namespace {

// The driver's layout handed out through the zoning pass's out-places (the ruling lists
// are already gone; nothing is handed out on failure).
int32_t page_layout(const LayoutContext* ctx, int32_t colour, const BitImage* page, const BitImage* analysis,
                    const ZoneRecord* region, RecordPool* edges, int32_t* skew, int32_t* orientation,
                    RecordPool** blocks, RecordPool** cells, RecordPool** lines, RecordPool** components,
                    BitImage** ruling, RecordPool** pictures, BitImage** reduced) {
  LayLayout out;
  const int32_t r = lay_page_layout(ctx, colour, page, analysis, region, edges, &out);
  *skew = out.skew;
  *orientation = out.orientation;
  *blocks = out.blocks, *cells = out.cells, *lines = out.lines, *components = out.components;
  *ruling = out.rulings_image, *pictures = out.pictures, *reduced = out.reduced;
  return r;
}

const AutoZoneSeams kDefaults = {page_layout,  az_zones_from_blocks, az_clean_zones,
                                 az_zone_area, az_zone_ink,          lay_orientation_test};
AutoZoneSeams g_seams = kDefaults;

}  // namespace

AutoZoneSeams& az_seams() { return g_seams; }
void az_seams_reset() { g_seams = kDefaults; }
