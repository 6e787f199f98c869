// Regions of a kit bitmap and the copy of a rectangle with white outside the region. A
// region is a mask of the bitmap's size, one bit a pixel, set from orthogonal polygons
// (vertices at pixel positions, the outline's pixels inside): each row is filled between
// pairs of crossings of the vertical edges and along the edges lying on it. Coordinates are
// display coordinates (row 0 the top) for every row order, so a point needs no conversion.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/imaging/imaging.h"

struct KitPoint {
  int32_t x, y;
};

struct KitRegion {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> mask;  // rows of (width + 7) / 8 bytes, bit 7 the leftmost pixel
};

constexpr int32_t kKitRegionAdd = 3;      // union with the region
constexpr int32_t kKitRegionReplace = 6;  // the polygon becomes the region

// Sets the region of `bm` from the closed polygon `points` (the last point may repeat the
// first). Points outside the bitmap are clipped. 1 or a KitCode.
int32_t kit_region_set_polygon(KitRegion* region, const KitBitmap* bm, const KitPoint* points, int32_t count,
                               int32_t mode);
void kit_region_free(KitRegion* region);
bool kit_region_has(const KitRegion& region, int32_t x, int32_t y);

// Copies the rectangle (x, y, width, height) of `src` into a new bitmap `dst` of the same
// depth, palette and resolutions; pixels outside the region (when one is set) and outside
// the source take `fill` (0xRRGGBB; the nearest palette entry for 1 and 8 bits).
int32_t kit_copy_rect(KitBitmap* dst, const KitBitmap* src, const KitRegion* region, int32_t x, int32_t y,
                      int32_t width, int32_t height, uint32_t fill);
