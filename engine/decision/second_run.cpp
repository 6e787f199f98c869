// The second run of the candidate decision: whether the first run stands, and the
// re-weighting of the adjustment, observation, score and pair weights from the first
// run's ranked table. The relation of two alternatives comes from the second variant
// table of the decision data (its entry's kind byte: 0x100, 0x200, 0x400 ...).
#include <algorithm>
#include <cstdlib>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/candidate_table.h"
#include "engine/decision/dec_state.h"

namespace {

// These functions weigh the leader of a ranked table, entry 0, mostly against the runner-up, entry
// 1, and answer with a new weight or a 0 or 1 for the caller to apply. None of them changes the
// table or the element; thresholds come from the two parameter blocks and the switches from the
// context options. alt_second_obs_weight raises a mark for certain related alternatives, and a
// nonzero mark makes alt_halve_score_weight and alt_keep_pair_weight return 0, so the observation
// weight must be worked out first if its mark is to be handed on.
constexpr int32_t kFull = 255;
constexpr int32_t kNoWeight = 127;     // the adjustment weight that leaves the column half on
constexpr int32_t kAngleWeight = 382;  // 255 x 3 / 2
constexpr int32_t kRatioLimit = 1024;
constexpr int32_t kPairCostGap = 64;

int32_t pa(const DecisionContext* ctx, int32_t i) { return ctx->state->param_block_a[i]; }
int32_t pb(const DecisionContext* ctx, int32_t i) { return ctx->state->param_block_b[i]; }
// Differences are cut to a signed 16-bit value, so 40000 would become -25536; the sign and size
// tests below work on that wrapped number.
int32_t s16(int32_t v) { return static_cast<int16_t>(v); }
bool no_own(const DecisionContext* ctx) { return (ctx->state->options & kDecOptNoOwnLexicon) != 0; }

bool one(const UCOD* t, UCOD c) { return t && t[0] == c && t[1] == 0; }
const UCOD* text_of(DecisionContext* ctx, uint8_t* e, int32_t alt) { return el_alt_text_clamped(ctx, e, alt); }

// The relation byte of code b in the second variant entry of code a; 0 when not listed.
int32_t relation_of(DecisionContext* ctx, UCOD a, UCOD b) {
  // The code is checked before it is used as an index into variant_index2, so this test has to
  // stay ahead of the lookup.
  if (!dec_code_ok(a) || !ctx->state->variant_index2) return 0;
  const uint16_t index = ctx->state->variant_index2[a];
  if (index == 0 || (index & 0x8000)) return 0;
  const uint16_t* entry = dec_variant2_entry(ctx, a);
  if (!entry) return 0;
  // The low byte of the first word is the number n of listed codes and the high byte is the
  // relation. The next n words are offsets counted from the start of the entry, and each must fall
  // in n + 2 to 2n + 1; with n = 3 that is 5 to 7, and an offset outside is skipped instead of
  // read.
  const int32_t n = entry[0] & 0xFF;
  for (int32_t j = 0; j < n; ++j) {
    const int32_t at = entry[1 + j];
    if (at < n + 2 || at >= 2 * n + 2) continue;
    if (entry[at] == b) return entry[0] & 0xFF00;
  }
  return 0;
}

// Looks for an alternative numbered below the leader's that also has a lower adjustment. The
// leader itself cannot match, as both comparisons are strict.
bool earlier_lower_adjust(const CandidateTable* t, int32_t e) {
  for (int32_t i = 0; i < e; ++i)
    if (t->e[i].alt < t->e[0].alt && t->e[i].adjust < t->e[0].adjust) return true;
  return false;
}

bool small_letter_lower_adjust(const CandidateTable* t, int32_t e) {
  // An unobserved runner-up (-1) passes this gate; one at 255 or above ends the search.
  if (e < 2 || t->e[1].obs >= kFull) return false;
  for (int32_t i = 1; i < e; ++i) {
    const CandidateEntry& x = t->e[i];
    if ((x.shape2 & (CB_SMALL_S | CB_SMALL_A | CB_SMALL_M | CB_SMALL_E)) && x.adjust < t->e[0].adjust && x.obs != -1)
      return true;
  }
  return false;
}

bool stroke_apostrophe_later(DecisionContext* ctx, uint8_t* el, const CandidateTable* t, int32_t e) {
  // The search starts at entry 2 because the two leading entries serve as the reference: the
  // matching alternative must be numbered above both.
  for (int32_t i = 2; i < e; ++i) {
    const UCOD* x = text_of(ctx, el, t->e[i].alt);
    if (x[0] == 1 && x[1] == '\'' && x[2] == 0 && t->e[i].alt > t->e[0].alt && t->e[i].alt > t->e[1].alt) return true;
  }
  return false;
}

bool v_y_confusion(DecisionContext* ctx, uint8_t* el, const CandidateTable* t) {
  const UCOD* a = text_of(ctx, el, t->e[0].alt);
  const UCOD* b = text_of(ctx, el, t->e[1].alt);
  const bool vy = (one(a, 'y') && one(b, 'v')) || (one(a, 'v') && one(b, 'y'));
  const bool six = (one(a, 243) && one(b, '6')) || (one(a, '6') && one(b, 243));
  // A leader without an observation value (-1) cannot be undercut here, since a runner-up at -1 is
  // refused first.
  return (vy || six) && t->e[1].obs != -1 && t->e[1].obs < t->e[0].obs;
}

bool stroke_exclamation(const CandidateTable* t, int32_t e) {
  if (e <= 2 || !(t->e[0].shape & CA_STROKE_LIKE) || !(t->e[1].shape & CA_EXCLAMATION)) return false;
  for (int32_t i = 2; i < e; ++i)
    if ((t->e[i].shape & CA_STROKE_LIKE) && t->e[i].adjust <= t->e[1].adjust) return true;
  return false;
}

int32_t tail(const CandidateTable* t, int32_t e, int32_t w) {
  const CandidateEntry &e0 = t->e[0], &e1 = t->e[1];
  // The two references above are bound before this check but read after it, so a table of one
  // entry simply gives the weight back.
  if (e < 2) return w;
  if ((e0.shape & CA_RAW_ONE) && (e1.shape & CA_I) && e0.score > 0 && e1.adjust >= e0.adjust &&
      (e0.obs == -1 || e1.obs < e0.obs))
    return w / 4;
  if ((e0.shape & CA_STROKE_LIKE) && e0.text_len == 1 && (e1.shape & CA_APOSTROPHE) && e1.obs < kFull &&
      e1.adjust < e0.adjust && e0.score > 0)
    return 2 * w;
  return w;
}

int32_t min_score(const CandidateTable* t, int32_t e) {
  // 2000 is also the ceiling of the result: an empty table, or one whose scores are all higher,
  // gives 2000.
  int32_t m = 2000;
  for (int32_t i = 0; i < e; ++i) m = std::min(m, t->e[i].score);
  return m;
}

}  // namespace

int32_t alt_relation(DecisionContext* ctx, uint8_t* e, int32_t a, int32_t b) {
  const UCOD* ta = text_of(ctx, e, a);
  const UCOD* tb = text_of(ctx, e, b);
  if (ustr_len(ta) != 1 || ustr_len(tb) != 1) return 0;
  // The table can list a pair under one of its codes alone, so both directions are tried and the
  // first nonzero relation wins. Texts of more than one code have no relation.
  const int32_t r = relation_of(ctx, ta[0], tb[0]);
  return r ? r : relation_of(ctx, tb[0], ta[0]);
}

int32_t alt_run_confirmed(DecisionContext* ctx, uint8_t* e, CandidateTable* t, int32_t n) {
  const int32_t kind = el_kind(e);
  if (kind == 10) return 1;
  const CandidateEntry& e0 = t->e[0];
  // Kind 3 stands when the leader's observation score is at or under pb 17, or the runner-up's is
  // under pb 18. Otherwise it must still pass the general test below, which asks for at least two
  // candidates.
  if (kind == 3) {
    if (e0.obs_score <= pb(ctx, 17)) return 1;
    if (n < 2) return 0;
    if (t->e[1].obs_score < pb(ctx, 18)) return 1;
  }
  // The general test accepts alternative 0 made of letters when the element has no observed
  // alternatives at all; its score must then be low enough and at least pb 20 away from the next.
  if (n < 2 || e0.alt != 0 || !(e0.shape & CA_ALL_LETTERS) || alt_count_observed(ctx, e) != 0) return 0;
  if (e0.score > pb(ctx, 18)) return 0;
  return std::abs(s16(e0.score - t->e[1].score)) >= pb(ctx, 20) ? 1 : 0;
}

// The tests run from the most specific case to the general one and the first that applies decides,
// so their order is part of the rule. The result is w as given, 127, 255, 382, a quarter of w, or
// what tail makes of it.
int32_t alt_second_adjust_weight(DecisionContext* ctx, CandidateTable* t, uint8_t* e, int32_t n, int32_t w) {
  if (n <= 1) return tail(t, n, w);
  const CandidateEntry &e0 = t->e[0], &e1 = t->e[1];
  const int32_t d = s16(e0.score_copy - e1.score_copy), c = pb(ctx, 20);
  if ((e0.shape & CA_DOUBLE_ANGLE) && (e1.shape & (CA_DOUBLE_COMMA | CA_DOUBLE_QUOTE))) return kAngleWeight;
  // The leader is not alternative 0 and a lower-numbered alternative has a better adjustment. The
  // weight then survives for a low adjustment ratio or a close contest, and drops to 127
  // otherwise.
  if (e0.alt != 0 && !(e0.shape & CA_PERIOD) && earlier_lower_adjust(t, n)) {
    if ((e0.shape2 & CB_ALL_TWINS) || (e0.shape & CA_DOUBLE_ANGLE)) {
      if (e0.shape & (CA_COMMA | CA_APOSTROPHE | CA_DOUBLE_QUOTE | CA_DOUBLE_ANGLE)) return kNoWeight;
      if (e0.adjust_ratio < kRatioLimit) return w;
    } else if (e0.adjust_ratio < kRatioLimit && std::abs(d) < 2 * c) {
      return w;
    }
    if (e1.obs_score < e0.obs_score && pb(ctx, 18) < e0.obs_score && std::abs(d) < c) return w;
    return kNoWeight;
  }
  bool ok = true;
  // A leading period needs two kinds of support: an adjustment no worse than the runner-up's or a
  // real observation value, and also votes or observations that hold up against its rivals.
  if (e0.shape & CA_PERIOD)
    ok = ((e1.adjust >= e0.adjust && e0.adjust != -1) || (e0.obs != -1 && e0.obs != kFull)) &&
         (e0.solo_votes_1 >= e0.solo_votes_2 || e0.lex_votes >= e1.lex_votes || (e0.obs != -1 && e1.obs >= e0.obs) ||
          e0.solo_votes_0 >= e0.solo_votes_2);
  if (!ok) return kNoWeight;
  // The relation is taken between alternative 0 and the leader; when alternative 0 leads, the
  // runner-up takes the leader's place, as a text compared with itself would tell nothing.
  const int32_t r = e0.alt != 0 ? alt_relation(ctx, e, 0, e0.alt) : alt_relation(ctx, e, 0, e1.alt);
  if (((e0.shape & CA_ALL_LETTERS) && (e1.shape & CA_ALL_LETTERS)) || (r & 0x200)) {
    if (v_y_confusion(ctx, e, t)) return w / 4;
    if (e1.adjust >= e0.adjust) return w;
    // With relation 0x200 and a runner-up lower in adjustment, the weight rises to the full 255
    // unless one of the two stroke tests keeps it at w.
    if ((r & 0x200) && (ctx->state->field_mode == 0 || e0.obs == -1 || e1.obs < e0.obs)) {
      if (stroke_apostrophe_later(ctx, e, t, n)) return w;
      return stroke_exclamation(t, n) ? w : kFull;
    }
    if (e0.text_len > 1 && e1.text_len == 1 && (e0.shape & CA_ALL_LETTERS) && (e1.shape & CA_ALL_LETTERS) &&
        e0.alt < e1.alt && std::abs(d) > 2 * c && e0.obs != -1 && e0.obs < e1.obs && e0.adjust_ratio < kRatioLimit)
      return w;
  }
  // A leader without CA_PERIOD passes the first condition outright and one without CB_SMALL_A the
  // second; a runner-up whose adjustment is no lower satisfies both. Failing either gives 127.
  const bool first = !(e0.shape & CA_PERIOD) ||
                     (!(e1.shape2 & CB_SMALL_S) && !small_letter_lower_adjust(t, n) && !(e1.shape2 & CB_SMALL_M)) ||
                     (e0.obs != -1 && e0.obs < e1.obs) || e1.adjust >= e0.adjust;
  const bool second = (e0.obs != -1 && (e1.score >= e0.score || std::abs(d) <= 2 * c)) ||
                      !(e0.shape2 & CB_SMALL_A) || e0.adjust == -1 || e1.adjust >= e0.adjust;
  return first && second ? tail(t, n, w) : kNoWeight;
}

int32_t alt_second_obs_weight(DecisionContext* ctx, CandidateTable* t, uint8_t* e, int32_t n, int32_t* mark,
                              int32_t w) {
  if (no_own(ctx)) return w;
  const CandidateEntry& e0 = t->e[0];
  if (n > 1) {
    const CandidateEntry& e1 = t->e[1];
    if (e0.alt != 0) {
      const int32_t r = alt_relation(ctx, e, 0, e0.alt);
      // The mark is raised here but not cleared on the other paths, so the caller must set it to 0
      // beforehand.
      if (r & 0x300) *mark = 1;
      if (r & 0x100) {
        if ((e0.shape & CA_ALL_LETTERS) || !(e1.shape & CA_ALL_LETTERS) || e1.obs != kFull)
          return e1.score < e0.score ? w / 3 : w / 2;
        const int32_t count = s16(el_alt_obs_count(e, e0.alt)), u = s16(el_use_count(e));
        // Multiplying before dividing keeps the share exact to the last step: w = 255 with 3
        // observations in 6 uses gives 765 / 12 = 63, against 127 from the plain half. The zero
        // test on u guards the division.
        if (count != 0 && u != 0 && std::abs(e0.cost - e1.cost) > pb(ctx, 16)) return w * count / (2 * u);
        return w / 2;
      }
    }
    if ((e0.shape2 & CB_SMALL_S) && (e1.shape & CA_ALL_DIGITS)) {
      // The added 32 is not capped at 255, unlike the doubling at the end: 255 gives 287.
      if (e0.alt < e1.alt) return w + 32;
      return e1.score < e0.score && e1.obs < kFull && e0.obs != -1 ? w / 3 : w / 2;
    }
    if (one(text_of(ctx, e, e0.alt), '6') && one(text_of(ctx, e, e1.alt), 243) && e0.alt < e1.alt) return w + 32;
  }
  // Doubled for elements seen only in flagged words, saturating at the top of the scale.
  if (el_flagged_hits(ctx, e) >= el_use_count(e)) return std::min(2 * w, kFull);
  return w;
}

// Returns 1 when the score weight may be halved and 0 when it must stay. One candidate scoring
// under pb 20 is enough to keep it.
int32_t alt_halve_score_weight(DecisionContext* ctx, CandidateTable* t, uint8_t*, int32_t n, int32_t mark) {
  if (no_own(ctx) || mark || n < 2) return 0;
  const CandidateEntry &e0 = t->e[0], &e1 = t->e[1];
  const int32_t b = min_score(t, n), c = pb(ctx, 20);
  const int32_t d = s16(e0.score_copy - e1.score_copy);
  if (b < c) return 0;
  constexpr uint32_t kSigns = CA_ENDS_HYPHEN | CA_PERIOD | CA_COMMA | CA_APOSTROPHE | CA_DOUBLE_ANGLE;
  if ((e0.shape & kSigns) && e0.adjust < e1.adjust) return 0;
  if ((e0.shape & CA_DOUBLE_ANGLE) && (e1.shape & (CA_DOUBLE_COMMA | CA_DOUBLE_QUOTE))) return 0;
  constexpr uint32_t kSigns1 = CA_ENDS_HYPHEN | CA_PERIOD | CA_COMMA | CA_APOSTROPHE | CA_DOUBLE_COMMA;
  // When a sign is second and the leader has the better adjustment, the third candidate decides:
  // it must be observed below 255 and beat the sign's adjustment, while the leader is unobserved
  // or at 255.
  if ((e1.shape & kSigns1) && n > 2 && e0.adjust < e1.adjust) {
    const CandidateEntry& e2 = t->e[2];
    if (e0.score <= 160 || e1.score <= 160) return 0;
    if (e0.obs != -1 && e0.obs != kFull) return 0;
    if (e2.obs == -1) return 0;
    return e2.obs < kFull && e2.adjust < e1.adjust && e1.obs != -1 && e1.obs != kFull ? 1 : 0;
  }
  // The checks below concern longer leaders, so a leader of one code is settled here.
  if (e0.text_len <= 1) return 1;
  if (b < 2 * c && e1.text_len == 1 && (e0.shape & CA_ALL_LETTERS) && (e1.shape & CA_ALL_LETTERS) &&
      e0.alt < e1.alt && std::abs(d) > 2 * c && e0.obs != -1 && e0.obs < e1.obs && e0.adjust_ratio < kRatioLimit)
    return 0;
  const bool l0 = (e0.shape & CA_ALL_LETTERS) != 0, l1 = (e1.shape & CA_ALL_LETTERS) != 0;
  if (l0 != l1 && (e0.solo_votes_1 != 0 || e0.solo_votes_2 != 0)) return 0;
  return 1;
}

int32_t alt_cut_score_weight(DecisionContext* ctx, CandidateTable* t, uint8_t* e, int32_t n, int32_t) {
  const CandidateEntry& e0 = t->e[0];
  if (no_own(ctx) || !(e0.shape & CA_PERIOD) || e0.score <= 0) return 0;
  int32_t k = 0;
  // Counts observed rivals that beat the period on adjustment but score worse by more than pa 12;
  // the leader cannot count itself because the adjustment test is strict. One such rival is
  // enough, except when a period leads the letter o.
  for (int32_t i = 0; i < n; ++i) {
    const CandidateEntry& x = t->e[i];
    if ((x.shape & (CA_ENDS_HYPHEN | CA_COMMA | CA_APOSTROPHE | CA_ALL_LETTERS)) && x.adjust < e0.adjust &&
        x.obs != -1 && x.obs != kFull && x.score - e0.score > pa(ctx, 12))
      ++k;
  }
  if (k == 0) return 0;
  if (n >= 2 && one(text_of(ctx, e, e0.alt), '.') && one(text_of(ctx, e, t->e[1].alt), 'o')) return 0;
  return 1;
}

int32_t alt_keep_pair_weight(DecisionContext* ctx, CandidateTable* t, uint8_t* e, int32_t n, int32_t mark) {
  const int32_t m = alt_count_observed(ctx, e);
  if (!(ctx->state->options & kDecOptPairTable) || !(el_flags(e) & kColPair) || mark) return 0;
  const CandidateEntry& e0 = t->e[0];
  if (e0.shape & CA_STROKE_LIKE) return 0;
  if (n < 2) return 0;
  const CandidateEntry& e1 = t->e[1];
  if ((e0.text_len == 1 && (e0.shape & CA_ALL_DIGITS) && e1.adjust >= e0.adjust) || (e0.shape & CA_ALL_LETTERS) ||
      !(e1.shape & CA_ALL_LETTERS))
    return 0;
  const bool close = std::abs(e0.cost - e1.cost) < kPairCostGap;
  // When the runner-up has the better adjustment and the costs differ by less than 64, the pair
  // weight is kept, unless alternative 0 leads with a real observation value and is backed by
  // exactly one observed alternative in the element.
  if (e1.adjust < e0.adjust && close) {
    if (e0.alt != 0 || m != 1) return 1;
    return e0.obs != -1 && e0.obs != kFull ? 0 : 1;
  }
  return close && e0.text_len > 1 ? 1 : 0;
}
