// A rendered line read into its single piece through the line pipeline.
#include "engine/zonereader/zr_cut_testing.h"

#include "engine/testing/moving_allocator.h"
#include "engine/zonereader/zr_cut.h"
#include "engine/zonereader/zr_line_comp.h"
#include "engine/zonereader/zr_text_zone.h"

namespace zrtest {

// Runs the line pipeline's calls in the order they depend on each other: components, one segment,
// its slant, the boundary chain, then a crop from the chain's first boundary to its last, cut down
// to its ink rows. `out` is written only after every stage has succeeded, so a false return leaves
// it as it was.
bool read_single_piece(const RenderedLine& l, Piece* out) {
  const AllocatorTable* at = zeltest::MovingAllocator::table();
  const int32_t rows = l.image.rows, words = l.image.words;
  RecordPool* comps = pool_create(at, 8, int16_t(zr_component_record_size(rows)));
  RecordPool* segs = pool_create(at, 8, int16_t(sizeof(WordSegment)));
  bool ok = false;
  if (zr_find_components(at, 0, l.image.bits.data(), rows, words, 0, l.image.width(), comps) == 0 &&
      pool_count(comps) == 1 && zr_split_segments(at, 0, 0, rows, comps, segs) == 0 && pool_count(segs) == 1) {
    WordSegment* seg = zr_segment(segs, pool_first(segs));
    // The slant is stored before the chain is built, because the chain builder takes the segment.
    seg->slant = int16_t(zr_estimate_slant(at, l.image.bits.data(), rows, words, seg->first_col, seg->end_col));
    RecordPool* b = zr_build_boundary_chain(at, nullptr, l.image.bits.data(), rows, words, seg, comps);
    ZrCrop crop;
    if (b && zr_crop_piece(at, nullptr, l.image.bits.data(), rows, words, b, pool_first(b), pool_last(b), &crop) == 0) {
      const int32_t wpr = (crop.width + 31) / 32;
      // Half-open range of ink rows: ink in rows 5 to 30 gives top 5, end 31 and 26 rows.
      int32_t top = -1, end = 0;
      for (int32_t y = 0; y < rows; ++y)
        for (int32_t j = 0; j < wpr; ++j)
          if (crop.bits[y * wpr + j]) {
            if (top < 0) top = y;
            end = y + 1;
          }
      out->rows = end - top;
      out->width = crop.width;
      out->top = top;
      out->origin = zr_boundary(b, pool_first(b))->right_start + crop.left_trim;
      out->line_height = seg->line_height;
      out->slant = seg->slant;
      out->bits.assign(crop.bits + top * wpr, crop.bits + end * wpr);
      ok = true;
    }
    zr_crop_free(at, &crop);
    if (b) pool_destroy(b);
  }
  pool_destroy(segs);
  pool_destroy(comps);
  return ok;
}

}  // namespace zrtest
