// Text tests and choices of the stored-form correction: letter runs judged at every
// non-letter, the form choice, the binary search of the word-score tables by the first 18
// bytes of a key, and the candidate-choice rule that lets a period or comma beat the
// reading after it.
#include "engine/lexicon/lex_forms.h"

#include <cstring>

#include "engine/lexicon/dec_strings.h"
#include "engine/lexicon/dec_tables.h"
#include "engine/wordcorrect/candidates.h"
#include "engine/wordcorrect/word_steps.h"

namespace {

constexpr int32_t kKeyCodes = 10, kKeyBytes = 18, kMaxScoredCodes = 8;

struct Run {
  int32_t first = 0;  // 0 none yet, kCcLower or kCcUpper
  int32_t small = 0, capital = 0;
  bool mixed() const { return (first == kCcLower && capital) || (first == kCcUpper && capital && small); }
};

}  // namespace

int32_t lex_text_case_mix(DecisionContext* ctx, const UCOD* text, int32_t* run_count) {
  const bool apostrophe_joins = ctx->state->language_number == 1 || ctx->state->language_number == 6;
  Run run;
  for (const UCOD* p = text; p && *p; ++p) {
    const uint16_t cls = dec_char_class(ctx, *p);
    if (cls & kCcLetter) {
      const int32_t c = cls & kCcUpper ? kCcUpper : cls & kCcLower ? kCcLower : 0;
      if (!run.first) run.first = c;
      else if (c == kCcUpper) ++run.capital;
      else if (c == kCcLower) ++run.small;
      continue;
    }
    if (run.mixed()) return 1;
    if (!(apostrophe_joins && *p == 39)) run = Run();
  }
  if (run_count) *run_count = run.small > run.capital ? run.small : run.capital;
  return run.mixed() ? 1 : 0;
}

int32_t lex_text_is_roman_ordinal(const UCOD* t) {
  const int32_t n = ustr_len(t);
  return n >= 3 && n <= 6 && t[0] == 'X' && (t[1] == 'I' || t[1] == 'V') && t[n - 1] == 'e' ? 1 : 0;
}

int32_t lex_choose_form(const CollectedForm* forms, int32_t n, uint32_t flags_c) {
  if (flags_c & 0x600) {
    int32_t best = -1, scored = 0;
    for (int32_t i = 0; i < n; ++i) {
      if (!forms[i].word_score) continue;
      ++scored;
      if (best < 0 || forms[i].word_score > forms[best].word_score) best = i;
    }
    if (scored >= 2) return best;
  }
  int32_t chosen = -1;
  for (int32_t i = 0; i < n; ++i)
    if (forms[i].accepted && (chosen < 0 || forms[i].index_sum < forms[chosen].index_sum)) chosen = i;
  return chosen < 0 ? 0 : chosen;
}

int32_t lex_score_key(DecisionContext* ctx, const UCOD* text, UCOD* key) {
  const int32_t n = ustr_len(text);
  if (n > kMaxScoredCodes) return 0;
  int32_t first = 0, last = n;
  auto alnum = [&](UCOD c) { return (dec_char_class(ctx, c) & (kCcLetter | kCcDigit)) != 0; };
  while (first < n && !alnum(text[first])) ++first;
  while (last > first && !alnum(text[last - 1])) --last;
  for (int32_t i = 0; i < kKeyCodes; ++i) key[i] = first + i < last ? dec_lower(ctx, text[first + i]) : 0;
  return 1;
}

int32_t lex_score_lookup(const uint16_t* table, int32_t count, const UCOD* key) {
  int32_t lo = 0, hi = count - 1;
  while (table && lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const uint16_t* rec = table + mid * kKeyCodes;
    const int32_t c = std::memcmp(key, rec, kKeyBytes);
    if (c == 0) return rec[kKeyCodes - 1];
    if (c > 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return 0;
}

int32_t cand_punct_beats_next(DecisionContext*, uint8_t*, CandidateTable* t, int32_t n) {
  if (!t || n < 2) return 0;
  const CandidateEntry& e0 = t->e[0];
  const CandidateEntry& e1 = t->e[1];
  if (e0.obs != -1 && e0.obs != 255) return 0;
  const bool seen_more = e0.obs == -1 || e0.obs > e1.obs;
  if (e0.shape & CA_PERIOD)
    return e0.solo_votes_1 < e0.solo_votes_2 && e0.lex_votes <= e1.lex_votes && seen_more &&
                   e0.solo_votes_0 < e0.solo_votes_2
               ? 1
               : 0;
  if (e0.shape & CA_COMMA)
    return e0.solo_votes_1 > e0.solo_votes_2 && e0.lex_votes <= e1.lex_votes && (e1.shape & CA_STROKE_LIKE) &&
                   seen_more && e0.solo_votes_0 < e0.solo_votes_1
               ? 1
               : 0;
  return 0;
}
