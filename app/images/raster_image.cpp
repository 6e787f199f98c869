// Size checks and allocation of whole decoded page images (raster_image.h).
#include "app/images/raster_image.h"

#include <cstddef>
#include <cstdlib>

#include "engine/base/large_pages.h"

int32_t rim_check_size(int64_t width, int64_t height, int32_t bits) {
  if (width <= 0 || height <= 0 || width > kRimMaxSide || height > kRimMaxSide) return kRimBadData;
  // Rows round up to whole bytes before multiplying: 10 pixels at 1 bit count as 2 bytes.
  if ((width * bits + 7) / 8 * height > kRimMaxBytes) return kRimBadData;
  return 0;
}

int32_t rim_allocate(RasterImage* img, int32_t width, int32_t rows, int32_t bits) {
  const int32_t r = rim_check_size(width, rows, bits);
  if (r < 0) return r;
  img->width = width;
  img->rows = rows;
  img->bits = bits;
  // The pixels field must hold null or an owned heap block on entry. A refused size returns
  // earlier and leaves the old image intact.
  std::free(img->pixels);
  img->pixels = static_cast<uint8_t*>(lp_calloc(size_t(img->stride()), size_t(rows)));
  return img->pixels ? 0 : kRimNoMemory;
}
