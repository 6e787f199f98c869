// Fixes inside a word: the word's confidence from the delta values of its elements (the
// two-bit field 0x6000 of the record's flags A that the output shows as an attribute),
// the word's mean character score, and the mean and spread of the word records' class
// values over a zone or the whole page.
#include "engine/wordcorrect/word_fixes.h"

#include <algorithm>

#include "engine/decision/dec_state.h"
#include "engine/decision/dec_page.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

// In delta units: a mean closer than this to hi / 2 counts as undecided, and the same margin is
// added to lo and to the middle in the tests below.
constexpr int32_t kNear = 16;       // around the middle of the delta range
constexpr int32_t kLowHalf = 128;   // per-code delta: below or above the middle

}  // namespace

// Reduces the cells' deltas to one mean and sends it through a chain of tests that sets
// kConfidentAbove or leaves it clear. The deltas also stay behind in the cells and in buf->deltas.
int32_t wfix_word_confidence_stats(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  const int32_t lo = ctx->state->candidate_limits[0][0], hi = ctx->state->candidate_limits[0][1];
  int32_t count = 0, sum = 0, vmin = 0x7FFF, vmax = -1, high = 0, low = 0, above = 0, below = 0, confident = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
    if (!e) continue;
    UCOD t[kCellTextSize];
    ustr_copy_n(t, el_cur_text(ctx, e), kCellTextSize - 1);
    t[kCellTextSize - 1] = 0;
    if (cc_signs_no_letters(ctx, t) || (t[0] && cc_all_digits(ctx, t))) continue;
    bool unreadable = false;
    for (const UCOD* x = t; *x; ++x) unreadable = unreadable || *x == kElSubstitute;
    // The first text holding a substitute code ends the scan: later cells keep their old delta,
    // and the decision rests on the cells before it.
    if (unreadable) break;
    const int32_t v = el_alt_delta(e, c.reading_index);
    c.delta = static_cast<uint8_t>(v);
    buf->deltas[p] = static_cast<uint8_t>(v);
    vmin = std::min(vmin, v);
    vmax = std::max(vmax, v);
    sum += v;
    ++count;
    if (v > 2 * hi / 3) ++high;
    else if (v < hi / 3) ++low;
    for (const UCOD* x = t; *x; ++x) {
      // Counted per code, not per cell, so a two-code text weighs double; a delta of exactly 128
      // counts on neither side.
      below += v < kLowHalf;
      above += v > kLowHalf;
    }
    if (el_cur_conf_votes(ctx, e) > el_use_count(e) / 3) ++confident;
  }
  // Cleared before the early return, so a word without a counted cell ends with no confidence
  // bits.
  rec->flags_a &= ~word_a::kConfidence;
  if (count == 0) return 0;
  int32_t mean = sum / count;
  // With lo 0 and hi 255, deltas 255, 60 and 60 give mean 125, which is undecided; vmax equals hi
  // and vmin is not 16, so the mean becomes 255.
  if (hi / 2 - kNear < mean && mean < hi / 2 + kNear) {
    if (vmax == hi && vmin != lo + kNear)
      mean = hi;
    else if (vmax != hi && vmin == lo + kNear)
      mean = lo;
  }
  const int32_t mid = (hi + 1) / 2;
  const bool confident_cells = (buf->length == 1 && confident == 1) || 2 * confident > count;
  bool is_above;
  // The outer thirds decide alone. In between, outliers on one side decide first, then short words
  // and low means fall back on the confident cells, and last comes the ratio of codes below to
  // codes above.
  if (mean > 2 * hi / 3)
    is_above = true;
  else if (mean < hi / 3)
    is_above = false;
  else if (low > 0 && high == 0 && mean < mid)
    is_above = false;
  else if (high > 0 && low == 0 && mean > mid)
    is_above = true;
  else if (count < 3 || mean <= mid)
    is_above = confident_cells;
  else if (above == 0 && below == 0)
    is_above = false;
  else if (below * 128 <= dec_param_a(ctx, 23) * above)
    is_above = true;
  else if (above != 0 && below != 0)
    is_above = mean > mid + kNear || confident_cells;
  else
    is_above = false;
  if (is_above) rec->flags_a |= word_a::kConfidentAbove;
  return 0;
}

int32_t wfix_word_mean_char_score(DecisionContext* ctx, WordBuffer* buf) {
  int32_t n = 0, sum = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
    if (!e || cc_is_comma(el_cur_text(ctx, e))) continue;
    sum += el_image_attr(e);
    ++n;
  }
  // Rounds up: scores 3 and 4 give (7 + 1) / 2 = 4.
  return n ? (sum + n - 1) / n : 0;
}

int32_t wfix_word_value_mean(DecisionContext* ctx, PageZoneRecord* region) {
  DecisionState* s = ctx->state;
  const PageWordRecord* words = dec_words(ctx);
  int32_t first = 0, end = s->word_count;
  if (region) {
    first = region->first_word;
    end = std::min<int32_t>(end, region->first_word + region->word_count);
  }
  int32_t n = 0, sum = 0;
  // A null word table leaves n at 0, which also keeps the unguarded second loop from running.
  for (int32_t i = first; words && i < end; ++i)
    if (words[i].word_class != 0) {
      sum += words[i].word_class;
      ++n;
    }
  int32_t mean = 0, spread = 0;
  if (n > 0) {
    mean = (n / 2 + sum) / n;
    int32_t squares = 0;
    for (int32_t i = first; i < end; ++i)
      if (words[i].word_class != 0) squares += (words[i].word_class - mean) * (words[i].word_class - mean);
    // This is the mean squared deviation, with no root taken: classes 2 and 5 give mean 4, squares
    // 5 and spread 3.
    spread = (n / 2 + squares) / n;
    if (spread == 0 && mean <= 1) spread = 1;
  }
  if (region) {
    region->value_mean = mean;
    region->value_spread = spread;
  } else {
    s->page_value_mean = mean;
    s->page_value_spread = spread;
  }
  return 0;
}
