// Alphabet choice of a word on Greek or Cyrillic pages (see alphabet_choice.h).
//
// Method: the script mask of the word text says whether it reads wholly in one script. Such
// a word is converted to the page's alphabet, the case step runs again, and the alphabet
// field names the other alphabet when that reading's case-class mismatch sum is not higher
// than the Latin one's. A mixed word is saved (spare copy A); each Latin-only cell tries the
// element's alternatives of the page's alphabet and takes the one whose classes fit the
// neighbouring cells best, so that a whole word of the other alphabet results; if some cell
// finds none, the word comes back and the other-alphabet cells try Latin alternatives
// instead. The word that fits worse is restored from the spare copy.
#include "engine/wordcorrect/alphabet_choice.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "engine/classifier/repertoire.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/wordcorrect/case_decide.h"

namespace {

constexpr int32_t kCopyA = 0, kCopyB = 1;                // spare buffers
constexpr uint32_t kLetterMark = 0x80000000u;           // mark word: the cell reads all letters
constexpr uint32_t kDigitMark = 0x40000000u;            // mark word: the cell reads all digits
constexpr int32_t kLanguageRussian = 32;
constexpr UCOD kYeruCapital = 1067, kYeruSmall = 1099;
constexpr int32_t kParamLowScore = 11, kParamScoreSpread = 12;
constexpr int32_t kMaskLatin = 1, kMaskGreek = 2, kMaskCyrillic = 4;

constexpr UCOD kCyrillicOnly[] = {1041, 1046, 1047, 1048, 1049, 1051, 1055, 1060, 1063, 1064,
                                  1065, 1069, 1070, 1071, 1073, 1078, 1079, 1080, 1081, 1083,
                                  1087, 1092, 1095, 1096, 1097, 1101, 1102, 1103};

uint32_t field_of(const PageWordRecord* rec) { return (rec->flags_b & word_b::kScript) >> word_b::kScriptShift; }
void set_field(PageWordRecord* rec, uint32_t v) {
  rec->flags_b = (rec->flags_b & ~word_b::kScript) | ((v & 7u) << word_b::kScriptShift);
}

// Converts s (at most kWordTextSize codes) to the script; false when some code has no
// look-alike there.
bool convertible(const UCOD* s, int32_t script, UCOD* out) {
  if (ustr_len(s) >= kWordTextSize) return false;
  return cs_to_script(script, s, out) != 0;
}

void mark_cells(DecisionContext* ctx, WordBuffer* buf) {
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!c.text[0]) continue;
    if (cc_all_letters(ctx, c.text)) c.mark_word |= kLetterMark;
    if (cc_all_digits(ctx, c.text)) c.mark_word |= kDigitMark;
  }
}

// The case of a one-code cell by its alternative's tallies (B above A: upper case).
void case_by_tallies(DecisionContext* ctx, WordCell& c) {
  if (!c.text[0] || c.text[1] || !wa_has_element(c)) return;
  const UCOD twin = dec_twin(ctx, c.text[0]);
  if (twin == 0 || !dec_allowed(ctx, twin)) return;
  if (const uint16_t* v = dec_variant_entry(ctx, c.text[0]); v && (v[0] & 0x8000) && v[1] != 0) return;
  const uint8_t* e = el_get(c.element);
  if (!e) return;
  const int32_t alt = c.reading_index >= 0 && c.reading_index < kElAlts ? c.reading_index : el_cur_alt(e);
  const int32_t a = el_alt_vote_a(ctx, e, alt), b = el_alt_vote_b(ctx, e, alt);
  if (b > a) case_text_to_upper(ctx, c.text);
  else if (b < a) case_text_to_lower(ctx, c.text);
}

// The cost of the current cell's reading against its neighbours: the smaller of its pair
// deviations, the next pair after its twin variant; kNoAlphabetCost without neighbours.
int32_t neighbour_cost(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  const int16_t p = buf->position;
  int32_t cost = kNoAlphabetCost;
  if (buf->next_cell != kNoCell) {
    WordCell& next = buf->cells[buf->next_cell];
    UCOD saved_next[kCellTextSize], saved_own[kCellTextSize];
    ustr_copy(saved_next, next.text);
    ustr_copy(saved_own, buf->cells[p].text);
    const uint32_t next_class = next.class_word, own_class = buf->cells[p].class_word;
    int32_t count = 0, memory = -1;
    case_pair_variant(ctx, buf, rec->group_count, 1, &count, &memory);
    case_pair_expected(ctx, buf, p);
    buf->position = p;
    const int32_t d = case_next_pair_deviation(buf);
    if (d >= 0) cost = std::min(cost, d);
    ustr_copy(next.text, saved_next);
    ustr_copy(buf->cells[p].text, saved_own);
    next.class_word = next_class;
    buf->cells[p].class_word = own_class;
  }
  if (buf->prev_cell != kNoCell) {
    case_pair_expected(ctx, buf, buf->prev_cell);
    buf->position = p;
    const int32_t d = case_prev_pair_deviation(buf);
    if (d >= 0) cost = std::min(cost, d);
  }
  buf->position = p;
  return cost;
}

// Puts alternative a of the element into the current cell with its classes.
void put_alternative(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, uint8_t* e, int32_t a) {
  WordCell& c = wa_cur(buf);
  c.reading_index = static_cast<int16_t>(a);
  c.alt_number = static_cast<int16_t>(a + 1);
  ustr_copy(c.text, el_alt_text_clamped(ctx, e, a));
  if (ctx->state->language_index == kLanguageRussian && (c.text[0] == kYeruCapital || c.text[0] == kYeruSmall)) {
    const uint32_t t = wa_cell_type(c);
    if (t == cell_type::kUndecided1 || t == cell_type::kUndecided2 || t == cell_type::kAnew1 || t == cell_type::kAnew2)
      wa_set_cell_type(c, cell_type::kKept);
  }
  case_cell_classes(ctx, buf, rec->group_count, 0);
}

// The text test of a trial alternative: letters, or letters with closing (opening)
// punctuation where the cell has no next (previous) neighbour.
bool letters_fit(DecisionContext* ctx, const WordBuffer* buf, const UCOD* t) {
  if (!t[0]) return false;
  if (cc_all_letters(ctx, t)) return true;
  if (buf->next_cell == kNoCell && cc_letters_before_closing(ctx, t)) return true;
  return buf->prev_cell == kNoCell && cc_letters_after_opening(ctx, t);
}

// Every cell counts as done unless its script byte is `byte` and no alternative of
// `wanted` could be taken for it; true when every cell is done.
bool try_cells(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t byte, int32_t wanted) {
  bool all = true;
  const int16_t saved = buf->position;
  for (int32_t p = 0; p < buf->length; ++p) {
    if (buf->cells[p].script_byte != byte) continue;
    buf->position = static_cast<int16_t>(p);
    if (wfix_try_cell_script(ctx, rec, buf, wanted) != 1) all = false;
  }
  buf->position = saved;
  return all;
}

void restore_settled(PageWordRecord* rec, uint32_t settled) {
  rec->flags_a = (rec->flags_a & ~word_a::kSettled) | settled;
}

}  // namespace

int32_t wfix_has_cyrillic_only(const UCOD* s) {
  for (; s && *s; ++s)
    if (std::find(std::begin(kCyrillicOnly), std::end(kCyrillicOnly), *s) != std::end(kCyrillicOnly)) return 1;
  return 0;
}

int32_t wfix_script_mask(DecisionContext* ctx, const UCOD* s) {
  const int32_t script = cs_word_script(s);
  if (script == kScriptGreek) return kMaskGreek;
  if (script == kScriptCyrillic) return kMaskCyrillic;
  UCOD out[kWordTextSize];
  int32_t mask = 0;
  if (ctx->state->greek_lexicon && convertible(s, kScriptGreek, out)) mask = kMaskLatin | kMaskGreek;
  if (ctx->state->cyrillic_lexicon && (convertible(s, kScriptCyrillic, out) || wfix_has_cyrillic_only(s)))
    mask = kMaskLatin | kMaskCyrillic;
  return mask;
}

int32_t wfix_candidate_script_mask(DecisionContext* ctx, const UCOD* s) {
  const int32_t m = wfix_script_mask(ctx, s);
  return m == 0 && cs_word_script(s) == kScriptLatin ? kMaskLatin : m;
}

int32_t wfix_script_of_cells(DecisionContext* ctx, WordBuffer* buf) {
  int32_t all = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    const int32_t s = cs_word_script(c.text);
    int32_t byte = wfix_script_mask(ctx, c.text);
    if (s == kScriptLatin) {
      if (byte == 0) byte = kMaskLatin;
      all |= kMaskLatin;
    } else if (s == kScriptGreek) {
      all |= kMaskGreek;
    } else if (s == kScriptCyrillic) {
      all |= kMaskCyrillic;
    }
    c.script_byte = static_cast<uint8_t>(byte);
  }
  return all;
}

int32_t wfix_convert_script(DecisionContext*, int32_t script, UCOD* reading) {
  if (!reading || (script != kScriptGreek && script != kScriptCyrillic)) return 0;
  UCOD out[kWordTextSize];
  if (!convertible(reading, script, out)) return 0;
  ustr_copy(reading, out);
  return 1;
}

int32_t wfix_word_to_script(DecisionContext* ctx, int32_t script, WordBuffer* buf) {
  wfix_convert_script(ctx, script, buf->word_text);
  int32_t n = 0;
  for (int32_t p = 0; p < buf->length; ++p) n += wfix_convert_script(ctx, script, buf->cells[p].text);
  return n;
}

int32_t wfix_word_script_fixed(DecisionContext* ctx, WordBuffer* buf) {
  wa_word_text(ctx, buf);
  const int32_t s = cs_word_script(buf->word_text);
  if (s != kScriptLatin) return s == kScriptGreek || s == kScriptCyrillic ? 1 : 0;
  UCOD out[kWordTextSize];
  if (ctx->state->cyrillic_lexicon && convertible(buf->word_text, kScriptCyrillic, out)) return 0;
  if (ctx->state->greek_lexicon && convertible(buf->word_text, kScriptGreek, out)) return 0;
  return 1;
}

int32_t wfix_reapply_alphabet(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  if (!(ctx->state->options & kDecOptNoOwnLexicon)) return 0;
  const uint32_t v = field_of(rec);
  const int32_t script = (v == 2 || v == 3) ? kScriptGreek : (v == 4 || v == 5) ? kScriptCyrillic : kScriptLatin;
  if (script == kScriptLatin) return 0;
  if (wa_buffer_save(ctx, buf, kCopyB) < 0) return 0;
  if (wfix_word_to_script(ctx, script, buf) == 0) {
    wa_buffer_restore(ctx, buf, kCopyB);
    return 0;
  }
  return 1;
}

int32_t wfix_try_cell_script(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t wanted) {
  WordCell& c = wa_cur(buf);
  uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
  if (!e || el_alt_count(e) < 2 || !wa_cell_neighbours(buf)) return 0;
  const int32_t shortlist = el_shortlist_len(e);
  el_upd_shortlist_len(e, kElSet, 0);
  const int32_t current = c.reading_index >= 0 && c.reading_index < el_alt_count(e) ? c.reading_index : el_cur_alt(e);
  const int32_t s0 = el_alt_score(e, current);
  struct Trial {
    int32_t alt, cost, score;
  } list[kElAlts];
  int32_t n = 0;
  UCOD saved_text[kCellTextSize];
  ustr_copy(saved_text, c.text);
  const uint32_t saved_class = c.class_word;
  const int16_t saved_index = c.reading_index, saved_alt_number = c.alt_number;
  for (int32_t a = 0; a < el_alt_count(e); ++a) {
    if (a == current && wanted != kMaskLatin) continue;
    const UCOD* t = el_alt_text_clamped(ctx, e, a);
    if (!letters_fit(ctx, buf, t) || !(wfix_candidate_script_mask(ctx, t) & wanted)) continue;
    put_alternative(ctx, rec, buf, e, a);
    const int32_t cost = neighbour_cost(ctx, rec, buf);
    if (cost != kNoAlphabetCost) list[n++] = {a, cost, el_alt_score(e, a)};
  }
  ustr_copy(c.text, saved_text);
  c.class_word = saved_class;
  c.reading_index = saved_index;
  c.alt_number = saved_alt_number;
  auto acceptable = [&](int32_t s) {
    return !(s0 < dec_param_a(ctx, kParamLowScore) && std::abs(s0 - s) > dec_param_a(ctx, kParamScoreSpread));
  };
  int32_t best = -1;
  for (int32_t i = 0; i < n; ++i)
    if (best < 0 || list[i].cost < list[best].cost) best = i;
  int32_t taken = -1;
  if (best >= 0 && acceptable(list[best].score)) taken = list[best].alt;
  else if (n > 0 && acceptable(list[0].score)) taken = list[0].alt;
  el_upd_shortlist_len(e, kElSet, shortlist);
  if (taken < 0) {
    case_cell_classes(ctx, buf, rec->group_count, 0);
    return 0;
  }
  put_alternative(ctx, rec, buf, e, taken);
  if (ctx->state->language_index == kLanguageRussian) rec->flags_a |= word_a::kSettled;
  return 1;
}

void wfix_script_votes(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  if (ctx->state->cyrillic_lexicon) return;
  int32_t other_digits = 0, variant_digits = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    if ((c.mark_word & kLetterMark) && wa_has_element(c)) {
      const int32_t alt = c.reading_index >= 0 && c.reading_index < kElAlts ? c.reading_index : 0;
      el_add_ctx_votes_at(ctx, c.element, kElAdd, 1, alt);
    }
    if (!(c.mark_word & kDigitMark)) continue;
    const uint32_t t = wa_cell_type(c);
    const bool variant = t == cell_type::kUndecided1 || t == cell_type::kUndecided2 || t == cell_type::kAnew1 ||
                         t == cell_type::kAnew2;
    (variant ? variant_digits : other_digits) += 1;
  }
  // Retyping of the marked letter cells, guarded by a digit-cell count that cannot be met
  // (digit cells outside the variants, and none).
  const bool other_digit_cells = other_digits > 0;
  if (other_digit_cells && other_digits == 0 && variant_digits == 0) {
    for (int32_t p = 0; p < buf->length; ++p) {
      WordCell& c = buf->cells[p];
      if (!(c.mark_word & kLetterMark)) continue;
      const uint32_t t = wa_cell_type(c);
      if (t == cell_type::kUndecided1 || t == cell_type::kUndecided2) wa_set_cell_type(c, cell_type::kDecided);
      if (t == cell_type::kAnew1 || t == cell_type::kAnew2) wa_set_cell_type(c, cell_type::kKept);
    }
    rec->flags_a |= word_a::kSettled;
  }
}

int32_t wfix_convert_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t force) {
  const uint32_t field = field_of(rec);
  uint32_t n = field & ~1u;
  if (n == (kMaskGreek | kMaskCyrillic)) n = ctx->state->cyrillic_lexicon ? kMaskCyrillic : kMaskGreek;
  if (n == 0) return kNoAlphabetCost;
  const int32_t earlier = (field & 1u) ? buf->script_mismatch : kNoAlphabetCost;
  if (!(force == 0 && field == n)) {
    wa_buffer_save(ctx, buf, kCopyB);
    wfix_word_to_script(ctx, n == kMaskGreek ? kScriptGreek : kScriptCyrillic, buf);
    for (int32_t p = 0; p < buf->length; ++p) case_by_tallies(ctx, buf->cells[p]);
  }
  case_rerun_word_plain(ctx, rec, buf);
  const int32_t cost = case_mismatch_sum(ctx, buf);
  buf->script_mismatch = cost;
  if (earlier >= cost) set_field(rec, n);
  return cost;
}

int32_t wfix_choose_alphabet(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t force) {
  if (!ctx || !rec || !buf) return 0;
  DecisionState* s = ctx->state;
  const uint32_t settled = rec->flags_a & word_a::kSettled;
  int32_t m = wfix_script_mask(ctx, buf->word_text);
  set_field(rec, static_cast<uint32_t>(m));
  if (m != 0) {
    mark_cells(ctx, buf);
    rec->flags_b |= word_b::kOneScript;
    buf->script_mismatch = wfix_convert_word(ctx, rec, buf, force);
    wfix_script_votes(ctx, rec, buf);
    return 0;
  }
  set_field(rec, static_cast<uint32_t>(wfix_script_of_cells(ctx, buf)));
  if (wa_buffer_save(ctx, buf, kCopyA) < 0) return 0;
  const int32_t k = field_of(rec) == kMaskLatin ? buf->script_mismatch : -1;
  const int32_t other = s->cyrillic_lexicon ? kMaskCyrillic : (s->greek_lexicon ? kMaskGreek : 0);
  if (other != 0 && try_cells(ctx, rec, buf, kMaskLatin, other)) {
    wa_word_text(ctx, buf);
    m = wfix_script_mask(ctx, buf->word_text);
    set_field(rec, static_cast<uint32_t>(m));
    if (m != 0) {
      mark_cells(ctx, buf);
      rec->flags_b |= word_b::kOneScript;
      wfix_script_votes(ctx, rec, buf);
      buf->script_mismatch = wfix_convert_word(ctx, rec, buf, 0);
    }
    const int32_t cost = buf->script_mismatch;
    if (s->greek_lexicon && k >= 0 && k < cost && (k != 0 || cost > 2)) {
      wa_buffer_restore(ctx, buf, kCopyA);
      restore_settled(rec, settled);
      buf->script_mismatch = k;
      set_field(rec, kMaskLatin);
    }
    return 0;
  }
  wa_buffer_restore(ctx, buf, kCopyA);
  const int32_t byte = s->greek_lexicon ? kMaskGreek : kMaskCyrillic;
  if (try_cells(ctx, rec, buf, byte, kMaskLatin)) {
    case_rerun_word_plain(ctx, rec, buf);
    set_field(rec, kMaskLatin);
    restore_settled(rec, settled);
    return 0;
  }
  wa_buffer_restore(ctx, buf, kCopyA);
  buf->script_mismatch = case_mismatch_sum(ctx, buf);
  return 0;
}
