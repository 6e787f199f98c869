#include "engine/classifier/ordinal_offer.h"

#include <algorithm>

#include "engine/classifier/classify.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"

namespace {

// The letters an ordinal is read as. o, O, 0 and ° are one ring told apart by size and
// place, which the decision stage matches loosely: º may take the third place from one of
// them, but not from another shape (ø, n). The a has no such forms: ª is put in by score.
struct OrdinalOffer {
  UCOD read, ordinal;
  bool ring;
};
const OrdinalOffer kOrdinalOffers[] = {
    {'a', 170, false}, {'o', 186, true}, {'O', 186, true}, {'0', 186, true}, {176, 186, true}};

bool ring_form(UCOD c) { return c == 'o' || c == 'O' || c == '0' || c == 176; }


}  // namespace

void cls_offer_ordinals(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h <= 0 || w <= 0 || w > kClsMaxWidth || r->count < 1 ||
      r->score[0] > kClsGoodScore)
    return;
  const UCOD read = cls_single_code(r, 0);
  const OrdinalOffer* offer = nullptr;
  for (const OrdinalOffer& o : kOrdinalOffers)
    if (o.read == read) offer = &o;
  if (!offer) return;
  const UCOD ordinal = offer->ordinal;
  UCOD probe[2] = {ordinal, 0};
  if (cs_map_to_char_filter(probe) != 1 || probe[0] != ordinal) return;
  int32_t listed = -1;
  for (int32_t i = 1; i < r->count && listed < 0; ++i)
    if (cls_single_code(r, i) == ordinal) listed = i;
  if (listed >= 1 && listed <= 2) return;
  // The answer the ordinal would put out of the first three: for a ring, only another form of
  // it, unless the glyph has the ordinal's bar under a blank row.
  if (offer->ring && r->count > 2 && !ring_form(cls_single_code(r, 2)) &&
      !cls_mark_ink(MarkZone::kOrdinal, bits, h, w, 0, h))
    return;
  const int32_t want = std::min(255, r->score[0] + kOrdinalOfferCost);
  if (listed > 2 && r->score[listed] <= want) {
    for (int32_t k = listed; k > 2; --k) cls_swap_answers(r, k - 1, k);
    return;
  }
  int32_t at = 1;
  while (at < r->count && at != listed && r->score[at] <= want) ++at;
  if (at > 2) return;
  cls_insert_answer(r, at, listed, ordinal, want, r->style_a[0], r->style_b[0], r->extent[0]);
}
