// A corpus page for the layout tools and benchmark: the page image read with the main
// program's raster reader into engine rows (stride a multiple of 4 bytes), and the first
// steps of region analysis over the whole page (components sorted by bottom, character
// height, provisional lines). Not part of the engine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/images/raster_test_util.h"
#include "engine/base/host.h"
#include "engine/records/zones.h"
#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_driver.h"
#include "engine/pageanalysis/layout_lines.h"
#include "engine/testing/counting_host.h"

namespace laypage {

struct Page {
  int32_t width = 0, rows = 0, bpr = 0;
  std::vector<uint8_t> bits;
};

// False with a message when the file cannot be read whole.
inline bool load(const std::string& path, Page* out, std::string* why) {
  const rtest::ReadResult r = rtest::read_page(path);
  if (r.open != 0 || r.rows_read != r.page.rows || r.page.rows <= 0) {
    *why = "cannot read " + path + " (reader result " + std::to_string(r.open) + ")";
    return false;
  }
  out->width = r.page.width;
  out->rows = r.page.rows;
  out->bpr = ((out->width + 31) / 32) * 4;
  out->bits.assign(size_t(out->bpr) * size_t(out->rows), 0);
  for (int32_t y = 0; y < out->rows; ++y)
    std::copy(r.page.row(y), r.page.row(y) + r.page.bpr(), out->bits.data() + size_t(y) * size_t(out->bpr));
  return true;
}

// The engine's cell allocator over the C heap, set up once.
inline const AllocatorTable* cells() {
  static const AllocatorTable* at = [] {
    eng_set_host_callbacks(zeltest::CountingHost::table());
    return eng_cell_table();
  }();
  return at;
}

// What region analysis makes of a whole page before blocks exist.
struct Analysis {
  LayoutParams params{};
  LayoutContext ctx{};
  RecordPool* components = nullptr;
  RecordPool* lines = nullptr;
  int32_t char_height = 0;
  Analysis() {
    LayoutInstanceValues v = lay_default_instance_values();
    lay_params_for_recognition(&v, &params);
    ctx = LayoutContext{cells(), nullptr, &params, 0, 0};
  }
  ~Analysis() {
    if (lines) pool_destroy(lines);
    if (components) pool_destroy(components);
  }
  Analysis(const Analysis&) = delete;
  Analysis& operator=(const Analysis&) = delete;

  // Labels, sorts, measures and chains; e = 1 as region analysis, 2 as the zone reader.
  bool run(Page& page, int32_t e) {
    components = lay_components_in_rect(&ctx, 0, 0, page.bits.data(), page.bpr, 0, page.width, 0, page.rows, nullptr);
    if (!components || lay_sort_by_bottom(ctx.alloc, components) != 0) return false;
    if (lay_char_height(&ctx, components, 0, page.width, 0, page.rows, &char_height) != 0) return false;
    lines = pool_create(ctx.alloc, kLineGrowStep, int16_t(sizeof(LineRecord)));
    return lines && lay_build_lines(&ctx, lines, components, 0, page.width, 0, page.rows, char_height, 1, e) == 0;
  }
};

// The whole page as a region: one zone whose outline is the page rectangle.
struct PageRegion {
  RecordPool* zones = nullptr;
  RecordPool* edges = nullptr;
  int16_t z = -1;
  PageRegion(int32_t width, int32_t rows) {
    zones = zl_create_zone_list(cells());
    edges = zl_create_edge_list(cells());
    zl_add_zone(zones, 0, 0, &z);
    zl_add_edge(zones, edges, uint16_t(z), 0, uint16_t(width), 0);
    zl_add_edge(zones, edges, uint16_t(z), uint16_t(rows), 0, uint16_t(width));
    zl_zone_sort_edges(cells(), zl_zone(zones, z), edges);
  }
  ~PageRegion() {
    pool_destroy(edges);
    pool_destroy(zones);
  }
  PageRegion(const PageRegion&) = delete;
  PageRegion& operator=(const PageRegion&) = delete;
  const ZoneRecord* zone() const { return zl_zone(zones, z); }
};

// The whole page layout of a page, its despeckled copy (handed back in *clean) as the
// analysis image, as automatic zoning does it. 0, or -1 after the driver's report.
inline int32_t page_layout(const LayoutContext* ctx, Page& page, LayLayout* out, std::vector<uint8_t>* clean) {
  clean->assign(page.bits.size(), 0);
  bm_despeckle(page.bits.data(), page.rows, page.width, page.bpr, clean->data());
  BitImage p{page.bits.data(), int16_t(page.rows), int16_t(page.width), int16_t(page.bpr), 300, 0};
  BitImage a{clean->data(), int16_t(page.rows), int16_t(page.width), int16_t(page.bpr), 300, 0};
  PageRegion region(page.width, page.rows);
  return lay_page_layout(ctx, 0, &p, &a, region.zone(), region.edges, out);
}

}  // namespace laypage
