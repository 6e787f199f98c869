// Shortlist choice and write-back of one run of the candidate decision: which ranked
// candidates are kept (a shortlist of two to seven, one fixed reading, or nothing) and
// what the element gets (kind 10 with its shortlist, kind 3 or 4 with its current
// alternative).
#include <algorithm>
#include <cstdlib>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/candidate_table.h"
#include "engine/decision/element_variants.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/lex_attach.h"

namespace {

// Selection and writing are two steps joined by a list of positions in the ranked table, which
// alt_write_choice turns into alternative numbers when it stores the shortlist.
// alt_select_shortlist tries comma and apostrophe pairs, exact ties, stroke-like readings and
// look-alike pairs in turn, then falls back on strokes and digit-like texts. A result of two or
// more positions leads to a shortlist unless keep_current objects; a smaller one goes to
// fix_single, which judges the leader alone. The table and list must be passed on together,
// because selection may reorder the table.
constexpr int32_t kFull = 255;
constexpr int32_t kCostGap = 96;
constexpr int32_t kSignScore = 85;  // 255 / 3

int32_t pa(const DecisionContext* ctx, int32_t i) { return ctx->state->param_block_a[i]; }
int32_t pb(const DecisionContext* ctx, int32_t i) { return ctx->state->param_block_b[i]; }

bool one(const UCOD* t, UCOD c) { return t && t[0] == c && t[1] == 0; }
bool holds(const UCOD* t, UCOD c) {
  for (; t && *t; ++t)
    if (*t == c) return true;
  return false;
}
bool equals(const UCOD* a, const UCOD* b) { return ustr_differ(a, b) == 0; }
int32_t s16(int32_t v) { return static_cast<int16_t>(v); }

const UCOD* text_of(DecisionContext* ctx, uint8_t* e, int32_t alt) { return el_alt_text_clamped(ctx, e, alt); }

// A text is a member of an alternative-set row when it equals one of its allowed lists.
bool set_member(const AltSetTable* sets, int32_t row, const UCOD* t) {
  for (int32_t l = 0; l < 3; ++l) {
    if (!sets->list_flags[l][row]) continue;
    // A row's list may fill all kDecAltListCodes places with no zero after it, so it is copied
    // into a buffer one longer that is sure to end in zero before the comparison.
    UCOD list[kDecAltListCodes + 1] = {};
    for (int32_t i = 0; i < kDecAltListCodes && sets->lists[l][row][i]; ++i) list[i] = sets->lists[l][row][i];
    if (equals(list, t)) return true;
  }
  return false;
}

bool m_or_rn(const UCOD* t) {
  static const UCOD kM[] = {'m', 0}, kRn[] = {'r', 'n', 0};
  return equals(t, kM) || equals(t, kRn);
}

// Returns 2 or 3 with the positions in list, or 0 when the leaders do not belong together. The
// texts or the scores must first show that the contest is open, and then one alternative set must
// contain both.
int32_t pick_pair(DecisionContext* ctx, uint8_t* e, CandidateTable* table, int32_t* list, int32_t n) {
  if (n <= 1) return 0;
  const CandidateEntry &e0 = table->e[0], &e1 = table->e[1];
  int32_t f = el_alt_obs_count(e, e0.alt), g = el_alt_obs_count(e, e1.alt);
  const int32_t h = el_use_count(e), w = h / 2;
  const UCOD* q = text_of(ctx, e, e0.alt);
  const UCOD* r = text_of(ctx, e, e1.alt);
  const bool obs_on = table->e[0].obs != -1;
  const int32_t d = s16(e0.score_copy - e1.score_copy);
  bool strong = false, forced = false;
  if (m_or_rn(q) && m_or_rn(r)) {
    // A single use with no observation value for the leader is too little to go on, even for this
    // well-matched pair.
    if (h == 1 && !obs_on) return 0;
    strong = true;
  } else {
    if ((one(q, 'D') || one(q, 'o')) && (one(r, 'D') || one(r, 'o'))) strong = true;
    if (one(q, 'c') && one(r, 'e') && obs_on) {
      const int32_t half = (h + 1) / 2;
      // For c against e, the e must clearly dominate the observations: with 40 uses, half is 20,
      // and counts of 5 and 35 pass both this test and the one for the pair, while 12 and 35 do
      // not.
      if (f < half && half < g) forced = strong = f < 10 && g > 30;
    }
  }
  // This is the band just beyond a close contest, where the gap lies between pb 20 and pb 20 + pb
  // 21. The pair survives it when both alternatives were observed in at least half of the uses, or
  // when an earlier test already forced it.
  if (pb(ctx, 20) < std::abs(d) && std::abs(d) < pb(ctx, 21) + pb(ctx, 20)) {
    if (std::abs(e1.cost - e0.cost) > kCostGap) return 0;
    f = el_alt_obs_count(e, e0.alt);
    g = el_alt_obs_count(e, e1.alt);
    if (pb(ctx, 17) < s16(e0.obs_score)) forced = forced || (8 < e1.obs_score && f >= w && g >= w);
  }
  const bool ok = strong || forced || pa(ctx, 28) + e1.obs_score >= e0.obs_score;
  f = el_alt_obs_count(e, e0.alt);
  g = el_alt_obs_count(e, e1.alt);
  if (ok) {
    // Equal counts that match the use count mean that observation cannot separate the two, so an
    // earlier-numbered leader simply wins, as does one far ahead of a runner-up scoring under 20.
    if (!strong && f == g && g == h && !(e0.shape & CA_STROKE_LIKE)) {
      if (e0.alt < e1.alt) return 0;
      if (e1.score < 20 && std::abs(e1.score - e0.score) >= 64) return 0;
    }
  } else if (!(e0.shape & CA_STROKE_LIKE) && ((f == g && g == h) || e1.obs_score < pa(ctx, 28))) {
    return 0;
  }
  if (((e0.shape2 & CB_SMALL_O) || (e0.shape2 & CB_SMALL_A)) && std::abs(e0.cost - e1.cost) < kCostGap &&
      pb(ctx, 18) < e0.obs_score && pb(ctx, 18) < e1.obs_score && f > w && g > w)
    forced = forced || std::abs(e0.score_copy - e1.score_copy) < pb(ctx, 21);
  if (strong && !forced && std::abs(e1.cost - e0.cost) < 128 && e0.obs_score > 0 && e1.seen > 0 && f > 0 && g > 0 &&
      std::abs(d) < pb(ctx, 20)) {
    // close enough: go on
  } else if (!forced && std::abs(d) > pb(ctx, 20)) {
    return 0;
  }
  if (std::abs(e1.cost - e0.cost) > kCostGap || e0.obs >= kFull || e1.obs >= kFull) return 0;
  const AltSetTable* sets = ctx->state->alt_sets;
  if (!sets) return 0;
  // The first flagged row holding both texts settles the matter, even when the answer is 0; later
  // rows are not consulted.
  for (int32_t row = 0; row < sets->row_count && row < kDecAltRows; ++row) {
    if (!(sets->heads[row] & 0x8000) || !set_member(sets, row, q) || !set_member(sets, row, r)) continue;
    if (n >= 3 && set_member(sets, row, text_of(ctx, e, table->e[2].alt))) {
      list[0] = 0, list[1] = 1, list[2] = 2;
      return 3;
    }
    // The pair is dropped when the leader has nearly all the observations: 60 of 62 uses against 3
    // fails all four alternatives. A c ahead of an e with the better adjustment is dropped
    // whatever the counts.
    if ((h >= f + 8 || g >= f || f <= 50 || g > 7) && !(one(q, 'c') && one(r, 'e') && e0.adjust < e1.adjust)) {
      list[0] = 0, list[1] = 1;
      return 2;
    }
    return 0;
  }
  return 0;
}

bool digit_like(DecisionContext* ctx, const UCOD* t, bool with_i) {
  bool first = false;
  for (; t && *t; ++t) {
    const UCOD c = *t;
    const bool group = c == 1 || c == '0' || c == '1' || (with_i && c == 'I') || c == 'O' || c == 'l' || c == 'o';
    const bool other = (dec_char_class(ctx, c) & kCcDigit) || c == 12 || c == '$' || c == '\'' || c == ',' ||
                       c == '.' || c == 163;
    if (!group && !other) return false;
    first = first || group;
  }
  return first;
}

bool french_lexicon(DecisionContext* ctx) {
  for (int32_t s = 0; s < ctx->state->lexicon_count; ++s)
    if (lex_slot_type(ctx, s) == 3) return true;
  return false;
}

int32_t fallback(DecisionContext* ctx, uint8_t* e, CandidateTable* table, int32_t* list, int32_t k, int32_t n) {
  const int32_t nz = alt_count_observed(ctx, e);
  int32_t j0 = -1, strokes = 0, l = 0;
  // Finds the best-ranked observed candidate that is not stroke-like; the strokes are judged by
  // whether they rank before or after it.
  for (int32_t p = 0; p < n && j0 < 0; ++p)
    if (!(table->e[p].shape & CA_STROKE_LIKE) && table->e[p].obs != -1) j0 = p;
  for (int32_t p = 0; p < n && l < kShortlistPositions; ++p) {
    const CandidateEntry& x = table->e[p];
    if (!(x.shape & CA_STROKE_LIKE)) {
      if (p == j0 && strokes == 0 && (x.shape & CA_I)) list[l++] = p;
    } else if (x.obs != -1) {
      if (x.shape & CA_RAW_STROKE) ++strokes;
      if (j0 < 0 || p <= j0) {
        list[l++] = p;
      } else {
        if (!holds(text_of(ctx, e, table->e[j0].alt), 'L')) return k;
        list[l++] = j0;
        if (l >= kShortlistPositions) break;
        if (n >= 2 && std::abs(table->e[0].score_copy - table->e[1].score_copy) >= pb(ctx, 21)) return l;
      }
    }
  }
  // The digit-like search below runs when the stroke pass chose nothing, so it starts with an
  // empty list.
  if (l > 0) return l;
  int32_t dl = -1;
  for (int32_t p = 0; p < n && dl < 0; ++p)
    if (!digit_like(ctx, text_of(ctx, e, table->e[p].alt), true) && table->e[p].obs != -1) dl = p;
  if (n <= 1) return 0;
  const bool french = french_lexicon(ctx);
  int32_t digits = 0, plain = 0;
  for (int32_t p = 0; p < n && l < kShortlistPositions; ++p) {
    const CandidateEntry& x = table->e[p];
    const UCOD* t = text_of(ctx, e, x.alt);
    if (x.text_len > 1 && x.obs != -1 && x.obs != kFull) {
      if (digit_like(ctx, t, true)) {
        list[l++] = p;
        ++digits;
      } else if (l == 0) {
        // An observed longer text that is not digit-like ends the search while the list is empty;
        // after something has been listed it is just passed over.
        break;
      }
      continue;
    }
    const bool l_apostrophe = ustr_len(t) == 2 && t[0] == 'l' && t[1] == '\'';
    if (x.text_len > 1 && french && digits > 0 && l_apostrophe) {
      list[l++] = p;
    } else if (x.text_len > 1 && nz == 0 && digit_like(ctx, t, false)) {
      list[l++] = p;
      ++plain;
    } else if (p == dl) {
      list[l++] = p;
    }
  }
  if (plain > 0) {
    bool first = false;
    // Digit-like texts taken without observations count when alternative 0 is among the listed
    // positions; otherwise the whole list is dropped.
    for (int32_t i = 0; i < l; ++i) first = first || table->e[list[i]].alt == 0;
    if (!first) l = 0;
  }
  return l;
}

// True tells the caller to leave the shortlist unwritten. Two branches also move the current
// alternative, so this is not a pure test and should run once per choice.
bool keep_current(DecisionContext* ctx, uint8_t* e, CandidateTable* table, const int32_t* list) {
  const CandidateEntry &a = table->e[list[0]], &b = table->e[list[1]];
  const CandidateEntry &e0 = table->e[0], &e1 = table->e[1];
  const bool other_sign = (a.shape & CA_OTHER_SIGN) || (b.shape & CA_OTHER_SIGN);
  const int32_t u = el_use_count(e);
  if (a.text_len > 2 && b.text_len > 2 && other_sign && e0.score >= kSignScore) return true;
  if (a.text_len > 3 && b.text_len > 3 && other_sign) {
    if (a.alt != 0 && a.obs != -1 && a.obs != kFull && u < 10 && a.score < 32) el_upd_cur_alt(e, kElSet, a.alt);
    return true;
  }
  // Long readings fall through to the final true: lengths 5 and 6 do so at once, while 4 and 6 do
  // so when the first listed entry is unobserved or the leader scores 85 or more. Shorter ones are
  // decided inside.
  if ((a.text_len < 5 || b.text_len < 5) && (a.text_len < 4 || b.text_len < 4 || (a.obs != -1 && e0.score < kSignScore))) {
    if (e0.alt < e1.alt) {
      const UCOD* t1 = text_of(ctx, e, 1);
      const UCOD* t0 = text_of(ctx, e, 0);
      // Lower case is used when that letter is allowed; otherwise the code is compared as it is.
      auto fold = [&](UCOD c) {
        const UCOD l = dec_lower(ctx, c);
        return dec_allowed(ctx, l) ? l : c;
      };
      return e0.text_len == 1 && e0.alt == 0 && e1.type_votes >= e0.type_votes && fold(t1[0]) == 'l' &&
             fold(t0[0]) == 'l';
    }
    if (e0.alt > e1.alt) {
      if (e0.text_len == 1 && e1.text_len > 1 && text_of(ctx, e, e0.alt)[0] == 'n' && e0.adjust < e1.adjust &&
          e0.obs == -1 && e1.obs == -1) {
        el_upd_cur_alt(e, kElSet, e0.alt);
        return true;
      }
      return false;
    }
    return false;
  }
  return true;
}

// Returns true when the leader may be fixed as the reading. hold tells the caller to leave the
// kind alone, and defer tells it to leave even the current alternative alone.
bool fix_single(DecisionContext* ctx, uint8_t* e, CandidateTable* table, int32_t n, int32_t* hold, int32_t* defer) {
  if (n == 0) return false;
  int32_t i0 = 0;
  for (int32_t p = 0; p < n; ++p)
    if (table->e[p].alt == 0) {
      i0 = p;
      break;
    }
  // When alternative 0 is not in the table, i0 stays 0 and z is the leader itself.
  const CandidateEntry &e0 = table->e[0], &z = table->e[i0];
  if (e0.alt != 0 && n > 1 && !(z.shape & (CA_STROKE_LIKE | CA_RAW_ONE)) && (e0.shape & CA_ALL_DIGITS) &&
      (e0.shape & CA_STROKE_LIKE) && (z.shape & CA_ALL_DIGITS)) {
    *defer = 1;
    return false;
  }
  if (e0.shape & (CA_SIGNS_ONLY | CA_ALL_DIGITS)) *hold = 1;
  const int32_t u = el_use_count(e);
  // The floor of 1 means an unobserved leader cannot pass: 7 uses ask for 3 observations, and 1
  // use asks for 1, not 0.
  const int32_t half = std::max(u / 2, 1);
  const int32_t count = el_alt_obs_count(e, e0.alt);
  if (n == 1 || count < half) return n == 1 && count >= half;
  if (e0.score < pb(ctx, 20)) return true;
  const int32_t a = e0.alt;
  // Past a clearly low score, alternative 0 is accepted as leader. Another must have been observed
  // in every use, score under pb 21, and face an alternative 0 whose score is not zero.
  if (a == 0 || el_alt_obs_count(e, a) < u) return a == 0;
  return z.score != 0 && e0.score < pb(ctx, 21);
}

}  // namespace

int32_t alt_count_observed(DecisionContext* ctx, uint8_t* e) {
  int32_t k = 0;
  // An alternative counts once, whether it has observations, lexicon votes or both.
  for (int32_t i = 0; i < el_alt_count(e); ++i) k += el_alt_obs_count(e, i) != 0 || el_alt_lex_votes(ctx, e, i) != 0;
  return k;
}

int32_t alt_digit_like(DecisionContext* ctx, const UCOD* t) { return digit_like(ctx, t, true) ? 1 : 0; }

int32_t alt_select_shortlist(DecisionContext* ctx, uint8_t* e, CandidateTable* table, int32_t* list, int32_t n) {
  int32_t k = 0;
  const CandidateEntry& e0 = table->e[0];
  if (e0.shape & (CA_COMMA | CA_APOSTROPHE)) {
    list[0] = 0;
    for (int32_t p = 1; p < n; ++p)
      if (table->e[p].shape & (CA_COMMA | CA_APOSTROPHE)) {
        list[1] = p;
        return 2;
      }
  }
  if (n >= 2) {
    const CandidateEntry& e1 = table->e[1];
    // A tie on score, observation, cost and adjustment leaves nothing to rank by, so both are
    // kept. An observation value of 255 does not qualify.
    if (e0.score == e1.score && !((e0.shape | e1.shape) & CA_STROKE_LIKE) && e0.obs == e1.obs && e0.obs != kFull &&
        e0.cost == e1.cost && e0.adjust == e1.adjust) {
      list[0] = 0, list[1] = 1;
      return 2;
    }
  }
  if (e0.shape & CA_STROKE_LIKE) {
    list[0] = 0;
    if (e0.shape & CA_RAW_STROKE) return 1;
    k = 1;
    if (ctx->state->options & kDecOptNoOwnLexicon) {
      for (int32_t p = 1; p < n && k < kShortlistPositions; ++p)
        if ((table->e[p].shape & CA_STROKE_LIKE) && std::abs(s16(table->e[p].score_copy - e0.score_copy)) < pb(ctx, 24))
          list[k++] = p;
      if (k > 1) {
        // The positions become alternative numbers and the table is then sorted by alternative, so
        // the numbers serve as positions again, provided the table holds alternatives 0 to n - 1.
        // The numbers must be read before the sort moves the entries.
        for (int32_t i = 0; i < k; ++i) list[i] = table->e[list[i]].alt;
        std::sort(table->e, table->e + n, [](const CandidateEntry& x, const CandidateEntry& y) { return x.alt < y.alt; });
        std::sort(list, list + k);
      }
    } else {
      for (int32_t p = 1; p < n && k < kShortlistPositions; ++p) {
        const CandidateEntry& x = table->e[p];
        if (!(x.shape & CA_STROKE_LIKE) || x.obs >= kFull || x.cost >= kFull) continue;
        if (std::abs(s16(x.score_copy - e0.score_copy)) < 128)
          list[k++] = p;
        else if (k == 1 && e0.score > 0 && e0.obs == kFull)
          list[k++] = p;
      }
    }
  } else {
    k = pick_pair(ctx, e, table, list, n);
  }
  if (k > 1) return k;
  return fallback(ctx, e, table, list, k, n);
}

// Returns 1 when the element already has one of the listed kinds or variants are found, in which
// case it becomes kind 4 with no shortlist. The count runs with the shortlist length at 0, and the
// saved length is put back first so that a return of 0 leaves it unchanged.
int32_t alt_mark_variants(DecisionContext* ctx, uint8_t* e) {
  switch (el_kind(e)) {
    case 3: case 4: case 5: case 6: case 10: case 131: return 1;
    default: break;
  }
  const int32_t saved = el_shortlist_len(e);
  el_upd_shortlist_len(e, kElSet, 0);
  int32_t count = 1, has = 0;
  alt_variant_count(ctx, e, &count, &has, 0, 0);
  el_upd_shortlist_len(e, kElSet, saved);
  if (!has) return 0;
  el_upd_kind(ctx, e, kElSet, 4);
  el_upd_stat_flag(ctx, e, kElSet, 10, 0);
  el_upd_shortlist_len(e, kElSet, 0);
  return 1;
}

int32_t alt_confirm_single(DecisionContext* ctx, uint8_t* e, CandidateTable* table, int32_t n) {
  if (!(el_flags(e) & kColObs) || n != 1) return 0;
  const CandidateEntry& e0 = table->e[0];
  // The lone candidate must be letters, observed at least as often as the element is used, and
  // score under pb 20.
  if (alt_count_observed(ctx, e) == 0 || !(e0.shape & CA_ALL_LETTERS) ||
      el_alt_obs_count(e, 0) < s16(el_use_count(e)) || e0.score >= pb(ctx, 20))
    return 0;
  el_upd_cur_alt(e, kElSet, 0);
  // Kind 3 is written when alt_mark_variants returns 0; otherwise the element already has its kind
  // and must not be overwritten.
  if (alt_mark_variants(ctx, e) == 0) el_upd_kind(ctx, e, kElSet, 3);
  return 1;
}

void alt_write_choice(DecisionContext* ctx, uint8_t* e, CandidateTable* table, const int32_t* list, int32_t k) {
  if (k > 1) {
    if (keep_current(ctx, e, table, list)) return;
    int32_t order[kShortlistPositions];
    for (int32_t i = 0; i < k && i < kShortlistPositions; ++i) order[i] = list[i];
    if (k == 2) {
      const CandidateEntry &a = table->e[order[0]], &b = table->e[order[1]];
      // On a tied score, l as alternative 1 ranked before the digit 1 as alternative 0 is turned
      // round, so alternative 0 comes first and becomes the current one below.
      if (a.alt == 1 && b.alt == 0 && a.score == b.score && a.obs != -1 && a.obs < kFull && b.obs < kFull &&
          one(text_of(ctx, e, 1), 'l') && one(text_of(ctx, e, 0), '1'))
        std::swap(order[0], order[1]);
    }
    uint8_t alts[kShortlistPositions];
    int32_t ao = 0;
    for (int32_t i = 0; i < k && i < kShortlistPositions; ++i) {
      alts[i] = static_cast<uint8_t>(table->e[order[i]].alt);
      const UCOD* t = text_of(ctx, e, alts[i]);
      ao += one(t, 'a') || one(t, 'o');
    }
    el_set_shortlist(e, k, alts);
    el_upd_kind(ctx, e, kElSet, 10);
    // The flag is 1 when at least two shortlisted texts are a single a or o, and is cleared
    // otherwise so that no earlier value remains.
    el_upd_stat_flag(ctx, e, kElSet, 10, ao >= 2 ? 1 : 0);
    el_upd_cur_alt(e, kElSet, alts[0]);
    return;
  }
  int32_t hold = 0, defer = 0;
  // The count comes from the element, capped at the table size, and not from k, which is 0 or 1
  // here.
  const int32_t n = std::min(el_alt_count(e), kCandidates);
  if (fix_single(ctx, e, table, n, &hold, &defer)) {
    el_upd_cur_alt(e, kElSet, table->e[0].alt);
    // With hold set, the leader becomes the current alternative, but neither the variant check nor
    // kind 3 is applied.
    if (hold == 0 && alt_mark_variants(ctx, e) == 0) el_upd_kind(ctx, e, kElSet, 3);
  } else if (defer == 0) {
    el_upd_cur_alt(e, kElSet, table->e[0].alt);
  }
}
