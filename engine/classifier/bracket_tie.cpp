#include "engine/classifier/bracket_tie.h"

#include <algorithm>
#include <vector>

#include "engine/classifier/classify.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"

namespace {

// In pixels past the stem's fitted edge: each end's arm reaches `kArmReach` at least and one
// of them `kArmClear` (a flared stem, as a sans l or I, swells by a pixel at most); the ink
// past the other edge stays within `kArmStray` at both ends.
constexpr double kArmReach = 1.0;
constexpr double kArmClear = 1.5;
constexpr double kArmStray = 0.5;
// On a glyph read as a slash, an arm reaching this far past the edge at one end settles the
// side alone: a slanted bracket's foot arm merges with the stem's slope. A bar read with one
// arm may be a letter (a 1's flag, a г's arm), so it needs both.
constexpr double kArmLone = 2.5;
// Arms this long at both ends tell a bracket from a capital I as well: an I's serifs stand to
// both sides. The top arm's corner may smear up to `kArmFirmStray` past the other edge; the foot
// keeps `kArmStray`.
constexpr double kArmFirm = 1.5;
constexpr double kArmFirmStray = 1.0;

// The glyph's ink as one byte a pixel: the packed bits, and with a grey image its pixels darker than
// `kBracketArmGrey` as well.
std::vector<uint8_t> ink_of(const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  std::vector<uint8_t> ink(static_cast<size_t>(h * w), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t at = static_cast<size_t>(y * w + x);
      ink[at] = glyph_bits::get_pixel(bits + y * words, x) || (grey && grey[at] < kBracketArmGrey);
    }
  return ink;
}

struct Line {
  double at_mean = 0, slope = 0, y_mean = 0;
  double at(int32_t y) const { return at_mean + slope * (y - y_mean); }
};

// The least-squares line x = f(y) through the points.
Line fit(const std::vector<int32_t>& ys, const std::vector<int32_t>& xs) {
  Line line;
  const double n = static_cast<double>(ys.size());
  for (size_t i = 0; i < ys.size(); ++i) line.y_mean += ys[i] / n, line.at_mean += xs[i] / n;
  double vy = 0, cov = 0;
  for (size_t i = 0; i < ys.size(); ++i) {
    vy += (ys[i] - line.y_mean) * (ys[i] - line.y_mean);
    cov += (ys[i] - line.y_mean) * (xs[i] - line.at_mean);
  }
  line.slope = vy > 0 ? cov / vy : 0;
  return line;
}

// How far the ink touching the stem reaches past its left and right edges in rows [y0, y1).
struct Reach {
  double left = 0, right = 0;
};
Reach reach(const std::vector<uint8_t>& ink, int32_t w, const Line& left, const Line& right, int32_t y0, int32_t y1) {
  Reach r;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* row = ink.data() + static_cast<size_t>(y * w);
    const double l = left.at(y), rt = right.at(y);
    for (int32_t x = 0; x < w;) {
      if (!row[x]) {
        ++x;
        continue;
      }
      const int32_t a = x;
      while (x < w && row[x]) ++x;
      const int32_t c = x - 1;
      if (c >= l - 1 && a <= rt + 1) r.left = std::max(r.left, l - a), r.right = std::max(r.right, c - rt);
    }
  }
  return r;
}

// The stem's edges: the straight lines fitted through the left and right ends of the rows of
// one run in the glyph's middle half; false when fewer than a quarter of the rows (three at
// least) hold one run.
bool stem_edges(const std::vector<uint8_t>& ink, int32_t h, int32_t w, Line* left, Line* right) {
  std::vector<int32_t> ys, lefts, rights;
  for (int32_t y = h / 4; y < h - h / 4; ++y) {
    const uint8_t* row = ink.data() + static_cast<size_t>(y * w);
    int32_t runs = 0, a = 0, c = 0;
    for (int32_t x = 0; x < w; ++x) {
      if (row[x] && (x == 0 || !row[x - 1])) ++runs, a = x;
      if (row[x]) c = x;
    }
    if (runs != 1) continue;
    ys.push_back(y), lefts.push_back(a), rights.push_back(c);
  }
  if (static_cast<int32_t>(ys.size()) < std::max(3, h / 4)) return false;
  *left = fit(ys, lefts);
  *right = fit(ys, rights);
  return true;
}

// Rows of the top and the foot band where the arms are looked for.
int32_t arm_band(int32_t h) { return std::max(2, (h + 5) / 6); }

// How far the ink of the top and of the foot band reaches past the stem's edges (`left` its
// fitted left edge); false when the glyph has no stem to fit.
bool end_reaches(const std::vector<uint8_t>& ink, int32_t h, int32_t w, Reach* top, Reach* foot, Line* left) {
  Line right;
  if (!stem_edges(ink, h, w, left, &right)) return false;
  const int32_t band = arm_band(h);
  *top = reach(ink, w, *left, right, 0, band);
  *foot = reach(ink, w, *left, right, h - band, h);
  return true;
}

// '[' when the arms stand out to the right at both ends, ']' to the left, else 0; `slash`: the
// glyph was read as a slash, where one long arm will do.
UCOD arms_side(const std::vector<uint8_t>& ink, int32_t h, int32_t w, bool slash) {
  Line left;
  Reach top, foot;
  if (!end_reaches(ink, h, w, &top, &foot, &left)) return 0;
  // A lone arm counts only on ink unbroken from top to foot: an accent stands apart.
  bool lone = slash;
  for (int32_t y = 0; y < h && lone; ++y)
    lone = std::find(ink.begin() + y * w, ink.begin() + (y + 1) * w, 1) != ink.begin() + (y + 1) * w;
  auto arms = [lone](double top_out, double foot_out, double top_in, double foot_in) {
    if (std::max(top_in, foot_in) > kArmStray) return false;
    if (lone && std::max(top_out, foot_out) >= kArmLone) return true;
    return std::min(top_out, foot_out) >= kArmReach && std::max(top_out, foot_out) >= kArmClear;
  };
  if (arms(top.right, foot.right, top.left, foot.left)) return '[';
  if (arms(top.left, foot.left, top.right, foot.right)) return ']';
  return 0;
}

// '[' when both arms stand out `kArmFirm` or more to the right of the stem (the top one no more
// than `kArmFirmStray` past its left edge, the foot one `kArmStray`), ']' to the left, else 0.
UCOD firm_arms_side(const std::vector<uint8_t>& ink, int32_t h, int32_t w) {
  Line left;
  Reach top, foot;
  if (!end_reaches(ink, h, w, &top, &foot, &left)) return 0;
  auto arms = [](double top_out, double foot_out, double top_in, double foot_in) {
    return std::min(top_out, foot_out) >= kArmFirm && top_in <= kArmFirmStray && foot_in <= kArmStray;
  };
  if (arms(top.right, foot.right, top.left, foot.left)) return '[';
  if (arms(top.left, foot.left, top.right, foot.right)) return ']';
  return 0;
}

}  // namespace

void cls_settle_bracket_tie(const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 12 || w < 3 || w > kClsMaxWidth || h < 2 * w || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  const bool bar = first == '|' || first == '/';
  if (!bar && first != 'I' && first != 921 && first != 1030) return;
  int32_t listed[2] = {-1, -1};  // '[' and ']'
  for (int32_t i = 1; i < r->count && r->score[i] <= r->score[0] + kBracketTie; ++i) {
    const UCOD c = cls_single_code(r, i);
    if (c == '[' && listed[0] < 0) listed[0] = i;
    if (c == ']' && listed[1] < 0) listed[1] = i;
  }
  if (listed[0] < 0 && listed[1] < 0) return;
  UCOD side = bar ? arms_side(ink_of(grey, bits, h, w), h, w, first == '/') : 0;
  if (side == 0) side = firm_arms_side(ink_of(nullptr, bits, h, w), h, w);
  if (side == 0) return;
  const int32_t at = listed[side == ']'];
  if (at < 0) return;
  UCOD probe[2] = {side, 0};
  if (cs_map_to_char_filter(probe) != 1 || probe[0] != side) return;
  cls_raise_answer(r, at, 0);
}

void cls_offer_square_bracket(GlyphResult* r) {
  if (!cls_mark_ties_on() || r->count < 4) return;
  const UCOD first = cls_single_code(r, 0);
  const UCOD square = first == '(' || first == '{' ? '[' : first == ')' || first == '}' ? ']' : 0;
  const UCOD third = cls_single_code(r, 2);
  if (square == 0 || (third != '|' && third != '/')) return;
  for (int32_t i = 1; i < r->count; ++i) {
    if (cls_single_code(r, i) != square) continue;
    if (i < 3 || r->score[i] > r->score[2] + kSquareThirdTie) return;
    cls_raise_answer(r, i, 2);
    return;
  }
}

namespace {

// The mean of `edge` over rows [h * from / 100, h * to / 100) (one row at least) that hold ink;
// false when none does.
bool band_mean(const std::vector<int32_t>& edge, int32_t h, int32_t from, int32_t to, double* mean) {
  const int32_t y0 = h * from / 100, y1 = std::max(h * to / 100, y0 + 1);
  int32_t n = 0, sum = 0;
  for (int32_t y = y0; y < y1 && y < h; ++y)
    if (edge[static_cast<size_t>(y)] >= 0) ++n, sum += edge[static_cast<size_t>(y)];
  if (n == 0) return false;
  *mean = static_cast<double>(sum) / n;
  return true;
}

// The first answer after the first that reads `code`, listed within `tie` of the first's score;
// -1 when none does.
int32_t listed_within(const GlyphResult* r, UCOD code, int32_t tie) {
  for (int32_t i = 1; i < r->count && r->score[i] <= r->score[0] + tie; ++i)
    if (cls_single_code(r, i) == code) return i;
  return -1;
}

}  // namespace

void cls_settle_round_bracket(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 10 || w < 2 || w > kClsMaxWidth || h < 2 * w || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  const UCOD round = first == '{' ? '(' : first == '}' ? ')' : 0;
  if (round == 0) return;
  const int32_t at = listed_within(r, round, kRoundBracketTie);
  if (at < 0) return;
  // Each row's outer and inner edge, as distances from the side the bracket opens away from
  // (the left for an opening one); -1 on a blank row. `width`: the row's ink.
  const int32_t words = glyph_bits::words_for(w);
  const size_t rows = static_cast<size_t>(h);
  std::vector<int32_t> outer(rows, -1), inner(rows, -1), width(rows, 0);
  std::vector<int32_t> inked;
  for (int32_t y = 0; y < h; ++y) {
    int32_t lo = -1, hi = -1, n = 0;
    for (int32_t x = 0; x < w; ++x)
      if (glyph_bits::get_pixel(bits + y * words, x)) {
        if (lo < 0) lo = x;
        hi = x, ++n;
      }
    if (n == 0) continue;
    inked.push_back(y);
    width[static_cast<size_t>(y)] = n;
    outer[static_cast<size_t>(y)] = round == '(' ? lo : w - 1 - hi;
    inner[static_cast<size_t>(y)] = round == '(' ? hi : w - 1 - lo;
  }
  if (inked.size() < 4) return;
  auto at_row = [&](size_t i) { return width[static_cast<size_t>(inked[i])]; };
  const size_t last = inked.size() - 1;
  if (std::max(at_row(0), at_row(1)) + std::max(at_row(last), at_row(last - 1)) > 4) return;
  double bend = 0;
  for (const std::vector<int32_t>* edge : {&outer, &inner}) {
    double top = 0, upper = 0, lower = 0, foot = 0;
    if (!band_mean(*edge, h, 8, 20, &top) || !band_mean(*edge, h, 30, 42, &upper) ||
        !band_mean(*edge, h, 58, 70, &lower) || !band_mean(*edge, h, 80, 92, &foot))
      return;
    bend += (top - upper) + (foot - lower);
  }
  if (bend * 100 < 18.0 * h) return;
  cls_raise_answer(r, at, 0);
}

void cls_settle_flat_bracket(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 16 || w < 2 || w > kClsMaxWidth || h < 2 * w || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  const UCOD square = first == '(' || first == '{' ? '[' : first == ')' || first == '}' ? ']' : 0;
  if (square == 0) return;
  const int32_t at = listed_within(r, square, kFlatBracketTie);
  if (at < 0) return;
  // Each row's outer edge as a distance from the glyph's outer side (specks left out); -1 on a
  // blank row.
  const int32_t words = glyph_bits::words_for(w);
  auto ink = [&](int32_t y, int32_t x) {
    return y >= 0 && y < h && x >= 0 && x < w && glyph_bits::get_pixel(bits + y * words, x);
  };
  auto speck = [&](int32_t y, int32_t x) {
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx)
        if ((dy != 0 || dx != 0) && ink(y + dy, x + dx)) return false;
    return true;
  };
  std::vector<int32_t> outer(static_cast<size_t>(h), -1);
  int32_t outermost = w;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t at_x = square == '[' ? x : w - 1 - x;
      if (ink(y, at_x) && !speck(y, at_x)) {
        outer[static_cast<size_t>(y)] = x;
        break;
      }
    }
    if (outer[static_cast<size_t>(y)] >= 0) outermost = std::min(outermost, outer[static_cast<size_t>(y)]);
  }
  int32_t run = 0, longest = 0;
  for (int32_t y = 0; y < h; ++y) {
    run = outer[static_cast<size_t>(y)] == outermost ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  if (10 * longest < 7 * h) return;
  cls_raise_answer(r, at, 0);
}

namespace {

// The first and last inked column of row y; false on a blank row.
bool row_extent(const uint32_t* bits, int32_t words, int32_t w, int32_t y, int32_t* lo, int32_t* hi) {
  *lo = -1;
  for (int32_t x = 0; x < w; ++x)
    if (glyph_bits::get_pixel(bits + y * words, x)) {
      if (*lo < 0) *lo = x;
      *hi = x;
    }
  return *lo >= 0;
}

}  // namespace

void cls_settle_split_bracket(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 12 || w < 2 || w > kClsMaxWidth || 2 * h < 7 * w || r->count < 1) return;
  const UCOD first = cls_single_code(r, 0);
  if (first == 0 || cs_base_letter(first) == 0) return;
  const int32_t words = glyph_bits::words_for(w);
  int32_t y0 = 0, y1 = 0;
  if (!glyph_bits::inked_rows(bits, h, words, &y0, &y1)) return;
  const int32_t inked = y1 - y0 + 1;
  // The one gap of blank rows between y0 and y1: [g0, g1).
  int32_t g0 = -1, g1 = -1;
  for (int32_t y = y0; y <= y1; ++y) {
    if (!glyph_bits::row_blank(bits, words, y)) continue;
    if (g0 >= 0 && g1 != y) return;  // a second gap
    if (g0 < 0) g0 = y;
    g1 = y + 1;
  }
  if (g0 < 0 || g1 - g0 > 2) return;
  const int32_t piece = std::min(g0 - y0, y1 - g1 + 1);
  if (piece < 4 || 5 * piece < inked) return;
  int32_t alo = 0, ahi = 0, blo = 0, bhi = 0;
  row_extent(bits, words, w, g0 - 1, &alo, &ahi);
  row_extent(bits, words, w, g1, &blo, &bhi);
  if (alo > bhi + 1 || blo > ahi + 1) return;
  // Twice the middle of the first, the middle and the last row (the row under the gap when
  // the middle one is blank).
  auto mid2 = [&](int32_t y) {
    int32_t lo = 0, hi = 0;
    row_extent(bits, words, w, y, &lo, &hi);
    return lo + hi;
  };
  int32_t ym = (y0 + y1) / 2;
  if (glyph_bits::row_blank(bits, words, ym)) ym = g1;
  const int32_t top = mid2(y0), middle = mid2(ym), foot = mid2(y1);
  const UCOD round = top > middle + 2 && foot > middle + 2 ? '(' : top < middle - 2 && foot < middle - 2 ? ')' : 0;
  if (round == 0) return;
  int32_t both = 0, either = 0;
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const bool a = glyph_bits::get_pixel(bits + y * words, x), b = glyph_bits::get_pixel(bits + (y0 + y1 - y) * words, x);
      both += a && b;
      either += a || b;
    }
  if (10 * both < 7 * either) return;
  UCOD probe[2] = {round, 0};
  if (cs_map_to_char_filter(probe) != 1 || probe[0] != round) return;
  for (int32_t i = 1; i < r->count; ++i)
    if (cls_single_code(r, i) == round) {
      cls_raise_answer(r, i, 0);
      return;
    }
  cls_insert_answer(r, 0, -1, round, r->score[0], r->style_a[0], r->style_b[0], r->extent[0]);
}

void cls_settle_top_arm(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 12 || w < 3 || w > kClsMaxWidth || h < 3 * w || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  if (first != '|' && first != 'I' && first != 921 && first != 1030) return;
  const int32_t at = listed_within(r, '[', kTopArmTie);
  if (at < 0) return;
  const std::vector<uint8_t> ink = ink_of(nullptr, bits, h, w);
  Line left;
  Reach top, foot;
  if (!end_reaches(ink, h, w, &top, &foot, &left)) return;
  if (top.right < kArmLone || top.left > kArmStray || foot.left > kArmStray) return;
  const int32_t y0 = static_cast<int32_t>(std::find(ink.begin(), ink.end(), 1) - ink.begin()) / w;
  if (y0 >= h) return;
  const int32_t x0 = static_cast<int32_t>(std::find(ink.begin() + y0 * w, ink.end(), 1) - ink.begin()) - y0 * w;
  if (x0 > left.at(y0) + 0.5) return;
  UCOD probe[2] = {'[', 0};
  if (cs_map_to_char_filter(probe) != 1 || probe[0] != '[') return;
  cls_raise_answer(r, at, 0);
}

void cls_settle_bulging_stem(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h <= 0 || w <= 0 || w > kClsMaxWidth || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  if (first != 'l' && first != 'I' && first != '1' && first != 0x142) return;
  const int32_t words = glyph_bits::words_for(w);
  std::vector<int32_t> inked;
  for (int32_t y = 0; y < h; ++y)
    if (!glyph_bits::row_blank(bits, words, y)) inked.push_back(y);
  const int32_t n = static_cast<int32_t>(inked.size()), q = std::max(1, n / 4);
  if (n - 2 * q < 1) return;
  // The ink's extent over the outer quarters of the inked rows and over their middle half.
  int32_t out_lo = w, out_hi = -1, mid_lo = w, mid_hi = -1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t y = inked[static_cast<size_t>(i)];
    int32_t lo = 0, hi = w - 1;
    while (!glyph_bits::ink(bits, words, y, lo)) ++lo;
    while (!glyph_bits::ink(bits, words, y, hi)) --hi;
    const bool middle = i >= q && i < n - q;
    (middle ? mid_lo : out_lo) = std::min(middle ? mid_lo : out_lo, lo);
    (middle ? mid_hi : out_hi) = std::max(middle ? mid_hi : out_hi, hi);
  }
  const UCOD round = mid_hi > out_hi && mid_lo >= out_lo ? ')' : mid_lo < out_lo && mid_hi <= out_hi ? '(' : 0;
  if (round == 0) return;
  const int32_t at = listed_within(r, round, kBulgeTie);
  if (at > 0) cls_raise_answer(r, at, 0);
}
