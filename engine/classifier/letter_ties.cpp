#include "engine/classifier/letter_ties.h"

#include <algorithm>

#include "engine/classifier/classify.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/star_tie.h"

namespace {

using glyph_bits::ink;

// First and last inked columns of row y within [x0, x1); false for a row without ink there.
bool row_span(const uint32_t* bits, int32_t words, int32_t y, int32_t x0, int32_t x1, int32_t* first, int32_t* last) {
  int32_t a = x0;
  while (a < x1 && !ink(bits, words, y, a)) ++a;
  if (a == x1) return false;
  int32_t b = x1 - 1;
  while (!ink(bits, words, y, b)) --b;
  *first = a;
  *last = b;
  return true;
}

// Rightmost run of ink in row y: [*start, *end]; false for a blank row.
bool last_run(const uint32_t* bits, int32_t words, int32_t w, int32_t y, int32_t* start, int32_t* end) {
  int32_t x = w - 1;
  while (x >= 0 && !ink(bits, words, y, x)) --x;
  if (x < 0) return false;
  *end = x;
  while (x > 0 && ink(bits, words, y, x - 1)) --x;
  *start = x;
  return true;
}

// Whether the glyph has ink and no blank row parts it.
bool one_band(const uint32_t* bits, int32_t words, int32_t h, int32_t w) {
  int32_t top = 0, bottom = 0, a = 0, b = 0;
  if (!glyph_bits::inked_rows(bits, h, words, &top, &bottom)) return false;
  for (int32_t y = top; y <= bottom; ++y)
    if (!row_span(bits, words, y, 0, w, &a, &b)) return false;
  return true;
}

// Whether the inked columns form exactly two runs (the bars): [starts[i], ends[i]).
bool two_bars(const uint32_t* bits, int32_t words, int32_t h, int32_t w, int32_t starts[2], int32_t ends[2]) {
  int32_t runs = 0;
  bool was = false;
  for (int32_t x = 0; x <= w; ++x) {
    bool on = false;
    for (int32_t y = 0; x < w && y < h && !on; ++y) on = ink(bits, words, y, x);
    if (on && !was) {
      if (runs == 2) return false;
      starts[runs] = x;
    }
    if (!on && was) ends[runs++] = x;
    was = on;
  }
  return runs == 2;
}

using Test = bool (*)(const uint32_t*, int32_t, int32_t);

struct LetterPair {
  UCOD read, letter;
  Test shows;
  int32_t tie = kLetterTie;
};

constexpr UCOD kTCaron = 0x164;  // Ť

constexpr UCOD kOrdinalO = 0xBA;  // º

const LetterPair kPairs[] = {
    {'"', 'n', cls_has_shoulder},      {'b', 'h', cls_has_open_foot},     {']', 'J', cls_has_hook_left},
    {'|', 'J', cls_has_hook_left},     {'q', 'g', cls_has_tail_left},     {'1', 't', cls_has_foot_right},
    {'[', 't', cls_has_foot_right},    {kOrdinalO, 'q', cls_has_tail_right}, {kTCaron, 't', cls_has_stem_through},
    {'h', 'b', cls_has_bowl_foot},     {'"', 'H', cls_has_serif_feet},    {'\\', 'N', cls_has_corner_stems, kLetterTieWide},
    {'H', 'B', cls_has_waist},         {'E', 'F', cls_has_open_base, kLetterTieWide},
    {'0', 'n', cls_has_straight_stem},
};

}  // namespace

bool cls_has_shoulder(const uint32_t* bits, int32_t h, int32_t w) {
  if (!bits || h < 8 || w < 4 || w > kClsMaxWidth) return false;
  const int32_t words = glyph_bits::words_for(w);
  int32_t starts[2] = {}, ends[2] = {};
  if (!two_bars(bits, words, h, w, starts, ends)) return false;
  // The right bar's body: its columns over the middle third of the rows, each a single run.
  const int32_t x0 = starts[1], x1 = ends[1];
  int32_t body_first = x1, body_last = x0 - 1;
  for (int32_t y = h / 3; y < h - h / 3; ++y) {
    int32_t a = 0, b = 0;
    if (!row_span(bits, words, y, x0, x1, &a, &b) || cls_row_runs(bits + y * words, x0, x1) != 1) return false;
    body_first = std::min(body_first, a);
    body_last = std::max(body_last, b);
  }
  if (body_first > body_last) return false;
  // Its top rows: the shoulder reaches left, a wedge's or a slanted stroke's head right.
  const int32_t top = std::max<int32_t>(2, h / 5);
  bool left = false;
  for (int32_t y = 0; y < top; ++y) {
    int32_t a = 0, b = 0;
    if (!row_span(bits, words, y, x0, x1, &a, &b)) continue;
    if (b > body_last) return false;
    left = left || a < body_first;
  }
  if (!left) return false;
  // Its foot keeps the stem's width (a serif widens it); a quote's stroke tapers there.
  int32_t widest = 0;
  for (int32_t y = h / 3; y < h - h / 3; ++y) {
    int32_t a = 0, b = 0;
    row_span(bits, words, y, x0, x1, &a, &b);
    widest = std::max(widest, b - a + 1);
  }
  int32_t foot = h - 1, a = 0, b = 0;
  while (foot > 0 && !row_span(bits, words, foot, x0, x1, &a, &b)) --foot;
  return b - a + 1 >= widest;
}

bool cls_has_open_foot(const uint32_t* bits, int32_t h, int32_t w) {
  if (!bits || h < 4 || w < 4 || w > kClsMaxWidth) return false;
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = 0, bottom = 0;
  if (!glyph_bits::inked_rows(bits, h, words, &top, &bottom) || bottom - top < 3) return false;
  for (int32_t y = bottom; y > bottom - 2; --y) {
    int32_t start = 0, end = 0;
    if (cls_row_runs(bits + y * words, 0, w) < 2 || !last_run(bits, words, w, y, &start, &end) || end < w - 1)
      return false;
  }
  return true;
}

bool cls_has_tail_left(const uint32_t* bits, int32_t h, int32_t w) {
  if (!bits || h < 8 || w < 3 || w > kClsMaxWidth) return false;
  const int32_t words = glyph_bits::words_for(w);
  int32_t s0 = 0, s1 = 0;
  if (!last_run(bits, words, w, h / 2, &s0, &s1)) return false;
  const int32_t quarter = (h + 3) / 4;
  bool hook = false;
  for (int32_t y = h - quarter; y < h; ++y) {
    int32_t a = 0, b = 0;
    if (!row_span(bits, words, y, 0, w, &a, &b)) continue;
    if (b > s1 + 1) return false;
    hook = hook || a <= s0 - 2;
  }
  return hook;
}

bool cls_has_hook_left(const uint32_t* bits, int32_t h, int32_t w) {
  if (!cls_has_tail_left(bits, h, w)) return false;
  const int32_t words = glyph_bits::words_for(w);
  int32_t s0 = 0, s1 = 0;
  last_run(bits, words, w, h / 2, &s0, &s1);
  const int32_t quarter = (h + 3) / 4;
  // The head: one run per row, reaching no further left than a pixel past the stem and no
  // wider than it and a serif (a slanted bracket's bar starts right of the stem's middle
  // column, so it is measured by its width too).
  for (int32_t y = 0; y < quarter; ++y) {
    int32_t a = 0, b = 0;
    if (!row_span(bits, words, y, 0, w, &a, &b)) continue;
    if (cls_row_runs(bits + y * words, 0, w) > 1 || a < s0 - 1 || b - a > s1 - s0 + 2) return false;
  }
  return true;
}

bool cls_has_foot_right(const uint32_t* bits, int32_t h, int32_t w) {
  if (!bits || h < 8 || w < 3 || w > kClsMaxWidth) return false;
  const int32_t words = glyph_bits::words_for(w);
  int32_t s0 = 0, s1 = 0, a = 0, b = 0;
  const int32_t mid = h / 2;
  if (!row_span(bits, words, mid, 0, w, &a, &b) || cls_row_runs(bits + mid * words, 0, w) != 1) return false;
  s0 = a, s1 = b;
  const int32_t quarter = (h + 3) / 4;
  bool right = false;
  for (int32_t y = h - quarter; y < h; ++y) {
    if (!row_span(bits, words, y, 0, w, &a, &b)) continue;
    if (a < s0) return false;
    right = right || b > s1;
  }
  if (!right) return false;
  // The lowest row lifts off the stem's left side: a curl turns away from it, where a 1
  // worn to the right half of its foot serif still stands on the stem.
  int32_t foot = h - 1;
  while (foot > mid && !row_span(bits, words, foot, 0, w, &a, &b)) --foot;
  if (a <= s0) return false;
  // The head stays on the stem: a bracket's bar runs right there too.
  for (int32_t y = 0; y < quarter; ++y)
    if (row_span(bits, words, y, 0, w, &a, &b) && b > s1 + 1) return false;
  return true;
}

bool cls_has_tail_right(const uint32_t* bits, int32_t h, int32_t w) {
  if (!bits || h < 8 || w < 4 || w > kClsMaxWidth) return false;
  const int32_t words = glyph_bits::words_for(w);
  if (!one_band(bits, words, h, w)) return false;
  const int32_t quarter = (h + 3) / 4;
  for (int32_t y = h - quarter; y < h; ++y) {
    int32_t a = 0, b = 0;
    if (row_span(bits, words, y, 0, w, &a, &b) && 2 * a < w) return false;
  }
  return true;
}

bool cls_has_bowl_foot(const uint32_t* bits, int32_t h, int32_t w) {
  if (!bits || h < 8 || w < 4 || w > kClsMaxWidth) return false;
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = 0, bottom = 0;
  if (!glyph_bits::inked_rows(bits, h, words, &top, &bottom)) return false;
  // How far the right stroke reaches from the row's first ink (a slant moves both alike);
  // -1 for a row of one run.
  auto reach = [&](int32_t y) {
    int32_t f = 0, l = 0, s = 0, e = 0;
    if (cls_row_runs(bits + y * words, 0, w) < 2 || !row_span(bits, words, y, 0, w, &f, &l)) return -1;
    last_run(bits, words, w, y, &s, &e);
    return e - f;
  };
  // The right stroke's lowest row: the last one holding two runs or more.
  int32_t y = bottom;
  while (y > top && reach(y) < 0) --y;
  const int32_t mid = top + (bottom - top) / 2;
  if (y - 2 <= mid) return false;
  int32_t widest = -1;
  for (int32_t r = mid; r <= y; ++r) widest = std::max(widest, reach(r));
  // Its two lowest rows fall two pixels or more short of the widest, and it steps back out
  // going up.
  const int32_t r0 = reach(y), r1 = reach(y - 1), r2 = reach(y - 2);
  return r0 >= 0 && r1 >= r0 && r2 >= r1 && r1 <= widest - 2;
}

bool cls_has_serif_feet(const uint32_t* bits, int32_t h, int32_t w) {
  if (!bits || h < 8 || w < 5 || w > kClsMaxWidth) return false;
  const int32_t words = glyph_bits::words_for(w);
  int32_t starts[2] = {}, ends[2] = {}, top = 0, bottom = 0;
  if (!two_bars(bits, words, h, w, starts, ends) || !glyph_bits::inked_rows(bits, h, words, &top, &bottom)) return false;
  const int32_t third = (bottom - top + 1) / 3;
  for (int32_t i = 0; i < 2; ++i) {
    // The bar's narrowest row over the middle third, and the wider of its two lowest rows.
    int32_t narrow = w, foot = 0;
    for (int32_t y = top; y <= bottom; ++y) {
      int32_t a = 0, b = 0;
      if (!row_span(bits, words, y, starts[i], ends[i], &a, &b)) return false;
      if (y >= top + third && y <= bottom - third) narrow = std::min(narrow, b - a + 1);
      if (y >= bottom - 1) foot = std::max(foot, b - a + 1);
    }
    if (foot <= narrow) return false;
  }
  return true;
}

bool cls_has_corner_stems(const uint32_t* bits, int32_t h, int32_t w) {
  if (!bits || h < 8 || w < 6 || w > kClsMaxWidth || 2 * w < h) return false;
  const int32_t words = glyph_bits::words_for(w);
  const int32_t quarter = (h + 3) / 4;
  bool top_right = false, bottom_left = false;
  for (int32_t y = 0; y < quarter; ++y) {
    int32_t start = 0, end = 0;
    top_right = top_right || (cls_row_runs(bits + y * words, 0, w) >= 2 && last_run(bits, words, w, y, &start, &end) &&
                              end == w - 1);
  }
  for (int32_t y = h - quarter; y < h; ++y) {
    int32_t a = 0, b = 0;
    bottom_left = bottom_left ||
                  (cls_row_runs(bits + y * words, 0, w) >= 2 && row_span(bits, words, y, 0, w, &a, &b) && a <= 1);
  }
  return top_right && bottom_left;
}

bool cls_has_waist(const uint32_t* bits, int32_t h, int32_t w) {
  if (!bits || h < 12 || w < 6 || w > kClsMaxWidth) return false;
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = 0, bottom = 0;
  if (!glyph_bits::inked_rows(bits, h, words, &top, &bottom)) return false;
  // How far a row's ink reaches from its first pixel (a slant moves both ends alike).
  auto reach = [&](int32_t y) {
    int32_t a = 0, b = 0;
    return row_span(bits, words, y, 0, w, &a, &b) ? b - a : -1;
  };
  const int32_t n = bottom - top + 1;
  const int32_t upper = top + n / 8, waist = top + 3 * n / 8, lower = top + 5 * n / 8, foot = bottom - n / 8;
  int32_t up = -1, narrow = w, low = -1;
  for (int32_t y = upper; y < waist; ++y) up = std::max(up, reach(y));
  for (int32_t y = waist; y <= lower; ++y) narrow = std::min(narrow, reach(y));
  for (int32_t y = lower + 1; y <= foot; ++y) low = std::max(low, reach(y));
  return narrow >= 0 && up >= narrow + 2 && low >= narrow + 2;
}

bool cls_has_open_base(const uint32_t* bits, int32_t h, int32_t w) {
  if (!bits || h < 8 || w < 6 || w > kClsMaxWidth) return false;
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = 0, bottom = 0, a = 0, b = 0;
  if (!glyph_bits::inked_rows(bits, h, words, &top, &bottom)) return false;
  // The top arm reaches the right quarter; the two lowest rows end short of the middle.
  if (!row_span(bits, words, top, 0, w, &a, &b) || 4 * b < 3 * (w - 1)) return false;
  for (int32_t y = bottom; y > bottom - 2; --y)
    if (!row_span(bits, words, y, 0, w, &a, &b) || 2 * b >= w) return false;
  return true;
}

bool cls_has_straight_stem(const uint32_t* bits, int32_t h, int32_t w) {
  if (!bits || h < 8 || w < 5 || w > kClsMaxWidth) return false;
  const int32_t words = glyph_bits::words_for(w);
  int32_t starts[2] = {}, ends[2] = {};
  if (!two_bars(bits, words, h, w, starts, ends)) return false;
  // The left bar's first and last inked rows start within a pixel of its leftmost column.
  int32_t first = -1, last = -1, left = w, a = 0, b = 0;
  for (int32_t y = 0; y < h; ++y) {
    if (!row_span(bits, words, y, starts[0], ends[0], &a, &b)) continue;
    if (first < 0) first = y;
    last = y;
    left = std::min(left, a);
  }
  if (first < 0 || last - first < h / 2) return false;
  row_span(bits, words, first, starts[0], ends[0], &a, &b);
  if (a > left + 1) return false;
  row_span(bits, words, last, starts[0], ends[0], &a, &b);
  return a <= left + 1;
}

bool cls_has_stem_through(const uint32_t* bits, int32_t h, int32_t w) {
  if (!bits || h <= 0 || w <= 0 || w > kClsMaxWidth) return false;
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = 0, bottom = 0;
  if (!glyph_bits::inked_rows(bits, h, words, &top, &bottom)) return false;
  // The bar: the first of the widest rows.
  int32_t bar = top, widest = -1;
  for (int32_t y = top; y <= bottom; ++y) {
    int32_t a = 0, b = 0;
    if (!row_span(bits, words, y, 0, w, &a, &b)) return false;  // a blank row parts a mark
    if (b - a > widest) widest = b - a, bar = y;
  }
  if (bar - top < 2) return false;
  int32_t a = 0, b = 0;
  row_span(bits, words, bar - 1, 0, w, &a, &b);
  const int32_t neck = b - a + 1;
  // Above it a stem: one run per row, none wider than the row on the bar by more than a
  // pixel (a caron's arms part, or widen towards its top where print thickened them).
  for (int32_t y = top; y < bar; ++y) {
    row_span(bits, words, y, 0, w, &a, &b);
    if (cls_row_runs(bits + y * words, 0, w) != 1 || b - a + 1 > neck + 1) return false;
  }
  return true;
}

void cls_settle_letter_ties(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h <= 0 || w <= 0 || w > kClsMaxWidth || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  for (const LetterPair& p : kPairs) {
    if (p.read != first) continue;
    int32_t listed = -1;
    for (int32_t i = 1; i < r->count && r->score[i] <= r->score[0] + p.tie && listed < 0; ++i)
      if (cls_single_code(r, i) == p.letter) listed = i;
    if (listed < 0 || !p.shows(bits, h, w)) continue;
    cls_raise_answer(r, listed, 0);
    return;
  }
}
