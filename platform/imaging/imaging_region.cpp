// Polygon regions and masked rectangle copies of the kit (see imaging_region.h). A row's
// inside is found from the vertical edges whose half-open span [top, bottom) holds the row:
// sorted crossings pair up into filled spans, and the horizontal edges on the row and the
// vertical edges through it are added, so the polygon's own outline is always inside.
#include "platform/imaging/imaging_region.h"

#include <algorithm>
#include <cstring>

namespace {

// Clips to the mask, so callers may pass coordinates beyond the bitmap; a span wholly to the left
// or right ends with x0 > x1 and sets nothing. Bits are only ever set, which lets overlapping
// spans and repeated calls form a union. Pixel x = 10 is byte 1, bit 0x80 >> 2 = 0x20.
void set_span(KitRegion* r, int32_t y, int32_t x0, int32_t x1) {
  if (y < 0 || y >= r->height) return;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, r->width - 1);
  uint8_t* row = &r->mask[size_t(y) * size_t((r->width + 7) / 8)];
  for (int32_t x = x0; x <= x1; ++x) row[x >> 3] = uint8_t(row[x >> 3] | 0x80 >> (x & 7));
}

}  // namespace

int32_t kit_region_set_polygon(KitRegion* region, const KitBitmap* bm, const KitPoint* points, int32_t count,
                               int32_t mode) {
  if (!region || !bm || !(bm->flags & kKitAllocated) || !points || count < 2 ||
      (mode != kKitRegionAdd && mode != kKitRegionReplace))
    return kKitBadArgument;
  // Adding to a region of another size also starts from an empty mask, because the old rows would
  // not line up with the new row length.
  if (mode == kKitRegionReplace || region->width != bm->width || region->height != bm->height) {
    region->width = bm->width;
    region->height = bm->height;
    region->mask.assign(size_t((bm->width + 7) / 8) * size_t(bm->height), 0);
  }
  std::vector<KitPoint> p(points, points + count);
  // Closing the outline lets the edge loop below read each edge as p[i] to p[i + 1].
  if (p.front().x != p.back().x || p.front().y != p.back().y) p.push_back(p.front());
  int32_t top = INT32_MAX, bottom = INT32_MIN;
  for (const KitPoint& q : p) {
    top = std::min(top, q.y);
    bottom = std::max(bottom, q.y);
  }
  std::vector<int32_t> xs;
  for (int32_t y = std::max(top, 0); y <= std::min(bottom, bm->height - 1); ++y) {
    xs.clear();
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      const KitPoint a = p[i], b = p[i + 1];
      if (a.y == b.y) {
        if (a.y == y) set_span(region, y, std::min(a.x, b.x), std::max(a.x, b.x));
      } else if (a.x == b.x) {
        if (y >= std::min(a.y, b.y) && y <= std::max(a.y, b.y)) set_span(region, y, a.x, a.x);
        // Leaving out the bottom row counts a vertex shared by two stacked edges once: with edges
        // 2 to 5 and 5 to 9, row 5 takes only the second. Crossings stay unclipped, so an edge
        // left of the bitmap still has its partner.
        if (y >= std::min(a.y, b.y) && y < std::max(a.y, b.y)) xs.push_back(a.x);
      }
    }
    std::sort(xs.begin(), xs.end());
    // For corners (2,1) and (6,4), rows 1 to 3 have crossings 2 and 6 and fill 2..6; row 4 has
    // none and is filled by its horizontal edge.
    for (size_t i = 0; i + 1 < xs.size(); i += 2) set_span(region, y, xs[i], xs[i + 1]);
  }
  return kKitOk;
}

void kit_region_free(KitRegion* region) {
  if (!region) return;
  // Zero sizes make kit_region_has answer false everywhere, while kit_copy_rect takes the empty
  // mask as no region and copies unmasked.
  region->width = region->height = 0;
  region->mask.clear();
}

bool kit_region_has(const KitRegion& region, int32_t x, int32_t y) {
  if (x < 0 || y < 0 || x >= region.width || y >= region.height) return false;
  return region.mask[size_t(y) * size_t((region.width + 7) / 8) + size_t(x >> 3)] >> (7 - (x & 7)) & 1;
}

int32_t kit_copy_rect(KitBitmap* dst, const KitBitmap* src, const KitRegion* region, int32_t x, int32_t y,
                      int32_t width, int32_t height, uint32_t fill) {
  if (!dst || !src || !(src->flags & kKitAllocated) || dst == src || width <= 0 || height <= 0)
    return kKitBadArgument;
  // Built in a local so that a failed create leaves `dst` untouched. On success `dst` is
  // overwritten without being freed first.
  KitBitmap out{};
  const int32_t r = kit_create(&out, width, height, src->bits_per_pixel, kKitTopDown);
  if (r < 0) return r;
  out.x_res = src->x_res;
  out.y_res = src->y_res;
  out.colour_order = src->colour_order;
  out.colours = src->colours;
  std::memcpy(out.palette, src->palette, sizeof out.palette);
  const bool masked = region && !region->mask.empty();
  // Holds `fill` as a pixel value of `src`, which suits `out` too since depth, palette and colour
  // order match.
  const uint32_t white = kit_colour_value(src, fill);
  for (int32_t j = 0; j < height; ++j)
    for (int32_t i = 0; i < width; ++i) {
      const int32_t sx = x + i, sy = y + j;
      // The rectangle may reach past the source, so the bounds are tested before any pixel is
      // read.
      const bool inside = sx >= 0 && sy >= 0 && sx < src->width && sy < src->height &&
                          (!masked || kit_region_has(*region, sx, sy));
      kit_set_pixel(&out, i, j, inside ? kit_get_pixel(src, sx, sy) : white);
    }
  *dst = out;
  return kKitOk;
}
