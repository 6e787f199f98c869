// Zone cut-outs: the rows of a zone's outline turned into inside intervals, row by row.
#include "engine/pageanalysis/zone_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/err.h"
#include "engine/records/zones.h"
#include "engine/pageanalysis/label.h"

namespace {

constexpr int32_t kErrSortEdges = 339;

inline int32_t floor_div8(int32_t v) { return v >= 0 ? v / 8 : -((7 - v) / 8); }

struct Target {
  uint8_t* rows;
  int32_t bpr;
  int32_t base_byte;  // page byte of the image's byte 0
  int32_t top;        // page row of the image's row 0
  int32_t height;
};

// Copies the pixels s .. e-1 of a page row into the image row (OR, so that intervals that
// share a byte keep each other's pixels).
void copy_interval(const uint8_t* src, int32_t page_bpr, uint8_t* dst, const Target& t, int32_t s, int32_t e) {
  s = std::max(s, std::max(0, 8 * t.base_byte));
  e = std::min(e, std::min(8 * page_bpr, 8 * (t.base_byte + t.bpr)));
  if (e <= s) return;
  const int32_t first = s / 8, last = (e - 1) / 8;
  for (int32_t b = first; b <= last; ++b) {
    uint8_t mask = 0xFF;
    if (b == first) mask = uint8_t(mask & (0xFF >> (s & 7)));
    if (b == last) mask = uint8_t(mask & (0xFF << (7 - ((e - 1) & 7))));
    dst[b - t.base_byte] |= uint8_t(src[b] & mask);
  }
}

// Walks the zone's rows with its edges in sorted order; the boundary list holds the
// inside intervals of the current row as (start, exclusive end) pairs.
void cut_zone(const ZoneRecord& z, RecordPool* edges, const uint8_t* page, int32_t page_height, int32_t page_bpr,
              const Target& t, std::vector<int32_t>& bounds) {
  bounds.clear();
  int16_t e = z.first_sorted;
  for (int32_t y = z.y0; y < z.y1; ++y) {
    bool changed = false;
    while (e >= 0) {
      const auto* edge = static_cast<const ZoneEdge*>(pool_item(edges, e));
      if (edge->y > y) break;
      bounds.push_back(std::min(edge->x0, edge->x1));
      bounds.push_back(std::max(edge->x0, edge->x1));
      e = edge->next_sorted;
      changed = true;
    }
    if (changed) bounds.resize(size_t(lay_toggle_intervals(bounds.data(), int32_t(bounds.size()))));
    if (y < 0 || (page_height > 0 && y >= page_height) || y - t.top < 0 || y - t.top >= t.height) continue;
    const uint8_t* src = page + int64_t(y) * page_bpr;
    uint8_t* dst = t.rows + int64_t(y - t.top) * t.bpr;
    for (size_t i = 0; i + 1 < bounds.size(); i += 2) copy_interval(src, page_bpr, dst, t, bounds[i], bounds[i + 1]);
  }
}

// A zeroed block for an image over the box, with one extra row.
uint8_t* new_image(const AllocatorTable* at, int32_t x0, int32_t x1, int32_t y0, int32_t y1, Target* t) {
  t->base_byte = floor_div8(x0);
  t->bpr = 4 * ((floor_div8(x1 - 1) - t->base_byte + 1 + 3) / 4);
  if (t->bpr < 0) t->bpr = 0;
  t->top = y0;
  t->height = y1 > y0 ? y1 - y0 : 0;
  const int64_t bytes = int64_t(t->height + 1) * t->bpr;
  t->rows = bytes < 0x7fff0000 ? static_cast<uint8_t*>(eng_block_alloc(at, int32_t(bytes > 0 ? bytes : 1))) : nullptr;
  if (!t->rows) {
    err_report(kModPage, kSevError, 145);
    return nullptr;
  }
  std::memset(t->rows, 0, size_t(bytes > 0 ? bytes : 1));
  return t->rows;
}

}  // namespace

uint8_t* bm_zone_image(const AllocatorTable* at, RecordPool* zones, int16_t index, RecordPool* edges,
                       const uint8_t* page, int32_t page_height, int32_t page_bytes_per_row, int32_t* height,
                       int32_t* bytes_per_row) {
  ZoneRecord* z = zl_zone(zones, index);
  if (!z || !edges || !page) return nullptr;
  if (zl_zone_sort_edges(at, z, edges) != 0) {
    err_report(kModPage, kSevError, kErrSortEdges);
    return nullptr;
  }
  const ZoneRecord zone = *z;
  Target t{};
  if (!new_image(at, zone.x0, zone.x1, zone.y0, zone.y1, &t)) return nullptr;
  std::vector<int32_t> bounds;
  cut_zone(zone, edges, page, page_height, page_bytes_per_row, t, bounds);
  *height = t.height;
  *bytes_per_row = t.bpr;
  return t.rows;
}

uint8_t* bm_zones_image(const AllocatorTable* at, RecordPool* zones, RecordPool* edges, const uint8_t* page,
                        int32_t page_height, int32_t page_bytes_per_row, int32_t* height, int32_t* bytes_per_row) {
  *height = *bytes_per_row = 0;
  if (!zones || !edges || !page) return nullptr;
  int32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  bool any = false;
  for (int16_t i = pool_first(zones); i >= 0; i = pool_next(zones, i)) {
    ZoneRecord* z = zl_zone(zones, i);
    if (!z || z->type != 1) continue;
    if (zl_zone_sort_edges(at, z, edges) != 0) {
      err_report(kModPage, kSevError, kErrSortEdges);
      return nullptr;
    }
    if (!any || z->x0 < x0) x0 = z->x0;
    if (!any || z->x1 > x1) x1 = z->x1;
    if (!any || z->y0 < y0) y0 = z->y0;
    if (!any || z->y1 > y1) y1 = z->y1;
    any = true;
  }
  if (!any) return nullptr;
  Target t{};
  if (!new_image(at, x0, x1, y0, y1, &t)) return nullptr;
  std::vector<int32_t> bounds;
  for (int16_t i = pool_first(zones); i >= 0; i = pool_next(zones, i)) {
    const ZoneRecord* z = zl_zone(zones, i);
    if (z && z->type == 1) cut_zone(*z, edges, page, page_height, page_bytes_per_row, t, bounds);
  }
  *height = t.height;
  *bytes_per_row = t.bpr;
  return t.rows;
}
