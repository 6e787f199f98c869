#include "engine/classifier/quote_tie.h"

#include <algorithm>
#include <vector>

#include "engine/classifier/classify.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"
#include "engine/classifier/star_tie.h"

namespace {

// One bar: columns [x0, x1). The width of its widest row of ink (0 when it is no bar): every
// row it inks holds one run of ink there, it inks all rows but a quarter of the height at
// most (a wedge-shaped quote's tapered foot), and the runs stand upright, their left and
// right ends each within a pixel of one column (a chevron's, an arc's or a slanted stem's
// runs wander across the columns).
int32_t bar_width(const uint32_t* bits, int32_t words, int32_t h, int32_t x0, int32_t x1) {
  int32_t inked = 0, widest = 0, lo_first = x1, hi_first = x0, lo_last = x1, hi_last = x0;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = bits + y * words;
    const int32_t runs = cls_row_runs(row, x0, x1);
    if (runs > 1) return 0;
    if (runs == 0) continue;
    ++inked;
    int32_t first = x0, last = x1 - 1;
    while (!glyph_bits::get_pixel(row, first)) ++first;
    while (!glyph_bits::get_pixel(row, last)) --last;
    widest = std::max(widest, last - first + 1);
    lo_first = std::min(lo_first, first), hi_first = std::max(hi_first, first);
    lo_last = std::min(lo_last, last), hi_last = std::max(hi_last, last);
  }
  if (4 * inked < 3 * h || hi_first - lo_first > 1 || hi_last - lo_last > 1) return 0;
  return widest;
}

// The glyph without the specks in the gap between its strokes: lone pixels (no ink above,
// below or beside them) alone in their column, neither the first nor the last. Worn print
// leaves such specks between a quote's strokes, joining their columns; a chain of lone pixels
// is a thinned diagonal stroke (an и's), and a speck over or under a stroke stays with it.
std::vector<uint32_t> without_gap_specks(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  auto ink = [&](int32_t y, int32_t x) {
    return y >= 0 && y < h && x >= 0 && x < w && glyph_bits::get_pixel(bits + y * words, x);
  };
  auto lone = [&](int32_t y, int32_t x) {
    return ink(y, x) && !ink(y - 1, x) && !ink(y + 1, x) && !ink(y, x - 1) && !ink(y, x + 1);
  };
  std::vector<uint32_t> out(bits, bits + static_cast<size_t>(h * words));
  // The glyph's edge columns hold ink; a speck there stands beside the strokes, not between.
  for (int32_t x = 1; x + 1 < w; ++x) {
    int32_t inked = 0, at = -1;
    for (int32_t y = 0; y < h; ++y)
      if (ink(y, x)) ++inked, at = y;
    if (inked != 1 || !lone(at, x)) continue;
    if (lone(at - 1, x - 1) || lone(at - 1, x + 1) || lone(at + 1, x - 1) || lone(at + 1, x + 1)) continue;
    out[static_cast<size_t>(at * words + (x >> 5))] &= ~glyph_bits::pixel_bit(x);
  }
  return out;
}

bool two_bars(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  // Runs of inked columns: exactly two, a blank column or more between them.
  int32_t start[3] = {}, end[3] = {}, runs = 0;
  bool was = false;
  for (int32_t x = 0; x < w; ++x) {
    bool on = false;
    for (int32_t y = 0; y < h && !on; ++y) on = glyph_bits::get_pixel(bits + y * words, x);
    if (on && !was) {
      if (runs == 2) return false;
      start[runs] = x;
    }
    if (!on && was) end[runs++] = x;
    was = on;
  }
  if (was) {
    if (runs == 2) return false;
    end[runs++] = w;
  }
  if (runs != 2) return false;
  const int32_t a = bar_width(bits, words, h, start[0], end[0]), b = bar_width(bits, words, h, start[1], end[1]);
  if (a == 0 || b == 0 || std::max(a, b) > 2 * std::min(a, b) + 1) return false;
  // The quote's strokes stand close; the stems of a letter whose joins wore away (n, u, н,
  // the sides of an o) stand a counter's width apart.
  return start[1] - end[0] <= std::max(a, b) + 1;
}

}  // namespace

void cls_settle_quote_tie(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 3 || w < 3 || w > kClsMaxWidth || h > 2 * w || r->count < 1 ||
      cls_single_code(r, 0) == '"')
    return;
  UCOD probe[2] = {'"', 0};
  if (cs_map_to_char_filter(probe) != 1 || probe[0] != '"') return;
  if (!two_bars(without_gap_specks(bits, h, w).data(), h, w)) return;
  int32_t listed = -1;
  for (int32_t i = 1; i < r->count && listed < 0; ++i)
    if (cls_single_code(r, i) == '"') listed = i;
  if (listed < 0) {
    cls_insert_answer(r, 0, -1, '"', r->score[0], r->style_a[0], r->style_b[0], r->extent[0]);
    return;
  }
  cls_raise_answer(r, listed, 0);
}
