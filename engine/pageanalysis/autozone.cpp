// Automatic zoning: the zoning pass, the layout and zones of one region and their reading
// order (see autozone.h).
#include "engine/pageanalysis/autozone.h"

#include "engine/base/err.h"
#include "engine/pageanalysis/autozone_work.h"
#include "engine/pageanalysis/dense_zones.h"
#include "engine/pageanalysis/graphic_zones.h"
#include "engine/pageanalysis/layout_driver.h"
#include "engine/pageanalysis/zone_order.h"

namespace {

// Codes of the zoning routines (module 0x1AA0).
enum PassError : int32_t {
  kPaCreate = 33,
  kPaInsert = 34,
  kPaLayout = 258,
  kPaBlockZones = 337,
  kPaOrderAnalysis = 353,
  kPaDense = 357,
  kPaRegion = 370,
  kPaOrder = 371,
  kPaSort = 372,
  // Shared by the opening turn, both mirror steps and the turns for the page orientation; only the
  // closing clockwise turn reports kPaTurnBack.
  kPaTurn = 373,
  kPaTurnBack = 374,
  kPaDeleteRuling = 377,
  kPaFrameZones = 561,
  kPaGraphicZones = 562,
  kPaClean = 567,
};

int32_t fail_page(int32_t code) {
  err_report(kModPage, kSevError, code);
  return -1;
}

// Zones cut back to a page of h rows and w columns: a block at the page's edge grows a zone
// a little past it, which the upright page tolerates but a turn of the zones refuses.
void clip_zones(RecordPool* zones, RecordPool* edges, int32_t h, int32_t w) {
  // The upper limit is inclusive: with w = 2480, an x of 2486 becomes 2480 and one of -3 becomes
  // 0, while 2480 itself stays.
  auto cut = [](int16_t& v, int32_t hi) { v = static_cast<int16_t>(v < 0 ? 0 : v > hi ? hi : v); };
  for (int16_t z = pool_first(zones); z >= 0; z = pool_next(zones, z)) {
    ZoneRecord* r = az_zone(zones, z);
    cut(r->x0, w), cut(r->x1, w), cut(r->y0, h), cut(r->y1, h);
    int32_t n = 0;
    // The walk ends at the chain's end or after edge_count edges, whichever comes first, so a
    // chain longer than its count cannot keep it running.
    for (int16_t e = r->first_edge; e >= 0 && n < r->edge_count; ++n) {
      ZoneEdge* ed = az_edge(edges, e);
      cut(ed->x0, w), cut(ed->x1, w), cut(ed->y, h);
      e = ed->next_walk;
    }
  }
}

// Clearing the caller's pointer makes a second call harmless, which lets the unwind lambdas run at
// any stage, whatever has been released by then.
void destroy(RecordPool*& p) {
  if (p) pool_destroy(p);
  p = nullptr;
}
void release(const AllocatorTable* at, BitImage*& img) {
  if (img) eng_block_free(at, img);
  img = nullptr;
}

}  // namespace

// The candidate list passes through the block, frame, graphic and clean-up stages and is then
// published into a fresh list. On success the caller owns that list and the cells, lines and
// components; on failure those four outputs stay null, though skew and orientation may already be
// written.
int32_t az_zone_region(const LayoutContext* ctx, int32_t colour, const BitImage* page, const BitImage* analysis,
                       const ZoneRecord* region, RecordPool* edges, RecordPool** out_zones, RecordPool* new_edges,
                       RecordPool** out_cells, RecordPool** out_lines, RecordPool** out_components, int32_t* skew,
                       int32_t* orientation) {
  *skew = 0;
  *out_zones = *out_cells = *out_lines = *out_components = nullptr;
  const AllocatorTable* at = ctx->alloc;
  AutoZoneSeams& s = az_seams();
  RecordPool *blocks = nullptr, *cells = nullptr, *lines = nullptr, *comps = nullptr, *pictures = nullptr;
  BitImage *ruling = nullptr, *reduced = nullptr;
  // This return releases nothing, so it relies on the layout stage handing out no lists or images
  // when it fails.
  if (s.lay_page_layout(ctx, colour, page, analysis, region, edges, skew, orientation, &blocks, &cells, &lines,
                        &comps, &ruling, &pictures, &reduced) != 0)
    return fail_page(kPaLayout);
  RecordPool* cand = nullptr;
  // Code 0 stands for a failure that gets no report here; the caller still receives -1.
  auto unwind = [&](int32_t code) {
    destroy(cand);
    destroy(blocks);
    destroy(cells);
    destroy(lines);
    destroy(comps);
    destroy(pictures);
    release(at, ruling);
    release(at, reduced);
    return code ? fail_page(code) : -1;
  };
  cand = zl_create_zone_list(at);
  if (!cand) return unwind(kPaCreate);
  // Only a negative result is a failure here, unlike the other stages, where anything but 0 is.
  if (s.az_zones_from_blocks(ctx, colour, *skew, *orientation, analysis->rows, analysis->height, analysis->width,
                             analysis->bytes_per_row, region->x0, region->x1, region->y0, region->y1, blocks, cells,
                             lines, comps, cand, new_edges) < 0)
    return unwind(kPaBlockZones);
  if (az_frame_zones(ctx, colour, *skew, ruling, blocks, cand, new_edges, cells, lines, comps) != 0)
    return unwind(kPaFrameZones);
  // The frame stage was the last to read the ruling image and the blocks, so both go before the
  // remaining stages need memory.
  release(at, ruling);
  destroy(blocks);
  if (pictures && pool_count(pictures) > 0 &&
      az_graphic_zones(ctx, colour, *skew, reduced, pictures, cand, new_edges) != 0)
    return unwind(kPaGraphicZones);
  if (s.az_clean_zones(ctx, region->x0, region->x1, region->y0, region->y1, cand, new_edges, cells, lines, comps) != 0)
    return unwind(kPaClean);
  RecordPool* result = zl_create_zone_list(at);
  if (!result) return unwind(kPaCreate);
  // The result list is not among those unwind knows, so it is destroyed by hand when publishing
  // fails.
  if (zl_publish_zones(cand, result, new_edges, cells, lines) != 0) {
    pool_destroy(result);
    return unwind(0);
  }
  destroy(cand);
  destroy(pictures);
  release(at, reduced);
  *out_zones = result;
  *out_cells = cells;
  *out_lines = lines;
  *out_components = comps;
  return 0;
}

int32_t az_order_zones(const LayoutContext* ctx, int32_t orientation, RecordPool* zones, RecordPool* edges,
                       int32_t height, int32_t width, int32_t resolution) {
  const AllocatorTable* at = ctx->alloc;
  const LayoutParams* lp = ctx->params;
  // Height and width of the frame the zones are in at the moment; a page of 3508 x 2480 becomes
  // 2480 x 3508 once the zones are turned.
  int32_t fh = height, fw = width;
  bool turned = false, mirrored = false;
  if (lp->asian_layout) {
    int32_t vertical = 0;
    // A nonzero sum turns the whole list, so a single zone of direction 1 among zones of direction
    // 0 is enough.
    for (int16_t z = pool_first(zones); z >= 0; z = pool_next(zones, z)) vertical += az_zone(zones, z)->direction;
    if (vertical != 0) {
      if (zl_rotate_zones_ccw(at, zones, edges, height, width) != 0) return fail_page(kPaTurn);
      turned = true;
      fh = width, fw = height;
    }
  }
  // Turning and mirroring exclude each other, so at most one of them has to be undone at the end.
  if (!turned && lp->right_to_left) {
    if (zl_mirror_zones(at, zones, edges, height, width) != 0) return fail_page(kPaTurn);
    mirrored = true;
  }
  if (zl_sort_by_top_left(at, zones) != 0) return fail_page(kPaSort);
  // With orientation 1 or 3 the analysed frame has its sides swapped, so a page of 3508 x 2480 is
  // ordered as 2480 rows by 3508 columns.
  const bool quarter = orientation == 1 || orientation == 3;
  if (col_reading_order(at, zones, edges, quarter ? fw : fh, quarter ? fh : fw, resolution) != 0)
    return fail_page(kPaOrderAnalysis);
  // Must come before the turns below, which refuse zones that reach past the page. With
  // orientation 0 neither turn runs and the zones are left uncut.
  if (quarter || orientation == 2) clip_zones(zones, edges, quarter ? fw : fh, quarter ? fh : fw);
  // The zones enter in a frame of fw rows and fh columns and leave in one of fh by fw, which is
  // why the half turn below takes fh, fw. Orientation 3 goes through both, 270 degrees in all.
  if (quarter && zl_rotate_zones_cw(at, zones, edges, fw, fh) != 0) return fail_page(kPaTurn);
  if ((orientation == 2 || orientation == 3) && zl_rotate_zones_180(at, zones, edges, fh, fw) != 0)
    return fail_page(kPaTurn);
  if (zl_sort_by_kind(at, zones) != 0) return fail_page(kPaSort);
  // Ruling zones go only now, so they have still taken part in the column analysis. The successor
  // is fetched before the deletion, since the deleted slot can no longer lead to it.
  for (int16_t z = pool_first(zones); z >= 0;) {
    const int16_t next = pool_next(zones, z);
    if (az_zone(zones, z)->type == kZoneRuling &&
        zl_delete_zone(zones, uint16_t(z), edges, nullptr, nullptr, nullptr) != 0)
      return fail_page(kPaDeleteRuling);
    z = next;
  }
  // Undoes the opening counter-clockwise turn; the turned frame has width rows and height columns,
  // hence the swapped arguments.
  if (turned && zl_rotate_zones_cw(at, zones, edges, width, height) != 0) return fail_page(kPaTurnBack);
  if (mirrored && zl_mirror_zones(at, zones, edges, height, width) != 0) return fail_page(kPaTurn);
  return 0;
}

// The caller's zone list is emptied only after layout, splitting and ordering have all succeeded;
// the new zones are built in a separate list until then, although their edges already go into the
// caller's edge pool.
int32_t az_zoning_pass(const LayoutContext* ctx, const BitImage* page, const BitImage* analysis, int32_t left,
                       int32_t right, int32_t top, int32_t bottom, RecordPool* zones, RecordPool* edges,
                       RecordPool** cells, RecordPool** lines, RecordPool** components, int32_t* skew,
                       int32_t* orientation) {
  *skew = 0;
  *orientation = 0;
  *cells = *lines = *components = nullptr;
  if (!zones || !edges) return -1;
  const AllocatorTable* at = ctx->alloc;
  // The region's outline has a pool of its own, so its two edges never mix with those of the zones
  // found.
  RecordPool* outline = pool_create(at, 2, int16_t(sizeof(ZoneEdge)));
  if (!outline) return fail_page(kPaCreate);
  ZoneRecord region{};
  region.x0 = int16_t(left), region.x1 = int16_t(right), region.y0 = int16_t(top), region.y1 = int16_t(bottom);
  region.first_edge = region.last_edge = region.first_sorted = region.last_sorted = region.edge_cursor = -1;
  region.first_child = -1;
  // The top edge runs left to right and the bottom edge right to left, so the walk goes round the
  // rectangle: for 0..2480 by 0..3508, first 0 to 2480 at y 0, then 2480 to 0 at y 3508.
  for (int32_t k = 0; k < 2; ++k) {
    const int16_t e = pool_insert(outline, kPoolAppend);
    if (e < 0) {
      pool_destroy(outline);
      return fail_page(kPaInsert);
    }
    ZoneEdge* ed = az_edge(outline, e);
    ed->x0 = int16_t(k == 0 ? left : right), ed->x1 = int16_t(k == 0 ? right : left);
    ed->y = int16_t(k == 0 ? top : bottom);
    ed->zone = 0;
    ed->next_walk = ed->next_sorted = -1;
    if (k == 0) {
      region.first_edge = region.first_sorted = e;
    } else {
      az_edge(outline, region.first_edge)->next_walk = e;
      az_edge(outline, region.first_sorted)->next_sorted = e;
    }
    region.last_edge = region.last_sorted = e;
  }
  region.edge_count = 2;
  RecordPool* found = nullptr;
  const int32_t r = az_zone_region(ctx, 0, page, analysis, &region, outline, &found, edges, cells, lines, components,
                                   skew, orientation);
  pool_destroy(outline);
  // No unwind is needed, since a failed region leaves the zone, cell, line and component pointers
  // null.
  if (r != 0) return fail_page(kPaRegion);
  auto unwind = [&](int32_t code) {
    destroy(found);
    destroy(*cells);
    destroy(*lines);
    destroy(*components);
    return code ? fail_page(code) : -1;
  };
  // Splitting comes before ordering so that the zones it makes receive a place in the reading
  // order too.
  if (az_split_text_zones(ctx, *orientation, page, found, edges, *cells, *lines, *components) != 0)
    return unwind(kPaDense);
  if (az_order_zones(ctx, *orientation, found, edges, page->height, page->width, page->resolution) != 0)
    return unwind(kPaOrder);
  for (int16_t z = pool_first(found); z >= 0; z = pool_next(found, z)) {
    ZoneRecord* zr = az_zone(found, z);
    zr->stream_mark = zr->direction;  // the zone's mark has served; the stream marks vertical zones
  }
  // Old zones go before publishing so that the new ones enter an empty list; the cell, line and
  // component arguments are null because the lists at hand belong to the new zones.
  if (pool_count(zones) > 0 && zl_delete_all_zones(zones, edges, nullptr, nullptr, nullptr) != 0) return unwind(0);
  if (zl_publish_zones(found, zones, edges, *cells, *lines) != 0) return unwind(0);
  destroy(found);
  return 0;
}
