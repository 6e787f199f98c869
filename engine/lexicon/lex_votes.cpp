// Lexicon votes: candidate confidence classes, the sign-word rules (a bracket pair with
// nothing inside fails, a unit is '$', the degree sign or a C/F after it, and a word passes
// on its digits or on one unit with further signs), and the longest lexicon match with its
// weight for the zone reader.
#include "engine/lexicon/lex_votes.h"

#include <initializer_list>

#include "engine/lexicon/dec_hooks.h"
#include "engine/lexicon/dec_strings.h"
#include "engine/lexicon/dec_tables.h"

namespace {

bool is(const DecisionContext* ctx, UCOD c, uint16_t bits) { return (dec_char_class(ctx, c) & bits) != 0; }
bool letter(const DecisionContext* ctx, UCOD c) { return is(ctx, c, kCcLetter); }
bool digit(const DecisionContext* ctx, UCOD c) { return is(ctx, c, kCcDigit); }
bool alnum(const DecisionContext* ctx, UCOD c) { return is(ctx, c, kCcLetter | kCcDigit); }
bool one_of(UCOD c, std::initializer_list<UCOD> codes) {
  for (UCOD k : codes)
    if (c == k) return true;
  return false;
}
bool in(UCOD c, UCOD lo, UCOD hi) { return c >= lo && c <= hi; }
constexpr UCOD kDegree = 176, kPound = 163, kAnyCode = 31;

// An opening bracket followed at once by a closing one.
bool empty_brackets(UCOD p, UCOD c) {
  return (p == '{' && c == '}') || (one_of(p, {'{', '(', '['}) && one_of(c, {')', ']', '}'}));
}

int32_t sign_test_normal(DecisionContext* ctx, const UCOD* t, int32_t record_codes) {
  const int32_t n = ustr_len(t);
  for (int32_t i = 0; i < n; ++i)
    if (t[i] == kAnyCode) return 0;
  if (n >= 2 && t[0] == '0' && t[1] == kPound) return 0;
  if ((ctx->state->options & kDecOptNoOwnLexicon) && ctx->state->language_number == 17 && n >= 2 && t[0] == '0' &&
      one_of(t[1], {'1', ',', 39})) {
    bool closing = true;
    for (int32_t i = 2; i < n; ++i) closing = closing && wfix_is_trailing_punct(ctx, t[i]);
    if (closing) return 0;
  }
  if (n == 1) return 1;
  if (n == 2 && record_codes == 1 && t[0] == t[1] && (t[0] == ',' || t[0] == 39)) return 1;
  int32_t units = 0, digits = 0, others = 0;
  bool stray_letter = false, after_degree = false;
  for (int32_t i = 0; i < n; ++i) {
    const UCOD c = t[i], p = i ? t[i - 1] : 0;
    if (i && empty_brackets(p, c)) return 0;
    if (i == n - 1 && one_of(c, {'(', '[', '{'}) && i && digit(ctx, p)) return 0;
    if (letter(ctx, c)) {
      if (after_degree && (c == 'C' || c == 'F')) ++units;
      else stray_letter = true;
      after_degree = false;
      continue;
    }
    if (digit(ctx, c)) {
      ++digits;
      continue;  // digits may stand between the degree sign and its unit
    }
    after_degree = c == kDegree;
    if (c == '$' || c == kDegree) ++units;
    else if (c == 12 || c == kAnyCode || in(c, 34, 47) || in(c, 58, 62) || in(c, 91, 93) || c == kPound) ++others;
    else return 0;
  }
  if (stray_letter) return 0;
  if (units == 1 && others >= 1) return 1;
  return digits ? 1 : 0;
}

int32_t sign_test_field(DecisionContext* ctx, const UCOD* t) {
  const int32_t n = ustr_len(t);
  for (int32_t i = 0; i < n; ++i)
    if (t[i] == kAnyCode) return -1;
  bool any_letter = false;
  for (int32_t i = 0; i < n; ++i) {
    const UCOD c = t[i], p = i ? t[i - 1] : 0;
    if (i && empty_brackets(p, c)) return 0;
    if (i == n - 1 && one_of(c, {')', '[', '{'}) && i && digit(ctx, p)) return 0;
    if (letter(ctx, c)) {
      any_letter = true;
      continue;
    }
    if (digit(ctx, c) || c == '$' || c == kDegree) continue;
    if (!(c == 12 || c == 34 || c == 35 || in(c, 37, 47) || in(c, 59, 62) || in(c, 91, 93) || c == kPound)) return 0;
  }
  return any_letter ? 0 : 1;
}

// Stroke-like codes that a short match must not be made of.
bool stroke_like(UCOD c) { return c == 1 || c == 'I' || c == 'i'; }

bool compounding_type(int32_t t) {
  return one_of(static_cast<UCOD>(t), {2, 7, 8, 10, 15, 19, 20, 29, 30, 32, 33, 34, 36, 38, 41, 68});
}

}  // namespace

int32_t lex_candidate_class(const uint8_t* codes, int32_t n) {
  if (n <= 0) return 0;
  int32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += (codes[i] & 7) * (codes[i] & 7);
  const int32_t v = sum / n;
  int32_t r = 0;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r % 64;
}

int32_t lex_sign_text_test(DecisionContext* ctx, const UCOD* text, int32_t record_codes) {
  if (!text) return 0;
  return ctx->state->field_mode ? sign_test_field(ctx, text) : sign_test_normal(ctx, text, record_codes);
}

int32_t lex_length_weight(DecisionContext* ctx, int32_t length) {
  const DecisionState* s = ctx->state;
  const int32_t a = dec_param_a(ctx, 17), b = dec_param_a(ctx, 19), c = dec_param_a(ctx, 25);
  const int32_t high = s->match_weight_high, low = s->match_weight_low;
  int32_t w;
  if (length <= 0) w = high;
  else if (length >= a) w = low;
  else if (length > b) w = high - (((a - b) / 2) - 2 * c + high) * (length - b) / (a - b) - 2 * c;
  else w = high - ((b / 2) + 2 * c * length) / b;
  return w & 0xFF;
}

int32_t lex_longest_match(DecisionContext* ctx, const UCOD* s, uint8_t* weight) {
  if (weight) *weight = 255;
  if (!ctx || !ctx->store) return -1;
  DecStateScope scope(ctx);
  DecisionState* st = scope.state();
  if (!st) return -1;
  if ((st->options & kDecOptNoOwnLexicon) || !s) return 0;
  const int32_t n = ustr_len(s);
  int32_t i = 0, e = 0;
  while (i < n && !alnum(ctx, s[i])) ++i;
  for (int32_t k = 0; k < n; ++k)
    if (alnum(ctx, s[k])) e = k + 1;
  if (i == n) return i;
  const int32_t type = lex_slot_type(ctx, st->current_lexicon);
  const int32_t routine = type == 1 || type == 6 ? 1 : one_of(static_cast<UCOD>(type), {3, 5, 43, 44, 48}) ? 2 : 0;
  const int32_t count = lex_prefix_count(ctx, s + i, routine);
  int32_t m = count < 0 ? -1 : i + count;
  if (m < n && compounding_type(type) && lex_slot_compound(ctx, st->current_lexicon)) {
    const bool strokes = count >= 1 && count <= 2 && stroke_like(s[i]) && stroke_like(s[i + count]) &&
                         (count == 1 || stroke_like(s[i + 1]));
    if (!strokes) {
      const int32_t whole = lex_prefix_count(ctx, s + i, 3);
      if (whole >= 0 && i + whole > m) m = i + whole;
    }
  }
  if (m < 0 || (m != n && digit(ctx, s[0]))) return 0;
  if (weight) *weight = static_cast<uint8_t>(lex_length_weight(ctx, e > 0 && e < m ? e - i : m - i));
  return m;
}

int32_t lex_match_weight(DecisionContext* ctx, int32_t weight) {
  if (!ctx || !ctx->store) return 0;
  DecisionState* s = dec_state_lock(ctx);
  if (!s) return 0;
  const int32_t r = (s->options & kDecOptNoOwnLexicon) ? weight : 1;
  dec_state_unlock(ctx);
  return r;
}
