// The ordinal signs ª and º offered under the letters they are drawn as.
//
// An ordinal sign is a small raised a or o. Many faces set a bar under it, which the
// matchers scarcely charge (they leave out the pixels next to a reference's edges), and
// others draw it as the bare small letter, which no glyph test can tell from a or o: only
// its place above the base line can. A good reading of the letter therefore carries the
// ordinal among its first three answers.
#pragma once
#include <cstdint>

#include "engine/classifier/glyph_request.h"

// Penalty of an offered ordinal over the reading of the letter.
constexpr int32_t kOrdinalOfferCost = 16;

// A glyph whose ink is a small letter over a bar (a blank gap no deeper than half the letter,
// a row of the letter holding two runs of ink): both ordinals go right behind the first answer,
// whatever it reads (the other one behind an ordinal read first), when the character filter
// takes them. Else a single-code first answer with a good score that reads as the ordinal's
// letter (a for ª; o, O, 0 or ° for º), when the filter takes the ordinal: an ordinal listed
// within the offer's cost moves up to the third place (the scores keep their places), and one
// not listed is put in by score, at the letter's score and `kOrdinalOfferCost`, when that is
// among the first three; ª goes third at the latest (tied with the answer it pushes down). º
// puts only another form of the ring out of the first three (o, O, 0 and ° are one shape told
// apart by size and place), or a slashed o when the degree sign reads among the first two,
// unless the glyph has the ordinal's bar under a blank row. A ring read first whose rows all end
// in one column on the right, with a round left side (the single-storey a's stem), takes ª
// third instead. Off with the mark ties (the generator's probes).
void cls_offer_ordinals(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// How far behind the first answer an ordinal over its bar may read and still be settled.
constexpr int32_t kOrdinalBarTie = 32;

// A small letter over a bar (the foot piece at most max(2, h/5) rows, half the glyph's width
// or more and at least twice as wide as its rows, under a blank gap no deeper than half the
// letter, a row of the letter holding two runs of ink) read first as a quote mark, a comma, a
// question mark, a number sign, e, g or a with ogonek, none of which has a bar of its own
// under a gap: the ordinal listed first within `kOrdinalBarTie` goes first (the scores keep
// their places). Runs after the offer, which lists both ordinals for such a glyph. Off with
// the mark ties (the generator's probes).
void cls_settle_ordinal_bar(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// How far behind º the ordinal a may read and still be settled by its stem.
constexpr int32_t kOrdinalPairTie = 2;

// º read first, ª right behind it within `kOrdinalPairTie`, and the glyph's top piece (its
// inked rows down to the first blank row, the letter over the bar) four rows or more whose
// every row ends in its rightmost column while its top row starts right of its leftmost: the
// a's stem, where the ring is round on both sides; the two swap places (the scores keep theirs).
// Off with the mark ties (the generator's probes).
void cls_settle_ordinal_pair(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
