// UCOD string operations and the class predicates of the decision stage. The class tests
// read each code's class flags from the decision data (a letter is lower, upper or a
// stroke code); folding goes through the lower-case map and keeps a folded code only when
// the run's character set allows it.
#include <cstring>
#include <initializer_list>

#include "engine/base/ucod.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/lex_attach.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"

namespace {

// Answers yes-or-no questions about zero-terminated code strings and makes small edits to them in
// caller-owned buffers. The class predicates run any or all with one class mask, or a short scan
// of their own when order matters, while single, holds and one_of compare literal codes and need
// no context. Some word-rule predicates also depend on the language index or the type of the
// current lexicon, and two cc_ scans call them to sort punctuation. Nothing is kept between calls,
// but the context's tables must be loaded and locked first.
bool is(const DecisionContext* ctx, UCOD c, uint16_t bits) { return (dec_char_class(ctx, c) & bits) != 0; }
bool letter(const DecisionContext* ctx, UCOD c) { return is(ctx, c, kCcLetter); }

// 1 when some code has one of the bits.
int32_t any(const DecisionContext* ctx, const UCOD* s, uint16_t bits) {
  if (!s) return 0;
  for (; *s; ++s)
    if (is(ctx, *s, bits)) return 1;
  return 0;
}

// 1 when every code has one of the bits (empty: 1).
int32_t all(const DecisionContext* ctx, const UCOD* s, uint16_t bits) {
  if (!s) return 1;
  for (; *s; ++s)
    if (!is(ctx, *s, bits)) return 0;
  return 1;
}

bool single(const UCOD* s, UCOD c) { return s && s[0] == c && s[1] == 0; }
bool single_of(const UCOD* s, std::initializer_list<UCOD> codes) {
  if (!s || s[0] == 0 || s[1] != 0) return false;
  for (UCOD c : codes)
    if (s[0] == c) return true;
  return false;
}
bool holds(const UCOD* s, UCOD c) {
  if (!s) return false;
  for (; *s; ++s)
    if (*s == c) return true;
  return false;
}
bool one_of(UCOD c, std::initializer_list<UCOD> codes) {
  for (UCOD k : codes)
    if (c == k) return true;
  return false;
}

UCOD folded(const DecisionContext* ctx, UCOD c) { return dec_fold(ctx, c); }

int32_t lexicon_type(DecisionContext* ctx) { return lex_slot_type(ctx, ctx->state->current_lexicon); }

}  // namespace

// ---- strings ----

int32_t ustr_len(const UCOD* s) { return s ? ucod_len(s) : 0; }

UCOD* ustr_copy(UCOD* dst, const UCOD* src) { return ucod_copy(dst, src); }

UCOD* ustr_copy_n(UCOD* dst, const UCOD* src, int32_t n) {
  if (!dst || !src) return nullptr;
  // A count of zero or less still copies one code. The loop ignores the terminator, so src must
  // hold n readable codes, and dst ends with a 0 only if one was among them.
  if (n <= 0) n = 1;
  for (int32_t i = 0; i < n; ++i) dst[i] = src[i];
  return dst;
}

int32_t ustr_compare_n(const UCOD* a, const UCOD* b, int32_t n) {
  if (!a || !b) return 1;
  if (n <= 0) return 0;
  // The comparison does not stop at a terminator, so both sides need n codes. On a little-endian
  // machine 0x0102 is stored as 02 01 and 0x0201 as 01 02, so the first counts as greater.
  const int32_t r = std::memcmp(a, b, static_cast<size_t>(n) * sizeof(UCOD));
  return r == 0 ? 0 : (r < 0 ? -1 : 1);
}

UCOD* ustr_find_code(UCOD* s, UCOD code) {
  if (!s || code == 0) return nullptr;
  for (; *s; ++s)
    if (*s == code) return s;
  return nullptr;
}

// Overwrites the terminator of s with the tail, so the buffer needs room for both lengths plus
// one. The result points at the joint, not at s: adding "bc" to "ab" returns s + 2.
UCOD* ustr_append(UCOD* s, const UCOD* tail) {
  if (!s || !tail) return nullptr;
  UCOD* end = s + ustr_len(s);
  ustr_copy(end, tail);
  return end;
}

UCOD* ustr_find(UCOD* s, const UCOD* pattern) {
  if (!s || !pattern) return nullptr;
  const int32_t m = ustr_len(pattern);
  for (UCOD* p = s;; ++p) {
    // The first m codes of the pattern hold no 0, so a comparison that reaches the end of s
    // mismatches there and reads no further. An empty pattern has m = 0 and matches at s at once.
    int32_t k = 0;
    while (k < m && p[k] == pattern[k]) ++k;
    if (k == m) return p;
    if (*p == 0) return nullptr;
  }
}

UCOD* ustr_find_any(UCOD* s, const UCOD* set) {
  if (!s || !set) return nullptr;
  for (; *s; ++s)
    if (holds(set, *s)) return s;
  return nullptr;
}

int32_t ustr_span_to_any(const UCOD* s, const UCOD* set) {
  if (!s) return 0;
  int32_t i = 0;
  for (; s[i]; ++i)
    if (set && holds(set, s[i])) return i;
  return i;
}

int32_t ustr_differ(const UCOD* a, const UCOD* b) {
  if (!a || !b) return 1;
  for (;; ++a, ++b) {
    if (*a != *b) return 1;
    if (*a == 0) return 0;
  }
}

int32_t ustr_differ_folded(DecisionContext* ctx, const UCOD* a, const UCOD* b) {
  if (!a || !b) return 1;
  for (;; ++a, ++b) {
    // The end test comes before folding, so the strings match only when both end at the same
    // position: "abc" against "abcd" differs at index 3.
    if (*a == 0 || *b == 0) return *a == *b ? 0 : 1;
    if (folded(ctx, *a) != folded(ctx, *b)) return 1;
  }
}

void ustr_map_pairs(UCOD* s, const UCOD (*pairs)[2], int32_t n) {
  if (!s) return;
  for (; *s; ++s)
    for (int32_t i = 0; i < n; ++i)
      if (*s == pairs[i][0]) {
        *s = pairs[i][1];
        // Without the break a code just replaced would be tested against the later pairs: with a
        // to b and b to c listed in that order, a would end up as c.
        break;
      }
}

// ---- class predicates ----

int32_t cc_has_digit(DecisionContext* ctx, const UCOD* s) { return any(ctx, s, kCcDigit); }
int32_t cc_has_letter(DecisionContext* ctx, const UCOD* s) { return any(ctx, s, kCcLetter); }
int32_t cc_has_lower(DecisionContext* ctx, const UCOD* s) { return any(ctx, s, kCcLower); }
int32_t cc_has_upper(DecisionContext* ctx, const UCOD* s) { return any(ctx, s, kCcUpper); }

int32_t cc_has_other_sign(DecisionContext* ctx, const UCOD* s) {
  if (!s) return 0;
  for (; *s; ++s)
    if (!is(ctx, *s, kCcLetter | kCcDigit)) return 1;
  return 0;
}

int32_t cc_signs_no_letters(DecisionContext* ctx, const UCOD* s) {
  if (!s || any(ctx, s, kCcLetter)) return 0;
  for (; *s; ++s)
    if (!is(ctx, *s, kCcDigit)) return 1;
  return 0;
}

// These five give 1 for an empty or null string, so a caller that needs content has to test for it
// separately.
int32_t cc_all_upper(DecisionContext* ctx, const UCOD* s) { return all(ctx, s, kCcUpper); }
int32_t cc_all_lower(DecisionContext* ctx, const UCOD* s) { return all(ctx, s, kCcLower); }
int32_t cc_all_letters(DecisionContext* ctx, const UCOD* s) { return all(ctx, s, kCcLetter); }
int32_t cc_all_digits(DecisionContext* ctx, const UCOD* s) { return all(ctx, s, kCcDigit); }
int32_t cc_all_punct(DecisionContext* ctx, const UCOD* s) { return all(ctx, s, kCcPunct); }

int32_t cc_ends_with_letter(DecisionContext* ctx, const UCOD* s) {
  const int32_t n = ustr_len(s);
  return n > 0 && letter(ctx, s[n - 1]) ? 1 : 0;
}

// Accepts opening marks followed by letters. Once seen_letter is set another mark fails, so "(ab"
// passes and "a(b" does not; a string of marks alone passes too.
int32_t cc_letters_after_opening(DecisionContext* ctx, const UCOD* s) {
  if (!s) return 1;
  bool seen_letter = false;
  for (; *s; ++s) {
    if (letter(ctx, *s)) {
      seen_letter = true;
    } else if (seen_letter || !wfix_is_leading_punct(ctx, *s)) {
      return 0;
    }
  }
  return 1;
}

int32_t cc_letters_before_closing(DecisionContext* ctx, const UCOD* s) {
  if (!s) return 1;
  // Set at the first trailing mark and never cleared, so any later letter fails, as in "a)b".
  bool closing = false;
  for (; *s; ++s) {
    if (letter(ctx, *s)) {
      if (closing) return 0;
    } else if (wfix_is_trailing_punct(ctx, *s)) {
      closing = true;
    } else {
      return 0;
    }
  }
  return 1;
}

int32_t cc_all_have_allowed_twin(DecisionContext* ctx, const UCOD* s) {
  if (!s) return 1;
  for (; *s; ++s) {
    const UCOD t = dec_twin(ctx, *s);
    // A twin of 0 means the code has none; a twin outside the run's allowed set counts as missing
    // as well.
    if (t == 0 || !dec_allowed(ctx, t)) return 0;
  }
  return 1;
}

int32_t cc_capital_then_lower(DecisionContext* ctx, const UCOD* s) {
  if (!s) return 0;
  while (*s && !letter(ctx, *s)) ++s;
  if (!*s || !is(ctx, *s, kCcUpper)) return 0;
  for (++s; *s; ++s)
    if (is(ctx, *s, kCcLower)) return 1;
  return 0;
}

int32_t cc_digit_after_letter(DecisionContext* ctx, const UCOD* s) {
  if (!s) return 0;
  bool seen = false;
  for (; *s; ++s) {
    if (letter(ctx, *s)) seen = true;
    else if (seen && is(ctx, *s, kCcDigit)) return 1;
  }
  return 0;
}

int32_t cc_has_inner_case_change(DecisionContext* ctx, const UCOD* s) {
  if (ustr_len(s) < 2) return 0;
  int32_t changes = 0;
  bool prev = is(ctx, s[0], kCcLower);
  for (int32_t i = 1; s[i]; ++i) {
    const bool cur = is(ctx, s[i], kCcLower);
    if (cur != prev) {
      // A step from lower to anything not lower settles it, so "aB" and "AbC" give 1. A single
      // step into lower case, as in "Ab" or "ABc", gives 0.
      if (prev && !cur) return 1;
      ++changes;
    }
    prev = cur;
  }
  return changes >= 2 ? 1 : 0;
}

// Holds only for language index 3 with code 39 as the mark; the letter before it is lowered first,
// so a capital L counts like l.
int32_t cc_elision_pair(DecisionContext* ctx, UCOD before, UCOD apostrophe) {
  if (ctx->state->language_index != 3 || apostrophe != 39) return 0;
  return one_of(dec_lower(ctx, before), {'c', 'd', 'j', 'l', 'm', 'n', 's', 't'}) ? 1 : 0;
}

// Looks for a lower-case code after two or more capitals, or a capital after a lower-case code,
// within each part between hyphens and slashes. "ABc" gives 1 at c, where caps is 2; "e-Mail"
// gives 0 because the hyphen clears the counts.
int32_t cc_has_bad_case_mix(DecisionContext* ctx, const UCOD* s) {
  if (!s) return 0;
  int32_t caps = 0, lowers = 0;
  UCOD prev1 = 0, prev2 = 0;
  for (; *s; ++s) {
    const UCOD c = *s;
    if (c == '-' || c == '/') {
      caps = lowers = 0;
      prev1 = prev2 = 0;
      continue;
    }
    if (is(ctx, c, kCcLower)) {
      if (caps >= 2) return 1;
      ++lowers;
    } else if (is(ctx, c, kCcUpper)) {
      if (lowers > 0) {
        // The two codes just before the capital are prev2 and prev1. In "l'Etat" they are l and
        // the apostrophe, so with language index 3 the counts restart and E becomes the first
        // capital of a new part.
        if (!cc_elision_pair(ctx, prev2, prev1)) return 1;
        caps = lowers = 0;
      }
      ++caps;
    }
    prev2 = prev1;
    prev1 = c;
  }
  return 0;
}

int32_t cc_count_single_variant_codes(DecisionContext* ctx, const UCOD* s) {
  int32_t n = 0;
  if (!s) return 0;
  for (; *s; ++s) {
    const uint16_t* e = dec_variant_entry(ctx, *s);
    if (e && (e[0] & 0x8000) && (e[0] & 0x000F) == 1) ++n;
  }
  return n;
}

// ---- single codes and containment ----

int32_t cc_is_cap_d(const UCOD* s) { return single(s, 'D'); }
int32_t cc_is_small_o(const UCOD* s) { return single(s, 'o'); }
int32_t cc_is_small_a(const UCOD* s) { return single(s, 'a'); }
int32_t cc_is_dotless_i(const UCOD* s) { return single(s, 305); }
int32_t cc_is_alpha(const UCOD* s) { return single(s, 945); }
int32_t cc_is_omicron_tonos(const UCOD* s) { return single(s, 972); }
int32_t cc_is_beta(const UCOD* s) { return single(s, 946); }
int32_t cc_is_ze(const UCOD* s) { return single_of(s, {1079, 1047}); }
int32_t cc_is_b_or_ve(const UCOD* s) { return single_of(s, {'B', 1042, 1074}); }
int32_t cc_is_period(const UCOD* s) { return single(s, '.'); }
int32_t cc_is_apostrophe(const UCOD* s) { return single(s, 39); }
int32_t cc_is_greater(const UCOD* s) { return single(s, '>'); }
int32_t cc_is_less(const UCOD* s) { return single(s, '<'); }
int32_t cc_is_left_brace(const UCOD* s) { return single(s, '{'); }
int32_t cc_is_right_brace(const UCOD* s) { return single(s, '}'); }
int32_t cc_is_left_paren(const UCOD* s) { return single(s, '('); }
int32_t cc_is_right_paren(const UCOD* s) { return single(s, ')'); }
int32_t cc_is_comma(const UCOD* s) { return single(s, ','); }
int32_t cc_is_slash(const UCOD* s) { return single(s, '/'); }
int32_t cc_is_exclamation(const UCOD* s) { return single(s, '!'); }
int32_t cc_is_stroke(const UCOD* s) { return single(s, 1); }
int32_t cc_is_one(const UCOD* s) { return single(s, '1'); }
int32_t cc_is_money_sign(const UCOD* s) { return single_of(s, {12, '$', '%', 162, 163, 165}); }
int32_t cc_has_stroke(const UCOD* s) { return holds(s, 1); }
int32_t cc_has_small_j(const UCOD* s) { return holds(s, 'j'); }
int32_t cc_has_cap_j(const UCOD* s) { return holds(s, 'J'); }
int32_t cc_has_cap_i(const UCOD* s) { return holds(s, 'I'); }
int32_t cc_has_small_l(const UCOD* s) { return holds(s, 'l'); }
int32_t cc_has_at_sign(const UCOD* s) { return holds(s, 64); }

int32_t cc_ends_with_hyphen(const UCOD* s) {
  const int32_t n = ustr_len(s);
  return n > 0 && s[n - 1] == '-' ? 1 : 0;
}

int32_t cc_is_stroke_like(const UCOD* s) { return single_of(s, {1, '1', 'I', 'l'}); }

int32_t cc_all_stroke_like(const UCOD* s, int32_t* count) {
  int32_t n = 0;
  if (count) *count = 0;
  if (!s || !*s) return 0;
  for (; *s; ++s) {
    // Code 1 is not accepted here, although cc_is_stroke_like takes it. On a stop the count covers
    // the codes before the failing one: "lIx1" gives 0 with a count of 2.
    if (!one_of(*s, {'1', 'I', 'l'})) {
      if (count) *count = n;
      return 0;
    }
    ++n;
  }
  if (count) *count = n;
  return 1;
}

// Only index 0 is read or written; with both or neither allowed the strings stay as they are.
int32_t cc_reconcile_allowed(DecisionContext* ctx, UCOD* a, UCOD* b) {
  if (!a || !b) return 0;
  const bool aa = dec_allowed(ctx, a[0]) != 0, ba = dec_allowed(ctx, b[0]) != 0;
  if (aa && ba) return 3;
  if (aa) {
    b[0] = a[0];
    return 1;
  }
  if (ba) {
    a[0] = b[0];
    return 2;
  }
  return 0;
}

// ---- word-rule predicates ----

int32_t wfix_is_trailing_punct(DecisionContext* ctx, UCOD c) {
  if (one_of(c, {'!', '"', 39, ')', ',', '.', ':', ';', '>', '?', ']', '}', 187})) return 1;
  // The lexicon type is looked up only for the three codes whose answer depends on it: '<' trails
  // with type 2 or 137, '*' and '/' with 137 alone.
  if (c != '<' && c != '*' && c != '/') return 0;
  const int32_t type = lexicon_type(ctx);
  if (c == '<') return type == 2 || type == 137 ? 1 : 0;
  return type == 137 ? 1 : 0;
}

int32_t wfix_is_leading_punct(DecisionContext* ctx, UCOD c) {
  if (one_of(c, {'"', 39, '(', '-', '<', '[', '{', 161, 171, 191})) return 1;
  return c == '>' && ctx->state->language_index == 2 ? 1 : 0;
}

int32_t wfix_is_close_mark(DecisionContext*, UCOD c) { return one_of(c, {'!', '%', ')', ']', '}'}) ? 1 : 0; }

int32_t wfix_is_open_bracket(DecisionContext* ctx, UCOD c) {
  if (one_of(c, {'(', '<', '[', '{'})) return 1;
  // For language index 2 the angle brackets work both ways: '>' opens as well as closes, and '<'
  // closes as well as opens.
  return c == '>' && ctx->state->language_index == 2 ? 1 : 0;
}

int32_t wfix_is_close_bracket(DecisionContext* ctx, UCOD c) {
  if (one_of(c, {')', '>', ']', '}'})) return 1;
  return c == '<' && ctx->state->language_index == 2 ? 1 : 0;
}

int32_t wfix_is_vwy(DecisionContext*, UCOD c) { return one_of(c, {'V', 'W', 'Y', 'v', 'w', 'y'}) ? 1 : 0; }
int32_t wfix_is_aeo(DecisionContext*, UCOD c) { return one_of(c, {'a', 'e', 'o'}) ? 1 : 0; }

// An empty or null string gives 1. Code 1 is accepted as a stroke, and L, C, D and M are outside
// the set, so "XIL" gives 0.
int32_t wfix_is_roman_numeral(const UCOD* s) {
  if (!s) return 1;
  for (; *s; ++s)
    if (!one_of(*s, {1, 'I', 'V', 'X', 'i', 'v', 'x'})) return 0;
  return 1;
}
