#include "engine/classifier/dollar_tie.h"

#include <algorithm>

#include "engine/classifier/classify.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"
#include "engine/classifier/star_tie.h"

namespace {

// The ink of one packed row as a single run [first, last]; false when the row has no ink or
// several runs.
bool single_run(const uint32_t* row, int32_t w, int32_t* first, int32_t* last) {
  if (cls_row_runs(row, 0, w) != 1) return false;
  *first = 0, *last = w - 1;
  while (!glyph_bits::get_pixel(row, *first)) ++*first;
  while (!glyph_bits::get_pixel(row, *last)) --*last;
  return true;
}

// The rows of the bar's stub at one end of the glyph: its end row (blank rows skipped) one run
// no wider than a fifth of the width, centred in the middle half, and the rows after it that
// stay one run over it, at most a pixel wider; `*width` the end row's run. 0 when the end
// row is no stub.
int32_t stub_rows(const uint32_t* bits, int32_t h, int32_t w, bool top, int32_t* width_out) {
  const int32_t words = glyph_bits::words_for(w);
  auto row = [&](int32_t k) { return bits + (top ? k : h - 1 - k) * words; };
  int32_t k = 0;
  while (k < h / 4 && cls_row_runs(row(k), 0, w) == 0) ++k;
  int32_t s0 = 0, s1 = 0;
  if (k >= h / 4 || !single_run(row(k), w, &s0, &s1)) return 0;
  const int32_t width = s1 - s0 + 1;
  *width_out = width;
  if (5 * width > std::max(w, 5) || 2 * (s0 + s1) < w || 2 * (s0 + s1) > 3 * w) return 0;
  int32_t rows = 1;
  for (int32_t j = k + 1; j < h; ++j, ++rows) {
    int32_t a = 0, b = 0;
    if (!single_run(row(j), w, &a, &b) || b - a > width || b < s0 - 1 || a > s1 + 1) break;
  }
  return rows;
}

}  // namespace

void cls_settle_dollar_tie(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 8 || w < 4 || w > kClsMaxWidth || h <= w || r->count < 2 ||
      cls_single_code(r, 0) == '$')
    return;
  UCOD probe[2] = {'$', 0};
  if (cs_map_to_char_filter(probe) != 1 || probe[0] != '$') return;
  int32_t listed = -1;
  for (int32_t i = 1; i < r->count && r->score[i] <= r->score[0] + kDollarTie && listed < 0; ++i)
    if (cls_single_code(r, i) == '$') listed = i;
  if (listed < 0) return;
  // A one-pixel tip may stand for the stub at one end, never at both (an S's crowns).
  int32_t top_width = 0, foot_width = 0;
  const int32_t top = stub_rows(bits, h, w, true, &top_width), foot = stub_rows(bits, h, w, false, &foot_width);
  auto tip = [](int32_t rows, int32_t width) { return rows == 1 && width == 1; };
  const bool stubs = (top >= kDollarStubRows || tip(top, top_width)) && (foot >= kDollarStubRows || tip(foot, foot_width)) &&
                     std::max(top, foot) >= kDollarStubRows;
  if (!stubs) return;
  cls_raise_answer(r, listed, 0);
}
