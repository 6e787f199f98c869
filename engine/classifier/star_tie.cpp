#include "engine/classifier/star_tie.h"

#include "engine/classifier/classify.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/mark_ties.h"

int32_t cls_row_runs(const uint32_t* row, int32_t x0, int32_t x1) {
  int32_t runs = 0;
  bool was = false;
  for (int32_t x = x0; x < x1; ++x) {
    const bool on = glyph_bits::get_pixel(row, x);
    runs += on && !was;
    was = on;
  }
  return runs;
}

namespace {

// Whether a row of the top quarter and one of the bottom quarter hold two runs of ink: a
// worn dot's notch or speck parts one end of it at most.
bool arms_part(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  const int32_t rows = (h + 3) / 4;
  bool top = false, bottom = false;
  for (int32_t k = 0; k < rows; ++k) {
    top = top || cls_row_runs(bits + k * words, 0, w) >= 2;
    bottom = bottom || cls_row_runs(bits + (h - 1 - k) * words, 0, w) >= 2;
  }
  return top && bottom;
}

}  // namespace

void cls_settle_star_tie(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 5 || w < 5 || w > kClsMaxWidth || r->count < 2 || cls_single_code(r, 0) != '.')
    return;
  int32_t star = -1;
  for (int32_t i = 1; i < r->count && r->score[i] <= r->score[0] + kStarTie && star < 0; ++i)
    if (cls_single_code(r, i) == '*') star = i;
  if (star < 0 || !arms_part(bits, h, w)) return;
  for (int32_t k = star; k > 0; --k) cls_swap_answers(r, k - 1, k);
}
