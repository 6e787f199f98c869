// The stage table of automatic zoning: the page layout driver, the zones made from blocks,
// their clean-up, the zone measures and the page orientation test, each reached through a
// slot that tests may point at a double. The orientation test reads samples with the zone
// reader, a layer above: its slot starts at a stand-in that fails with a report, and the
// run's wiring (engine/frame/wiring.cpp) installs the real test.
#include "engine/pageanalysis/autozone.h"
#include "engine/pageanalysis/layout_driver.h"
#include "engine/base/err.h"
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

// No orientation test installed: reported as a failed test (module 0x1AA0).
int32_t no_orientation_test(const LayoutContext*, const uint8_t*, int32_t, int32_t, RecordPool*) {
  err_report(kModPage, kSevError, kLayErrOrientation);
  return -1;
}

constexpr AutoZoneSeams kStubs = {page_layout,  az_zones_from_blocks, az_clean_zones,
                                  az_zone_area, az_zone_ink,          no_orientation_test};
AutoZoneSeams g_defaults = kStubs;
AutoZoneSeams g_seams = kStubs;

}  // namespace

AutoZoneSeams& az_seams() { return g_seams; }
void az_seams_reset() { g_seams = g_defaults; }

void az_seams_install_orientation_test(AutoZoneOrientationTest test) {
  if (g_seams.orientation_test == g_defaults.orientation_test) g_seams.orientation_test = test;
  g_defaults.orientation_test = test;
}
