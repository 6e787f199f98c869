// The stage table of automatic zoning and the plain stand-ins it starts with where the
// real stage is built elsewhere: the layout of a region as the block road (components,
// provisional lines, blocks from lines, final lines), zones as the widened block
// rectangles, no clean-up, and zone measures over the zone's box.
#include <algorithm>

#include "engine/frame/err.h"
#include "engine/pageanalysis/autozone.h"
#include "engine/pageanalysis/autozone_work.h"
#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_lines.h"
#include "engine/pageanalysis/layout_textblocks.h"
#include "engine/pageanalysis/layout_textlines.h"

namespace {

int32_t block_road_layout(const LayoutContext* ctx, int32_t colour, const BitImage*, const BitImage* analysis,
                          const ZoneRecord* region, RecordPool*, int32_t* skew, int32_t* orientation,
                          RecordPool** blocks, RecordPool** cells, RecordPool** lines, RecordPool** components,
                          BitImage** ruling, RecordPool** pictures, BitImage** reduced) {
  *skew = 0;
  *orientation = 0;
  *blocks = *cells = *lines = *components = *pictures = nullptr;
  *ruling = *reduced = nullptr;
  const AllocatorTable* at = ctx->alloc;
  const int32_t x0 = region->x0, x1 = region->x1, y0 = region->y0, y1 = region->y1;
  RecordPool* comps = lay_components_in_rect(ctx, colour, 0, analysis->rows, analysis->bytes_per_row, x0, x1, y0, y1,
                                             nullptr);
  RecordPool* provisional = pool_create(at, kLineGrowStep, int16_t(sizeof(LineRecord)));
  RecordPool* bl = pool_create(at, kBlockGrowStep, int16_t(sizeof(BlockRecord)));
  RecordPool* ln = zl_create_line_list(at);
  RecordPool* cl = zl_create_cell_list(at);
  int32_t e = 0;
  const bool ok = comps && provisional && bl && ln && cl && lay_sort_by_bottom(at, comps) == 0 &&
                  lay_char_height(ctx, comps, x0, x1, y0, y1, &e) == 0 &&
                  lay_build_lines(ctx, provisional, comps, x0, x1, y0, y1, e, 1, 1) == 0 &&
                  blk_merge_side_lines(ctx, e, provisional, comps) == 0 &&
                  blk_blocks_from_lines(ctx, e, x0, x1, y0, y1, bl, provisional, comps) == 0 &&
                  blk_lines_in_blocks(ctx, bl, ln, comps) == 0;
  if (provisional) pool_destroy(provisional);
  if (!ok) {
    for (RecordPool* p : {comps, bl, ln, cl})
      if (p) pool_destroy(p);
    return -1;
  }
  *blocks = bl, *cells = cl, *lines = ln, *components = comps;
  return 0;
}

int32_t block_rectangles(const LayoutContext* ctx, int32_t colour, int32_t skew, int32_t, const uint8_t*, int32_t,
                         int32_t, int32_t, int32_t left, int32_t right, int32_t top, int32_t bottom,
                         RecordPool* blocks, RecordPool*, RecordPool*, RecordPool*, RecordPool* zones,
                         RecordPool* edges) {
  int32_t made = 0;
  for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    const BlockRecord blk = *static_cast<BlockRecord*>(pool_item(blocks, b));
    if ((blk.kind & kBlockBitFrame) || blk.child_count <= 0) continue;
    const int16_t z = pool_insert(zones, kPoolAppend);
    if (z < 0) {
      err_report(kModPage, kSevError, 34);
      return -1;
    }
    ZoneRecord* zr = az_zone(zones, z);
    const int16_t prev = zr->prev, next = zr->next;
    *zr = ZoneRecord{};
    zr->prev = prev, zr->next = next;
    zr->x0 = int16_t(std::max(left, blk.x0 - 2));
    zr->x1 = int16_t(std::min(right, blk.x1 + 2));
    zr->y0 = int16_t(std::max(top, blk.y0 - 4));
    zr->y1 = int16_t(std::min(bottom, blk.y1 + 4));
    zr->order = z;
    zr->type = (blk.kind & kBlockBitCells) ? kZoneTable : kZoneText;
    az_polarity(zr) = int16_t(colour);
    az_skew(zr) = int16_t(skew);
    az_mark(zr) = kMarkBlocks;
    zr->direction = uint8_t(blk.direction);
    zr->first_edge = zr->last_edge = zr->first_sorted = zr->last_sorted = zr->edge_cursor = -1;
    zr->first_child = blk.first_child;
    zr->child_count = blk.child_count;
    zr->order_link = -1;
    const ZoneRecord box = *zr;
    if (!az_append_edge(zones, z, edges, box.y0, box.x1, box.x0) ||
        !az_append_edge(zones, z, edges, box.y1, box.x0, box.x1)) {
      err_report(kModPage, kSevError, 34);
      return -1;
    }
    if (zl_zone_sort_edges(ctx->alloc, az_zone(zones, z), edges) != 0) {
      err_report(kModPage, kSevError, 339);
      return -1;
    }
    ++made;
  }
  return made ? 0 : 1;
}

int32_t no_clean_up(const LayoutContext*, int32_t, int32_t, int32_t, int32_t, RecordPool*, RecordPool*, RecordPool*,
                    RecordPool*, RecordPool*) {
  return 0;
}

int32_t box_area(const AllocatorTable*, const ZoneRecord* zone, RecordPool*, int32_t* area) {
  *area = (zone->x1 - zone->x0) * (zone->y1 - zone->y0);
  return 0;
}

int32_t box_ink(const AllocatorTable*, const uint8_t* rows, int32_t bpr, const ZoneRecord* zone, RecordPool*,
                int32_t* span, int32_t* black, int32_t* border) {
  *span = *black = 0;
  *border = 1;
  for (int32_t y = zone->y0; y < zone->y1; ++y) {
    int32_t first = -1, last = -1;
    for (int32_t x = zone->x0; x < zone->x1; ++x)
      if (rows[size_t(y) * size_t(bpr) + size_t(x / 8)] & (0x80 >> (x % 8))) {
        if (first < 0) first = x;
        last = x;
        ++*black;
      }
    if (first >= 0) *span += last + 1 - first;
  }
  return 0;
}

const AutoZoneSeams kDefaults = {block_road_layout, block_rectangles, no_clean_up, box_area, box_ink};
AutoZoneSeams g_seams = kDefaults;

}  // namespace

AutoZoneSeams& az_seams() { return g_seams; }
void az_seams_reset() { g_seams = kDefaults; }
