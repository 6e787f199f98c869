// Zero-terminated UCOD strings as the decision stage handles them (alternative texts, word
// texts, lexicon entries): small string operations, class predicates that test every code
// against the class flags of the decision data and the run's allowed set, and the
// punctuation, bracket and Roman-numeral predicates of the word rules. All are leaf
// routines; a null string gives the documented answer and touches nothing. The class
// predicates need the context's state and tables locked.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "engine/decision/dec_state.h"

// ---- strings ----
// True when c is one of the codes of the set.
inline bool ucod_in(UCOD c, std::initializer_list<UCOD> set) {
  for (UCOD x : set)
    if (c == x) return true;
  return false;
}
int32_t ustr_len(const UCOD* s);                              // 0 for null
UCOD* ustr_copy(UCOD* dst, const UCOD* src);                  // dst, null with a null argument
UCOD* ustr_copy_n(UCOD* dst, const UCOD* src, int32_t n);     // n codes (0 counts as 1), no 0
int32_t ustr_compare_n(const UCOD* a, const UCOD* b, int32_t n);  // bytes in memory order; null 1
UCOD* ustr_find_code(UCOD* s, UCOD code);                     // never finds the terminator
UCOD* ustr_append(UCOD* s, const UCOD* tail);                 // start of the appended part
UCOD* ustr_find(UCOD* s, const UCOD* pattern);
UCOD* ustr_find_any(UCOD* s, const UCOD* set);
int32_t ustr_span_to_any(const UCOD* s, const UCOD* set);
int32_t ustr_differ(const UCOD* a, const UCOD* b);            // 0 equal, 1 else (null: 1)
// Position by position through the lower map, a folded code used only when allowed.
int32_t ustr_differ_folded(DecisionContext* ctx, const UCOD* a, const UCOD* b);
// Replaces, in place, every code found as the first of a pair by the pair's second.
void ustr_map_pairs(UCOD* s, const UCOD (*pairs)[2], int32_t n);

// ---- class predicates (context, string) -> 0 or 1 ----
int32_t cc_has_digit(DecisionContext* ctx, const UCOD* s);
int32_t cc_has_letter(DecisionContext* ctx, const UCOD* s);
int32_t cc_has_lower(DecisionContext* ctx, const UCOD* s);
int32_t cc_has_upper(DecisionContext* ctx, const UCOD* s);
int32_t cc_has_other_sign(DecisionContext* ctx, const UCOD* s);
int32_t cc_signs_no_letters(DecisionContext* ctx, const UCOD* s);
int32_t cc_all_upper(DecisionContext* ctx, const UCOD* s);
int32_t cc_all_lower(DecisionContext* ctx, const UCOD* s);
int32_t cc_all_letters(DecisionContext* ctx, const UCOD* s);
int32_t cc_all_digits(DecisionContext* ctx, const UCOD* s);
int32_t cc_all_punct(DecisionContext* ctx, const UCOD* s);
int32_t cc_ends_with_letter(DecisionContext* ctx, const UCOD* s);
int32_t cc_letters_after_opening(DecisionContext* ctx, const UCOD* s);
int32_t cc_letters_before_closing(DecisionContext* ctx, const UCOD* s);
int32_t cc_all_have_allowed_twin(DecisionContext* ctx, const UCOD* s);
int32_t cc_capital_then_lower(DecisionContext* ctx, const UCOD* s);
int32_t cc_digit_after_letter(DecisionContext* ctx, const UCOD* s);
int32_t cc_has_inner_case_change(DecisionContext* ctx, const UCOD* s);
int32_t cc_has_bad_case_mix(DecisionContext* ctx, const UCOD* s);
int32_t cc_elision_pair(DecisionContext* ctx, UCOD before, UCOD apostrophe);
// Number of codes whose variant_index entry is active with kind 1.
int32_t cc_count_single_variant_codes(DecisionContext* ctx, const UCOD* s);

// ---- single-code and containment tests (string) -> 0 or 1 ----
int32_t cc_is_cap_d(const UCOD* s);
int32_t cc_is_small_o(const UCOD* s);
int32_t cc_is_small_a(const UCOD* s);
int32_t cc_is_dotless_i(const UCOD* s);
int32_t cc_is_alpha(const UCOD* s);
int32_t cc_is_omicron_tonos(const UCOD* s);
int32_t cc_is_beta(const UCOD* s);
int32_t cc_is_ze(const UCOD* s);
int32_t cc_is_b_or_ve(const UCOD* s);
int32_t cc_is_period(const UCOD* s);
int32_t cc_is_apostrophe(const UCOD* s);
int32_t cc_is_greater(const UCOD* s);
int32_t cc_is_less(const UCOD* s);
int32_t cc_is_left_brace(const UCOD* s);
int32_t cc_is_right_brace(const UCOD* s);
int32_t cc_is_left_paren(const UCOD* s);
int32_t cc_is_right_paren(const UCOD* s);
int32_t cc_is_comma(const UCOD* s);
int32_t cc_is_slash(const UCOD* s);
int32_t cc_is_exclamation(const UCOD* s);
int32_t cc_is_stroke(const UCOD* s);
int32_t cc_is_one(const UCOD* s);
int32_t cc_is_money_sign(const UCOD* s);
int32_t cc_has_stroke(const UCOD* s);
int32_t cc_has_small_j(const UCOD* s);
int32_t cc_has_cap_j(const UCOD* s);
int32_t cc_has_cap_i(const UCOD* s);
int32_t cc_has_small_l(const UCOD* s);
int32_t cc_has_at_sign(const UCOD* s);
int32_t cc_ends_with_hyphen(const UCOD* s);
int32_t cc_is_stroke_like(const UCOD* s);
// Non-empty and only '1', 'I' and 'l'; *count (may be null) gets their number up to the
// first other code.
int32_t cc_all_stroke_like(const UCOD* s, int32_t* count);

// For two one-code strings: only a allowed -> b := a, 1; only b allowed -> a := b, 2;
// neither 0; both 3.
int32_t cc_reconcile_allowed(DecisionContext* ctx, UCOD* a, UCOD* b);

// ---- word-rule predicates (context, code) -> 0 or 1 ----
int32_t wfix_is_trailing_punct(DecisionContext* ctx, UCOD c);
int32_t wfix_is_leading_punct(DecisionContext* ctx, UCOD c);
int32_t wfix_is_close_mark(DecisionContext* ctx, UCOD c);
int32_t wfix_is_open_bracket(DecisionContext* ctx, UCOD c);
int32_t wfix_is_close_bracket(DecisionContext* ctx, UCOD c);
int32_t wfix_is_vwy(DecisionContext* ctx, UCOD c);
int32_t wfix_is_aeo(DecisionContext* ctx, UCOD c);
int32_t wfix_is_roman_numeral(const UCOD* s);
