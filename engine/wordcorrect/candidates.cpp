// Per-element candidate ranking: the page pass, the two runs of one element, the fill of
// the CandidateTable, the normalisation of its columns, the merged cost and the sort.
#include "engine/wordcorrect/candidates.h"

#include <algorithm>
#include <cstring>

#include "engine/classifier/repertoire.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/ng_stats.h"
#include "engine/wordcorrect/variant_readings.h"
#include "engine/decision/dec_state.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/banks/bank_set.h"

namespace {

// Columns and costs share this 0-255 scale. In the finished columns score, obs, adjust, pair and
// weight 0 is best, while a larger seen is better.
constexpr int32_t kScale = 255;        // high value of every column scale
constexpr int32_t kPairWeightRun1 = 10;
constexpr int32_t kFirstPasses = 7;    // cand_pass_counter below this: the page's first two passes
// An adjust count takes part in the merged cost from about an eighth of the element's uses on:
// with 80 uses, 10 gives 10 x 255 / 80 = 31 and is left out, 11 gives 35 and counts.
constexpr int32_t kRatioForAdjust = 32;
constexpr int32_t kGreek = 17;

// Block A holds the column weights as the ranking reads them: entry 2 for the score, 3 for obs, 4
// for adjust, 5 for pair, 6 for weight and 7 for the share of uses seen.
int32_t pa(const DecisionContext* ctx, int32_t i) { return ctx->state->param_block_a[i]; }
int32_t pb(const DecisionContext* ctx, int32_t i) { return ctx->state->param_block_b[i]; }
// Entries are stored in 16 bits, so a value is clamped before the cast; without the clamp a large
// or negative weight would wrap round. Weights above 255 may be stored, and the ranking cuts them
// to 255 when it uses them.
void set_pa(DecisionContext* ctx, int32_t i, int32_t v) {
  ctx->state->param_block_a[i] = static_cast<uint16_t>(std::clamp(v, 0, 0xFFFF));
}

bool one(const UCOD* t, UCOD c) { return t && t[0] == c && t[1] == 0; }
bool two(const UCOD* t, UCOD a, UCOD b) { return t && t[0] == a && t[1] == b && t[2] == 0; }
bool holds(const UCOD* t, UCOD c) {
  for (; t && *t; ++t)
    if (*t == c) return true;
  return false;
}

// Shape bits of the decision text d and the raw text r.
void shape_bits(DecisionContext* ctx, uint8_t* e, const UCOD* d, const UCOD* r, CandidateEntry& c) {
  uint32_t s = 0, s2 = 0;
  if (el_cur_text_mixed_case(ctx, e)) s |= CA_MIXED_CASE;
  if (ustr_len(d) == 1) {
    if (ng_is_opening(d[0])) s |= CA_OPENING;
    if (ng_tail_is_closing(ctx, d)) s |= CA_CLOSING;
  }
  if (cc_all_digits(ctx, d)) s |= CA_ALL_DIGITS;
  if (cc_signs_no_letters(ctx, d)) s |= CA_SIGNS_ONLY;
  if (cc_is_slash(d)) s |= CA_SLASH;
  if (cc_has_other_sign(ctx, d)) s |= CA_OTHER_SIGN;
  if (holds(d, '/')) s |= CA_HAS_SLASH;
  if (cc_is_exclamation(d)) s |= CA_EXCLAMATION;
  if (cc_has_upper(ctx, d)) s |= CA_HAS_UPPER;
  if (cc_is_money_sign(d)) s |= CA_MONEY;
  if (cc_ends_with_hyphen(d)) s |= CA_ENDS_HYPHEN;
  if (cc_is_period(d)) s |= CA_PERIOD;
  if (cc_is_comma(d)) s |= CA_COMMA;
  if (cc_is_apostrophe(d)) s |= CA_APOSTROPHE;
  if (two(d, ',', ',')) s |= CA_DOUBLE_COMMA;
  if (two(d, '\'', '\'') || one(d, '"')) s |= CA_DOUBLE_QUOTE;
  if (two(d, '<', '<') || two(d, '>', '>')) s |= CA_DOUBLE_ANGLE;
  if (cc_all_stroke_like(d, nullptr)) s |= CA_STROKE_LIKE;
  if (cc_is_stroke(r)) s |= CA_RAW_STROKE;
  if (one(d, 'I') || one(d, 'i')) s |= CA_I;
  if (cc_is_one(r)) s |= CA_RAW_ONE;
  if (cc_all_letters(ctx, d)) s |= CA_ALL_LETTERS;
  if (cc_is_b_or_ve(d)) s |= CA_B_OR_VE;
  if (cc_is_ze(d)) s |= CA_ZE;
  if (cc_is_greater(d)) s |= CA_GREATER;
  if (cc_is_less(d)) s |= CA_LESS;
  if (cc_is_left_paren(d)) s |= CA_LEFT_PAREN;
  if (cc_is_right_paren(d)) s |= CA_RIGHT_PAREN;
  if (cc_is_right_brace(d)) s |= CA_RIGHT_BRACE;
  if (cc_is_left_brace(d)) s2 |= CB_LEFT_BRACE;
  if (one(d, '[')) s2 |= CB_LEFT_BRACKET;
  if (one(d, ']')) s2 |= CB_RIGHT_BRACKET;
  if (el_sign_count(ctx, e, 171) != 0) s2 |= CB_GUILLEMETS;
  if (cc_is_small_o(d)) s2 |= CB_SMALL_O;
  if (cc_is_cap_d(d)) s2 |= CB_CAP_D;
  if (one(d, 'n')) s2 |= CB_SMALL_N;
  if (one(d, 's')) s2 |= CB_SMALL_S;
  if (cc_is_alpha(d)) s2 |= CB_ALPHA;
  if (cc_is_small_a(d)) s2 |= CB_SMALL_A;
  if (cc_is_beta(d)) s2 |= CB_BETA;
  if (cc_is_omicron_tonos(d)) s2 |= CB_OMICRON_TONOS;
  if (one(d, 'm')) s2 |= CB_SMALL_M;
  if (one(d, 'e')) s2 |= CB_SMALL_E;
  if (cc_is_dotless_i(d)) s2 |= CB_DOTLESS_I;
  if (cs_word_script(d) != 1 || (s & CA_B_OR_VE)) s2 |= CB_NON_LATIN;
  if (cc_all_upper(ctx, d)) s2 |= CB_ALL_UPPER;
  if (cc_all_lower(ctx, d)) s2 |= CB_ALL_LOWER;
  if (cc_all_have_allowed_twin(ctx, d)) s2 |= CB_ALL_TWINS;
  c.shape = s;
  c.shape2 = s2;
}

// Entry i from alternative i, which is current.
void fill_candidate(DecisionContext* ctx, CandidateTable* table, int32_t i, uint8_t* e, int32_t f) {
  CandidateEntry& c = table->e[i];
  const UCOD* d = el_cur_text(ctx, e);
  UCOD decision[kElTextUnits];
  ustr_copy(decision, d);
  const UCOD* raw = el_cur_alt_text_b(ctx, e);
  c.alt = i;
  const int32_t n = ustr_len(decision);
  // An empty text counts as length 1, as a single character does.
  c.text_len = n >= 2 ? n : 1;
  // shape_bits overwrites the shape word, so a mixed-case bit set by the caller is saved here and
  // put back after it.
  const uint32_t mixed = c.shape & CA_MIXED_CASE;
  shape_bits(ctx, e, decision, raw, c);
  c.shape |= mixed;
  c.spare_votes = static_cast<int16_t>(el_alt_spare_votes(ctx, e, i));
  // A raw text of several characters that contains code 1 gets no type votes; a lone code 1 keeps
  // its votes.
  c.type_votes = static_cast<int16_t>(holds(raw, 1) && c.text_len > 1 ? 0 : el_alt_type_votes(ctx, e, i));
  c.ctx_votes = el_alt_ctx_votes(ctx, e, i);
  c.text_class = el_cur_text_class(ctx, e);
  c.vote_b = static_cast<int16_t>(el_alt_vote_b(ctx, e, i));
  c.vote_a = static_cast<int16_t>(el_alt_vote_a(ctx, e, i));
  c.score = c.score_copy = el_cur_score(e);
  c.seen = el_alt_obs_count(e, i) + el_alt_lex_votes(ctx, e, i);
  c.lex_votes = static_cast<int16_t>(el_alt_lex_votes(ctx, e, i));
  c.solo_votes_0 = static_cast<int16_t>(el_solo_votes(ctx, e, 0));
  c.solo_votes_1 = static_cast<int16_t>(el_solo_votes(ctx, e, 1));
  c.solo_votes_2 = static_cast<int16_t>(el_solo_votes(ctx, e, 2));
  if (f & kColAdjust) {
    c.adjust = el_cur_adjust(e);
    c.recheck = el_alt_recheck_votes(ctx, e, i);
  } else {
    c.adjust = -1;
  }
  c.pair = (f & kColPair) ? el_cur_pair_votes(ctx, e) : -1;
  if (f & kColWeight) {
    c.weight = el_cur_weight(ctx, e);
    // The weight of a longer reading is divided by its length, so that a reading of two characters
    // with weight 40 compares as 20 with a single character.
    if (c.text_len > 1) c.weight /= c.text_len;
  } else {
    c.weight = -1;
  }
  c.obs = (f & kColObs) ? el_alt_obs_mean(e, i) : -1;
}

// The twin rule of the fill (only while option 0x2000 is set).
void twin_rule(DecisionContext* ctx, CandidateEntry& c, int32_t i, int32_t* marker) {
  if (!(ctx->state->options & kDecOptNoOwnLexicon)) return;
  if ((c.shape2 & CB_ALL_TWINS) && *marker >= 0)
    c.adjust += c.recheck;
  else if ((c.shape & CA_ALL_LETTERS) && !(c.shape2 & CB_ALL_TWINS) && *marker < 0)
    *marker = i;
}

// Looking at entry 0 is enough because an absent column is marked with -1 in all entries together.
// Clearing the flag keeps the -1 marks out of the maxima and the cost formulas.
int32_t columns(const CandidateTable* t, int32_t f) {
  if (t->e[0].weight == -1) f &= ~kColWeight;
  if (t->e[0].pair == -1) f &= ~kColPair;
  if (t->e[0].adjust == -1) f &= ~kColAdjust;
  if (t->e[0].obs == -1) f &= ~kColObs;
  return f;
}

// Comma and apostrophe differ by place more than by shape, so when both are offered they share the
// smaller adjust value: 12 and 5 become 5 and 5. The double comma and the double quote do the
// same. Runs on the raw columns, before they are scaled.
void share_quote_stats(CandidateTable* t, int32_t n) {
  int32_t dq = -1, dc = -1, ap = -1, cm = -1, best = 0, s_best = 0, lo = 4095, hi = 0;
  for (int32_t i = 0; i < n; ++i) {
    const CandidateEntry& c = t->e[i];
    if (!(c.shape & CA_SIGNS_ONLY) || (c.shape & CA_SLASH)) continue;
    if (c.shape & CA_DOUBLE_QUOTE) dq = c.adjust;
    if ((c.shape & CA_DOUBLE_COMMA) && !(c.shape & CA_DOUBLE_QUOTE)) dc = c.adjust;
    if (c.shape & CA_APOSTROPHE) ap = c.adjust;
    if (c.shape & CA_COMMA) cm = c.adjust;
    if (c.obs > best) {
      best = c.obs;
      s_best = c.seen;
    }
    lo = std::min(lo, c.adjust);
    hi = std::max(hi, c.adjust);
  }
  const int32_t single = cm != -1 && ap != -1 ? std::min(cm, ap) : -1;
  const int32_t dbl = dq != -1 && dc != -1 ? std::min(dq, dc) : -1;
  constexpr uint32_t kGroup = CA_APOSTROPHE | CA_ENDS_HYPHEN | CA_PERIOD | CA_COMMA | CA_DOUBLE_COMMA |
                              CA_DOUBLE_QUOTE | CA_DOUBLE_ANGLE;
  for (int32_t i = 0; i < n; ++i) {
    CandidateEntry& c = t->e[i];
    if (!(c.shape & CA_SIGNS_ONLY) || !(c.shape & kGroup)) continue;
    if ((c.shape & (CA_COMMA | CA_APOSTROPHE)) && single != -1) c.adjust = single;
    if ((c.shape & (CA_DOUBLE_COMMA | CA_DOUBLE_QUOTE)) && dbl != -1) c.adjust = dbl;
    // A mark with a lower observation mean is lifted to the best mean of the sign readings, and
    // its seen count to at least that reading's. With 40 seen 8 times and 10 seen 3 times, the
    // second becomes 40 and 8.
    if (best > 0 && c.obs < best && c.adjust >= lo && hi > 0) {
      c.obs = best;
      c.seen = std::max(c.seen, s_best);
    }
  }
}

// Turns the observation means into costs. Means 40 and 20 first become 255 and 128; with 10 uses,
// of which 8 and 2 were seen, the shares are 204 and 51, and the costs 255 - 204 = 51 and 255 - 25
// = 230. A high mean thus helps in proportion to how often the reading was seen.
void scale_observations(CandidateTable* t, int32_t n, uint8_t* e) {
  int32_t b = 0;
  for (int32_t i = 0; i < n; ++i) b = std::max<int32_t>(b, static_cast<int16_t>(t->e[i].obs));
  if (b <= 0) return;
  for (int32_t i = 0; i < n; ++i) t->e[i].obs = (t->e[i].obs * kScale + b / 2) / b;
  int32_t c = 0;
  for (int32_t i = 0; i < n; ++i) c = std::max<int32_t>(c, static_cast<int16_t>(t->e[i].seen));
  const int32_t u = static_cast<int16_t>(el_use_count(e));
  if (u <= 0 || c <= 0) return;
  for (int32_t i = 0; i < n; ++i) {
    CandidateEntry& x = t->e[i];
    // Seen adds observations and lexicon votes and can exceed the use count; the cut keeps the
    // share, and with it the cost, inside 0-255.
    x.seen = std::min(x.seen, u);
    const int32_t w = (x.seen * kScale + u / 2) / u;
    x.obs = kScale - w * x.obs / kScale;
  }
}

// When two or more of these bracket-like readings compete, they all take the best value found
// among them: the smallest obs, pair and weight costs and the largest seen. Score and adjust stay
// their own and tell them apart. It relies on scaled columns, where a small cost is good.
void share_bracket_stats(CandidateTable* t, int32_t n) {
  constexpr uint32_t kGroup = CA_GREATER | CA_LESS | CA_LEFT_PAREN | CA_RIGHT_PAREN | CA_RIGHT_BRACE;
  int32_t members = 0, obs = 32767, seen = 0, pair = 32767, weight = 32767;
  auto member = [&](const CandidateEntry& c) { return (c.shape & kGroup) || (c.shape2 & CB_LEFT_BRACE); };
  for (int32_t i = 0; i < n; ++i) {
    const CandidateEntry& c = t->e[i];
    if (!member(c)) continue;
    ++members;
    obs = std::min(obs, c.obs);
    seen = std::max(seen, c.seen);
    pair = std::min(pair, c.pair);
    weight = std::min(weight, c.weight);
  }
  if (members < 2) return;
  for (int32_t i = 0; i < n; ++i) {
    CandidateEntry& c = t->e[i];
    if (!member(c)) continue;
    c.obs = obs;
    c.seen = seen;
    c.pair = pair;
    c.weight = weight;
  }
}

bool two_sign_shapes(const CandidateTable* t, int32_t n) {
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i) k += (t->e[i].shape & CA_SIGNS_ONLY) != 0;
  return k >= 2;
}

// For two readings that both hold a c or an e, and for a first reading starting with ']' that has
// no observations and worse adjust and pair values, the pair and weight columns are switched off
// in every entry. Must run before columns() so that the flags follow, and before the sort, while
// entries 0 and 1 are still alternatives 0 and 1.
void drop_ce_columns(DecisionContext* ctx, CandidateTable* t, uint8_t* e, int32_t n) {
  if (n <= 1) return;
  const UCOD* a0 = el_alt_text(ctx, e, 0);
  const UCOD* a1 = el_alt_text(ctx, e, 1);
  const bool ce = (holds(a0, 'c') || holds(a0, 'e')) && (holds(a1, 'c') || holds(a1, 'e'));
  const bool bracket = t->e[0].obs == -1 && a0[0] == ']' && t->e[1].adjust < t->e[0].adjust &&
                       t->e[0].pair >= t->e[1].pair;
  if (!ce && !bracket) return;
  for (int32_t i = 0; i < n; ++i) t->e[i].pair = t->e[i].weight = -1;
}

// One factor of the provisional cost: t scaled by (255 - (w x v + 127) / 255) / 255.
int32_t factor(int32_t t, int32_t w, int32_t v) { return (kScale - (w * v + 127) / kScale) * t / kScale; }

}  // namespace

// Gives 2 when the no-own-lexicon option is off, else 1 or 0 by the case option.
// alt_decide_element tests for 0 alone, which skips the element.
int32_t alt_decision_enabled(DecisionContext* ctx) {
  if (!(ctx->state->options & kDecOptNoOwnLexicon)) return 2;
  return (ctx->state->options & kDecOptCase) ? 1 : 0;
}

// Each lexicon vote enters both count and sum, so it works as an observation of value 1. The mean
// is returned, raised by a bonus for a good score once it reaches the element's statistical mean;
// out receives a non-zero value just in that raised case. The bonus uses the current alternative's
// score, so i must be current.
int32_t alt_observed_score(DecisionContext* ctx, uint8_t* e, int32_t i, int32_t* out) {
  const int32_t p = pb(ctx, 18);
  if (out) *out = 0;
  const int32_t s = el_cur_score(e);
  const int32_t n = el_alt_obs_count(e, i) + el_alt_lex_votes(ctx, e, i);
  const int32_t sum = el_alt_obs_sum(e, i) + el_alt_lex_votes(ctx, e, i);
  const int32_t u = el_use_count(e);
  // A reading seen in under about two per cent of the uses is ignored: with 100 uses, one sighting
  // gives 2 and is dropped, two give 5 and pass. An element with no uses skips this test.
  if (u != 0 && n * kScale / u < 5) return 0;
  if (n == 0) return 0;
  const int32_t r = (sum + n / 2) / n;
  if (el_alt_count(e) >= 1 && ctx->state->cand_pass_counter < 0 &&
      el_alt_score(e, 1) - el_alt_score(e, 0) < pb(ctx, 20) && n < u / 2 + 1 && r < p)
    return r;
  if (r < el_stat_mean(ctx, e)) return r;
  // With score 51, limit 6 and mean 10 the bonus is 204 x 6 / 255 = 4 and the result 14; a perfect
  // score of 0 would add the full 6.
  const int32_t v = r + (kScale - s) * p / kScale;
  if (out) *out = v;
  return v;
}

// Fills one entry per alternative by making each current in turn. The element's shortlist length
// and current alternative are working state here and are put back at the end, so an early return
// added in between would leave the element changed.
int32_t alt_candidate_features(DecisionContext* ctx, uint8_t* e, CandidateTable* table, int32_t) {
  int32_t marker = -1;
  const int32_t n = std::min(el_alt_count(e), kCandidates);
  const int32_t f = el_flags(e);
  const int32_t saved_cur = el_cur_alt(e), saved_short = el_shortlist_len(e);
  el_upd_shortlist_len(e, kElSet, 0);
  const bool strokes = n > 1 && ctx->state->cand_pass_counter < kFirstPasses && alt_stroke_or_round(ctx, e);
  int32_t m = 0;
  for (int32_t i = 0; i < n; ++i) {
    el_upd_cur_alt(e, kElSet, i);
    CandidateEntry& c = table->e[i];
    if (strokes) {
      fill_candidate(ctx, table, i, e, f);
      twin_rule(ctx, c, i, &marker);
      if (f & kColObs) {
        int32_t v = 0;
        alt_observed_score(ctx, e, i, &v);
        c.obs_score = v;
      }
    } else {
      int32_t count = 1, has = 0;
      alt_variant_count(ctx, e, &count, &has, 0, 0);
      if (has) c.has_variants = 1;
      c.text_class = el_cur_text_class(ctx, e);
      if (el_cur_text_mixed_case(ctx, e)) c.shape |= CA_MIXED_CASE;
      c.obs_score = alt_observed_score(ctx, e, i, nullptr);
      fill_candidate(ctx, table, i, e, f);
      twin_rule(ctx, c, i, &marker);
    }
    m = std::max(m, c.obs);
  }
  // If observations exist but all stay below the limit, and the first reading scores worse than
  // the second by more than the margin, pair and weight are marked absent for all entries.
  if (n >= 2 && m > 0 && m < pb(ctx, 19) &&
      static_cast<int16_t>(table->e[0].score_copy - table->e[1].score_copy) > pb(ctx, 20))
    for (int32_t i = 0; i < n; ++i) table->e[i].pair = table->e[i].weight = -1;
  el_upd_shortlist_len(e, kElSet, saved_short);
  el_upd_cur_alt(e, kElSet, saved_cur);
  return 0;
}

// Brings the raw columns to the common scale in place, so it must run once on a freshly filled
// table: a second run would invert pair and weight again. Seen becomes a share of the uses. Quote
// marks share their values first, since the maxima are taken from the result.
void alt_candidate_maxima(DecisionContext* ctx, uint8_t* e, CandidateTable* table) {
  int32_t f = el_flags(e);
  const int32_t n = std::min(el_alt_count(e), kCandidates);
  if (f & kColAdjust) share_quote_stats(table, n);
  f = columns(table, f);
  bool signs = false;
  int32_t obs_max = 0, adj_max = 0, pair_max = 0, weight_max = 0;
  for (int32_t i = 0; i < n; ++i) {
    const CandidateEntry& c = table->e[i];
    signs = signs || (c.shape & CA_SIGNS_ONLY);
    if (f & kColObs) obs_max = std::max(obs_max, c.obs);
    if (f & kColAdjust) adj_max = std::max(adj_max, c.adjust);
    if (f & kColPair) pair_max = std::max(pair_max, c.pair);
    if (f & kColWeight) weight_max = std::max(weight_max, c.weight);
  }
  (void)obs_max;
  const int32_t u = el_use_count(e);
  int32_t a = kScale;
  // Without signs and observations, the top of the adjust scale shrinks to the share of uses that
  // adjust covers: a largest count of 5 in 20 uses gives 63 instead of 255, so a few votes cannot
  // weigh like many.
  if (!signs && (f & kColAdjust) && !(f & kColObs)) {
    a = adj_max < u && u != 0 ? kScale * adj_max / u : kScale;
  } else if (adj_max <= 1 && n >= 2 && table->e[0].score == 0 && !(table->e[0].shape & CA_ALL_LETTERS) &&
             !(table->e[1].shape & CA_ALL_LETTERS) && u > 3 && table->e[1].score > pb(ctx, 20)) {
    a = kScale * adj_max / u;
  }
  if (f & kColObs) scale_observations(table, n, e);
  if (u > 0) {
    // m is the smallest seen count that rests on more than lexicon votes. A reading with lexicon
    // votes alone and obs 0 is pulled down to it, so 9 such votes beside a count of 4 become 4,
    // and with 20 uses a share of 51. m must be complete before the next loop rewrites the counts.
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i) {
      const CandidateEntry& c = table->e[i];
      if (c.seen != 0 && c.seen != el_alt_lex_votes(ctx, e, c.alt) && (m == 0 || c.seen < m)) m = c.seen;
    }
    for (int32_t i = 0; i < n; ++i) {
      CandidateEntry& c = table->e[i];
      if (c.seen > 0 && m != 0 && c.seen == el_alt_lex_votes(ctx, e, c.alt) && m < c.seen && c.obs == 0) c.seen = m;
      c.seen = std::min(kScale, c.seen * kScale / u);
    }
  }
  for (int32_t i = 0; i < n; ++i) {
    CandidateEntry& c = table->e[i];
    if (adj_max != 0)
      c.adjust = (a * c.adjust + adj_max / 2) / adj_max;
    else if (f & kColAdjust)
      c.adjust = 0;
    // Pair votes speak for a reading, so the scale is turned round: with a maximum of 8, a reading
    // with 8 costs 0 and one with 2 costs 191. Weight is turned the same way below. An absent
    // column has maximum 0 and a cleared flag, and keeps its -1.
    if (pair_max != 0 && c.obs == 0 && c.text_class == 32)
      c.pair = 0;
    else if (pair_max != 0)
      c.pair = ((pair_max - c.pair) * kScale + pair_max / 2) / pair_max;
    else if (f & kColPair)
      c.pair = 0;
    if (weight_max != 0)
      c.weight = ((weight_max - c.weight) * kScale + weight_max / 2) / weight_max;
    else if (f & kColWeight)
      c.weight = 0;
  }
}

// Reads the element's own counts, not the scaled table. No uses give 0, which keeps adjust out of
// the merged cost; uses without any adjust votes give 255. The result passes 255 when the votes
// outnumber the uses: 10 votes in 4 uses give 637.
int32_t alt_adjust_ratio(DecisionContext*, uint8_t* e) {
  int32_t h = 0;
  for (int32_t i = 0; i < el_alt_count(e); ++i) h = std::max<int32_t>(h, static_cast<int16_t>(el_alt_adjust(e, i)));
  const int32_t u = el_use_count(e);
  if (u == 0) return 0;
  if (h == 0) return kScale;
  return h * kScale / u;
}

// Each column can raise the cost but not lower it, because what is left up to 255 is multiplied by
// the column's remaining share. With full score weight, score 51 gives 51; obs 255 at weight 128
// then leaves 127 x 204 / 255 = 101, a cost of 154. A negative obs, adjust or pair is skipped.
int32_t alt_merge_costs(DecisionContext* ctx, int32_t score, int32_t obs, int32_t adjust, int32_t pair, int32_t h) {
  // Weights of a second run may exceed 255: they saturate, so every cost stays in 0-255.
  const int32_t ws = std::min(pa(ctx, 2), kScale), wo = std::min(pa(ctx, 3), kScale);
  const int32_t wa = std::min(pa(ctx, 4), kScale), wp = std::min(pa(ctx, 5), kScale);
  const int32_t a = (ws * score + 127) / kScale;
  int32_t r = a;
  if (obs >= 0) r = kScale - (kScale - (wo * obs + 127) / kScale) * (kScale - a) / kScale;
  // From here on the value keeps its fraction, and is cut to a whole number just once, at the
  // return.
  double rf = r;
  if (static_cast<int16_t>(h) >= kRatioForAdjust && adjust >= 0) {
    const int32_t x = kScale - (wa * adjust + 127) / kScale;
    rf = kScale - x * (kScale - rf) / kScale;
  }
  if (pair >= 0 && wp != 0) {
    const int32_t y = kScale - (wp * pair + 127) / kScale;
    rf = kScale - y * (kScale - rf) / kScale;
  }
  return static_cast<int32_t>(rf);
}

namespace {

// A reading that both the glyph's scores and the page's words support is not ranked behind
// one that neither does: when the best-scored reading was read in a lexicon word of the
// page, a reading no word confirmed that scores kConfirmedLead or more worse costs more
// than it, whatever the size and pair columns say (a thickened f, read as f in a word and
// scored far ahead, lost to a capital I with an acute of its height: "Íor" for "for").
constexpr int32_t kConfirmedLead = 32;  // classifier score units

int32_t times_confirmed(DecisionContext* ctx, const uint8_t* e, int32_t alt) {
  return el_alt_obs_count(e, alt) + el_alt_lex_votes(ctx, e, alt);
}

void confirmed_reading_first(DecisionContext* ctx, const uint8_t* e, CandidateTable* table, int32_t n) {
  int32_t sure = -1;
  for (int32_t i = 0; i < n; ++i)
    if (sure < 0 || table->e[i].score < table->e[sure].score) sure = i;
  if (sure < 0 || times_confirmed(ctx, e, table->e[sure].alt) <= 0) return;
  const CandidateEntry& s = table->e[sure];
  for (int32_t i = 0; i < n; ++i) {
    CandidateEntry& x = table->e[i];
    // Untouched are readings already behind, those scoring less than the lead worse, and those
    // some word confirmed. For a sure reading with score 20 and cost 90, an unconfirmed one with
    // score 60 and cost 70 moves to 91.
    if (i == sure || x.cost > s.cost || x.score < s.score + kConfirmedLead || times_confirmed(ctx, e, x.alt) > 0)
      continue;
    x.cost = s.cost + 1;
  }
}

// A reading the page's own words confirm (most of the class's words are lexicon words or
// numbers with it, and each other reading makes far fewer of them: el_page_sure.cpp) is not
// ranked behind another, whatever the size and pair columns say (the t of a face read "t" in
// sixty lexicon words of its page lost to the "l" it was also offered: "wilh", "Ihe"). What the
// words cannot tell stays free: a letter's other case, a digit's other digits.
void page_sure_reading_first(DecisionContext* ctx, const uint8_t* e, CandidateTable* table, int32_t n) {
  // Runs after confirmed_reading_first and reads the costs that it left, so this rule has the last
  // word before the sort. A negative answer, or an alternative beyond the table's size, changes
  // nothing.
  const int32_t alt = el_page_sure_alt(ctx, e);
  if (alt < 0) return;
  int32_t sure = -1;
  for (int32_t i = 0; i < n; ++i)
    if (table->e[i].alt == alt) sure = i;
  if (sure < 0) return;
  const UCOD* s = el_alt_text(ctx, e, alt);
  const int32_t cost = table->e[sure].cost;
  for (int32_t i = 0; i < n; ++i) {
    CandidateEntry& x = table->e[i];
    if (i == sure || x.cost > cost || el_word_twins(ctx, s, el_alt_text(ctx, e, x.alt))) continue;
    x.cost = cost + 1;
  }
}

}  // namespace

// Two costs are computed. The provisional one gives the returned index, which counts in the order
// before the sort; the merged one in cost orders the table. The weights c and d, which take over
// the share of absent columns, act on the provisional cost alone.
int32_t alt_rank_candidates(DecisionContext* ctx, uint8_t* e, CandidateTable* table) {
  int32_t f = el_flags(e);
  const int32_t n = std::min(el_alt_count(e), kCandidates);
  if (f & (kColPair | kColWeight)) drop_ce_columns(ctx, table, e, n);
  f = columns(table, f);
  int32_t c = pa(ctx, 4), d = pa(ctx, 2);
  if (!(f & kColObs)) {
    d += pa(ctx, 3);
    if (ctx->state->options & kDecOptNoOwnLexicon)
      c += pa(ctx, 3) / 3;
    else if (two_sign_shapes(table, n))
      c += pa(ctx, 3) / 4;
  }
  if (!(f & kColAdjust)) d += pa(ctx, 4);
  if (!(f & kColPair)) d += pa(ctx, 5);
  if (!(f & kColWeight)) d += pa(ctx, 6);
  d = std::min(d, kScale);
  c = std::min(c, kScale);
  share_bracket_stats(table, n);
  const int32_t h = alt_adjust_ratio(ctx, e);
  // Adjust is damped by how much of the element it covers: at ratio 255 a value of 255 drops to
  // 127, at 64 to 32. From 512 on it is left at full strength.
  if (h > 0 && h < 512)
    for (int32_t i = 0; i < n; ++i) table->e[i].adjust = (h / 2) * table->e[i].adjust / kScale;
  int32_t best = 0, best_cost = kScale + 1;
  const int32_t wo = std::min(pa(ctx, 3), kScale), wp = std::min(pa(ctx, 5), kScale);
  const int32_t ww = std::min(pa(ctx, 6), kScale), wseen = std::min(pa(ctx, 7), kScale);
  for (int32_t i = 0; i < n; ++i) {
    CandidateEntry& x = table->e[i];
    x.adjust_ratio = static_cast<int16_t>(h);
    // t is what remains of 255 after the score's cost, and each factor below shrinks it further; a
    // column value of 0 leaves it as it is. The provisional cost is 255 - t, and on a tie the
    // earlier alternative stays best.
    int32_t t = kScale - (x.score * d + 127) / kScale;
    if (f & kColObs) t = factor(t, wo, x.obs);
    if (f & kColAdjust) t = factor(t, c, x.adjust);
    if ((f & kColPair) && x.pair != -1) t = factor(t, wp, x.pair);
    if ((f & kColWeight) && x.weight != -1) t = factor(t, ww, x.weight);
    if (kScale - x.seen > 0) t = factor(t, wseen, kScale - x.seen);
    if (kScale - t < best_cost) {
      best_cost = kScale - t;
      best = i;
    }
    x.cost = alt_merge_costs(ctx, x.score, x.obs, x.adjust, x.pair, h);
    x.rank2 = kScale;
  }
  // Overrides the computed costs of the first two alternatives, so it stands after the loop, and
  // before the sort while positions still equal alternative numbers. The two rules that follow can
  // still raise the winner's cost.
  if (n >= 2 && (ctx->state->options & kDecOptNoOwnLexicon) && ctx->state->language_index == kGreek) {
    const CandidateEntry& a = table->e[0];
    const CandidateEntry& b = table->e[1];
    if (((a.shape & CA_ALL_DIGITS) && a.type_votes > 0 && std::abs(a.score_copy - b.score_copy) < pb(ctx, 20) &&
         (b.shape2 & CB_OMICRON_TONOS)) ||
        (b.shape2 & CB_BETA)) {
      table->e[0].cost = kScale;
      table->e[1].cost = 0;
    }
  }
  confirmed_reading_first(ctx, e, table, n);
  page_sure_reading_first(ctx, e, table, n);
  // Equal costs fall back to the alternative number, which keeps the order fixed. After this, an
  // entry's position no longer tells its alternative; use its alt field.
  std::stable_sort(table->e, table->e + n, [](const CandidateEntry& x, const CandidateEntry& y) {
    return x.cost != y.cost ? x.cost < y.cost : x.alt < y.alt;
  });
  return best;
}

// One complete run: fill, scale, rank, then write a choice through a special rule, a confirmed
// single reading or the shortlist. Returns the number of ranked entries; 0 means no alternatives,
// and then the table was not even cleared.
int32_t alt_decide_once(DecisionContext* ctx, uint8_t* e, int32_t mode, CandidateTable* table) {
  const int32_t n = std::min(el_alt_count(e), kCandidates);
  if (n == 0) return 0;
  // Clearing is needed on each run: fill_candidate reads the old mixed-case bit, and has_variants
  // and recheck are written only in some cases, so values of the run before would leak in.
  std::memset(table, 0, sizeof *table);
  alt_candidate_features(ctx, e, table, mode);
  alt_candidate_maxima(ctx, e, table);
  alt_rank_candidates(ctx, e, table);
  int32_t chosen = -1;
  if (alt_special_rules(ctx, e, table, n, &chosen) && chosen >= 0) {
    el_upd_kind(ctx, e, kElSet, 2);
    el_upd_shortlist_len(e, kElSet, 0);
    el_upd_cur_alt(e, kElSet, chosen);
    return n;
  }
  int32_t list[kShortlistPositions] = {};
  const int32_t k = alt_select_shortlist(ctx, e, table, list, n);
  if (k <= 1 && alt_confirm_single(ctx, e, table, n)) return n;
  alt_write_choice(ctx, e, table, list, k);
  return n;
}

// Ranks the element with a low pair weight and, unless that result is confirmed, again with
// weights derived from the first table. Returns 1 just for an element without alternatives;
// skipped kinds and decided elements give 0. Every exit after the first weight change must restore
// block A, which the next element shares.
int32_t alt_decide_element(DecisionContext* ctx, uint8_t* e, int16_t* changed, int32_t mode) {
  switch (el_kind(e)) {
    case 2: case 11: case 12: case 64: case 129: case 130: break;
    default: return 0;
  }
  if (alt_decision_enabled(ctx) == 0) return 0;
  const int32_t pair = pa(ctx, 5);
  set_pa(ctx, 5, kPairWeightRun1);
  CandidateTable table;
  const int32_t n = alt_decide_once(ctx, e, mode, &table);
  if (n == 0) {
    set_pa(ctx, 5, pair);
    return 1;
  }
  // Counts each element once when it was ranked, even if its reading stayed the same.
  if (changed) ++*changed;
  if (alt_run_confirmed(ctx, e, &table, n)) {
    set_pa(ctx, 5, pair);
    return 0;
  }
  const int32_t score = pa(ctx, 2), obs = pa(ctx, 3), adjust = pa(ctx, 4);
  set_pa(ctx, 4, alt_second_adjust_weight(ctx, &table, e, n, adjust));
  int32_t mark = 0;
  // mark is handed from this call to the three tests below, so it has to come before them.
  set_pa(ctx, 3, alt_second_obs_weight(ctx, &table, e, n, &mark, obs));
  if (alt_halve_score_weight(ctx, &table, e, n, mark))
    set_pa(ctx, 2, score / 2);
  else if (alt_cut_score_weight(ctx, &table, e, n, mark))
    set_pa(ctx, 2, score >> 3);
  if (alt_keep_pair_weight(ctx, &table, e, n, mark)) set_pa(ctx, 5, pair);
  // The first table is already scaled and sorted, so the second run builds it anew from the
  // element. The pair weight is still the low one of the first run unless alt_keep_pair_weight
  // asked for the old one.
  alt_decide_once(ctx, e, mode, &table);
  set_pa(ctx, 2, score);
  set_pa(ctx, 3, obs);
  set_pa(ctx, 4, adjust);
  set_pa(ctx, 5, pair);
  return 0;
}

// Returns the sum of alt_decide_element's answers, that is, how many elements had no alternatives,
// or -1 when the bank cannot be read. The pass counter moves on only after a complete pass, not
// after a failure or for an empty bank.
int32_t alt_page_pass(DecisionContext* ctx, int16_t* changed, int32_t mode) {
  if (changed) *changed = 0;
  ctx->state->param_block_b[18] = 6;
  uint16_t n = 0;
  if (bank_class_count(&n) < 0) return -1;
  if (n == 0) return 0;
  int32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    int16_t id = -1;
    if (bank_class_id_at(i, &id) < 0) return -1;
    uint8_t* e = el_get(id);
    if (!e) continue;
    sum += alt_decide_element(ctx, e, changed, mode);
    // The lexicon record is filled from the choice just made, before alt_fold_vowels may move the
    // current alternative.
    ElementChoices* record = el_choices_at(ctx, id);
    if (record) lex_position_from_element(ctx, e, record);
    if (lex_umlaut_variants(ctx)) alt_fold_vowels(ctx, e);
  }
  ctx->state->cand_pass_counter += 4;
  return sum;
}

int32_t alt_page_pass(DecisionContext* ctx, int32_t mode) {
  int16_t changed = 0;
  return alt_page_pass(ctx, &changed, mode);
}

// Folds in place and counts the vowels found, including those already plain: "Bär" becomes "Bar"
// and gives 1, and so does "Bar" itself. A result above 0 therefore means that a vowel is present,
// not that the text changed. A null text gives 0.
int32_t vowel_fold(UCOD* text) {
  int32_t k = 0;
  for (; text && *text; ++text) {
    const UCOD c = *text;
    UCOD to = 0;
    if (c == 'A' || c == 'a' || c == 228) to = 'a';
    else if (c == 'E' || c == 'e' || (c >= 232 && c <= 235)) to = 'e';
    else if (c == 'O' || c == 'o' || c == 246 || c == 248) to = 'o';
    else if (c == 'U' || c == 'u' || c == 252) to = 'u';
    if (to) {
      *text = to;
      ++k;
    }
  }
  return k;
}

// Moves the choice to an earlier alternative that differs only in the form of its vowels. With
// alternatives a, o, ä and ä current, ä folds to a and alternative 0 is taken. The result is the
// new alternative, but 0 can also mean that nothing moved.
int32_t alt_fold_vowels(DecisionContext* ctx, uint8_t* e) {
  const int32_t cur = el_cur_alt(e);
  if (el_alt_count(e) <= 1 || cur == 0) return 0;
  UCOD folded[kElTextUnits];
  ustr_copy_n(folded, el_text_as_alt(ctx, e, cur), kElTextUnits - 1);
  // vowel_fold and the comparison run up to a zero unit, so the buffer's last unit is set to 0
  // whatever the length of the text.
  folded[kElTextUnits - 1] = 0;
  if (el_shortlist_len(e) >= 2) {
    const int32_t a0 = el_shortlist_item(e, 0), a1 = el_shortlist_item(e, 1);
    UCOD t[kElTextUnits];
    ustr_copy_n(t, el_alt_text_clamped(ctx, e, a0), kElTextUnits - 1);
    t[kElTextUnits - 1] = 0;
    // With a shortlist, the first item's text alone is tested for a vowel; the lower-numbered of
    // the first two items then becomes current and the shortlist is emptied.
    if (vowel_fold(t) > 0) {
      const int32_t a = std::min(a0, a1);
      el_upd_cur_alt(e, kElSet, a);
      el_upd_shortlist_len(e, kElSet, 0);
      return a;
    }
    return 0;
  }
  if (vowel_fold(folded) == 0) return 0;
  for (int32_t i = 0; i < cur; ++i) {
    UCOD t[kElTextUnits];
    ustr_copy_n(t, el_alt_text(ctx, e, i), kElTextUnits - 1);
    t[kElTextUnits - 1] = 0;
    if (vowel_fold(t) > 0 && ustr_differ(t, folded) == 0) {
      el_upd_cur_alt(e, kElSet, i);
      return i;
    }
  }
  return 0;
}
