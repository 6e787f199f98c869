#include "engine/classifier/star_tie.h"

#include <vector>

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

// The width of a packed row's ink from its first to its last pixel; false when the row has
// no ink or more than one run.
bool one_run(const uint32_t* row, int32_t w, int32_t* width) {
  if (cls_row_runs(row, 0, w) != 1) return false;
  int32_t first = 0, last = w - 1;
  while (!glyph_bits::get_pixel(row, first)) ++first;
  while (!glyph_bits::get_pixel(row, last)) --last;
  *width = last - first + 1;
  return true;
}

// Whether one end of the glyph shows an asterisk's arms: a row of its quarter holds two runs
// of ink (two arms parting), or its end row is a lone upright arm, one run narrower than a
// quarter of the glyph's width, over a row of that quarter at least three times as wide (the
// arms across), or, at the foot, its end row is one run wider than the row over it (the legs
// spreading). A worn dot's notch or speck parts one end of it at most; a dot's end row narrows
// by a pixel or two a row, not from a spike to its full width.
enum class Arms { kNone, kParting, kSpike, kSpread };
Arms arms_at(const uint32_t* bits, int32_t h, int32_t w, bool top) {
  const int32_t words = glyph_bits::words_for(w);
  const int32_t rows = (h + 3) / 4;
  auto row = [&](int32_t k) { return bits + (top ? k : h - 1 - k) * words; };
  for (int32_t k = 0; k < rows; ++k)
    if (cls_row_runs(row(k), 0, w) >= 2) return Arms::kParting;
  int32_t spike = 0;
  if (!top) {
    int32_t end = 0, over = 0;
    return h >= 2 && one_run(row(0), w, &end) && one_run(row(1), w, &over) && end > over ? Arms::kSpread : Arms::kNone;
  }
  if (!one_run(row(0), w, &spike) || 4 * spike >= w) return Arms::kNone;
  for (int32_t k = 1; k < rows; ++k) {
    int32_t across = 0;
    if (one_run(row(k), w, &across) && across >= 3 * spike) return Arms::kSpike;
  }
  return Arms::kNone;
}

// Whether a blank pixel of the glyph is closed in by ink (4-connected blanks that reach no
// edge): a ring's hole, which a worn degree sign keeps and an asterisk, all arms, has not.
bool has_hole(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  std::vector<uint8_t> open(static_cast<size_t>(h * w), 0);
  std::vector<int32_t> stack;
  auto blank = [&](int32_t y, int32_t x) { return !glyph_bits::get_pixel(bits + y * words, x); };
  auto reach = [&](int32_t y, int32_t x) {
    if (y < 0 || x < 0 || y >= h || x >= w || open[static_cast<size_t>(y * w + x)] || !blank(y, x)) return;
    open[static_cast<size_t>(y * w + x)] = 1;
    stack.push_back(y * w + x);
  };
  for (int32_t x = 0; x < w; ++x) reach(0, x), reach(h - 1, x);
  for (int32_t y = 0; y < h; ++y) reach(y, 0), reach(y, w - 1);
  while (!stack.empty()) {
    const int32_t at = stack.back();
    stack.pop_back();
    const int32_t y = at / w, x = at % w;
    reach(y - 1, x), reach(y + 1, x), reach(y, x - 1), reach(y, x + 1);
  }
  for (int32_t y = 1; y + 1 < h; ++y)
    for (int32_t x = 1; x + 1 < w; ++x)
      if (blank(y, x) && !open[static_cast<size_t>(y * w + x)]) return true;
  return false;
}

// Whether both ends of the glyph show arms. A spike may be a speck on a ring (a worn degree
// sign): an end that shows only a spike needs a glyph without a hole.
bool arms_part(const uint32_t* bits, int32_t h, int32_t w) {
  const Arms top = arms_at(bits, h, w, true), bottom = arms_at(bits, h, w, false);
  if (top == Arms::kNone || bottom == Arms::kNone) return false;
  return (top == Arms::kParting && bottom == Arms::kParting) || !has_hole(bits, h, w);
}

// Whether the glyph's top inked row holds exactly two runs of ink with `kStarArmsApart` blank
// pixels or more between them: the tips of two arms, where a worn dot's notch is a pixel wide.
bool arms_apart_at_top(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = 0, foot = 0;
  if (!glyph_bits::inked_rows(bits, h, words, &top, &foot)) return false;
  const uint32_t* row = bits + top * words;
  if (cls_row_runs(row, 0, w) != 2) return false;
  int32_t x = 0;
  while (!glyph_bits::get_pixel(row, x)) ++x;
  while (glyph_bits::get_pixel(row, x)) ++x;
  int32_t gap = 0;
  for (; !glyph_bits::get_pixel(row, x); ++x) ++gap;
  return gap >= kStarArmsApart;
}

// Whether the foot of the glyph shows an asterisk's legs astride its middle: a row of the bottom
// quarter of the inked rows holds exactly two runs of ink, one ending left of the middle
// column(s), the other starting right of them. A plus sign's stem runs through the middle to
// its foot; a speck beside it leaves the stem's run on the middle.
bool legs_astride(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = 0, foot = 0;
  if (!glyph_bits::inked_rows(bits, h, words, &top, &foot)) return false;
  const int32_t mid0 = (w - 1) / 2, mid1 = w / 2;
  for (int32_t y = foot; y > foot - (foot - top + 4) / 4; --y) {
    const uint32_t* row = bits + y * words;
    if (cls_row_runs(row, 0, w) != 2) continue;
    int32_t x = 0;
    while (!glyph_bits::get_pixel(row, x)) ++x;
    while (glyph_bits::get_pixel(row, x)) ++x;
    const int32_t left_end = x - 1;
    while (!glyph_bits::get_pixel(row, x)) ++x;
    if (left_end < mid0 && x > mid1) return true;
  }
  return false;
}

}  // namespace

void cls_settle_star_tie(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 5 || w < 5 || w > kClsMaxWidth || r->count < 2) return;
  const UCOD read = cls_single_code(r, 0);
  if (read != '.' && read != '+') return;
  int32_t star = -1;
  for (int32_t i = 1; i < r->count && r->score[i] <= r->score[0] + kStarTie && star < 0; ++i)
    if (cls_single_code(r, i) == '*') star = i;
  if (star < 0) return;
  const bool arms = read == '.' ? arms_part(bits, h, w) || arms_apart_at_top(bits, h, w) : legs_astride(bits, h, w);
  if (arms) cls_raise_answer(r, star, 0);
}
