#include "engine/classifier/ordinal_offer.h"

#include <algorithm>
#include <iterator>

#include "engine/classifier/classify.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/sign_ties.h"
#include "engine/classifier/star_tie.h"

namespace {

constexpr UCOD kOrdA = 170, kOrdO = 186, kDegree = 176, kSlashedO = 248;

// The letters an ordinal is read as. o, O, 0 and ° are one ring told apart by size and
// place, which the decision stage matches loosely: º may take the third place from one of
// them, but not from another shape (n). The a has no such forms: ª always gets a place.
struct OrdinalOffer {
  UCOD read, ordinal;
  bool ring;
};
const OrdinalOffer kOrdinalOffers[] = {
    {'a', kOrdA, false}, {'o', kOrdO, true}, {'O', kOrdO, true}, {'0', kOrdO, true}, {kDegree, kOrdO, true}};

bool ring_form(UCOD c) { return c == 'o' || c == 'O' || c == '0' || c == kDegree; }

// Puts `code` at place `at` unless it is listed before it: listed later, it moves up (the
// scores keep their places); not listed, it goes in with the score of the answer it pushes
// down (tied with it), at most `want`, or behind the last answer at `want`.
void raise_to(GlyphResult* r, int32_t at, UCOD code, int32_t want) {
  const int32_t listed = cls_listed_at(r, code);
  if (listed >= 0 && listed <= at) return;
  if (listed > at) {
    cls_raise_answer(r, listed, at);
    return;
  }
  at = std::min(at, r->count);
  const int32_t score = at < r->count ? std::min<int32_t>(r->score[at], std::max<int32_t>(want, r->score[at - 1]))
                                      : std::max<int32_t>(want, r->score[at - 1]);
  cls_insert_answer(r, at, -1, code, score, r->style_a[0], r->style_b[0], r->extent[0]);
}

// A small letter over the ordinal's bar: the bar under a gap of blank rows no deeper than
// half the letter, the letter three rows or more with a row of two runs of ink (its bowl).
// A letter with a serif foot or an equals sign's two bars lies further apart or has no
// bowl.
bool barred_letter(const uint32_t* bits, int32_t h, int32_t w) {
  if (!cls_mark_ink(MarkZone::kOrdinal, bits, h, w, 0, h)) return false;
  const int32_t words = glyph_bits::words_for(w);
  int32_t y = h - 1;
  while (y >= 0 && glyph_bits::row_blank(bits, words, y)) --y;
  while (y >= 0 && !glyph_bits::row_blank(bits, words, y)) --y;
  const int32_t gap_foot = y;
  while (y >= 0 && glyph_bits::row_blank(bits, words, y)) --y;
  const int32_t gap = gap_foot - y;
  int32_t top = 0;
  while (top < y && glyph_bits::row_blank(bits, words, top)) ++top;
  if (y - top + 1 < 3 || 2 * gap > y - top + 1) return false;
  for (int32_t k = top; k <= y; ++k)
    if (cls_row_runs(bits + k * words, 0, w) >= 2) return true;
  return false;
}

// The a's stem on the right: every row from `top` to `foot` (all inked) ends in the rightmost
// inked column, while the top row starts right of the leftmost (the round side of the bowl),
// and with `round_foot` the foot row too. A ring is round on both sides.
bool stem_rows_on_right(const uint32_t* bits, int32_t w, int32_t top, int32_t foot, bool round_foot) {
  const int32_t words = glyph_bits::words_for(w);
  if (foot - top + 1 < (round_foot ? 5 : 4)) return false;
  auto first = [&](int32_t y) {
    int32_t x = 0;
    while (x < w && !glyph_bits::ink(bits, words, y, x)) ++x;
    return x;
  };
  auto last = [&](int32_t y) {
    int32_t x = w - 1;
    while (x >= 0 && !glyph_bits::ink(bits, words, y, x)) --x;
    return x;
  };
  int32_t left = w, right = -1;
  for (int32_t y = top; y <= foot; ++y) {
    if (glyph_bits::row_blank(bits, words, y)) return false;
    left = std::min(left, first(y));
    right = std::max(right, last(y));
  }
  if (right - left + 1 < 4) return false;
  for (int32_t y = top; y <= foot; ++y)
    if (last(y) != right) return false;
  return first(top) > left && (!round_foot || first(foot) > left);
}

// The single-storey a's stem on the right over the whole glyph, round at top and foot.
bool stem_on_right(const uint32_t* bits, int32_t h, int32_t w) {
  int32_t top = 0, foot = 0;
  return glyph_bits::inked_rows(bits, h, glyph_bits::words_for(w), &top, &foot) &&
         stem_rows_on_right(bits, w, top, foot, true);
}

// The a's stem on the right in the glyph's top piece (its inked rows down to the first blank
// row): the letter over an ordinal's bar.
bool letter_stem_on_right(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = 0, foot = 0;
  if (!glyph_bits::inked_rows(bits, h, words, &top, &foot)) return false;
  int32_t y = top;
  while (y < foot && !glyph_bits::row_blank(bits, words, y + 1)) ++y;
  return stem_rows_on_right(bits, w, top, y, false);
}

// The first answers an ordinal over its bar is read as that have no bar of their own under a
// gap: quote marks and a comma (the letter's top alone), the question mark (its dot no wider
// than twice its height), the number sign, e, g and a with ogonek (letter and bar read as one).
constexpr UCOD kReadOverBar[] = {'\'', '"', ',', '?', '#', 'e', 'g', 0x105};

// A small letter over a bar: the foot piece at most max(2, h/5) rows, at least half the
// glyph's width and twice as wide as its rows, under a gap of blank rows no deeper than half
// the letter, the letter three rows or more with a row of two runs of ink. A question mark's
// dot is as tall as wide.
bool letter_over_bar(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = 0, foot = 0;
  if (!glyph_bits::inked_rows(bits, h, words, &top, &foot)) return false;
  int32_t y = foot, widest = 0;
  for (; y >= top && !glyph_bits::row_blank(bits, words, y); --y) {
    if (foot - y >= std::max(2, h / 5)) return false;
    int32_t run = 0;
    for (int32_t x = 0; x < w; ++x) {
      run = glyph_bits::ink(bits, words, y, x) ? run + 1 : 0;
      widest = std::max(widest, run);
    }
  }
  if (y <= top || 2 * widest < w || widest < 2 * (foot - y)) return false;
  const int32_t gap_foot = y;
  while (y >= top && glyph_bits::row_blank(bits, words, y)) --y;
  if (y - top + 1 < 3 || 2 * (gap_foot - y) > y - top + 1) return false;
  for (int32_t k = top; k <= y; ++k)
    if (cls_row_runs(bits + k * words, 0, w) >= 2) return true;
  return false;
}

}  // namespace

void cls_settle_ordinal_bar(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h <= 0 || w <= 0 || w > kClsMaxWidth || r->count < 2) return;
  const UCOD read = cls_single_code(r, 0);
  if (std::find(std::begin(kReadOverBar), std::end(kReadOverBar), read) == std::end(kReadOverBar)) return;
  int32_t listed = -1;
  for (int32_t i = 1; i < r->count && r->score[i] <= r->score[0] + kOrdinalBarTie && listed < 0; ++i)
    if (cls_single_code(r, i) == kOrdA || cls_single_code(r, i) == kOrdO) listed = i;
  if (listed > 0 && letter_over_bar(bits, h, w)) cls_raise_answer(r, listed, 0);
}

void cls_settle_ordinal_pair(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h <= 0 || w <= 0 || w > kClsMaxWidth || r->count < 2) return;
  if (cls_single_code(r, 0) != kOrdO || cls_single_code(r, 1) != kOrdA || r->score[1] > r->score[0] + kOrdinalPairTie)
    return;
  if (letter_stem_on_right(bits, h, w)) cls_swap_answers(r, 0, 1);
}

void cls_offer_ordinals(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h <= 0 || w <= 0 || w > kClsMaxWidth || r->count < 1) return;
  const UCOD read = cls_single_code(r, 0);
  const int32_t want = std::min(255, r->score[0] + kOrdinalOfferCost);
  if (barred_letter(bits, h, w)) {
    // Both ordinals right behind the first answer (one of them when it is the first).
    int32_t at = 1;
    for (UCOD ordinal : {kOrdA, kOrdO})
      if (ordinal != read && cls_filter_takes(ordinal)) raise_to(r, at++, ordinal, want);
    return;
  }
  if (r->score[0] > kClsGoodScore) return;
  const OrdinalOffer* offer = nullptr;
  for (const OrdinalOffer& o : kOrdinalOffers)
    if (o.read == read) offer = &o;
  if (!offer) return;
  if (offer->ring && cls_filter_takes(kOrdA) && stem_on_right(bits, h, w)) {
    raise_to(r, 2, kOrdA, want);
    return;
  }
  const UCOD ordinal = offer->ordinal;
  if (!cls_filter_takes(ordinal)) return;
  const int32_t listed = cls_listed_at(r, ordinal);
  if (listed >= 1 && listed <= 2) return;
  // The answer a ring's ordinal would put out of the first three: only another form of the
  // ring, or a slashed o when the degree sign reads among the first two (a small ring),
  // unless the glyph has the ordinal's bar.
  if (offer->ring && r->count > 2) {
    const UCOD third = cls_single_code(r, 2);
    const bool small = cls_single_code(r, 0) == kDegree || cls_single_code(r, 1) == kDegree;
    if (!ring_form(third) && !(third == kSlashedO && small) && !cls_mark_ink(MarkZone::kOrdinal, bits, h, w, 0, h))
      return;
  }
  if (listed > 2 && r->score[listed] <= want) {
    raise_to(r, 2, ordinal, want);
    return;
  }
  int32_t at = 1;
  while (at < r->count && at != listed && r->score[at] <= want) ++at;
  if (at > 2) {
    if (offer->ring) return;
    at = 2;
  }
  if (listed > at) {
    cls_insert_answer(r, at, listed, ordinal, std::min<int32_t>(want, r->score[at]), r->style_a[0], r->style_b[0],
                      r->extent[0]);
    return;
  }
  raise_to(r, at, ordinal, want);
}
