// Special-case rules of the candidate choice: after the ranking, an ordered list of rules,
// each knowing one confusion of shapes (0/ against %, strokes, brackets, c/e, h/n, B/8,
// Greek iota, Cyrillic look-alikes, punctuation triples ...), may settle the element on
// one alternative. The first rule that fires wins.
#include <algorithm>
#include <cstdlib>

#include "engine/classifier/repertoire.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/wordcorrect/candidates.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/lex_forms.h"

namespace {

// Settles look-alike confusions by testing a ranked candidate table against fixed patterns. A rule
// typically compares the top place with place 1, or with the place holding alternative 0, by text,
// score, adjust, obs and shape flags. When it fires it hands back an alternative number of the
// element, not a table place. alt_special_rules wraps context, element and table in one Rules
// object and offers it to the entries of kRules in turn, so a rule sees only cases its
// predecessors declined. r2 also updates the element itself before it answers.
constexpr int32_t kFull = 255;

// Two index kinds run through the rules and must not be mixed: E and TE take a place in the ranked
// table, T takes an alternative of the element. If place 0 holds alternative 2, TE(0) equals T(2),
// while T(0) may stand at place 1 or further down.
struct Rules {
  DecisionContext* ctx;
  uint8_t* e;
  CandidateTable* t;
  int32_t n;

  const CandidateEntry& E(int32_t p) const { return t->e[p]; }
  const UCOD* T(int32_t a) const { return el_alt_text_clamped(ctx, e, a); }
  const UCOD* TE(int32_t p) const { return T(t->e[p].alt); }
  int32_t pb(int32_t i) const { return ctx->state->param_block_b[i]; }
  int32_t language() const { return ctx->state->language_index; }
  bool turkic() const { return language() == 30 || language() == 68; }
  bool no_own() const { return (ctx->state->options & kDecOptNoOwnLexicon) != 0; }
  int32_t use() const { return el_use_count(e); }
  // Lowercases only when the small letter is allowed; otherwise the code stays as it is. 'Q'
  // therefore compares equal to 'q' in r11 only while 'q' is allowed.
  UCOD fold(UCOD c) const {
    const UCOD l = dec_lower(ctx, c);
    return dec_allowed(ctx, l) ? l : c;
  }
  // The place of alternative 0 searched from the end (places n-1 .. 1), else 0.
  int32_t zero_from_end() const {
    // Place 0 is not searched, so a result of 0 means that alternative 0 is at the top or not in
    // the table. In the second case the caller's z is the top entry itself; callers test e0.alt to
    // tell the first case apart.
    for (int32_t p = n - 1; p >= 1; --p)
      if (t->e[p].alt == 0) return p;
    return 0;
  }
  // The first place holding alternative 0, else 0.
  int32_t zero_from_start() const {
    // Differs from zero_from_end only if alternative 0 occurs more than once: at places 1 and 3
    // this gives 1, the other 3. Absence again yields 0.
    for (int32_t p = 0; p < n; ++p)
      if (t->e[p].alt == 0) return p;
    return 0;
  }
};

// Matches a text of exactly this one code, whereas starts also accepts longer texts: "J." passes
// starts for 'J' but not one. Null gives false in one, starts and holds.
bool one(const UCOD* t, UCOD c) { return t && t[0] == c && t[1] == 0; }
bool starts(const UCOD* t, UCOD c) { return t && t[0] == c; }
bool holds(const UCOD* t, UCOD c) {
  for (; t && *t; ++t)
    if (*t == c) return true;
  return false;
}
int32_t len(const UCOD* t) { return ustr_len(t); }
bool round0(UCOD c) { return c == '0' || c == 'O' || c == 'o'; }
// Narrows a score difference to 16 bits before its absolute value is taken, so a difference of
// 40000 wraps to -25536 and counts as 25536.
int32_t s16(int32_t v) { return static_cast<int16_t>(v); }
bool has_c(const UCOD* t) { return holds(t, 'c') || holds(t, 'C'); }

using Rule = bool (*)(Rules& r, int32_t* chosen);

// Reads a round shape, slash, round shape at the top, such as "0/0" or "O/o", as the '%' at place
// 1, provided at least one of the two entries has a nonzero seen.
bool r1(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  const UCOD* p = r.TE(0);
  if (e0.text_len != 3 || (e0.seen == 0 && e1.seen == 0) || len(p) != 3 || !round0(p[0]) || p[1] != '/' ||
      !round0(p[2]) || !one(r.TE(1), '%'))
    return false;
  *c = e1.alt;
  return true;
}

// Keeps a top candidate flagged as dotless i, which also shields it from the later rules.
bool r2(Rules& r, int32_t* c) {
  if (!(r.E(0).shape2 & CB_DOTLESS_I)) return false;
  // Without the own lexicon, an element of kind 11 also loses its tag and shortlist and becomes
  // kind 2, so this rule leaves a lasting change beyond its answer.
  if (r.no_own() && el_kind(r.e) == 11) {
    el_upd_cur_tag(r.e, kElSet, 0);
    el_upd_kind(r.ctx, r.e, kElSet, 2);
    el_upd_shortlist_len(r.e, kElSet, 0);
  }
  *c = r.E(0).alt;
  return true;
}

// The decision is left to cand_punct_beats_next; a yes promotes place 1, whichever alternative
// stands there.
bool r3(Rules& r, int32_t* c) {
  if (!cand_punct_beats_next(r.ctx, r.e, r.t, r.n)) return false;
  *c = r.E(1).alt;
  return true;
}

bool r4(Rules& r, int32_t* c) {
  if (!r.no_own()) return false;
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  const UCOD *a = r.TE(0), *b = r.TE(1);
  // Codes 237 and 205 are í and Í. The sum of the mixed-case result and the type votes decides,
  // and the lower sum wins: with 0 + 2 at place 1 against 1 + 2 at the top, place 1 is taken. A
  // tie declines.
  if (e0.alt != 0 && len(a) == 1 && len(b) == 1 && ((a[0] == 237 && b[0] == 205) || (a[0] == 205 && b[0] == 237))) {
    if (el_alt_text_mixed_case(r.ctx, r.e, e1.alt) + e1.type_votes <
        el_alt_text_mixed_case(r.ctx, r.e, e0.alt) + e0.type_votes) {
      *c = e1.alt;
      return true;
    }
    return false;
  }
  // Prefers a stroke that is a letter over a top stroke that is not, when the scores differ by
  // less than half of pb(21), place 1 has fewer type votes and the element has fewer than 5 uses.
  // For the two Turkic indices the top must also have the higher or equal alternative number, or
  // no obs (-1).
  if ((e1.shape & CA_ALL_LETTERS) && (e1.shape & CA_STROKE_LIKE) && (e0.shape & CA_STROKE_LIKE) &&
      !(e0.shape & CA_ALL_LETTERS) && std::abs(s16(e0.score_copy - e1.score_copy)) < r.pb(21) / 2 &&
      e1.type_votes < e0.type_votes && r.use() < 5 && (!r.turkic() || e0.alt >= e1.alt || e0.obs == -1)) {
    *c = e1.alt;
    return true;
  }
  return false;
}

bool r5(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  if (e0.alt == 0) return false;
  const CandidateEntry& z = r.E(r.zero_from_start());
  const int32_t cb = el_alt_confirm_b(r.e, e0.alt);
  // A nonzero confirm value on the top's alternative is required here, so an unconfirmed right
  // bracket does not lose to 'J' by this test.
  if (one(r.T(0), 'J') && (e0.shape2 & CB_RIGHT_BRACKET) && cb != 0) {
    *c = 0;
    return true;
  }
  // A bracket at alternative 0 returns when its obs is known and below 255 and its score is under
  // pb(20). The top must be confirmed or consist of signs only.
  if ((z.shape2 & (CB_LEFT_BRACKET | CB_RIGHT_BRACKET)) && z.obs != -1 && z.obs < kFull && z.score < r.pb(20) &&
      (cb != 0 || (e0.shape & CA_SIGNS_ONLY))) {
    *c = 0;
    return true;
  }
  return false;
}

// Brings back a capital other than 'I' that is alternative 0 with score 0, unless a voted
// alternative lies close to it.
bool r6(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_end());
  if (z.obs == kFull && e0.obs == 0 && e0.adjust < z.adjust) return false;
  if (e0.alt == 0) return false;
  const UCOD* t0 = r.T(0);
  if (len(t0) != 1 || !(dec_char_class(r.ctx, t0[0]) & kCcUpper) || t0[0] == 'I' || el_alt_score(r.e, 0) != 0)
    return false;
  // The first alternative from 1 upwards that has lexicon votes decides alone; later ones are not
  // examined. With pb(20) at 20, a voted alternative scored 20 declines and one scored 21 picks
  // alternative 0. Without votes the rule declines.
  for (int32_t i = 1; i < r.n; ++i) {
    if (el_alt_lex_votes(r.ctx, r.e, i) == 0) continue;
    if (std::abs(el_alt_score(r.e, i) - el_alt_score(r.e, 0)) <= r.pb(20)) return false;
    *c = 0;
    return true;
  }
  return false;
}

// A longer top text that begins with a backslash gives way when a single letter with a lower
// alternative number stands at place 1 and the scores differ by more than pb(24). The answer is
// alternative 0, which need not be that letter.
bool r7(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  if (e0.alt == 0 || e0.text_len <= 1 || !starts(r.TE(0), '\\') || e1.text_len != 1 || !(e1.shape & CA_ALL_LETTERS) ||
      std::abs(s16(e0.score_copy - e1.score_copy)) <= r.pb(24) || e1.alt >= e0.alt)
    return false;
  *c = 0;
  return true;
}

// Ranking plays no part here: '%' as alternative 0 needs only a nonzero number of lexicon votes.
bool r8(Rules& r, int32_t* c) {
  if (!one(r.T(0), '%') || el_alt_lex_votes(r.ctx, r.e, 0) == 0) return false;
  *c = 0;
  return true;
}

bool r9(Rules& r, int32_t* c) {
  *c = 0;
  // The output is already set even if this is false. That does no harm because the caller copies
  // it only after a true result and starts each rule with a fresh variable.
  return one(r.T(0), '@');
}

// Confirms the top 'Q' over "Q." when its obs is lower. Answering with the current top is not
// idle: it ends the list, so no later rule can replace it.
bool r10(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  const UCOD* b = r.TE(1);
  if (e0.alt == 0 || !one(r.TE(0), 'Q') || len(b) != 2 || b[0] != 'Q' || b[1] != '.' || e0.obs >= e1.obs) return false;
  *c = e0.alt;
  return true;
}

// When top and alternative 0 are both q in either case, alternative 0 decides the case, but only
// if the scores differ by more than pb(20).
bool r11(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_end());
  if (e0.text_len != 1 || e0.alt == 0 || r.fold(r.T(0)[0]) != 'q' || r.fold(r.TE(0)[0]) != 'q' ||
      std::abs(e0.score - z.score) <= r.pb(20))
    return false;
  *c = 0;
  return true;
}

// Returns from 'i' to a stroke-like alternative 0 if the top has the lower obs_score. It declines
// when the top has both the higher seen and the lower obs.
bool r12(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_end());
  if (e0.text_len != 1 || e0.alt == 0 || (e0.shape & CA_STROKE_LIKE) || !(z.shape & CA_STROKE_LIKE) ||
      !starts(r.TE(0), 'i') || e0.obs_score >= z.obs_score || (z.seen < e0.seen && e0.obs < z.obs))
    return false;
  *c = 0;
  return true;
}

// Drops the diaeresis of a top ï (239) in favour of a plain 'i' at alternative 0, when the top has
// no obs and the scores differ by more than pb(20).
bool r13(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_end());
  if (e0.text_len != 1 || e0.alt == 0 || r.fold(r.TE(0)[0]) != 239 || !starts(r.T(0), 'i') || e0.obs != -1 ||
      std::abs(e0.score - z.score) <= r.pb(20))
    return false;
  *c = 0;
  return true;
}

// Both obs must be known: a -1 on either side leaves '!' against ')' undecided.
bool r14(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_end());
  if (e0.text_len != 1 || e0.alt == 0 || e0.obs == -1 || z.obs == -1 || !starts(r.TE(0), '!') ||
      !starts(r.T(0), ')'))
    return false;
  *c = 0;
  return true;
}

bool r15(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  const CandidateEntry& z = r.E(r.zero_from_end());
  // A top '1' goes back to j at alternative 0 when its adjust is not below that of j and the
  // scores differ by more than pb(20).
  if (e0.text_len == 1 && e0.alt != 0 && r.fold(r.T(0)[0]) == 'j' && starts(r.TE(0), '1') && e0.adjust >= z.adjust &&
      std::abs(e0.score - z.score) > r.pb(20)) {
    *c = 0;
    return true;
  }
  // The opposite direction, from a top 'i' to 'j', is limited to an element used once. The i must
  // have an obs sum of 0 and the j one above 8, so 8 declines and 9 fires.
  if (e0.text_len == 1 && starts(r.TE(0), 'i') && e0.alt == 0 && r.use() == 1 && starts(r.TE(1), 'j') &&
      el_alt_obs_sum(r.e, e0.alt) == 0 && el_alt_obs_sum(r.e, e1.alt) > 8) {
    *c = 1;
    return true;
  }
  return false;
}

// Small l before a capital is read as L if the element offers that text: for "lA" the search is
// for "LA".
bool r16(Rules& r, int32_t* c) {
  const UCOD* p = r.TE(0);
  if (r.E(0).text_len != 2 || len(p) != 2 || p[0] != 'l' || !(dec_char_class(r.ctx, p[1]) & kCcUpper)) return false;
  const UCOD big[] = {'L', p[1], 0};
  // The search result is one-based with 0 for not found, hence the later a - 1. The alternative
  // found need not be in the candidate table.
  const int32_t a = el_find_alt_text(r.ctx, r.e, big);
  if (a == 0) return false;
  *c = a - 1;
  return true;
}

// Returns from "//" to a two-code "ll" at alternative 0 whose delta exceeds 128, when its obs is
// known and not above that of the top.
bool r17(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_end());
  const UCOD *t0 = r.T(0), *p = r.TE(0);
  if (z.text_len != 2 || el_alt_delta(r.e, 0) <= 128 || len(t0) < 2 || t0[0] != 'l' || t0[1] != 'l' || z.obs == -1 ||
      e0.obs < z.obs || len(p) < 2 || p[0] != '/' || p[1] != '/' || e0.alt == 0)
    return false;
  *c = 0;
  return true;
}

// Reads "(â)" at the top as the '@' (64) at place 1. It applies only where â (226) is allowed and
// the top is alternative 0.
bool r18(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  const UCOD* p = r.TE(0);
  if (e0.text_len != 3 || !dec_allowed(r.ctx, 226) || e0.alt != 0 || e1.text_len != 1 || len(p) < 3 || p[0] != '(' ||
      p[1] != 226 || p[2] != ')' || !starts(r.TE(1), 64))
    return false;
  *c = e1.alt;
  return true;
}

bool r19(Rules& r, int32_t* c) {
  const UCOD* p = r.TE(0);
  bool pair = false;
  // Finds an empty bracket pair anywhere in the top text, so "a()b" counts. The second code is
  // read only after the first proved nonzero, which keeps the scan inside short and empty texts.
  for (int32_t i = 0; p[i] && p[i + 1]; ++i) pair = pair || (p[i] == '(' && p[i + 1] == ')');
  if (!pair || r.E(0).alt == 0) return false;
  *c = 0;
  return true;
}

// Replaces a top '/' by the stroke at alternative 0 when the evidence is one-sided: the stroke's
// obs is known and below 255, while the slash has none or a full one.
bool r20(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_end());
  const UCOD* t0 = r.T(0);
  if (el_alt_delta(r.e, 0) <= 64 || len(t0) != 1 || !(t0[0] == 1 || t0[0] == 'I' || t0[0] == 'l') ||
      len(r.TE(0)) != 1 || e0.alt == 0 || z.obs == -1 || z.obs >= kFull || !one(r.TE(0), '/') ||
      !(e0.obs == -1 || e0.obs >= kFull))
    return false;
  *c = 0;
  return true;
}

// Lets '-' overtake a top '.' when the first three places are all single codes and the element has
// at most 4 uses.
bool r21(Rules& r, int32_t* c) {
  if (r.n <= 2 || r.use() > 4) return false;
  for (int32_t p = 0; p < 3; ++p)
    if (len(r.TE(p)) != 1) return false;
  int32_t a = -1, i = -1;
  for (int32_t p = 0; p < 3; ++p) {
    if (a < 0 && one(r.TE(p), '.')) a = p;
    if (i < 0 && one(r.TE(p), '-')) i = p;
  }
  if (a != 0 || i < 0 || a >= i) return false;
  // sp is the place left over beside the period and the dash. With the dash at place 2, sp is 1
  // and its obs_score must be 0 as well, since the dash overtakes it too; with the dash at place
  // 1, sp is 2 and that test is skipped.
  const int32_t sp = i == 1 ? 2 : 1;
  const CandidateEntry &e0 = r.E(0), &ei = r.E(i), &s = r.E(sp);
  if (e0.adjust < ei.adjust || s.adjust < ei.adjust || e0.obs_score != 0 || (sp < i && s.obs_score != 0) ||
      ei.obs_score <= 0 || e0.score <= 102)
    return false;
  *c = ei.alt;
  return true;
}

// Joins "t'" into ť (357) when that is alternative 0. Its obs only has to be below 255, so an
// unknown obs of -1 passes.
bool r22(Rules& r, int32_t* c) {
  const CandidateEntry& z = r.E(r.zero_from_end());
  const UCOD* p = r.TE(0);
  if (!one(r.T(0), 357) || len(p) != 2 || p[0] != 't' || p[1] != '\'' || z.obs >= kFull) return false;
  *c = 0;
  return true;
}

// Needs the exact order alternative 1 ('5') before alternative 0 ('s'). The score of s must be
// lower by 1 to 29: scores 50 and 21 fire, 50 and 20 do not.
bool r23(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  if (e1.alt != 0 || e0.alt != 1 || e1.obs != kFull || e0.obs >= 130 || r.use() >= 6 ||
      el_alt_obs_mean(r.e, e0.alt) >= 3 || e0.text_len != 1 || e1.text_len != 1 || e1.score >= e0.score ||
      e0.score - e1.score >= 30 || !starts(r.TE(0), '5') || !starts(r.TE(1), 's'))
    return false;
  *c = 0;
  return true;
}

// With no obs on either side, any difference in adjust, in whichever direction, is enough to
// return from 'B' to 's'.
bool r24(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  if (e1.alt != 0 || e0.alt == 0 || e0.text_len != 1 || e1.text_len != 1 || !starts(r.TE(0), 'B') ||
      !starts(r.TE(1), 's') || e0.obs != -1 || e1.obs != -1 || e0.adjust == e1.adjust)
    return false;
  *c = 0;
  return true;
}

// Two stops at the top become the colon at place 1, which must be alternative 0.
bool r25(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  const UCOD* p = r.TE(0);
  if (e1.alt != 0 || e0.alt <= e1.alt || e0.text_len != 2 || len(p) != 2 || p[0] != '.' || p[1] != '.' ||
      e1.text_len != 1 || !one(r.TE(1), ':'))
    return false;
  *c = 0;
  return true;
}

bool r26(Rules& r, int32_t* c) {
  if (r.ctx->state->field_mode == 0) return false;
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  if (e0.alt != 0 || e1.alt != 1 || e0.text_len != 1 || e1.text_len != 1 || !one(r.TE(0), '(') ||
      !one(r.TE(1), '\'') || e1.adjust >= e0.adjust)
    return false;
  *c = 1;
  return true;
}

// Prefers an all-letter reading over an equally scored one mixing letters and digits, such as
// "able" over "ab1e". Both need the same length of at least 4, and a single known obs anywhere in
// the table blocks the rule.
bool r27(Rules& r, int32_t* c) {
  for (int32_t p = 0; p < r.n; ++p)
    if (r.E(p).obs != -1) return false;
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  const UCOD *p = r.TE(0), *q = r.TE(1);
  bool plain = false;
  // Strokes (1, 'I', 'l') do not count as proof of a real letter, so a second text made of strokes
  // alone cannot win here.
  for (const UCOD* x = q; *x; ++x)
    plain = plain || ((dec_char_class(r.ctx, *x) & kCcLetter) && *x != 1 && *x != 'I' && *x != 'l');
  if (e0.text_len <= 3 || e0.text_len != e1.text_len || !cc_has_letter(r.ctx, p) || !cc_has_digit(r.ctx, p) ||
      !cc_has_letter(r.ctx, q) || !plain || cc_has_digit(r.ctx, q) || e0.score != e1.score)
    return false;
  *c = 1;
  return true;
}

bool r28(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_start());
  // If the table lacks alternative 0, z is the top itself, q is then "L", and the length test
  // declines.
  const UCOD* q = r.T(z.alt);
  if (e0.alt == 0 || !one(r.TE(0), 'L') || len(q) != 2 || q[0] != '1' || q[1] != '.') return false;
  *c = z.alt;
  return true;
}

// Trades a top text with H but no f for an alternative 0 with f but no H. Both obs must be known
// and the top must be longer than one code.
bool r29(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_start());
  const UCOD *p = r.TE(0), *q = r.T(z.alt);
  if (e0.alt == 0 || !holds(p, 'H') || holds(p, 'f') || !holds(q, 'f') || holds(q, 'H') || e0.text_len <= 1 ||
      e0.obs == -1 || z.obs == -1)
    return false;
  *c = z.alt;
  return true;
}

// The pair value chooses between 'l' and 'L'. Equal values also favour 'L', except when both are
// 0, which counts as no evidence.
bool r30(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_end());
  if (e0.text_len != 1 || e0.alt == 0 || !starts(r.T(0), 'L') || !starts(r.TE(0), 'l') ||
      !(z.pair > e0.pair || (z.pair == e0.pair && z.pair != 0)))
    return false;
  *c = 0;
  return true;
}

bool r31(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  if (e0.alt == 0) return false;
  const CandidateEntry& z = r.E(r.zero_from_start());
  const UCOD *p = r.TE(0), *q = r.T(0);
  // Both directions of the c/e exchange share these conditions: equal length above 1, no obs on
  // either side, and a higher pair value for alternative 0.
  const bool common = e0.text_len > 1 && e0.text_len == z.text_len && e0.pair < z.pair && e0.obs == -1 && z.obs == -1;
  // Equal adjust is enough to go from e to c, while the reverse below needs a strictly lower one.
  // With 10 on both sides "ear" yields to "car", but "car" does not yield to "ear".
  if (common && holds(p, 'e') && !has_c(p) && !holds(q, 'e') && has_c(q) && e0.adjust >= z.adjust) {
    *c = 0;
    return true;
  }
  if (common && has_c(p) && !holds(p, 'e') && holds(q, 'e') && !has_c(q) && z.adjust < e0.adjust) {
    *c = 0;
    return true;
  }
  return false;
}

// The 'o' may even score up to 9 more than the 'c': 20 against 29 fires, 20 against 30 does not.
bool r32(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  if (e0.alt == 0 || !one(r.TE(0), 'c') || !one(r.TE(1), 'o') || e1.alt >= e0.alt || e1.score >= e0.score + 10)
    return false;
  *c = e1.alt;
  return true;
}

// Repeats the c/e exchange against place 1 instead of alternative 0. The adjust of place 1 must be
// lower by more than 64: 10 against 74 declines, 10 against 75 fires.
bool r33(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  if (e0.alt == 0) return false;
  const UCOD *p = r.TE(0), *q = r.TE(1);
  const bool ec = holds(p, 'e') && !has_c(p) && has_c(q) && !holds(q, 'e') && s16(e1.adjust + 64) < e0.adjust;
  const bool ce = has_c(p) && !holds(p, 'e') && holds(q, 'e') && !has_c(q) && e1.adjust + 64 < e0.adjust;
  if (!ec && !ce) return false;
  *c = e1.alt;
  return true;
}

// Since B must have score 0, the last test asks for a score of '8' more than 10 away from zero, at
// equal adjust.
bool r34(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_end());
  if (r.use() >= 4 || e0.text_len != 1 || e0.alt == 0 || z.obs == -1 || z.obs >= kFull || !starts(r.T(0), 'B') ||
      !starts(r.TE(0), '8') || z.score != 0 || z.adjust != e0.adjust || std::abs(z.score - e0.score) <= 10)
    return false;
  *c = 0;
  return true;
}

// Rules 35-37 (Cyrillic lexicon only).
bool cyrillic_rules(Rules& r, int32_t* c) {
  if (!r.ctx->state->cyrillic_lexicon) return false;
  const CandidateEntry& e0 = r.E(0);
  // A top '6' without obs returns to the Cyrillic б (1073) at alternative 0.
  if (e0.alt != 0 && starts(r.TE(0), '6') && one(r.T(0), 1073) && e0.obs == -1) {
    *c = 0;
    return true;
  }
  const UCOD* t0 = r.T(0);
  // Looks for ы (1099) that was read as two pieces: a soft-sign shape (b, Ь, ь) and a stroke. With
  // "ьI" at the top and ы among the element's alternatives, ы is chosen; if it is not offered, the
  // rule declines.
  const bool b_like = len(t0) == 2 && (t0[0] == 'b' || t0[0] == 1068 || t0[0] == 1100);
  if (!b_like || e0.alt != 0 || e0.obs != -1) return false;
  const UCOD yery[] = {1099, 0};
  const int32_t a = el_find_alt_text(r.ctx, r.e, yery);
  if (a == 0) return false;
  if (t0[1] == '1' || t0[1] == 1 || t0[1] == 'I' || t0[1] == 'i') {
    *c = a - 1;
    return true;
  }
  return false;
}

// The '>' at place 1 serves only as evidence against the 'i'; the answer is alternative 0. The
// score of '>' must be lower by more than 40.
bool r38(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  if (e0.text_len != 1 || e1.text_len != 1 || e0.alt == 0 || !starts(r.TE(1), '>') || !starts(r.TE(0), 'i') ||
      e1.score >= e0.score || e0.adjust < e1.adjust || e0.score - e1.score <= 40)
    return false;
  *c = 0;
  return true;
}

// Rules 39-41: a sign or digit at alternative 0 against a close reading.
bool zero_against(Rules& r, int32_t* c, UCOD zero, UCOD cur, int32_t score_max, bool adjust_equal, int32_t gap) {
  // Shared test for returning from cur at the top to zero at alternative 0. score_max caps the
  // score of alternative 0, and gap is the score distance that must be exceeded. For '?' against
  // '7', scores 5 and 46 fire and 5 and 45 do not, given equal adjust.
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_end());
  if (r.use() >= 4 || e0.text_len != 1 || e0.alt == 0 || !starts(r.T(0), zero) || !starts(r.TE(0), cur)) return false;
  if (z.score > score_max || (adjust_equal ? z.adjust != e0.adjust : z.adjust >= e0.adjust)) return false;
  if (std::abs(z.score - e0.score) <= gap) return false;
  *c = 0;
  return true;
}
bool r39(Rules& r, int32_t* c) { return zero_against(r, c, '?', '7', 9, true, 40); }
bool r40(Rules& r, int32_t* c) { return zero_against(r, c, '8', 's', 0, true, 40); }
// Unlike the two rules above, the stop must have a strictly lower adjust than the 'o', not an
// equal one.
bool r41(Rules& r, int32_t* c) { return zero_against(r, c, '.', 'o', 0, false, 20); }

bool r42(Rules& r, int32_t* c) {
  if (r.ctx->state->field_mode == 0 || r.n <= 2 || r.use() > 1) return false;
  int32_t period = -1, apostrophe = -1, comma = -1;
  // The first three places must all be single codes; a longer text among them ends the rule.
  for (int32_t p = 0; p < 3; ++p) {
    const UCOD* x = r.TE(p);
    if (len(x) != 1) return false;
    if (x[0] == '.' && period < 0) period = p;
    if (x[0] == '\'' && apostrophe < 0) apostrophe = p;
    if (x[0] == ',' && comma < 0) comma = p;
  }
  // With the period at place 0, apostrophe and comma fill places 1 and 2 in either order. Place 1
  // wins if it scores less than 10 above the period and the period's adjust is not below the
  // comma's.
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  if (period != 0 || apostrophe < 0 || comma < 0 || e0.alt != 0 || e0.adjust < r.E(comma).adjust || e1.alt != 1 ||
      !(comma == 1 || apostrophe == 1) || e1.score >= e0.score + 10)
    return false;
  *c = 1;
  return true;
}

// Counterpart outside field mode: apostrophe, period, comma in this order gives the period, if it
// is alternative 0, has the lower adjust and does not score above the apostrophe.
bool r43(Rules& r, int32_t* c) {
  if (r.ctx->state->field_mode != 0 || r.n < 3) return false;
  bool comma = false;
  for (int32_t p = 0; p < 3; ++p) {
    if (len(r.TE(p)) != 1) return false;
    comma = comma || one(r.TE(p), ',');
  }
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  if (!one(r.TE(0), '\'') || !one(r.TE(1), '.') || !comma || e1.alt != 0 || e0.alt != 1 || e1.adjust >= e0.adjust ||
      e0.score < e1.score)
    return false;
  *c = e1.alt;
  return true;
}

// A top а or е, Cyrillic or Latin, without obs gives way when place 1 holds в (1074) or 'B' under
// a lower alternative number.
bool ve_rule(Rules& r, int32_t* c, UCOD cyr, UCOD lat) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  if (e0.alt == 0 || !(one(r.TE(0), cyr) || one(r.TE(0), lat)) || e0.obs != -1 || e1.alt >= e0.alt ||
      !(one(r.TE(1), 1074) || one(r.TE(1), 'B')))
    return false;
  *c = 0;
  return true;
}
bool r44(Rules& r, int32_t* c) { return ve_rule(r, c, 1072, 'a'); }
bool r45(Rules& r, int32_t* c) { return ve_rule(r, c, 1077, 'e'); }

// Applies to top texts of two codes or more: one that cs_word_script does not rate 3 yields when
// place 1 is rated 3 and has the lower alternative number.
bool r46(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  if (e0.alt == 0 || len(r.TE(0)) < 2 || !r.ctx->state->cyrillic_lexicon || cs_word_script(r.TE(0)) == 3 ||
      cs_word_script(r.TE(1)) != 3 || e0.obs != -1 || e1.alt >= e0.alt)
    return false;
  *c = 0;
  return true;
}

// A stroke followed by '<' as alternative 1 looks like a k split in two, which supports the k at
// alternative 0. Both texts are taken by alternative number, so their ranking does not matter.
bool r47(Rules& r, int32_t* c) {
  const UCOD *t0 = r.T(0), *t1 = r.T(1);
  if (r.E(0).alt == 0 || !(starts(t0, 'k') || starts(t0, 'K')) || len(t1) != 2 ||
      !(t1[0] == 1 || t1[0] == '1' || t1[0] == 'I' || t1[0] == 'l') || t1[1] != '<')
    return false;
  *c = 0;
  return true;
}

// Returns from 'n' to 'h' when the obs of h is known and not above that of n. An n with no obs
// (-1) is below any known value and stays.
bool r48(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_end());
  if (e0.text_len != 1 || e0.alt == 0 || !starts(r.T(0), 'h') || !starts(r.TE(0), 'n') || z.obs == -1 ||
      e0.obs < z.obs)
    return false;
  *c = 0;
  return true;
}

bool r49(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_end());
  if (e0.alt == 0 || !(e0.shape & CA_SIGNS_ONLY) || !(z.shape & CA_SLASH) || z.score_copy != 0) return false;
  // A top with an apostrophe is kept against the slash if the scores are closer than four times
  // pb(20) and the top has the lower adjust.
  if ((e0.shape & CA_APOSTROPHE) && std::abs(e0.score - z.score) < 4 * r.pb(20) && e0.adjust < z.adjust) return false;
  *c = 0;
  return true;
}

bool r50(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  if (e0.alt != 0) {
    const CandidateEntry& z = r.E(r.zero_from_end());
    const int32_t rel = alt_relation(r.ctx, r.e, 0, e0.alt);
    if (z.score == e0.score || !(rel & 0x400)) return false;
    // The related top survives only if all these conditions hold together; one failing is enough
    // to go back to alternative 0.
    if (z.score < e0.score && e0.adjust < z.adjust && z.score > 0 && std::abs(e0.cost - z.cost) > 64 &&
        z.seen < e0.seen && z.obs_score < e0.obs_score && r.pb(18) + 2 < e0.obs_score)
      return false;
    *c = 0;
    return true;
  }
  // With alternative 0 already on top, its related neighbour replaces it only if the top has the
  // higher score.
  if ((alt_relation(r.ctx, r.e, e0.alt, e1.alt) & 0x400) && e0.score > e1.score) {
    *c = e1.alt;
    return true;
  }
  return false;
}

// Decides between two l readings, alternatives 0 and 1. It can fire in favour of the current top:
// with more than 10 uses and a vote difference of at most 2 it answers 0. At 11 uses, votes of 5
// and 3 keep 0, while 5 and 2 switch to 1.
bool r51(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  if (r.turkic() && e0.alt < e1.alt) return false;
  if (e0.text_len != 1 || e0.alt != 0 || r.fold(r.T(1)[0]) != 'l' || r.fold(r.T(0)[0]) != 'l' ||
      e1.type_votes >= e0.type_votes || e0.score >= e1.score || e1.score - e0.score >= 2 * r.pb(20))
    return false;
  *c = r.use() > 10 && std::abs(e1.type_votes - e0.type_votes) <= 2 ? 0 : 1;
  return true;
}

bool r52(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  const bool lang = r.turkic() || r.no_own();
  // Field mode widens the permitted score difference: pb(23) is multiplied by field_mode + 1, so
  // mode 1 doubles it.
  if (e0.alt == 0 && e1.type_votes < e0.type_votes && e0.adjust >= e1.adjust &&
      std::abs(s16(e0.score_copy - e1.score_copy)) < r.pb(23) * (r.ctx->state->field_mode + 1)) {
    bool all_full = true;
    for (int32_t p = 0; p < r.n; ++p) all_full = all_full && r.E(p).obs == kFull;
    if (all_full) {
      // This declines the whole rule, not just this branch, so the l case of the Turkic indices
      // never reaches the tests below.
      if (r.turkic() && e0.text_len == 1 && r.fold(r.T(1)[0]) == 'l' && r.fold(r.T(0)[0]) == 'l') return false;
      *c = e1.alt;
      return true;
    }
  }
  if (e0.alt != 0) {
    const CandidateEntry& z = r.E(r.zero_from_end());
    // If alternative 0 is missing from the table, z is the top itself and the strict vote
    // comparison fails, so nothing changes.
    if (z.type_votes < e0.type_votes && (z.shape & CA_ALL_LETTERS) && (e0.shape & CA_ALL_LETTERS) &&
        z.text_len == e0.text_len && lang &&
        (e0.adjust >= z.adjust || !((e0.shape2 | z.shape2) & CB_DOTLESS_I) || !r.turkic())) {
      *c = 0;
      return true;
    }
    return false;
  }
  // For single codes the scores must also lie within pb(21) of each other; longer texts of equal
  // length need no such closeness.
  if (e0.obs == -1 && e1.type_votes < e0.type_votes && (e0.shape & CA_ALL_LETTERS) && (e1.shape & CA_ALL_LETTERS) &&
      e0.text_len == e1.text_len && e0.adjust >= e1.adjust && lang &&
      !(e0.text_len == 1 && std::abs(s16(e0.score_copy - e1.score_copy)) > r.pb(21))) {
    *c = e1.alt;
    return true;
  }
  return false;
}

// Acts on a longer all-letter top text of mixed case. Outside field mode the top must not be
// alternative 0, and both texts must have the same length.
bool r53(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  const CandidateEntry& z = r.E(r.zero_from_end());
  const bool field = r.ctx->state->field_mode != 0;
  if (!field && e0.alt == 0) return false;
  if (e0.text_len <= 1 || !(e0.shape & CA_MIXED_CASE) || !(e0.shape & CA_ALL_LETTERS) || !(z.shape & CA_ALL_LETTERS))
    return false;
  if (e0.alt != 0 && (z.shape & CA_MIXED_CASE)) return false;
  if (!field && e0.text_len != z.text_len) return false;
  // In field mode place 1 is compared with the top, otherwise with alternative 0. If the folded
  // comparison finds no difference, place 1 wins; if it does, alternative 0 can win only for the
  // Turkic indices or without the own lexicon.
  const UCOD* p = field ? r.TE(0) : r.T(0);
  if (ustr_differ_folded(r.ctx, p, r.TE(1))) {
    if ((r.turkic() || r.no_own()) && z.text_len >= 2) {
      *c = 0;
      return true;
    }
    return false;
  }
  *c = e1.alt;
  return true;
}

// The 's' is looked for at place 1, not at the top; together with a lower adjust for '$' it
// supports the dollar sign at alternative 0.
bool r54(Rules& r, int32_t* c) {
  const CandidateEntry& e0 = r.E(0);
  const CandidateEntry& z = r.E(r.zero_from_end());
  if (e0.alt == 0 || !one(r.T(0), '$') || r.fold(r.TE(1)[0]) != 's' || std::abs(e0.score - z.score) <= r.pb(20) ||
      z.adjust >= e0.adjust)
    return false;
  *c = 0;
  return true;
}

bool r55(Rules& r, int32_t* c) {
  if (r.language() != 17) return false;
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  const CandidateEntry& z = r.E(r.zero_from_start());
  const UCOD* t0 = r.T(0);
  // A single-code alternative 0 is judged by the iota tests alone (943 is ί); the n against π
  // (960) test below is reached only for other lengths.
  if (len(t0) == 1) {
    if (t0[0] == 943 && z.obs == -1) {
      *c = 0;
      return true;
    }
    if (t0[0] == 'i' && (z.obs == kFull || z.obs == -1) && e1.alt != 0 && one(r.TE(1), 943)) {
      *c = e1.alt;
      return true;
    }
    return false;
  }
  if (e0.cost == e1.cost && one(r.TE(0), 'n') && one(r.TE(1), 960)) {
    *c = e1.alt;
    return true;
  }
  return false;
}

bool r56(Rules& r, int32_t* c) {
  const CandidateEntry &e0 = r.E(0), &e1 = r.E(1);
  const bool stroke_first = (e0.shape & CA_STROKE_LIKE) && (e1.shape & CA_SLASH);
  const bool slash_first = (e0.shape & CA_SLASH) && (e1.shape & CA_STROKE_LIKE);
  if (!stroke_first && !slash_first) return false;
  // s is the delta of the slash candidate and t that of the stroke, whichever is ranked first.
  const int32_t s = el_alt_delta(r.e, stroke_first ? e1.alt : e0.alt);
  const int32_t t = el_alt_delta(r.e, stroke_first ? e0.alt : e1.alt);
  // Only place 1 can be promoted. A stroke delta of 140 with a slash delta of 160 promotes a slash
  // at place 1; a stroke delta of 100 promotes a stroke there instead.
  const bool fires = t >= 128 ? s > 153 && (t <= 153 || e0.alt >= e1.alt) && (e1.shape & CA_SLASH)
                              : (e1.shape & CA_STROKE_LIKE) != 0;
  if (!fires) return false;
  *c = e1.alt;
  return true;
}

// The order is part of the behaviour: moving an entry changes which rule answers when several
// would fire. A rule that confirms the top, such as r10, protects it only from entries behind it.
constexpr Rule kRules[] = {r1,  r2,  r3,  r4,  r5,  r6,  r7,  r8,  r9,  r10, r11, r12, r13, r14,
                           r15, r16, r17, r18, r19, r20, r21, r22, r23, r24, r25, r26, r27, r28,
                           r29, r30, r31, r32, r33, r34, cyrillic_rules, r38, r39, r40, r41, r42, r43, r44,
                           r45, r46, r47, r48, r49, r50, r51, r52, r53, r54, r55, r56};

}  // namespace

int32_t alt_special_rules(DecisionContext* ctx, uint8_t* e, CandidateTable* table, int32_t n, int32_t* chosen) {
  // The rules read places 0 and 1 without checking n, so this guard must stay ahead of them; those
  // that read place 2 test n themselves. On a return of 0, chosen is left untouched.
  if (n <= 1) return 0;
  Rules r{ctx, e, table, n};
  for (Rule rule : kRules) {
    int32_t c = -1;
    if (rule(r, &c)) {
      *chosen = c;
      return 1;
    }
  }
  return 0;
}
