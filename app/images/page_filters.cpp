// Despeckling over the run-component filter (see page_filters.h): the rows become a
// RotImage and rot_remove_small_components paints the small black components white.
#include "app/images/page_filters.h"

#include "app/images/run_components.h"

int32_t pbm_despeckle(uint8_t* first_row, int32_t rows, int32_t width, int32_t stride, int32_t size) {
  if (size <= 0) return 0;
  if (!first_row || rows <= 0 || width <= 0 || rows > 0xFFFF || width > 0xFFFF || stride > 0xFFFF ||
      stride < (width + 7) / 8)
    return -1;
  const RotImage image{first_row, uint16_t(rows), uint16_t(width), uint16_t(stride)};
  return rot_remove_small_components(rot_heap_allocator(), size, 0, image) < 0 ? -1 : 0;
}
