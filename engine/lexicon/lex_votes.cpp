// Lexicon votes: candidate confidence classes, the sign-word rules (a bracket pair with
// nothing inside fails, a unit is '$', the degree sign or a C/F after it, and a word passes
// on its digits or on one unit with further signs), and the longest lexicon match with its
// weight for the zone reader.
#include "engine/lexicon/lex_votes.h"

#include <initializer_list>

#include "engine/decision/dec_state.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/lexicon/lex_longest.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/lexicon/lex_search.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/decision/word_buffer.h"

#include <algorithm>

namespace {

// Turns the candidates of a lookup into votes for element readings, and decides whether a word of
// digits and signs may pass by its text alone. lex_accept_signs tries the designated sign readings
// position by position and, once a text passes, appends a candidate whose lexicon byte says
// whether it may vote. lex_candidate_votes later reads the list back, loads one entry at a time
// into the buffer's cells and votes for the readings found there. Both use the cells as workspace
// and put texts and reading indices back. The flags kLexVote and kSignVote keep vote_obs from
// counting a reading again for a later entry.
bool is(const DecisionContext* ctx, UCOD c, uint16_t bits) { return (dec_char_class(ctx, c) & bits) != 0; }
bool letter(const DecisionContext* ctx, UCOD c) { return is(ctx, c, kCcLetter); }
bool digit(const DecisionContext* ctx, UCOD c) { return is(ctx, c, kCcDigit); }
bool one_of(UCOD c, std::initializer_list<UCOD> codes) {
  for (UCOD k : codes)
    if (c == k) return true;
  return false;
}
bool in(UCOD c, UCOD lo, UCOD hi) { return c >= lo && c <= hi; }
constexpr UCOD kDegree = 176, kPound = 163, kAnyCode = 31;

// An opening bracket followed at once by a closing one.
bool empty_brackets(UCOD p, UCOD c) {
  // The kinds need not match: '(' followed by ']' counts as empty too.
  return (p == '{' && c == '}') || (one_of(p, {'{', '(', '['}) && one_of(c, {')', ']', '}'}));
}

// The special refusals come first, then the short words, and last a count of units, digits and
// other signs. An empty text gets through to the count and fails there, having no digit and no
// unit.
int32_t sign_test_normal(DecisionContext* ctx, const UCOD* t, int32_t record_codes) {
  const int32_t n = ustr_len(t);
  for (int32_t i = 0; i < n; ++i)
    if (t[i] == kAnyCode) return 0;
  if (n >= 2 && t[0] == '0' && t[1] == kPound) return 0;
  if ((ctx->state->options & kDecOptNoOwnLexicon) && ctx->state->language_number == 17 && n >= 2 && t[0] == '0' &&
      one_of(t[1], {'1', ',', 39})) {
    // With nothing after the second character this stays true, so "01" is refused under this
    // option and language, while "015" goes on to the count.
    bool closing = true;
    for (int32_t i = 2; i < n; ++i) closing = closing && wfix_is_trailing_punct(ctx, t[i]);
    if (closing) return 0;
  }
  // Past the refusals above, a single character passes whatever its class, so the letter rule
  // below applies to longer texts.
  if (n == 1) return 1;
  // From a record of two codes the same pair would go on to the count and fail, as it brings
  // neither a digit nor a unit.
  if (n == 2 && record_codes == 1 && t[0] == t[1] && (t[0] == ',' || t[0] == 39)) return 1;
  int32_t units = 0, digits = 0, others = 0;
  bool stray_letter = false, after_degree = false;
  for (int32_t i = 0; i < n; ++i) {
    const UCOD c = t[i], p = i ? t[i - 1] : 0;
    if (i && empty_brackets(p, c)) return 0;
    if (i == n - 1 && one_of(c, {'(', '[', '{'}) && i && digit(ctx, p)) return 0;
    if (letter(ctx, c)) {
      // The degree sign is a unit and the C after it a second one. "20°C" therefore has two units
      // and passes on its digits, while "°C" alone fails. A further letter is a stray one, because
      // after_degree is cleared here.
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
  // "$-" passes with one unit and one further sign; "$$-" has two units and no digit, so it fails.
  if (units == 1 && others >= 1) return 1;
  return digits ? 1 : 0;
}

// Unlike the normal test, this one asks for no digit or unit: "--" passes, and so does an empty
// text. kAnyCode gives -1 instead of 0.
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


}  // namespace

int32_t lex_candidate_class(const uint8_t* codes, int32_t n) {
  if (n <= 0) return 0;
  int32_t sum = 0;
  // The mask drops the variant bits, so just the reading index counts. The class is the whole root
  // of the mean square: readings 0, 0 and 3 give 9 / 3 = 3 and class 1. High indices weigh more
  // than in a plain mean.
  for (int32_t i = 0; i < n; ++i) sum += (codes[i] & 7) * (codes[i] & 7);
  const int32_t v = sum / n;
  int32_t r = 0;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r % 64;
}

int32_t lex_sign_text_test(DecisionContext* ctx, const UCOD* text, int32_t record_codes) {
  if (!text) return 0;
  // Callers must compare with 1, since the field test can also return -1.
  return ctx->state->field_mode ? sign_test_field(ctx, text) : sign_test_normal(ctx, text, record_codes);
}

// ---- candidate votes and number-and-sign words ----

namespace {

constexpr uint32_t kCellCaseFixed = 0x02, kCellCasePair = 0x20;
constexpr int32_t kVotingEntries = 256;

// A view into the candidate list, not a copy: codes points into the list's block, so nothing may
// be added while entries are in use, as growth could move it.
struct Entry {
  const uint8_t* codes;
  int32_t n;
  uint8_t lexicon_byte;
  int32_t cls;
};

// Reaches the readings held for the element, not the copy in the cell, so flags set through the
// result are seen by later candidates. Null for missing choices or an index out of range.
ChoiceReading* reading_of(DecisionContext* ctx, const WordCell& c, int32_t ri) {
  ElementChoices* ch = el_choices_at(ctx, c.element);
  return ch && ri >= 0 && ri < kElAlts ? &ch->readings[ri] : nullptr;
}

// Loads a candidate into the buffer's cells; true when a cell carries the case-fixed flag.
bool load_candidate(DecisionContext* ctx, WordBuffer* b, const Entry& e) {
  // This overwrites the word's real length, which the caller has to restore together with the
  // cells.
  b->length = std::min<int32_t>(e.n, kWordCells);
  bool fixed = false;
  for (int32_t p = 0; p < b->length; ++p) {
    WordCell& c = b->cells[p];
    c.reading_index = static_cast<int16_t>(e.codes[p] & 7);
    c.variant_number = static_cast<int16_t>(e.codes[p] >> 3);
    const ChoiceReading* r = reading_of(ctx, c, c.reading_index);
    // The cell gets the reading's own text, whatever variant the candidate used.
    if (r) ustr_copy(c.text, r->text);
    c.mark_word &= ~mark_word::kSlashClass;
    fixed = fixed || (c.cell_flags & kCellCaseFixed);
  }
  return fixed;
}

// One vote adds 1 to the observation count and the weight to the sum. Confirmation A is for
// lexicon words and B for sign words.
void vote_obs(DecisionContext* ctx, uint8_t* e, int32_t ri, int32_t weight, bool confirm_b) {
  el_upd_alt_obs_count(e, kElAdd, 1, ri);
  el_upd_alt_obs_sum(e, kElAdd, weight, ri);
  if (confirm_b) el_upd_alt_confirm_b(e, kElAdd, 1, ri);
  else el_upd_alt_confirm_a(e, kElAdd, 1, ri);
}

bool closing_reading(const ChoiceReading* r) { return r && (r->flags & (rflag::kClosing | rflag::kClosingUsed)); }

// Whether reading o is reading r followed by closing punctuation only ("f." after "f": a
// letter touching the period behind it).
bool with_closing_marks(DecisionContext* ctx, const ChoiceReading& o, const ChoiceReading& r) {
  const int32_t n = r.code_count;
  if (n <= 0 || o.code_count <= n || !(o.flags & rflag::kEndsPunct)) return false;
  for (int32_t i = 0; i < n; ++i)
    if (o.text[i] != r.text[i]) return false;
  for (int32_t i = n; i < o.code_count; ++i)
    if (!wfix_is_trailing_punct(ctx, o.text[i])) return false;
  return true;
}

// The lexicon's votes for the readings of a candidate word. The lexicon holds no closing
// punctuation: at the word's end, readings that are all closing punctuation share the vote
// of the one taken, and so does a reading that is the voted one with such marks behind it
// (a letter merged with the period after it).
void lexicon_votes(DecisionContext* ctx, WordBuffer* b, int32_t d) {
  const int32_t len = b->length;
  // d is how far this entry's class lies below the highest one in the list. With classes 0 and 2
  // and five positions, the weights are 2 + 5 = 7 and 0 + 5 = 5; a word of one position gets no
  // such bonus.
  if (len == 1) d = 0;
  for (int32_t p = 0; p < len; ++p) {
    WordCell& c = b->cells[p];
    ChoiceReading* r = reading_of(ctx, c, c.reading_index);
    uint8_t* e = el_get(c.element);
    // A reading that has voted, or is blocked, also skips the sharing below.
    if (!r || !e || (r->flags & (rflag::kLexVote | rflag::kLexVoteBlock))) continue;
    r->flags |= rflag::kLexVote;
    vote_obs(ctx, e, c.reading_index, d + len, false);
    const ChoiceReading* next = p + 1 < len ? reading_of(ctx, b->cells[p + 1], b->cells[p + 1].reading_index) : nullptr;
    // A closing mark before the end shares its vote if the next position was taken as a closing
    // mark too; the test looks one position ahead.
    const bool closing = closing_reading(r) && (p + 1 == len || closing_reading(next));
    if (!closing && p + 1 != len) continue;
    ElementChoices* ch = el_choices_at(ctx, c.element);
    for (int32_t ti = 0; ch && ti < ch->try_count && ti < kElAlts; ++ti) {
      const int32_t ri = ch->try_list[ti] & 7;
      ChoiceReading& o = ch->readings[ri];
      if (ri == c.reading_index || (o.flags & (rflag::kLexVote | rflag::kLexVoteBlock))) continue;
      if (!(closing && closing_reading(&o)) && !(p + 1 == len && with_closing_marks(ctx, o, *r))) continue;
      o.flags |= rflag::kLexVote;
      vote_obs(ctx, e, ri, d + len, false);
    }
  }
}

void sign_votes(DecisionContext* ctx, WordBuffer* b, int32_t d) {
  // All plain-sign readings in the try list vote, not just the one the candidate took.
  const int32_t len = b->length;
  for (int32_t p = 0; p < len; ++p) {
    WordCell& c = b->cells[p];
    ElementChoices* ch = el_choices_at(ctx, c.element);
    uint8_t* e = el_get(c.element);
    if (!ch || !e) continue;
    for (int32_t ti = 0; ti < ch->try_count && ti < kElAlts; ++ti) {
      const int32_t ri = ch->try_list[ti] & 7;
      ChoiceReading& r = ch->readings[ri];
      if (!(r.flags & rflag::kPlainSign) || (r.flags & (rflag::kSignVote | rflag::kSignVoteBlock))) continue;
      // The vote for a lone character is left to lex_sign_word_test.
      if (len == 1 && r.code_count == 1) continue;
      r.flags |= rflag::kSignVote;
      vote_obs(ctx, e, ri, d + len, true);
    }
  }
}

// A lone letter joined to a hyphen ("-h-", "x-") is an option, a range or a broken word,
// not a word of its own: the lexicon's one-letter words say nothing about it.
bool hyphen_beside(const WordBuffer* b, int32_t p) {
  // Positions beyond either end count as no hyphen, so callers need not check the borders.
  auto hyphen = [&](int32_t q) {
    return q >= 0 && q < b->length && b->cells[q].text[0] == '-' && !b->cells[q].text[1];
  };
  return hyphen(p - 1) || hyphen(p + 1);
}

// The span of letters and digits of the word; the stripped cells are marked in `stripped`.
bool span_passes(DecisionContext* ctx, WordBuffer* b, bool* stripped) {
  const int32_t n = wa_word_text(b);
  const UCOD* t = b->word_text;
  int32_t span = n;
  // A word of 64 or more codes gets span 1 whatever it holds, and none of its cells are stripped.
  if (n >= 64) span = 1;
  bool dots = n > 0, dashes = n > 0;
  for (int32_t i = 0; i < n; ++i) {
    dots = dots && t[i] == '.';
    dashes = dashes && t[i] == '-';
  }
  int32_t from = 0, to = n;
  // Words made wholly of periods or of hyphens keep their full span, since stripping would leave
  // nothing of them.
  if (n < 64 && !dots && !dashes && lex_current_type(ctx) != 137) {
    // Stripping stops at a ']' in front and at a '%' behind: "(ab)" leaves a span of 2, but "50%"
    // keeps all 3.
    auto strip = [&](UCOD c) { return c == '-' || wfix_not_alnum(ctx, c); };
    while (from < to && t[from] != ']' && strip(t[from])) ++from;
    while (to > from && t[to - 1] != '%' && strip(t[to - 1])) --to;
    span = to - from;
  }
  // Cells whose codes fall outside the span.
  int32_t at = 0;
  for (int32_t p = 0; p < b->length; ++p) {
    // A cell counts as stripped if any of its codes lies outside the span. In "of." with the cells
    // "o" and "f.", the second is stripped as a whole.
    const int32_t k = ustr_len(b->cells[p].text);
    stripped[p] = k > 0 && (at < from || at + k > to);
    at += k;
  }
  // The parameter is the longest span that still fails: a value of 2 asks for three characters.
  return span >= dec_param_b(ctx, 0) + 1;
}

// Character-type votes for small-letter shapes before a capital shape (and the reverse).
void case_shape_votes(DecisionContext* ctx, WordBuffer* b) {
  const int32_t len = b->length;
  // A missing reading counts as class 0x10, which ends a search just as a real 0x10 does.
  auto cls = [&](int32_t p) {
    const ChoiceReading* r = reading_of(ctx, b->cells[p], b->cells[p].reading_index);
    return r ? r->reading_class : 0x10;
  };
  for (int32_t p = 0; p < len; ++p) {
    WordCell& c = b->cells[p];
    if (!(c.cell_flags & kCellCaseFixed)) continue;
    const int32_t k = cls(p);
    bool vote = false;
    // Class 1 looks forward for a class 2 and passes over case-fixed cells, so that an unfixed
    // shape has to confirm it. Class 2 looks backward for a class 1 and accepts fixed cells as
    // well.
    if (k == 1) {
      for (int32_t q = p + 1; q < len && !vote; ++q) {
        if (b->cells[q].cell_flags & kCellCaseFixed) continue;
        if (cls(q) == 0x10) break;
        vote = cls(q) == 2;
      }
    } else if (k == 2) {
      for (int32_t q = p - 1; q >= 0 && !vote; --q) {
        if (cls(q) == 0x10) break;
        vote = cls(q) == 1;
      }
    }
    uint8_t* e = el_get(c.element);
    if (vote && e) el_add_alt_type_votes(ctx, e, 1, c.reading_index);
  }
}

bool ends_qu(const UCOD* t) {
  const int32_t n = ustr_len(t);
  return n >= 4 && t[n - 4] == 'q' && t[n - 3] == 'u' && t[n - 2] == 39 && t[n - 1] == 39;
}

// The sign list of a position: its designated reading (at most one).
ChoiceReading* sign_reading(WordBuffer* b, int32_t p, int32_t* index) {
  // Works on the cell's own copy of the choices, so the variant counter that accept_from moves is
  // the buffer's. The index is written just when a reading is returned.
  ElementChoices& ch = b->cells[p].choices;
  if (!ch.designated_flag || ch.designated >= kElAlts) return nullptr;
  *index = ch.designated;
  return &ch.readings[ch.designated];
}

bool sign_vote_condition(DecisionContext* ctx, WordBuffer* b) {
  if (!b->votes_wanted) return false;
  // Counts the positions that speak against a sign word: those whose first choice is not a plain
  // sign, unless a lone '1' is their first sign reading or a '9' stands against a 'g'.
  int32_t without = 0, digits_only_first = 1;
  for (int32_t p = 0; p < b->length; ++p) {
    ElementChoices& ch = b->cells[p].choices;
    if (ch.try_count == 0) continue;
    const ChoiceReading& first = ch.readings[ch.try_list[0] & 7];
    if (first.flags & rflag::kPlainSign) continue;
    const ChoiceReading* sign = nullptr;
    for (int32_t ti = 0; ti < ch.try_count && ti < kElAlts && !sign; ++ti)
      if (ch.readings[ch.try_list[ti] & 7].flags & rflag::kPlainSign) sign = &ch.readings[ch.try_list[ti] & 7];
    if (sign && sign->text[0] == '1' && !sign->text[1]) continue;
    if (sign && sign->text[0] == '9' && !sign->text[1] && first.text[0] == 'g' && !first.text[1]) continue;
    ++without;
  }
  // Whole-number half: a word of five positions may have two such positions, and a word of one may
  // have none.
  if (without > b->length / 2) return false;
  // If the first position is the sole one with a digit and its element could also be a letter, the
  // word gets no sign votes.
  for (int32_t p = 1; p < b->length; ++p)
    if (cc_has_digit(ctx, b->cells[p].text)) digits_only_first = 0;
  if (digits_only_first && b->length > 0 && cc_has_digit(ctx, b->cells[0].text) &&
      alt_has_letter_candidate(ctx, b->cells[0].element, 1))
    return false;
  return true;
}

int32_t accept_from(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t start, int32_t p) {
  if (p >= b->length) {
    wa_word_text(b);
    UCOD text[kWordTextSize];
    ustr_copy(text, b->word_text);
    const int32_t t = lex_sign_word_test(ctx, text, rec, b);
    // A refused text returns 0, which sends the callers on to the next variant. Both 1 and -1 end
    // the whole search, so at most one sign candidate is added.
    if (t != 1) return 0;
    for (int32_t q = start; q < b->length; ++q) {
      int32_t ri = 0;
      const ChoiceReading* r = sign_reading(b, q, &ri);
      // The counter has already moved past the variant in use, hence the minus one. Reading 3 with
      // counter 2 gives 3 | (1 << 3) = 11.
      const int32_t counter = r ? r->variant_counter : 0;
      b->compact_codes[q] = static_cast<uint8_t>(ri | (((counter ? counter - 1 : 0) & 0x1F) << 3));
    }
    // 0x60 contains the bit 0x20 that lex_candidate_votes looks for; an entry with 0x40 is kept in
    // the list but casts no vote.
    const int32_t lexicon_byte = sign_vote_condition(ctx, b) ? 0x60 : 0x40;
    int32_t added = lex_add_candidate(ctx, b->compact_codes, b->length, lexicon_byte);
    // The searches before may have left the list at its limit without marking it overflowed
    // (their last add went in): the sign word then goes in past the limit, as in the
    // unlimited acceptance. Only a failed allocation fails the lookup.
    if (added == -2) {
      // The result -2 arises just while the limit is on, so setting the flag back to 0 restores
      // what was there.
      ctx->state->candidate_unlimited = 1;
      added = lex_add_candidate(ctx, b->compact_codes, b->length, lexicon_byte);
      ctx->state->candidate_unlimited = 0;
    }
    return added < 0 ? -1 : 1;
  }
  int32_t ri = 0;
  ChoiceReading* r = sign_reading(b, p, &ri);
  if (!r) return 0;
  // Every time an earlier position moves on to its next variant, this one has to start again from
  // its first.
  r->variant_counter = 0;
  if (!(r->flags & rflag::kPlainSign)) return 0;
  WordCell& c = b->cells[p];
  // A variant count of 0 still gives one pass, for the plain reading.
  while (r->variant_counter < std::max<int32_t>(r->variant_count, 1)) {
    UCOD v[kElReadingCodes + 2];
    lex_decode_plain(ctx, v, r, r->variant_counter);
    ++r->variant_counter;
    // Variants that contain a letter are passed over, so the texts tested at the end are built
    // without letters.
    if (cc_has_letter(ctx, v)) continue;
    ustr_copy(c.text, v);
    c.reading_index = static_cast<int16_t>(ri);
    const int32_t res = accept_from(ctx, rec, b, start, p + 1);
    if (res != 0) return res;
  }
  return 0;
}

}  // namespace

int32_t lex_sign_word_test(DecisionContext* ctx, const UCOD* text, PageWordRecord* rec, WordBuffer* b) {
  DecisionState* s = ctx->state;
  const int32_t r = lex_sign_text_test(ctx, text, rec ? rec->code_count : 0);
  // Beside the verdict, a one-character sign text gets its lexicon vote here, outside field mode
  // and with lexicon checking on. The caller must pass the buffer for this; with b null just the
  // verdict is given.
  if (r == 1 && !s->field_mode && ustr_len(text) == 1 && (s->options & kDecOptLexicon) && b && b->length > 0) {
    const WordCell& c = b->cells[b->lookup_start >= 0 && b->lookup_start < b->length ? b->lookup_start : 0];
    ElementChoices* ch = el_choices_at(ctx, c.element);
    uint8_t* e = el_get(c.element);
    for (int32_t ti = 0; ch && e && ti < ch->try_count && ti < kElAlts; ++ti) {
      const int32_t ri = ch->try_list[ti] & 7;
      ChoiceReading& rd = ch->readings[ri];
      if (!(rd.flags & rflag::kPlainSign) || (rd.flags & (rflag::kSignVote | rflag::kSignVoteBlock))) continue;
      // The flag stops a second vote when the same character is tested again, and sign_votes
      // respects it too.
      rd.flags |= rflag::kSignVote;
      el_add_alt_lex_votes(ctx, e, 1, ri);
    }
  }
  return r;
}

int32_t lex_accept_signs(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t start) {
  // A word that fills all the cells is refused as well as an empty one or a start outside it.
  if (!ctx || !b || start < 0 || start >= b->length || b->length >= kWordCells) return 0;
  // accept_from writes the variants it tries into the cells, so texts and indices are saved first
  // and put back whether or not the word passes.
  UCOD saved[kWordCells][kElReadingCodes];
  int16_t saved_index[kWordCells];
  for (int32_t p = 0; p < b->length; ++p) {
    ustr_copy_n(saved[p], b->cells[p].text, kElReadingCodes - 1);
    saved[p][kElReadingCodes - 1] = 0;
    saved_index[p] = b->cells[p].reading_index;
  }
  const int32_t r = accept_from(ctx, rec, b, start, start);
  for (int32_t p = 0; p < b->length; ++p) {
    ustr_copy(b->cells[p].text, saved[p]);
    b->cells[p].reading_index = saved_index[p];
  }
  return r;
}

int32_t lex_accept_signs_unlimited(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* b, int32_t start) {
  // Lifted for this one call: the sign word goes in even when the list already holds its 129
  // entries.
  ctx->state->candidate_unlimited = 1;
  const int32_t r = lex_accept_signs(ctx, rec, b, start);
  ctx->state->candidate_unlimited = 0;
  if (r > 0) b->lookup_flags |= 0x10;
  return r;
}

void lex_candidate_votes(DecisionContext* ctx, PageWordRecord*, WordBuffer* b) {
  DecisionState* s = ctx->state;
  if (!b || !s->candidate_count || !s->candidates.ptr) return;
  // Entries beyond the list's limit (only an unlimited sign acceptance adds them) do not vote.
  Entry list[kVotingEntries];
  int32_t count = 0;
  const uint8_t* p = static_cast<const uint8_t*>(s->candidates.ptr);
  for (int32_t at = 0; at + 2 <= s->candidate_length && count < kVotingEntries;) {
    const int32_t n = p[at];
    // An entry whose codes would run past the used length ends the reading, so the entries kept
    // lie wholly inside the list.
    if (at + 2 + n > s->candidate_length) break;
    // Entries need bit 0x80 or 0x20 to vote. One marked 0x40 alone is skipped, and so does not
    // raise the highest class either.
    if (p[at + 1] & 0xA0) list[count++] = {p + at + 2, n, p[at + 1], lex_candidate_class(p + at + 2, n)};
    at += n + 2;
  }
  if (count == 0) return;
  // Lowest classes come first. As a flagged reading is not counted again by vote_obs, one shared
  // by several entries gets the weight of its lowest class, which is the largest.
  if (!(count == 2 && list[0].cls == list[1].cls))
    std::stable_sort(list, list + count, [](const Entry& a, const Entry& c) { return a.cls < c.cls; });
  int32_t high = 0;
  for (int32_t i = 0; i < count; ++i) high = std::max(high, list[i].cls);
  const int32_t length = b->length;
  // load_candidate overwrites these three values in the cells, and they are needed again once the
  // last entry has voted.
  struct Saved {
    UCOD text[kElReadingCodes];
    int16_t reading, variant;
  };
  Saved saved[kWordCells];
  const int32_t kept = std::min(length, kWordCells);
  for (int32_t i = 0; i < kept; ++i) {
    ustr_copy_n(saved[i].text, b->cells[i].text, kElReadingCodes - 1);
    saved[i].text[kElReadingCodes - 1] = 0;
    saved[i].reading = b->cells[i].reading_index;
    saved[i].variant = b->cells[i].variant_number;
  }
  bool case_voted = false;
  for (int32_t i = 0; i < count; ++i) {
    const Entry& e = list[i];
    const bool fixed = load_candidate(ctx, b, e);
    const int32_t d = high - e.cls;
    // Sign entries vote without the span test, which applies to lexicon words.
    if (e.lexicon_byte & 0x20) {
      sign_votes(ctx, b, d);
      continue;
    }
    wa_word_text(b);
    if (lex_current_type(ctx) == 3 && ends_qu(b->word_text)) continue;
    bool stripped[kWordCells + 1] = {};
    if (span_passes(ctx, b, stripped)) {
      lexicon_votes(ctx, b, d);
      // Case votes are cast once per word, by the first entry with a case-fixed cell that passes
      // the span test.
      if (fixed && !case_voted) {
        case_shape_votes(ctx, b);
        case_voted = true;
      }
    } else {
      // The span is too short for full votes. If exactly one cell is left after stripping, as the
      // letter in "(a)" under a parameter of 1, it gets a single lexicon vote, unless a hyphen
      // stands beside it.
      int32_t open = -1, count = 0;
      for (int32_t q = 0; q < b->length; ++q)
        if (!stripped[q]) {
          open = q;
          ++count;
        }
      uint8_t* el = count == 1 && !hyphen_beside(b, open) ? el_get(b->cells[open].element) : nullptr;
      if (el) el_add_alt_lex_votes(ctx, el, 1, b->cells[open].reading_index);
    }
  }
  b->length = length;
  for (int32_t i = 0; i < kept; ++i) {
    ustr_copy(b->cells[i].text, saved[i].text);
    b->cells[i].reading_index = saved[i].reading;
    b->cells[i].variant_number = saved[i].variant;
  }
}

int32_t lex_fix_case_pairs(DecisionContext* ctx, WordBuffer* b) {
  if (!ctx || !b || b->length < 2) return 0;
  DecStateScope scope(ctx);
  if (!scope.state()) return 0;
  static const UCOD kPairs[][2] = {{'I', 'i'}, {'J', 'j'}, {'L', 'l'}, {'Q', 'q'}, {1031, 1111}};
  auto partner = [](UCOD c) -> UCOD {
    for (const auto& p : kPairs) {
      if (c == p[0]) return p[1];
      if (c == p[1]) return p[0];
    }
    return 0;
  };
  // An empty text counts as upper but not as lower, so a missing right neighbour does not prevent
  // a change to a capital.
  auto upper = [&](const UCOD* t) { return !t[0] || cc_all_upper(ctx, t); };
  auto lower = [&](const UCOD* t) { return t[0] && cc_all_lower(ctx, t); };
  int32_t changed = 0;
  for (int32_t p = 0; p < b->length; ++p) {
    WordCell& c = b->cells[p];
    if (!c.text[0] || c.text[1]) continue;
    const UCOD code = c.text[0], other = partner(code);
    if (!other) continue;
    // The pair flag is set for every cell holding one of these letters, whether or not it is
    // changed.
    c.cell_flags |= kCellCasePair;
    const UCOD alt[2] = {other, 0};
    uint8_t* e = el_get(c.element);
    // A swap needs the partner among the element's own alternatives; context alone does not bring
    // in a new letter.
    if (!e || !el_find_alt_text(ctx, e, alt)) continue;
    const bool is_lower = (dec_char_class(ctx, code) & kCcLower) != 0;
    bool take = false;
    // The first position has just its right neighbour to go by, and changes in one direction: "iN"
    // becomes "IN". Later, a capital after small letters turns small, so "aI" gives "ai", and a
    // small letter between capitals turns capital, so "AlB" gives "ALB".
    if (p == 0) {
      take = is_lower && (dec_char_class(ctx, b->cells[1].text[0]) & kCcUpper);
    } else if (!is_lower) {
      take = lower(b->cells[p - 1].text);
    } else {
      const UCOD empty[1] = {0};
      take = upper(b->cells[p - 1].text) && upper(p + 1 < b->length ? b->cells[p + 1].text : empty);
    }
    if (take) {
      // The change is seen by the next position. In "iIN" the first letter becomes 'I', so the
      // second no longer follows a small letter and stays as it is.
      c.text[0] = other;
      ++changed;
    }
  }
  return changed;
}
