// Dense graphic zones (see dense_zones.h).
#include "engine/pageanalysis/dense_zones.h"

#include <cstring>

#include "engine/base/err.h"
#include "engine/pageanalysis/autozone.h"
#include "engine/pageanalysis/autozone_work.h"
#include "engine/pageanalysis/layout_records.h"

namespace {

// Looks for text inside large graphic zones that are mostly black, and puts the text and table
// zones found there in the graphic zone's place. az_split_text_zones turns each candidate into the
// page's frame, measures its ink, has the region analysed into temporary lists, then turns the
// zone back and decides by the area of the text found. The copy helpers move a result from the
// temporary lists to the page's lists, from zone to cells, lines and components, and renumber
// every link on the way, since a record number holds only within its own pool. The temporary pools
// must therefore live until copying ends.
enum : int32_t {
  kErrCreate = 33,
  kErrInsert = 34,
  kErrSort = 339,
  kErrOutline = 358,
  kErrChildren = 359,
  kErrComponents = 360,
  kErrRegion = 370,
  kErrTurn = 373,
  kErrArea = 582,
  kErrInk = 583,
};

// The result is always -1, so a caller can report and return in one statement. A failure deep in
// the copying is reported again by the levels above it: a failed component insert gives 34, then
// 360, then 359.
int32_t fail(int32_t code) {
  err_report(kModPage, kSevError, code);
  return -1;
}

// Appends a record to `to` holding a copy of `from`'s record `n` except the list links.
int16_t copy_record(RecordPool* from, int16_t n, RecordPool* to) {
  // The insert sets the new record's list links, so the copy below starts past PoolLinks; copying
  // those too would tie the record into the source pool's order.
  const int16_t k = pool_insert(to, kPoolAppend);
  if (k < 0) return -1;
  // The two pools may have records of different sizes; the smaller size keeps the copy inside both
  // records.
  const int32_t size = from->record_size < to->record_size ? from->record_size : to->record_size;
  uint8_t* dst = static_cast<uint8_t*>(pool_item(to, k));
  const uint8_t* src = static_cast<const uint8_t*>(pool_item(from, n));
  std::memcpy(dst + sizeof(PoolLinks), src + sizeof(PoolLinks), size_t(size) - sizeof(PoolLinks));
  return k;
}

LineRecord* line_of(RecordPool* lines, int16_t n) { return static_cast<LineRecord*>(pool_item(lines, n)); }
CellRecord* cell_of(RecordPool* cells, int16_t n) { return static_cast<CellRecord*>(pool_item(cells, n)); }

// One set of lists whose records refer to each other by number. The pools are borrowed, not owned.
struct Lists {
  RecordPool *cells, *lines, *components;
};

// Copies one line's chain of components and makes `line` their owner. The chain is linked anew
// through `prev`, because the copied next_member still holds a number of the found pool. A line
// without components ends with first and last both -1.
int32_t copy_line_components(RecordPool* found_comps, int16_t found_line_first, int16_t line, const Lists& to) {
  int16_t prev = -1, first = -1;
  // The guard ends the walk if a damaged chain loops; a sound chain of int16_t numbers ends at -1
  // well before it matters.
  for (int16_t c = found_line_first, guard = 0; c >= 0 && guard < 32767; ++guard) {
    const int16_t next = lay_comp(found_comps, c)->next_member;
    const int16_t k = copy_record(found_comps, c, to.components);
    if (k < 0) return fail(kErrInsert);
    ComponentBox* cb = lay_comp(to.components, k);
    cb->owner = line;
    cb->next_member = -1;
    if (prev >= 0) lay_comp(to.components, prev)->next_member = k;
    else first = k;
    prev = k;
    c = next;
  }
  LineRecord* l = line_of(to.lines, line);
  l->first = first;
  l->last = prev;
  return 0;
}

// Copies a chain of lines (and their components) under `owner`; the copies' frame marks
// flip: white on black in the inverted analysis is black on white on the page.
int32_t copy_lines(int16_t first_line, const Lists& from, int16_t owner, int16_t* out_first, int16_t* out_last,
                   int16_t* out_count, const Lists& to) {
  *out_first = *out_last = -1;
  *out_count = 0;
  int16_t prev = -1;
  for (int16_t l = first_line, guard = 0; l >= 0 && guard < 32767; ++guard) {
    const LineRecord src = *line_of(from.lines, l);
    const int16_t k = copy_record(from.lines, l, to.lines);
    if (k < 0) return fail(kErrInsert);
    LineRecord* nl = line_of(to.lines, k);
    nl->owner = owner;
    nl->next_line = -1;
    nl->prev_line = prev;
    // Swaps 0 and 1; the mark must hold one of these two, as 2 would turn into 255.
    nl->frame_mark = uint8_t(1 - src.frame_mark);
    if (prev >= 0) line_of(to.lines, prev)->next_line = k;
    else *out_first = k;
    prev = k;
    ++*out_count;
    // Until this call the new line still carries the first and last component numbers of the found
    // list, so it has to run for empty lines too.
    if (copy_line_components(from.components, src.first, k, to) != 0) return fail(kErrComponents);
    l = src.next_line;
  }
  *out_last = prev;
  return 0;
}

// The children of found zone n become the children of zone `slot` of the page's lists.
int32_t copy_zone_children(const ZoneRecord* n, const Lists& from, int16_t slot, ZoneRecord* z, const Lists& to) {
  int16_t first = -1, last = -1, count = 0;
  if (n->type == kZoneText || n->type == kZoneRuling) {
    if (copy_lines(n->first_child, from, slot, &first, &last, &count, to) != 0) return -1;
    z->first_child = first;
    return 0;
  }
  if (n->type != kZoneTable) return -1;
  int16_t prev = -1;
  z->first_child = -1;
  for (int16_t c = n->first_child, guard = 0; c >= 0 && guard < 32767; ++guard) {
    const CellRecord src = *cell_of(from.cells, c);
    const int16_t k = copy_record(from.cells, c, to.cells);
    if (k < 0) return fail(kErrInsert);
    CellRecord* nc = cell_of(to.cells, k);
    nc->zone = slot;
    nc->next_cell = -1;
    if (prev >= 0) cell_of(to.cells, prev)->next_cell = k;
    else z->first_child = k;
    prev = k;
    // The lines take the new cell's number k as owner, so the cell must be inserted first; its
    // line links and count are then replaced by those of the copies.
    if (copy_lines(src.first_line, from, k, &first, &last, &count, to) != 0) return -1;
    nc = cell_of(to.cells, k);
    nc->first_line = first;
    nc->last_line = last;
    nc->line_count = count;
    c = src.next_cell;
  }
  return 0;
}

// Mean component height of a text zone's lines or a table zone's cells' lines; -1 for others.
int32_t mean_component_height(const ZoneRecord* z, const Lists& l) {
  int64_t sum = 0;
  int32_t n = 0;
  auto lines_from = [&](int16_t first) {
    for (int16_t ln = first, g = 0; ln >= 0 && g < 32767; ++g) {
      const LineRecord* lr = line_of(l.lines, ln);
      for (int16_t c = lr->first, h = 0; c >= 0 && h < 32767; ++h) {
        const ComponentBox* cb = lay_comp(l.components, c);
        sum += cb->y1 - cb->y0;
        ++n;
        c = cb->next_member;
      }
      ln = lr->next_line;
    }
  };
  if (z->type == kZoneText) {
    lines_from(z->first_child);
  } else if (z->type == kZoneTable) {
    for (int16_t c = z->first_child, g = 0; c >= 0 && g < 32767; ++g) {
      lines_from(cell_of(l.cells, c)->first_line);
      c = cell_of(l.cells, c)->next_cell;
    }
  } else {
    return -1;
  }
  return n ? int32_t(sum / n) : 0;
}

// The found zone's outline appended to the page's edge list as zone `slot`'s chain, from
// its first edge in sorted order round the walk.
int32_t copy_zone_outline(const AllocatorTable* at, const ZoneRecord* n, RecordPool* found_edges, int16_t slot,
                          RecordPool* zones, RecordPool* edges) {
  // The walk may start in the middle of the chain. With edges 0, 1, 2, 3 in walk order and
  // first_sorted 2, the end of the chain wraps to first_edge and the copies are appended as 2, 3,
  // 0, 1.
  int16_t start = n->first_sorted >= 0 ? n->first_sorted : n->first_edge;
  int16_t e = start;
  for (int32_t k = 0; k < n->edge_count && e >= 0; ++k) {
    const ZoneEdge src = *az_edge(found_edges, e);
    if (!az_append_edge(zones, slot, edges, src.y, src.x0, src.x1)) return fail(kErrInsert);
    e = src.next_walk >= 0 ? src.next_walk : n->first_edge;
    if (e == start) break;
  }
  // The appended edges carry only y, x0 and x1, so the sorted order is built anew for the page's
  // zone.
  if (zl_zone_sort_edges(at, az_zone(zones, slot), edges) != 0) return fail(kErrSort);
  return 0;
}

// Turns a zone between the analysis frame and the page's own frame (W x H the page).
int32_t to_page(const AllocatorTable* at, int32_t orientation, ZoneRecord* z, RecordPool* edges, int32_t h,
                int32_t w) {
  switch (orientation) {
    case 1: return zl_zone_rotate_cw(at, z, edges, w, h);
    case 2: return zl_zone_rotate_180(at, z, edges, h, w);
    case 3: return zl_zone_rotate_ccw(at, z, edges, w, h);
    default: return 0;
  }
}
// Undoes to_page: the quarter turns trade places, and the half turn is its own inverse.
int32_t to_analysis(const AllocatorTable* at, int32_t orientation, ZoneRecord* z, RecordPool* edges, int32_t h,
                    int32_t w) {
  switch (orientation) {
    case 1: return zl_zone_rotate_ccw(at, z, edges, h, w);
    case 2: return zl_zone_rotate_180(at, z, edges, h, w);
    case 3: return zl_zone_rotate_cw(at, z, edges, h, w);
    default: return 0;
  }
}

}  // namespace

// Returns 0, or -1 after reporting. A failure ends the walk at once, and zones replaced before it
// stay replaced.
int32_t az_split_text_zones(const LayoutContext* ctx, int32_t orientation, const BitImage* page, RecordPool* zones,
                            RecordPool* edges, RecordPool* cells, RecordPool* lines, RecordPool* components) {
  const AllocatorTable* at = ctx->alloc;
  AutoZoneSeams& s = az_seams();
  const int32_t limit = ctx->params->size_limit;
  const int32_t h = page->height, w = page->width;
  // The region analysis gets its own copy of the settings, with the orientation fixed to the one
  // already known; the caller's context is not changed.
  LayoutParams lp = *ctx->params;
  lp.auto_orientation = 0;
  lp.preset_orientation = int16_t(orientation);
  LayoutContext own = *ctx;
  own.params = &lp;
  const Lists to{cells, lines, components};
  for (int16_t zi = pool_first(zones); zi >= 0;) {
    // Read before the zone can be deleted below. Zones appended during the walk may still be
    // reached, but they are text or tables and fail the type test.
    const int16_t next_zone = pool_next(zones, zi);
    ZoneRecord* z = az_zone(zones, zi);
    if (z->type != kZoneGraphic || z->y1 - z->y0 <= limit || z->x1 - z->x0 <= limit) {
      zi = next_zone;
      continue;
    }
    if (to_page(at, orientation, z, edges, h, w) != 0) return fail(kErrTurn);
    int32_t span = 0, black = 0, border = 0;
    if (s.az_zone_ink(at, page->rows, page->bytes_per_row, az_zone(zones, zi), edges, &span, &black, &border) != 0)
      return fail(kErrInk);
    // Goes on only when more than two thirds is black: with span 900, 600 black pixels leave the
    // zone alone and 601 have it analysed. The zone was turned for the measurement, so it must be
    // turned back before it is skipped.
    if (3 * int64_t(black) <= 2 * int64_t(span)) {
      if (to_analysis(at, orientation, az_zone(zones, zi), edges, h, w) != 0) return fail(kErrTurn);
      zi = next_zone;
      continue;
    }
    RecordPool* found_edges = pool_create(at, 32, int16_t(sizeof(ZoneEdge)));
    if (!found_edges) return fail(kErrCreate);
    RecordPool *found = nullptr, *fc = nullptr, *fl = nullptr, *fk = nullptr;
    // Frees whichever temporary pools exist, as the analysis may fail before it has made them all.
    // Every exit after found_edges is created has to go through here.
    auto release = [&](int32_t code) {
      for (RecordPool* p : {found, fc, fl, fk, found_edges})
        if (p) pool_destroy(p);
      return code ? fail(code) : 0;
    };
    int32_t skew = 0, o = 0;
    // The copy keeps the box in the page's frame, matching the edges, which are turned in place.
    // The zone may therefore be turned back only after the analysis has read them.
    const ZoneRecord region = *az_zone(zones, zi);
    if (az_zone_region(&own, 1, page, page, &region, edges, &found, found_edges, &fc, &fl, &fk, &skew, &o) != 0)
      return release(kErrRegion);
    if (to_analysis(at, orientation, az_zone(zones, zi), edges, h, w) != 0) return release(kErrTurn);
    const ZoneRecord zb = *az_zone(zones, zi);
    for (int16_t n = pool_first(found); n >= 0;) {
      const int16_t next = pool_next(found, n);
      const ZoneRecord* nz = az_zone(found, n);
      // Drops rulings that reach the zone's top or bottom: in a zone from 100 to 500, one starting
      // at 100 goes and one at 101 to 103 stays. A ruling left here would reject the whole result
      // in the next loop.
      if (nz->type == kZoneRuling && (nz->y0 <= zb.y0 || nz->y1 >= zb.y1))
        zl_delete_zone(found, uint16_t(n), found_edges, nullptr, nullptr, nullptr);
      n = next;
    }
    const Lists from{fc, fl, fk};
    int64_t text = 0;
    for (int16_t n = pool_first(found); n >= 0; n = pool_next(found, n)) {
      const ZoneRecord* nz = az_zone(found, n);
      if (nz->type != kZoneText && nz->type != kZoneTable) {
        // A single zone that is neither text nor table voids the sum, so the graphic zone stays
        // whole.
        text = 0;
        break;
      }
      // Zones whose components average 4 rows or less add no area, but they do not void the result
      // either and are copied with the rest.
      if (mean_component_height(nz, from) > 4) {
        int32_t area = 0;
        if (s.az_zone_area(at, nz, found_edges, &area) != 0) return release(kErrArea);
        text += area;
      }
    }
    // The text must cover more than a third of the span: with span 900, an area of 300 changes
    // nothing and 301 replaces the zone. An empty result has area 0 and never passes.
    if (span < 3 * text) {
      // A single found zone only changes the type and contents of the existing one, which keeps
      // its box, outline and place in the list. Several are appended at the end with outlines of
      // their own.
      if (pool_count(found) == 1) {
        const ZoneRecord nz = *az_zone(found, pool_first(found));
        ZoneRecord* zr = az_zone(zones, zi);
        zr->type = nz.type;
        az_polarity(zr) = az_polarity(&nz);
        zr->child_count = nz.child_count;
        zr->first_child = -1;
        if (copy_zone_children(&nz, from, zi, zr, to) != 0) return release(kErrChildren);
      } else {
        zl_delete_zone(zones, uint16_t(zi), edges, nullptr, nullptr, nullptr);
        for (int16_t n = pool_first(found); n >= 0; n = pool_next(found, n)) {
          const ZoneRecord nz = *az_zone(found, n);
          const int16_t k = pool_insert(zones, kPoolAppend);
          if (k < 0) return release(kErrInsert);
          ZoneRecord* zr = az_zone(zones, k);
          // The list links set by the insert are saved across the reset; losing them would break
          // the zone list.
          const int16_t prev = zr->prev, nxt = zr->next;
          *zr = ZoneRecord{};
          zr->prev = prev, zr->next = nxt;
          zr->x0 = nz.x0, zr->x1 = nz.x1, zr->y0 = nz.y0, zr->y1 = nz.y1;
          zr->order = k;
          zr->type = nz.type;
          az_polarity(zr) = az_polarity(&nz);
          // skew, mark and direction come with the zone found, so the reading order
          // reads a direction this page set, not a stale one
          az_skew(zr) = az_skew(&nz);
          zr->stream_mark = nz.stream_mark;
          zr->direction = nz.direction;
          zr->child_count = nz.child_count;
          // The found zone's numbers point into the temporary pools, so the chains start empty and
          // the two copies below fill them.
          zr->first_child = zr->first_edge = zr->last_edge = zr->first_sorted = zr->last_sorted = -1;
          zr->edge_cursor = -1;
          zr->order_link = -1;
          if (copy_zone_outline(at, &nz, found_edges, k, zones, edges) != 0) return release(kErrOutline);
          if ((nz.type == kZoneText || nz.type == kZoneTable) &&
              copy_zone_children(&nz, from, k, az_zone(zones, k), to) != 0)
            return release(kErrChildren);
        }
      }
    }
    release(0);
    zi = next_zone;
  }
  return 0;
}
