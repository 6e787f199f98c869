#include "engine/classifier/sign_ties.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/classifier/classify.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"
#include "engine/classifier/star_tie.h"

namespace {

// Pixels of ink a speck row holds at most.
constexpr int32_t kSpeck = 2;

bool takes(UCOD code) { return cls_filter_takes(code); }

// The first inked column of a row, and the count and sum of the columns of its ink.
struct RowInk {
  int32_t first = -1, last = -1, count = 0, sum = 0;
  int32_t lean = 0;  // pixels right of the middle column less those left of it
};
RowInk row_ink(const uint32_t* row, int32_t w) {
  RowInk r;
  for (int32_t x = 0; x < w; ++x) {
    if (!glyph_bits::get_pixel(row, x)) continue;
    if (r.first < 0) r.first = x;
    r.last = x;
    ++r.count;
    r.sum += x;
    r.lean += (2 * x > w - 1) - (2 * x < w - 1);
  }
  return r;
}

// Whether the glyph is two wide bars one over the other: the runs of inked rows, leaving out
// runs of specks, are two; each has a row inked across 4/5 of the width, spans 5/2 of its
// rows of over kSpeck pixels, and has a speck row at most on either side of those (a plus
// minus sign's stem or a letter's stroke runs on).
bool two_bars(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  int32_t bars = 0;
  for (int32_t y = 0; y < h;) {
    if (glyph_bits::row_blank(bits, words, y)) {
      ++y;
      continue;
    }
    int32_t widest = 0, thick = 0, first = w, last = -1;
    const int32_t top = y;
    for (; y < h && !glyph_bits::row_blank(bits, words, y); ++y) {
      const RowInk r = row_ink(bits + y * words, w);
      widest = std::max(widest, r.count);
      thick += r.count > kSpeck;
      first = std::min(first, r.first);
      last = std::max(last, r.last);
    }
    if (widest <= kSpeck) continue;
    if (++bars > 2 || 5 * widest < 4 * w || 2 * (last - first + 1) < 5 * thick || y - top > thick + 2) return false;
  }
  return bars == 2;
}

// Where a colon, a degree sign or a bar's pieces stand for a worn equals sign, or the serifs of
// an I with no stem between them.
bool reads_as_broken_bars(const GlyphResult* r) {
  if (r->count == 0) return true;
  const UCOD c = cls_single_code(r, 0);
  return c == 'I' || c == ':' || c == ';' || c == '.' || c == '-' || c == '_' || c == 0xB0;
}

// Whether the glyph's top row of over kSpeck pixels leans left and its bottom one right,
// neither spanning 4/5 of the width: by their mean columns (left of 9/20 of the width, right of
// 11/20), or, `by_count`, by holding more pixels on that side of the middle column than on the
// other.
bool waves(const uint32_t* bits, int32_t h, int32_t w, bool by_count) {
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = -1, bottom = -1;
  for (int32_t y = 0; y < h; ++y)
    if (glyph_bits::row_ink(bits, words, y) > kSpeck) {
      if (top < 0) top = y;
      bottom = y;
    }
  if (top < 0 || bottom == top) return false;
  const RowInk t = row_ink(bits + top * words, w), b = row_ink(bits + bottom * words, w);
  if (5 * t.count >= 4 * w || 5 * b.count >= 4 * w) return false;
  if (by_count) return t.lean < 0 && b.lean > 0;
  return 20 * t.sum < 9 * t.count * (w - 1) && 20 * b.sum > 11 * b.count * (w - 1);
}

// Puts `code` first: listed, it moves up (the scores keep their places); else it goes in at the
// first answer's score, at kClsGoodScore when there was no answer (then its extent is `h`).
void put_first(GlyphResult* r, UCOD code, int32_t h) {
  const int32_t at = cls_listed_at(r, code);
  if (at > 0)
    cls_raise_answer(r, at, 0);
  else if (at < 0 && r->count > 0)
    cls_insert_answer(r, 0, -1, code, r->score[0], r->style_a[0], r->style_b[0], r->extent[0]);
  else if (at < 0)
    cls_insert_answer(r, 0, -1, code, kClsGoodScore, 0, 0, h);
}

// Which way a pair of chevrons points: -1 left, 1 right, 0 when the glyph is none. The rows of
// two runs from the first to the last fall into a top quarter, middle rows and a bottom
// quarter; each run's mean start in the middle must lie a pixel or more past its means in
// both quarters, the same way for both runs.
int32_t chevrons_point(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  std::vector<int32_t> ys, starts;  // per row of two runs: its row, its runs' starts
  int32_t inked = 0;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = bits + y * words;
    int32_t runs = 0, s[2] = {0, 0};
    bool was = false;
    for (int32_t x = 0; x < w; ++x) {
      const bool on = glyph_bits::get_pixel(row, x);
      if (on && !was) {
        if (runs < 2) s[runs] = x;
        ++runs;
      }
      was = on;
    }
    inked += runs > 0;
    if (runs != 2) continue;
    ys.push_back(y);
    starts.push_back(s[0]);
    starts.push_back(s[1]);
  }
  const int32_t n = static_cast<int32_t>(ys.size());
  if (n < 4 || 4 * n < 3 * inked) return 0;
  const int32_t y0 = ys.front(), span = ys.back() - y0 + 1, q = std::max(1, span / 4);
  int32_t way = 0;
  for (int32_t run = 0; run < 2; ++run) {
    int32_t sum[3] = {}, count[3] = {};  // top quarter, middle, bottom quarter
    for (int32_t i = 0; i < n; ++i) {
      const int32_t at = ys[static_cast<size_t>(i)] - y0, part = at < q ? 0 : at >= span - q ? 2 : 1;
      sum[part] += starts[static_cast<size_t>(2 * i + run)];
      ++count[part];
    }
    if (count[0] == 0 || count[1] == 0 || count[2] == 0) return 0;
    // Middle mean at least a pixel left (right) of an end's mean, in integers.
    auto left_of = [&](int32_t end) { return sum[1] * count[end] <= (sum[end] - count[end]) * count[1]; };
    auto right_of = [&](int32_t end) { return sum[1] * count[end] >= (sum[end] + count[end]) * count[1]; };
    const int32_t this_way = left_of(0) && left_of(2) ? -1 : right_of(0) && right_of(2) ? 1 : 0;
    if (this_way == 0 || (run == 1 && this_way != way)) return 0;
    way = this_way;
  }
  return way;
}

// Whether the glyph's lowest inked rows, a quarter of its height at most, stand apart from
// ink above them by blank rows, and a row of its top quarter holds two runs of ink.
bool hook_and_dot(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  int32_t y = h - 1;
  while (y >= 0 && glyph_bits::row_blank(bits, words, y)) --y;
  const int32_t last = y;
  while (y >= 0 && !glyph_bits::row_blank(bits, words, y)) --y;
  if (y < 0 || last - y > h / 4) return false;
  while (y >= 0 && glyph_bits::row_blank(bits, words, y)) --y;
  if (y < 0) return false;
  for (int32_t k = 0; k < (h + 3) / 4; ++k)
    if (cls_row_runs(bits + k * words, 0, w) >= 2) return true;
  return false;
}

// Runs of ink of a row, the first `max` of them kept (the last slot takes the last run):
// their count.
struct Run {
  int32_t from, to;  // first and last column
};
int32_t row_spans(const uint32_t* row, int32_t w, Run* out, int32_t max) {
  int32_t n = 0;
  for (int32_t x = 0; x < w;) {
    if (!glyph_bits::get_pixel(row, x)) {
      ++x;
      continue;
    }
    const int32_t from = x;
    while (x < w && glyph_bits::get_pixel(row, x)) ++x;
    out[std::min(n, max - 1)] = {from, x - 1};
    ++n;
  }
  return n;
}

// Whether the glyph is a dot over a hook turned over: the top rows (a quarter of the height at
// most, no wider than half the glyph) stand apart; the body under them, half the height or
// more with one blank row at most, starts in one narrow run (the stem), holds one run a row
// down its upper half and two runs somewhere in its lower half, the first such row under a
// row of one run that lies over its left run, not its right (the stroke comes down the left
// side of the bowl and ends in the tip on the right), and ends in one run (the bowl's foot).
// A j's or an L's stem stands over the right run or no bowl opens at all; a letter's bowl or
// fork under a mark parts in its upper half. `over_stem` tells whether the dot's middle lies
// within a pixel and a half of the stem's.
bool dot_over_hook(const uint32_t* bits, int32_t h, int32_t w, bool* over_stem) {
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = 0, foot = 0;
  if (h < 8 || !glyph_bits::inked_rows(bits, h, words, &top, &foot)) return false;
  Run runs[3];
  int32_t y = top, left = w, right = -1;
  for (; y < h && !glyph_bits::row_blank(bits, words, y); ++y) {
    const int32_t n = row_spans(bits + y * words, w, runs, 3);
    left = std::min(left, runs[0].from);
    right = std::max(right, runs[std::min(n, 3) - 1].to);
  }
  if (y - top > h / 4 || y > foot || 2 * (right - left + 1) > w) return false;
  while (glyph_bits::row_blank(bits, words, y)) ++y;
  const int32_t body = y;
  if (foot - body + 1 < h / 2) return false;
  int32_t blank = 0, parted = -1;
  const int32_t mid = (body + foot + 1) / 2;
  for (y = body; y <= foot; ++y) {
    const int32_t n = row_spans(bits + y * words, w, runs, 3);
    blank += n == 0;
    if (n > 2 || (n == 2 && y < mid) || blank > 1) return false;
    if (y == body && (n != 1 || runs[0].to - runs[0].from + 1 > std::max(2, w / 3))) return false;
    if (y == body) *over_stem = std::abs(left + right - runs[0].from - runs[0].to) <= 3;
    if (n == 2 && parted < 0) parted = y;
  }
  if (parted < 0 || row_spans(bits + foot * words, w, runs, 3) != 1) return false;
  Run two[2], above[1];
  row_spans(bits + parted * words, w, two, 2);
  if (row_spans(bits + (parted - 1) * words, w, above, 1) != 1) return false;
  return above[0].from <= two[0].to && above[0].to >= two[0].from && above[0].to < two[1].from;
}

// The ink of a band of rows: its first and last columns, and whether it touches the left
// quarter, the middle half and the right quarter of the width.
struct Band {
  int32_t first, last;
  bool left = false, middle = false, right = false;
};
Band band_ink(const uint32_t* bits, int32_t words, int32_t w, int32_t y0, int32_t y1) {
  Band b{w, -1};
  for (int32_t y = y0; y <= y1; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (!glyph_bits::ink(bits, words, y, x)) continue;
      b.first = std::min(b.first, x);
      b.last = std::max(b.last, x);
      if (4 * x < w)
        b.left = true;
      else if (4 * x > 3 * w - 4)
        b.right = true;
      else
        b.middle = true;
    }
  return b;
}

// Whether the glyph's ink points as `sign` does ('^', '<' or '>'), by the quarters of its inked
// rows: a caret's top quarter lies in the middle half of the width and its bottom quarter in
// both outer quarters and not between; a chevron's middle rows reach the outer quarter it points
// to while its top and bottom quarters lie in the half it opens to, or touch the outer quarter
// there and not the other, short of the middle's reach. A degree sign's ring
// has ink at its middle top and bottom and across its middle rows.
bool points_as(const uint32_t* bits, int32_t h, int32_t w, UCOD sign) {
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = 0, foot = 0;
  if (h < 5 || w < 5 || !glyph_bits::inked_rows(bits, h, words, &top, &foot) || foot - top + 1 < 4) return false;
  const int32_t q = std::max(1, (foot - top + 4) / 4);
  const Band head = band_ink(bits, words, w, top, top + q - 1), tail = band_ink(bits, words, w, foot - q + 1, foot);
  if (head.last < 0 || tail.last < 0) return false;
  if (sign == '^')
    return !head.left && !head.right && tail.left && tail.right && !tail.middle;
  const Band mid = band_ink(bits, words, w, top + q, foot - q);
  if (mid.last < 0) return false;
  if (sign == '<')
    return mid.left && (2 * std::min(head.first, tail.first) >= w ||
                        (head.right && tail.right && !head.left && !tail.left && mid.first < std::min(head.first, tail.first)));
  return mid.right && (2 * std::max(head.last, tail.last) <= w - 1 ||
                       (head.left && tail.left && !head.right && !tail.right && mid.last > std::max(head.last, tail.last)));
}

// Whether the glyph is a slash broken by wear (`back`: a backslash): at least 8 high and 3 wide,
// blank rows between its first and last inked rows (one for a slash, one or more for a
// backslash), every inked row's ink spanning half the width at most, each row's middle no more
// than a pixel right (left for a backslash) of the one above it, the last lying half the width
// or more left (right) of the first. An italic semicolon's dot and comma line up as a slash
// broken twice; a backslash's slope is no letter's or sign's, so its pieces may part anywhere.
// With `steep` the foot lies a quarter of the inked height or more aside too: an upright bar or
// an exclamation mark, whose ends a pixel's jitter sets apart, is no slash.
bool broken_stroke(const uint32_t* bits, int32_t h, int32_t w, bool back, bool steep = false) {
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = 0, foot = 0;
  if (h < 8 || w < 3 || !glyph_bits::inked_rows(bits, h, words, &top, &foot)) return false;
  int32_t blank = 0, first_mid2 = -1, mid2 = -1;  // twice a row's middle column
  for (int32_t y = top; y <= foot; ++y) {
    const RowInk r = row_ink(bits + y * words, w);
    if (r.count == 0) {
      ++blank;
      continue;
    }
    if (2 * (r.last - r.first + 1) > w) return false;
    const int32_t m2 = r.first + r.last;
    if (mid2 >= 0 && (back ? m2 < mid2 - 2 : m2 > mid2 + 2)) return false;
    if (first_mid2 < 0) first_mid2 = m2;
    mid2 = m2;
  }
  const int32_t drift2 = back ? mid2 - first_mid2 : first_mid2 - mid2;
  return (back ? blank >= 1 : blank == 1) && drift2 >= w && (!steep || 2 * drift2 >= foot - top + 1);
}

// What a broken slash reads as: an i-like letter whose dot or accent is the slash's top, or an
// exclamation mark whose dot is its foot.
bool reads_as_broken_slash(UCOD c) {
  return c == ';' || c == '!' || c == 'i' || c == 0xEF || c == 0x3AF || c == 0x3CA || c == 0x456 || c == 0x407;
}

// Whether the glyph is a caret standing on its legs: 8 inked rows or more, at least 7 wide, the
// top inked row one run no wider than a fifth of the glyph with its middle in the middle third,
// the foot row inked in both outer quarters. The Cyrillic el's top is a bar or its left leg
// hooks in.
bool caret_apex(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = 0, foot = 0;
  if (w < 7 || !glyph_bits::inked_rows(bits, h, words, &top, &foot)) return false;
  int32_t inked = 0;
  for (int32_t y = top; y <= foot; ++y) inked += !glyph_bits::row_blank(bits, words, y);
  if (inked < 8 || cls_row_runs(bits + top * words, 0, w) != 1) return false;
  const RowInk t = row_ink(bits + top * words, w);
  if (5 * (t.last - t.first + 1) > w || 3 * (t.first + t.last) < 2 * w || 3 * (t.first + t.last) > 4 * w) return false;
  // The feet may wear unevenly: the lowest two rows together span the legs.
  const RowInk b = row_ink(bits + foot * words, w);
  RowInk above = b;
  if (foot > top && !glyph_bits::row_blank(bits, words, foot - 1)) above = row_ink(bits + (foot - 1) * words, w);
  const int32_t side = (w + 3) / 4;
  return std::min(b.first, above.first) < side && std::max(b.last, above.last) >= w - side;
}

// Whether the glyph is drawn as a pound sign: at least 10 high and 6 wide, its foot row one run
// across two thirds of the width or more (the base), a row within the middle half of its inked
// rows one run across half the width or more (the crossbar) with narrow rows (a third of the
// width at most, or blank) right above it and after it, and over it a row of two runs (the arc
// and its tip) under a top row of one run starting right of the left quarter. A plus-minus
// sign's stem has no arc; letters with a bar and a base read as themselves.
bool pound_shape(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = 0, foot = 0;
  if (h < 10 || w < 6 || !glyph_bits::inked_rows(bits, h, words, &top, &foot)) return false;
  Run run[1];
  auto width = [&](int32_t y) {  // the one run's width, 0 when blank, w when more runs
    const int32_t n = row_spans(bits + y * words, w, run, 1);
    return n == 0 ? 0 : n > 1 ? w : run[0].to - run[0].from + 1;
  };
  auto one_run = [&](int32_t y) { return row_spans(bits + y * words, w, run, 1) == 1; };
  if (!one_run(foot) || 3 * width(foot) < 2 * w) return false;
  const int32_t span = foot - top + 1;
  int32_t cross = -1;
  for (int32_t y = top + span / 4; y <= top + 3 * span / 4 && cross < 0; ++y)
    if (one_run(y) && 2 * width(y) >= w) cross = y;
  if (cross < 0) return false;
  int32_t below = cross;
  while (below < foot && one_run(below) && 2 * width(below) >= w) ++below;
  if (below >= foot || 3 * width(below) > w || cross - 1 <= top || 3 * width(cross - 1) > w) return false;
  if (!one_run(top) || 4 * run[0].from < w) return false;
  for (int32_t y = top; y < cross; ++y)
    if (row_spans(bits + y * words, w, run, 1) == 2) return true;
  return false;
}

// What an inverted question mark reads as: a semicolon, an i, or a small letter whose mark
// stands for the dot.
bool reads_as_inverted_question(UCOD c) {
  return c == ';' || c == 'i' || c == 0x17C || c == 0x17E || c == 0x10D || c == 0x107 || c == 0xEA || c == 0xE8 ||
         c == 0xBA;
}

bool is_letter(UCOD c) {
  if (c >= 0xC0) return true;
  return ((c | 32) >= 'a' && (c | 32) <= 'z') || c == 0xAA || c == 0xB5 || c == 0xBA;
}

}  // namespace

void cls_settle_equals_sign(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 3 || w < 6 || w > kClsMaxWidth || !reads_as_broken_bars(r) ||
      !takes('=') || !two_bars(bits, h, w))
    return;
  put_first(r, '=', h);
}

void cls_settle_tilde(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 2 || w < 6 || w > kClsMaxWidth || w > 5 * h || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  if (first != '_' && first != '-') return;
  const int32_t at = cls_listed_at(r, '~');
  // A thick tilde worn to a bar keeps its wave only in which side its end rows' pixels favour;
  // it reads as an underscore, while a hyphen's noisy edges may lean so as well.
  if (at > 0 && (waves(bits, h, w, false) || (first == '_' && waves(bits, h, w, true)))) cls_raise_answer(r, at, 0);
}

void cls_settle_guillemets(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 4 || w < 4 || w > kClsMaxWidth || r->count < 2 ||
      is_letter(r->text[r->offset[0]]))
    return;
  const int32_t way = chevrons_point(bits, h, w);
  if (way == 0) return;
  const UCOD sign = way < 0 ? '<' : '>';
  for (int32_t i = 1; i < r->count; ++i) {
    const UCOD* t = r->text + r->offset[i];
    if (t[0] == sign && t[1] == sign && t[2] == 0) {
      cls_raise_answer(r, i, 0);
      return;
    }
  }
}

void cls_settle_question_mark(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 8 || w < 1 || w > kClsMaxWidth || r->count < 2 || cls_single_code(r, 0) != '/')
    return;
  int32_t at = -1;
  for (int32_t i = 1; i < r->count && r->score[i] <= r->score[0] + kQuestionTie && at < 0; ++i)
    if (cls_single_code(r, i) == '?') at = i;
  if (at > 0 && hook_and_dot(bits, h, w)) cls_raise_answer(r, at, 0);
}

bool cls_filter_takes(UCOD code) {
  UCOD probe[2] = {code, 0};
  return cs_map_to_char_filter(probe) == 1 && probe[0] == code;
}

void cls_settle_inverted_question(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  constexpr UCOD kInvertedQuestion = 0xBF;
  if (!cls_mark_ties_on() || !bits || h < 8 || w < 1 || w > kClsMaxWidth || r->count < 1) return;
  const UCOD first = cls_single_code(r, 0);
  bool over_stem = false;
  if (!reads_as_inverted_question(first) || !takes(kInvertedQuestion) || !dot_over_hook(bits, h, w, &over_stem))
    return;
  // A z's dot stands over the middle of its body, not over a stem at its corner.
  const bool dotted_z = first == 0x17C || first == 0x17E;
  if (first != ';' && r->score[0] < kInvertedQuestionSure && !(dotted_z && over_stem)) return;
  put_first(r, kInvertedQuestion, h);
}

void cls_settle_pointed_sign(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 5 || w < 5 || w > kClsMaxWidth || r->count < 2 ||
      cls_single_code(r, 0) != 0xB0)
    return;
  for (int32_t i = 1; i < r->count && i <= kPointedSignPlaces; ++i) {
    const UCOD c = cls_single_code(r, i);
    if ((c == '^' || c == '<' || c == '>') && points_as(bits, h, w, c)) {
      cls_raise_answer(r, i, 0);
      return;
    }
  }
}

void cls_settle_broken_slash(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 8 || w < 3 || w > kClsMaxWidth || r->count < 1 ||
      !reads_as_broken_slash(cls_single_code(r, 0)))
    return;
  const bool steep = cls_single_code(r, 0) == '!';
  if (takes('/') && broken_stroke(bits, h, w, false, steep))
    put_first(r, '/', h);
  else if (takes('\\') && broken_stroke(bits, h, w, true, steep))
    put_first(r, '\\', h);
}

void cls_settle_caret(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 8 || w < 7 || w > kClsMaxWidth || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  if (first != 0x41B && first != 0x43B) return;
  int32_t at = -1;
  for (int32_t i = 1; i < r->count && r->score[i] <= r->score[0] + kCaretTie && at < 0; ++i)
    if (cls_single_code(r, i) == '^') at = i;
  if (at > 0 && caret_apex(bits, h, w)) cls_raise_answer(r, at, 0);
}

void cls_settle_pound_sign(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  constexpr UCOD kPound = 0xA3;
  if (!cls_mark_ties_on() || !bits || h < 10 || w < 6 || w > kClsMaxWidth ||
      (r->count > 0 && r->score[0] <= kPoundPoorScore) || !takes(kPound) || !pound_shape(bits, h, w))
    return;
  put_first(r, kPound, h);
}
