// Text tests and choices of the stored-form correction: letter runs judged at every
// non-letter, the form choice, the binary search of the word-score tables by the first 18
// bytes of a key, and the candidate-choice rule that lets a period or comma beat the
// reading after it.
#include "engine/wordcorrect/lex_forms.h"

#include <cstring>

#include "engine/records/result_records.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/alphabet_choice.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/lexicon/lex_votes.h"
#include "engine/wordcorrect/word_analysis.h"
#include "engine/wordcorrect/word_ops.h"

#include <algorithm>
#include "engine/wordcorrect/candidates.h"
#include "engine/wordcorrect/word_recheck.h"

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

// ---- correction of a word by its stored forms ----

namespace {

int32_t no_rerun(DecisionContext*, PageWordRecord*, WordBuffer*, int32_t) { return 0; }
LexFormRerun g_rerun = no_rerun;

constexpr uint32_t kFlagsAFromSearch = 0x100, kFlagsAOther = 0x400;
constexpr uint32_t kCellAnyReading = 1u << 30;

// The record's stored-forms block while locked.
struct FormBlock {
  FormBlock(DecisionContext* c, PageWordRecord* r) : ctx(c), rec(r) {
    if (rec && rec->stored_forms != kEmptyCell) {
      p = static_cast<uint8_t*>(dec_io(ctx)->cell_lock(&rec->stored_forms));
      std::memcpy(&used, p, 2);
      used = static_cast<uint16_t>(used + 2);
    }
  }
  ~FormBlock() {
    if (p) dec_io(ctx)->cell_unlock(&rec->stored_forms);
  }
  // The form whose length byte stands at `at`, when it lies inside the block.
  bool form(int32_t at, int32_t* n, const uint8_t** codes, uint8_t* lexicon_byte) const {
    if (!p || at < 2 || at + 2 > used || at + 2 + p[at] > used) return false;
    *n = p[at];
    *lexicon_byte = p[at + 1];
    *codes = p + at + 2;
    return true;
  }
  DecisionContext* ctx;
  PageWordRecord* rec;
  uint8_t* p = nullptr;
  uint16_t used = 0;
};

CollectedForm* forms(DecisionContext* ctx) { return static_cast<CollectedForm*>(ctx->state->form_list.ptr); }

int32_t add_form(DecisionContext* ctx, int32_t offset, uint8_t lexicon_byte) {
  DecisionState* s = ctx->state;
  if (s->form_count + 1 > s->largest_form_count) s->largest_form_count = static_cast<uint16_t>(s->form_count + 1);
  if (lex_forms_list_ensure(ctx) != 0) return -1;
  forms(ctx)[s->form_count++] = {static_cast<uint16_t>(offset), lexicon_byte, 0, 0, 0};
  return 0;
}

bool in_shortlist(const uint8_t* e, int32_t ri) { return ri == el_cur_alt(e) || el_alt_in_shortlist(e, ri); }

const ChoiceReading* reading(DecisionContext* ctx, const WordCell& c) {
  const ElementChoices* ch = el_choices_at(ctx, c.element);
  return ch ? &ch->readings[c.reading_index & 7] : nullptr;
}

// Sets the cells' readings and variants from compact codes (positions below the length).
void set_cells(WordBuffer* b, const uint8_t* codes, int32_t n) {
  for (int32_t i = 0; i < n && i < b->length; ++i) {
    b->cells[i].reading_index = static_cast<int16_t>(codes[i] & 7);
    b->cells[i].variant_number = static_cast<int16_t>(codes[i] >> 3);
  }
}

// Turkish dotless ı and I are one letter's two cases: in a word whose other letters are all
// capitals a stored form's ı stands for I ("açıklama" put to "AÇIKLAMA"), and the element's
// reading I is taken where it offers one. Left small, the form would read as a case mix and
// the word would go back to its page readings.
void capital_dotless_i(DecisionContext* ctx, WordBuffer* b) {
  constexpr UCOD kDotlessI = 305;
  int32_t upper = 0;
  for (int32_t i = 0; i < b->length; ++i)
    for (const UCOD* t = b->cells[i].text; *t; ++t) {
      if (*t == kDotlessI || !(dec_char_class(ctx, *t) & kCcLetter)) continue;
      if (!(dec_char_class(ctx, *t) & kCcUpper)) return;
      ++upper;
    }
  if (upper < 2) return;
  static const UCOD kCapitalI[] = {'I', 0};
  for (int32_t i = 0; i < b->length; ++i) {
    WordCell& c = b->cells[i];
    if (c.text[0] != kDotlessI || c.text[1]) continue;
    const ElementChoices* ch = el_choices_at(ctx, c.element);
    if (!ch) continue;
    for (int32_t r = 0; r < ch->reading_count && r < 8; ++r)
      if (!ustr_differ(ch->readings[r].text, kCapitalI)) {
        c.reading_index = static_cast<int16_t>(r);
        c.variant_number = 0;
        ustr_copy(c.text, kCapitalI);
        break;
      }
  }
}

// A form whose one letter replaces a digit the page reads for its element ("1." read as the
// abbreviation "l."): a lone letter gives the lexicon nothing to go on against the page.
bool lone_letter_for_digit(DecisionContext* ctx, WordBuffer* b, const uint8_t* codes, int32_t n) {
  int32_t alnum = 0, at = -1;
  for (int32_t i = 0; i < n && i < b->length; ++i) {
    uint8_t* e = el_get(b->cells[i].element);
    const UCOD* t = e ? el_alt_text(ctx, e, codes[i] & 7) : nullptr;
    if (!t || !t[0]) continue;
    if (cc_all_letters(ctx, t) || cc_all_digits(ctx, t)) {
      ++alnum;
      at = i;
    }
  }
  if (alnum != 1) return false;
  uint8_t* e = el_get(b->cells[at].element);
  const UCOD* form = el_alt_text(ctx, e, codes[at] & 7);
  const UCOD* page = el_cur_alt_text(ctx, e);
  return page && page[0] && cc_all_digits(ctx, page) && cc_all_letters(ctx, form);
}

// A touching pair of letters read as one glyph offers another pair that differs from its
// reading in one letter and scores within kPairLead of it: where the crossbars of f and t
// join, one glyph class holds both "ff" and "ft", and the shortlist keeping only the first
// does not make the second less likely ("affer" went to "offer", taking the o of a page's a,
// instead of "after").
constexpr int32_t kPairLead = 16;  // classifier score units

bool other_letter_pair(DecisionContext* ctx, const uint8_t* e, int32_t ri) {
  const int32_t cur = el_cur_alt(e);
  const UCOD *now = el_alt_text(ctx, e, cur), *form = el_alt_text(ctx, e, ri);
  if (el_kind(e) != 2 || !now || !form || ustr_len(now) != 2 || ustr_len(form) != 2 || !cc_all_letters(ctx, now) ||
      !cc_all_letters(ctx, form) || (now[0] != form[0]) == (now[1] != form[1]))
    return false;
  return el_alt_score(e, ri) <= el_alt_score(e, cur) + kPairLead;
}

bool form_fits(DecisionContext* ctx, WordBuffer* b, const uint8_t* codes, int32_t n, int32_t no_mark) {
  const bool any_reading = (ctx->state->search_options & lexfmt::kOptSkipShortlist) != 0;
  for (int32_t i = 0; i < n && i < b->length; ++i) {
    uint8_t* e = el_get(b->cells[i].element);
    if (!e) return false;
    if (!no_mark && el_flagged_mark(ctx, e)) return false;
    if (!in_shortlist(e, codes[i] & 7) && !any_reading && !other_letter_pair(ctx, e, codes[i] & 7)) return false;
  }
  if (lone_letter_for_digit(ctx, b, codes, n)) return false;
  set_cells(b, codes, n);
  return true;
}

bool form_fits_exact(DecisionContext* ctx, WordBuffer* b, const uint8_t* codes, int32_t n) {
  for (int32_t i = 0; i < n && i < b->length; ++i) {
    uint8_t* e = el_get(b->cells[i].element);
    if (!e) return false;
    if (!in_shortlist(e, codes[i] & 7) && !(b->cells[i].mark_word & kCellAnyReading)) return false;
  }
  return true;
}

// The cell's reading spelled with its variant (decision-data variants).
void cell_variant_text(DecisionContext* ctx, const WordCell& c, UCOD* out) {
  const ChoiceReading* r = reading(ctx, c);
  int32_t i = 0, v = c.variant_number;
  for (; r && i < r->code_count && i < kElReadingCodes - 1; ++i) {
    const int32_t n = r->code_variants[i];
    out[i] = n > 0 ? lex_nth_variant(ctx, r->text[i], v % n) : r->text[i];
    if (n > 0) v /= n;
  }
  out[i] = 0;
}

// A classified element that reads its current alternative with certainty (score 0 or 1)
// while the form's reading lies beyond the lexicon's reading bound (3 x entry 20 of
// parameter block A, the bound that limits the readings the search tries): the form spells
// another word than the one printed ('apt-get' as the compound 'api' + 'gel') and must not
// replace the sure letter.
bool replaces_sure_reading(DecisionContext* ctx, const uint8_t* e, int32_t ri) {
  return el_alt_score(e, el_cur_alt(e)) <= 1 && el_alt_score(e, ri) > 3 * dec_param_a(ctx, 20);
}

// A tall reading (l, I) the form puts in place of the decided 't' of a glyph that stands
// clearly below its word's ascenders: the page's geometry ruled it out, and the lexicon
// word it would make ('apI-cache' for the printed 'apt-cache') is no evidence against that.
bool tall_reading_on_short_t(DecisionContext* ctx, const PageWordRecord* rec, const WordCell& c, int32_t from,
                             int32_t to) {
  const ElementChoices* ch = el_choices_at(ctx, c.element);
  int16_t box[4] = {c.box[0], c.box[1], c.box[2], c.box[3]};
  if (box[3] <= box[1] && res_char_box(wa_engine(ctx), static_cast<int16_t>(c.char_record), box) < 0) return false;
  const int32_t h = box[3] - box[1];
  return ch && from >= 0 && to >= 0 && from < kElAlts && to < kElAlts &&
         wchk_tall_reading_on_short_t(ctx, rec, h, ch->readings[from], ch->readings[to]);
}

// The form reads cell `c` as a capital I right after a small letter of its reading of
// `before`, in a language without the dotless ı: matched without case, the form takes a
// dotless stroke for an i ("apI-gel" for the printed "apt-get", the lexicon's "api"). Where
// the dotless ı is a letter, the capital I is its twin and stays open to forms.
bool stroke_for_dotted_i(DecisionContext* ctx, const WordCell& before, const WordCell& c) {
  constexpr UCOD kDotlessI = 0x131;
  const ChoiceReading *a = reading(ctx, before), *r = reading(ctx, c);
  if (!a || !r || !a->text[0] || r->text[0] != 'I' || r->text[1] || dec_allowed(ctx, kDotlessI)) return false;
  return (dec_char_class(ctx, a->text[ustr_len(a->text) - 1]) & kCcLower) != 0;
}

bool form_fits_correction(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, const uint8_t* codes, int32_t n) {
  if (n <= 1 || b->length <= 1) return false;
  set_cells(b, codes, n);
  int32_t zeros = 0, kind2 = 0, letter_cells = 0, kept_letters = 0;
  UCOD letters[kElReadingCodes * 3 + 1];
  int32_t k = 0;
  for (int32_t i = 0; i < n && i < b->length; ++i) {
    uint8_t* e = el_get(b->cells[i].element);
    if (!e) return false;
    const int32_t ri = codes[i] & 7;
    if (ri != el_cur_alt(e) && i > 0 && stroke_for_dotted_i(ctx, b->cells[i - 1], b->cells[i])) return false;
    if (!in_shortlist(e, ri)) {
      UCOD t[kElReadingCodes + 1];
      cell_variant_text(ctx, b->cells[i], t);
      if (!(el_kind(e) == 2 && cc_all_letters(ctx, t)) || replaces_sure_reading(ctx, e, ri) ||
          tall_reading_on_short_t(ctx, rec, b->cells[i], el_cur_alt(e), ri))
        return false;
    }
    zeros += ri == 0;
    kind2 += el_kind(e) == 2;
    const ChoiceReading* own = reading(ctx, b->cells[i]);
    if (own && own->text[0] && cc_all_letters(ctx, own->text)) {
      ++letter_cells;
      kept_letters += ri == 0;
    }
    if (i < 3) {
      const ChoiceReading* r = reading(ctx, b->cells[i]);
      for (int32_t j = 0; r && r->text[j] && k < kElReadingCodes * 3; ++j) {
        const UCOD low = dec_lower(ctx, r->text[j]);
        letters[k++] = dec_allowed(ctx, low) ? low : r->text[j];
      }
    }
  }
  letters[k] = 0;
  if (!kind2 && !(rec->flags_c & 0x200)) return false;
  // A form that keeps none of the word's best letter readings has nothing of the word to
  // stand on: its signs alone (the hyphens of "-h-") do not confirm it.
  if (letter_cells > 0 && kept_letters == 0) return false;
  if (n <= 3 && k > 0) {
    bool roman = true;
    for (int32_t j = 0; j < k; ++j) roman = roman && (letters[j] == 'i' || letters[j] == 'v');
    if (roman) return false;
  }
  return zeros >= (n + 1) / 2;
}

// A capitalised word is left as read (a name the lexicon does not hold would be corrected
// into a common word), but for a touching pair of letters read as one glyph: the form may
// take another letter pair the element itself offers ("ft" for "ff" in "Software" and
// "Fifth", where the two crossbars join). Every other cell keeps its reading, save its case;
// the capital that makes the word capitalised stays one (a small form "plik" would make the
// printed "Plik" small, and the small letter, sitting lower, would then pull the twins after
// it up to capitals).
// A capital with a mark the page chose for its element, where the form takes a plain
// capital the classifier scored better ("Ûn" for "On"): the lexicon and the glyph's own
// scores agree against the page choice.
bool plainer_capital(DecisionContext* ctx, const uint8_t* e, int32_t cur, int32_t ri) {
  const UCOD *now = el_alt_text(ctx, e, cur), *form = el_alt_text(ctx, e, ri);
  if (!now || !form || !now[0] || now[1] || !form[0] || form[1]) return false;
  const auto upper = [&](UCOD c) { return (dec_char_class(ctx, c) & kCcUpper) != 0; };
  const auto marked = [&](UCOD c) { return (dec_code_flags(ctx, c) & reading_class::kAccented) != 0; };
  return upper(now[0]) && upper(form[0]) && marked(now[0]) && !marked(form[0]) &&
         el_alt_score(e, ri) < el_alt_score(e, cur);
}

bool changes_only_pairs(DecisionContext* ctx, WordBuffer* b, const uint8_t* codes, int32_t n) {
  bool before_letters = true;
  for (int32_t i = 0; i < n && i < b->length; ++i) {
    uint8_t* e = el_get(b->cells[i].element);
    if (!e) return false;
    const int32_t cur = el_cur_alt(e);
    const UCOD* now = el_alt_text(ctx, e, cur);
    const bool first_letter = before_letters && now && now[0] && (dec_char_class(ctx, now[0]) & kCcLetter);
    if (first_letter) before_letters = false;
    const int32_t ri = codes[i] & 7;
    if (ri == cur) continue;
    const UCOD* form = el_alt_text(ctx, e, ri);
    if (!now || !form) return false;
    const int32_t len = ustr_len(now);
    if (len == ustr_len(form) && len >= 1) {
      bool folded = true;
      for (int32_t k = 0; k < len; ++k) folded = folded && dec_lower(ctx, now[k]) == dec_lower(ctx, form[k]);
      const bool loses_capital = first_letter && (dec_char_class(ctx, now[0]) & kCcUpper) &&
                                 !(dec_char_class(ctx, form[0]) & kCcUpper);
      if (folded && !loses_capital) continue;
      if (folded) return false;
      if (first_letter && plainer_capital(ctx, e, cur, ri)) continue;
    }
    if (i == 0 || len < 2 || len != ustr_len(form) || !cc_all_letters(ctx, now) || !cc_all_letters(ctx, form))
      return false;
  }
  return true;
}

enum class Test { kFits, kCorrection, kPairCorrection };

int32_t collect(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t* other, int32_t no_mark, Test test) {
  DecisionState* s = ctx->state;
  s->form_count = 0;
  if (other) *other = 0;
  if (!rec || rec->stored_form_count <= 0) return 0;
  FormBlock block(ctx, rec);
  const int32_t w = b->length;
  for (int32_t at = 2; at + 2 <= block.used;) {
    int32_t n = 0;
    const uint8_t* codes = nullptr;
    uint8_t lexicon_byte = 0;
    if (!block.form(at, &n, &codes, &lexicon_byte)) break;
    const int32_t here = at;
    at += n + 2;
    if (n != w && !(rec->flags_b & 0x100000)) continue;
    b->length = std::min(n, w);  // cells past the word belong to the next record
    const bool ok = (rec->flags_c & 0x8)  ? true
                    : test == Test::kFits ? form_fits(ctx, b, codes, n, no_mark)
                                          : form_fits_correction(ctx, rec, b, codes, n) &&
                                                (test != Test::kPairCorrection || changes_only_pairs(ctx, b, codes, n));
    if (!ok) continue;
    if (add_form(ctx, here, lexicon_byte) != 0) {
      b->length = w;
      return -1;
    }
    if (n != w && other) ++*other;
  }
  b->length = w;
  return s->form_count;
}

void mark_form_flags(PageWordRecord* rec, uint8_t lexicon_byte) {
  rec->flags_a = (rec->flags_a & ~(kFlagsAFromSearch | kFlagsAOther)) |
                 ((lexicon_byte & 0x80) ? kFlagsAFromSearch : kFlagsAOther);
}

void apply(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t offset, bool rerun) {
  {
    FormBlock block(ctx, rec);
    int32_t n = 0;
    const uint8_t* codes = nullptr;
    uint8_t lexicon_byte = 0;
    if (!block.form(offset, &n, &codes, &lexicon_byte)) return;
    set_cells(b, codes, n);
    for (int32_t i = 0; i < n && i < b->length; ++i) {
      const ChoiceReading* r = reading(ctx, b->cells[i]);
      if (r) ustr_copy(b->cells[i].text, r->text);
    }
    capital_dotless_i(ctx, b);
  }
  lex_load_variant_texts(ctx, b);
  if (!rerun) return;
  if (ctx->state->greek_lexicon || ctx->state->cyrillic_lexicon) wfix_choose_alphabet(ctx, rec, b, 1);
  else g_rerun(ctx, rec, b, 0);
}

int32_t index_sum(DecisionContext* ctx, PageWordRecord* rec, int32_t offset) {
  FormBlock block(ctx, rec);
  int32_t n = 0, sum = 0;
  const uint8_t* codes = nullptr;
  uint8_t lexicon_byte = 0;
  if (!block.form(offset, &n, &codes, &lexicon_byte)) return 0;
  for (int32_t i = 0; i < n; ++i) sum += codes[i] & 7;
  return sum;
}

int32_t form_length(DecisionContext* ctx, PageWordRecord* rec, int32_t offset) {
  FormBlock block(ctx, rec);
  int32_t n = 0;
  const uint8_t* codes = nullptr;
  uint8_t lexicon_byte = 0;
  return block.form(offset, &n, &codes, &lexicon_byte) ? n : 0;
}

}  // namespace

LexFormRerun& lex_form_rerun() { return g_rerun; }

void lex_apply_form(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t offset) {
  apply(ctx, rec, b, offset, true);
}
void lex_apply_form_text(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t offset) {
  apply(ctx, rec, b, offset, false);
}

int32_t lex_has_case_mix(DecisionContext* ctx, const WordBuffer* b, int32_t* run_count) {
  UCOD text[kWordTextSize];
  int32_t k = 0;
  for (int32_t p = 0; p < b->length; ++p)
    for (const UCOD* t = b->cells[p].text; *t && k < kWordTextMax; ++t) text[k++] = *t;
  text[k] = 0;
  return lex_text_case_mix(ctx, text, run_count);
}

int32_t lex_word_score(DecisionContext* ctx, WordBuffer* b, int32_t lexicon_byte) {
  DecisionState* s = ctx->state;
  wa_word_text(b);
  UCOD key[kKeyCodes];
  if (!lex_score_key(ctx, b->word_text, key)) return 0;
  std::memcpy(b->word_text, key, sizeof key);
  auto score_in = [&](int32_t slot) {
    const LexiconSlot& l = s->lexicons.slots[slot];
    return l.word_scores ? lex_score_lookup(l.word_scores, l.word_score_count, key) : 0;
  };
  if (!(lexicon_byte & 0x60)) {
    const int32_t slot = lexicon_byte & 0x1F;
    if (slot < s->lexicon_count && slot < kMaxLexicons && s->lexicons.slots[slot].word_scores) return score_in(slot);
  }
  int32_t best = 0;
  for (s->current_lexicon = 0; s->current_lexicon < s->lexicon_count && s->current_lexicon < kMaxLexicons;
       ++s->current_lexicon)
    best = std::max(best, score_in(s->current_lexicon));
  s->current_lexicon = 0;
  return best;
}

int32_t lex_collect_forms(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t* other, int32_t no_mark) {
  return collect(ctx, rec, b, other, no_mark, Test::kFits);
}

int32_t lex_apply_longer_form(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b) {
  DecisionState* s = ctx->state;
  const int32_t w = b->length;
  for (int32_t i = 0; i < s->form_count; ++i) {
    const CollectedForm f = forms(ctx)[i];
    if (form_length(ctx, rec, f.offset) <= w) continue;
    lex_apply_form(ctx, rec, b, f.offset);
    mark_form_flags(rec, static_cast<uint8_t>(f.lexicon_byte));
    return lex_copy_form_tail(ctx, rec, w, f.offset);
  }
  return 0;
}

int32_t lex_pick_form(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b) {
  DecisionState* s = ctx->state;
  const int32_t n = s->form_count;
  if (n <= 0) return 0;
  int32_t run = 0, accepted = 0, chosen = 0;
  if (n >= 2) {
    for (int32_t i = 0; i < n; ++i) {
      CollectedForm& f = forms(ctx)[i];
      lex_apply_form(ctx, rec, b, f.offset);
      mark_form_flags(rec, static_cast<uint8_t>(f.lexicon_byte));
      f.word_score = static_cast<uint16_t>(
          s->lexicons.word_score_lexicons && (rec->flags_c & 0x600) ? lex_word_score(ctx, b, f.lexicon_byte) : 0);
      if (!lex_has_case_mix(ctx, b, &run)) {
        f.accepted = 1;
        f.index_sum = static_cast<uint16_t>(index_sum(ctx, rec, f.offset));
        ++accepted;
        chosen = i;
      }
      s->form_run_count = run;
    }
  }
  if (accepted == 0) chosen = 0;
  else if (accepted > 1) chosen = (rec->flags_c & 0x8) ? 0 : lex_choose_form(forms(ctx), n, rec->flags_c);
  const CollectedForm f = forms(ctx)[chosen];
  lex_apply_form(ctx, rec, b, f.offset);
  mark_form_flags(rec, static_cast<uint8_t>(f.lexicon_byte));
  const int32_t mix = lex_has_case_mix(ctx, b, &run);
  s->form_run_count = run;
  return mix ? 0 : 1;
}

int32_t lex_collect_forms_exact(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b) {
  DecisionState* s = ctx->state;
  if (!rec || rec->stored_form_count < 2) return s->form_count;
  s->form_count = 0;
  FormBlock block(ctx, rec);
  for (int32_t at = 2; at + 2 <= block.used;) {
    int32_t n = 0;
    const uint8_t* codes = nullptr;
    uint8_t lexicon_byte = 0;
    if (!block.form(at, &n, &codes, &lexicon_byte)) break;
    if (n == b->length && form_fits_exact(ctx, b, codes, n) && add_form(ctx, at, lexicon_byte) != 0) return -1;
    at += n + 2;
  }
  return s->form_count;
}

int32_t lex_pick_best_form(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b) {
  DecisionState* s = ctx->state;
  if (s->form_count <= 0) return 0;
  if (s->form_count < 2) {
    lex_apply_form(ctx, rec, b, forms(ctx)[0].offset);
    return 0;
  }
  wa_word_text(b);
  UCOD saved[kWordTextSize];
  ustr_copy(saved, b->word_text);
  int32_t best = -1, best_run = -1;
  for (int32_t i = 1; i < s->form_count; ++i) {
    const int32_t offset = forms(ctx)[i].offset;
    lex_apply_form_text(ctx, rec, b, offset);
    wa_word_text(b);
    if (ustr_differ_folded(ctx, b->word_text, saved)) continue;
    g_rerun(ctx, rec, b, 0);
    int32_t run = 0;
    if (!lex_has_case_mix(ctx, b, &run)) return 1;
    if (run > best_run) {
      best_run = run;
      best = i;
    }
  }
  const int32_t chosen = best < 0 || best_run <= s->form_run_count ? 0 : best;
  lex_apply_form(ctx, rec, b, forms(ctx)[chosen].offset);
  return 0;
}

int32_t lex_is_roman_ordinal(const WordBuffer* b) { return lex_text_is_roman_ordinal(b->word_text); }

int32_t lex_correct_with_forms(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t no_mark) {
  DecisionState* s = ctx->state;
  if (!rec || !b) return 0;
  wa_word_unpack(ctx, rec, b);
  lex_load_readings(ctx, b);
  const int32_t n = wa_word_text(b);
  const UCOD* t = b->word_text;
  int32_t upper = 0, lower = 0;
  const int16_t position = b->position;
  b->position = -1;  // every position counts
  wa_count_case_letters(ctx, b, &upper, &lower);
  b->position = position;
  bool greek = false;
  for (int32_t i = 0; i < s->lexicon_count && i < kMaxLexicons; ++i) greek = greek || s->lexicons.slots[i].lexicon_type == 17;
  bool inner_period = false;
  for (int32_t i = 0; i + 1 < n; ++i) inner_period = inner_period || t[i] == '.';
  if (inner_period || (n > 0 && t[n - 1] == '-') || upper > lower || (n > 0 && t[0] == '(') || cc_has_digit(ctx, t) ||
      (greek && n > 0 && t[0] == 'o'))
    return 0;
  const Test test = wa_first_letter_upper(ctx, t) ? Test::kPairCorrection : Test::kCorrection;
  s->form_count = 0;
  int32_t other = 0;
  const int32_t count = rec->stored_form_count > 0 ? collect(ctx, rec, b, &other, no_mark, test) : 0;
  if (count < 0) return -1;
  if (count == 0) return 0;
  if (other) {
    const int32_t r = lex_apply_longer_form(ctx, rec, b);
    if (r != 0) wa_word_case_consistency(ctx, b, rec);
    return r;
  }
  if (lex_pick_form(ctx, rec, b) == 0) {
    b->case_check = 1;
    lex_fix_case_pairs(ctx, b);
    wa_word_write_results(ctx, rec, b);
  }
  return count;
}
