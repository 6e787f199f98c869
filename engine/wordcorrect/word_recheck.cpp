// The word re-check: per-alternative geometric scores written into the element's
// adjustments, the choice of the size table that fits a word, and the refresh of the cells'
// class fields and group geometry (see word_recheck.h).
//
// A reading's class word (one per size table, filled at page start) carries its expected
// top class in bits 9-16, its bottom class in bits 17-24, bit 0x100 when the reading has no
// class in that table, and the case bits that the cells take over. The score of a pair of
// cells is |measured - expected| of the top difference plus that of the bottom difference,
// in class steps. Scores are kept by alternative index (not by offered position), so an
// element whose offered order is not the identity still gets each score on the alternative
// that earned it.
#include "engine/wordcorrect/word_recheck.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/wordcorrect/word_joins.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/wordcorrect/alphabet_choice.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/resegment.h"
#include "engine/wordcorrect/word_analysis.h"
#include "engine/wordcorrect/word_context.h"

namespace {

// Bits of a reading's class word.
namespace rcw {
constexpr uint32_t kMixedTwins = 0x01;
constexpr uint32_t kCaseStep = 0x02;
constexpr uint32_t kCaseFixed = 0x04;
constexpr uint32_t kCaseEvident = 0x08;
constexpr uint32_t kCaseAmbiguous = 0x10;
constexpr uint32_t kInitialCapital = 0x20;
constexpr uint32_t kAccent = 0x40;
constexpr uint32_t kSingleAlt = 0x80;
constexpr uint32_t kExcluded = 0x100;
constexpr int32_t kTopShift = 9, kBottomShift = 17;
constexpr uint32_t kChoiceClass = 1u << 25;
constexpr uint32_t kHasT = 1u << 26;
}  // namespace rcw

constexpr uint32_t kRecordCut = 0x04;           // fewer readings offered than filled
constexpr uint32_t kWordFormOther = 0x400;      // flags A: the degree-sign pass runs
constexpr uint32_t kWordCaseByHeights = 0x40000;
constexpr uint32_t kLimitMask = 0x4008;
constexpr int32_t kLanguageGreek = 17, kLanguageTurkish = 30, kLanguageKurdish = 68;
constexpr UCOD kDegree = 176, kAlphaCapital = 913, kAlphaSmall = 945, kDotlessI = 305, kLCaron = 318;
constexpr int32_t kDropMargin = 10;
constexpr int32_t kShortMargin = 2;  // pixels a 't' stands below the ascenders at least

int32_t top_of(uint32_t w) { return static_cast<int32_t>((w >> rcw::kTopShift) & 0xFF); }
int32_t bottom_of(uint32_t w) { return static_cast<int32_t>((w >> rcw::kBottomShift) & 0xFF); }

int32_t clamp_group(int32_t g) { return g < 0 ? 0 : (g > 7 ? 7 : g); }
int32_t reading_at(const WordCell& c) { return c.reading_index >= 0 && c.reading_index < kElAlts ? c.reading_index : 0; }
int32_t chosen_index(const WordCell& c) { return c.choices.try_list[c.choices.try_index & 7] & 7; }
uint32_t class_word_of(const WordCell& c, int32_t group) {
  return c.choices.readings[reading_at(c)].class_words[clamp_group(group)];
}

bool holds(const UCOD* t, UCOD c) {
  for (; *t; ++t)
    if (*t == c) return true;
  return false;
}
bool is_text(const UCOD* t, UCOD c) { return t[0] == c && t[1] == 0; }
// 't' or a run of them ("tt": two t's touching at the crossbar read as one glyph).
bool only_t(const UCOD* t) {
  if (t[0] != 't') return false;
  while (*t == 't') ++t;
  return *t == 0;
}

void set_bit(uint32_t& word, uint32_t bit, bool on) { word = on ? (word | bit) : (word & ~bit); }

// The cell's text := its element's text for its alternative under trial, in the case the
// alternative's votes say.
void set_choice_text(DecisionContext* ctx, WordBuffer* buf, int32_t p) {
  WordCell& c = buf->cells[p];
  ustr_copy(c.text, c.choices.readings[reading_at(c)].text);
  const int16_t saved = buf->position;
  buf->position = static_cast<int16_t>(p);
  wfix_case_by_votes(ctx, buf);
  buf->position = saved;
}

int32_t pair_distance(const WordCell& a, int32_t exp_top, int32_t exp_bottom) {
  return std::abs(a.case_diffs[kMeasBottom] - exp_bottom) + std::abs(a.case_diffs[kMeasTop] - exp_top);
}

// Groups whose tables cannot serve the word.
bool group_unfit(DecisionContext* ctx, const WordBuffer* buf, int32_t g) {
  auto cls = [&](UCOD c) { return case_code_class(ctx, c, 0, g); };
  if (ctx->state->language_index == kLanguageGreek && (cls(kAlphaCapital) == 255 || cls(kAlphaSmall) == 255))
    return true;
  if (dec_allowed(ctx, kDotlessI) && cls(kDotlessI) == 255) return true;
  if (dec_allowed(ctx, kLCaron) && cls(kLCaron) == 255) return true;
  if (cls('I') != cls('l')) return true;
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    if (wa_has_element(c) && (class_word_of(c, g) & rcw::kExcluded)) return true;
  }
  return false;
}

// Sum over the cells but the last of |measured - expected| with the classes of table g.
int32_t class_mismatch(const WordBuffer* buf, int32_t g) {
  int32_t sum = 0;
  for (int32_t p = 0; p + 1 < buf->length; ++p) {
    const WordCell &a = buf->cells[p], &b = buf->cells[p + 1];
    const uint32_t wa = class_word_of(a, g), wb = class_word_of(b, g);
    sum += pair_distance(a, top_of(wa) - top_of(wb), bottom_of(wa) - bottom_of(wb));
  }
  return sum;
}

// Unpack, readings of every position, geometry and measured differences; the table of the
// word, or -1 when the word cannot be re-checked.
int32_t prepare(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t script) {
  if (!lex_fill_position_choices(ctx, buf, 0)) rec->group_count = 0;
  lex_limit_alternatives(ctx, buf, 0, kLimitMask);
  if (wa_word_refresh_geometry(ctx, buf) < 0) return -1;
  wchk_group_geometry(buf);
  wa_normalise_heights(buf);
  case_measured_diffs(ctx, buf);
  return script == 1 ? wchk_choose_script(ctx, buf) : rec->group_count;
}

void equal_marks(RecheckEntry* entries, int32_t count) {
  int32_t minimum = kRecheckNotScored, lowered = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!(entries[i].marks & 1) || entries[i].score >= minimum) continue;
    minimum = entries[i].score;
    ++lowered;
  }
  if (lowered <= 1 || minimum == kRecheckNotScored) return;
  for (int32_t i = 0; i < count; ++i)
    if (entries[i].marks & 1) entries[i].score = minimum;
}

// 1 when every scored entry has the same score (at least two scored).
bool all_tie(const RecheckEntry* entries, int32_t count) {
  int32_t scored = 0, first = kRecheckNotScored;
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].score == kRecheckNotScored) continue;
    if (scored++ == 0) first = entries[i].score;
    else if (entries[i].score != first) return false;
  }
  return scored >= 2;
}

// Scores cell i under its element's current alternative; *drop is the cell's left-pair
// state (-1 undecided, 0 kept, 1 dropped).
int32_t score_alternative(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t i, int32_t group,
                          RecheckEntry& entry, int32_t* drop) {
  WordCell& c = buf->cells[i];
  const UCOD* reading = c.choices.readings[reading_at(c)].text;
  entry.marks = (is_text(reading, '\'') || is_text(reading, ',')) ? 1 : 0;
  entry.case_changes = entry.case_total = 0;
  const int32_t last = buf->length - 1;
  const bool prev_other = i > 0 && buf->cells[i - 1].element != c.element;
  const bool next_other = i < last && buf->cells[i + 1].element != c.element;
  int32_t left = 0, right = 0;
  buf->position = static_cast<int16_t>(i);
  if (prev_other) {
    left = wchk_pair_fit(ctx, buf, i - 1, group, i, &entry);
    buf->position = static_cast<int16_t>(i);
    wfix_degree_vs_o_prev(ctx, rec, buf, 1);
  }
  if (next_other) {
    right = wchk_pair_fit(ctx, buf, i, group, i, &entry);
    buf->position = static_cast<int16_t>(i);
    wfix_degree_vs_o_next(ctx, rec, buf, 1);
  }
  if (*drop < 0) {
    const bool prev_unsure = i > 0 && (class_word_of(buf->cells[i - 1], group) & 0x18) == 0x18;
    const bool sign = (c.choices.readings[reading_at(c)].flags & rflag::kPlainSign) != 0;
    *drop = (right + kDropMargin < left && prev_unsure && i < last && !sign) ? 1 : 0;
  }
  if (*drop == 1) left = 0;
  if (buf->length != 4 && i == last && prev_other) wfix_degree_vs_o_prev(ctx, rec, buf, 1);
  return left + right;
}

// A glyph of height h stands clearly lower than tall glyphs of height tall (two pixels, or
// a sixteenth of their height).
bool clearly_below(int32_t h, int32_t tall) {
  return h > 0 && tall != 0 && h + std::max<int32_t>(kShortMargin, tall / 16) <= tall;
}

// The size tables put 't' one step below the tall letters and two steps above the small
// ones, narrower than most faces print them: a 't' measured against a small neighbour lies
// nearer the tall letters' step than its own, and the pair scores would give every short
// 't' of the page to 'l'. A glyph that stands clearly below its ascenders scores its tall
// readings one step behind the 't': each such occurrence is a vote for 't' in the glyph
// class's page-wide adjustments, so the few occurrences on lines whose ascenders measure
// within a pixel of the 't' do not outvote the many that stand clearly lower. A real tall
// letter seldom stands clearly below its ascenders and keeps its lead. Many faces print
// their capitals clearly below the ascenders too: capitals, digits and signs (I, 1, |) fall
// behind only when the glyph also stands clearly below the capitals, and else tie with the
// 't'. A glyph half the ascenders' height or less (a quote with a "tt" reading) is no 't'.
void short_glyph_keeps_t(DecisionContext* ctx, const PageWordRecord* rec, const WordCell& c, int32_t alts,
                         int32_t group, RecheckEntry* entries) {
  int32_t t = -1;
  for (int32_t a = 0; a < alts && t < 0; ++a)
    if (only_t(c.choices.readings[a].text) && entries[a].score != kRecheckNotScored) t = a;
  if (t < 0) return;
  const int32_t t_top = top_of(c.choices.readings[t].class_words[clamp_group(group)]);
  const auto tall_not_behind = [&](int32_t a) {
    return top_of(c.choices.readings[a].class_words[clamp_group(group)]) < t_top && entries[a].score <= entries[t].score;
  };
  bool any = false;
  for (int32_t a = 0; a < alts; ++a) any = any || tall_not_behind(a);
  if (!any) return;
  const int32_t h = c.box[3] - c.box[1];
  TallHeights tall{};
  case_tall_heights(ctx, rec, 0, &tall);
  if (2 * h <= tall.ascender || !clearly_below(h, tall.ascender)) return;
  const bool below_capitals = clearly_below(h, tall.capital);
  const int32_t t_score = entries[t].score;
  for (int32_t a = 0; a < alts; ++a)
    if (tall_not_behind(a))
      entries[a].score = (below_capitals || cc_all_lower(ctx, c.choices.readings[a].text)) ? t_score + 1 : t_score;
}

// Cells are measured in the frame of their word's own extent, and the size classes place
// them in a frame of letters. In a word of signs alone ("».", "),") the frame is the signs'
// own: a sign whose readings are all signs learns no sizes there (a guillemet beside a
// period would be taught it is a low quote). A sign that may be a letter ("[" or "E") still
// learns, as the letter's size is what tells them apart.
bool letter_or_digit(DecisionContext* ctx, const UCOD* t) { return cc_has_letter(ctx, t) || cc_has_digit(ctx, t); }

bool has_letter_or_digit(DecisionContext* ctx, const WordBuffer* buf) {
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    if (wa_has_element(c) && letter_or_digit(ctx, c.text)) return true;
  }
  return false;
}

bool offers_letter_or_digit(DecisionContext* ctx, const WordCell& c, int32_t alts) {
  for (int32_t a = 0; a < alts && a < kElAlts; ++a)
    if (letter_or_digit(ctx, c.choices.readings[a].text)) return true;
  return false;
}

bool dotless_language(const DecisionContext* ctx) {
  const int32_t l = ctx->state->language_index;
  return l == kLanguageTurkish || l == kLanguageKurdish;
}

}  // namespace

int32_t wchk_record_script(const PageWordRecord* rec) {
  const uint32_t v = (rec->flags_b & word_b::kScript) >> word_b::kScriptShift;
  if (v == 2 || v == 3) return 2;
  if (v == 4 || v == 5) return 3;
  return 1;
}

int32_t wchk_choose_script(DecisionContext* ctx, WordBuffer* buf) {
  const int32_t n = std::min(ctx->state->size_group_count, 7);
  int32_t best = n, best_sum = INT_MAX;
  for (int32_t g = 0; g <= n; ++g) {
    if (group_unfit(ctx, buf, g)) continue;
    const int32_t sum = class_mismatch(buf, g);
    if (sum < best_sum) {
      best_sum = sum;
      best = g;
    }
  }
  return best;
}

void wchk_apply_class_word(WordCell& c, uint32_t r, uint32_t reading_flags) {
  case_set_cell_classes(c, top_of(r), bottom_of(r));
  set_bit(c.cell_flags, cell_flag::kMixedTwins, r & rcw::kMixedTwins);
  set_bit(c.kind_bits, kind_bit::kCaseStep, r & rcw::kCaseStep);
  set_bit(c.cell_flags, cell_flag::kCaseFixed, r & rcw::kCaseFixed);
  set_bit(c.class_word, class_word::kCaseEvident, r & rcw::kCaseEvident);
  set_bit(c.class_word, class_word::kCaseAmbiguous, r & rcw::kCaseAmbiguous);
  set_bit(c.cell_flags, cell_flag::kInitialCapital, r & rcw::kInitialCapital);
  set_bit(c.cell_flags, cell_flag::kAccent, r & rcw::kAccent);
  set_bit(c.mark_word, mark_word::kSingleAlt, r & rcw::kSingleAlt);
  set_bit(c.mark_word, mark_word::kStrokeCode, reading_flags & rflag::kStroke);
}

void wchk_set_cell_classes(DecisionContext* ctx, WordBuffer* buf, int32_t group, int32_t script) {
  const int16_t saved = buf->position;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c)) continue;
    c.reading_index = static_cast<int16_t>(chosen_index(c));
    const ChoiceReading& r = c.choices.readings[c.reading_index];
    ustr_copy(c.text, r.text);
    if (script != 1) wfix_convert_script(ctx, script, c.text);
    buf->position = static_cast<int16_t>(p);
    wfix_case_by_votes(ctx, buf);
    wchk_apply_class_word(c, r.class_words[clamp_group(group)], r.flags);
  }
  buf->position = saved;
}

void wchk_clear_recheck(WordBuffer* buf) {
  for (int32_t p = 0; p <= buf->length && p <= kWordCells; ++p) {
    WordCell& c = buf->cells[p];
    c.recheck_alt = 0;
    c.recheck_drop = -1;
    c.recheck_changes = 0;
  }
}

int32_t wchk_pair_fit(DecisionContext* ctx, WordBuffer* buf, int32_t j, int32_t group, int32_t scored,
                      RecheckEntry* entry) {
  WordCell &a = buf->cells[j], &b = buf->cells[j + 1];
  const WordCell saved_a = a, saved_b = b;
  const int16_t saved_position = buf->position;
  const uint32_t wa = class_word_of(a, group), wb = class_word_of(b, group);
  int32_t distance = pair_distance(a, top_of(wa) - top_of(wb), bottom_of(wa) - bottom_of(wb));
  if (distance != 0) {
    set_choice_text(ctx, buf, j);
    set_choice_text(ctx, buf, j + 1);
    wchk_apply_class_word(a, wa, 0);
    wchk_apply_class_word(b, wb, 0);
    WordCell& s = buf->cells[scored];
    const bool upper_before = cc_all_upper(ctx, s.text) != 0;
    UCOD before_a[kCellTextSize], before_b[kCellTextSize];
    ustr_copy(before_a, a.text);
    ustr_copy(before_b, b.text);
    buf->position = static_cast<int16_t>(j);
    int32_t tie = 0;
    if (case_pair_variant_by_distance(ctx, buf, clamp_group(group), &tie)) {
      const int32_t changes = (ustr_differ(before_a, a.text) ? 1 : 0) + (ustr_differ(before_b, b.text) ? 1 : 0);
      int32_t exp_bottom = case_cell_bottom(a) - case_cell_bottom(b);
      if (changes == 0 && a.case_diffs[kMeasBottom] == 0 && std::abs(exp_bottom) <= 1) exp_bottom = 0;
      const int32_t d = pair_distance(a, case_cell_top(a) - case_cell_top(b), exp_bottom);
      if (d < distance) {
        if (changes <= 1 && entry && (cc_all_upper(ctx, s.text) != 0) != upper_before) {
          ++entry->case_changes;
          entry->case_total += distance;
        }
        distance = d;
      }
    }
  }
  a = saved_a;
  b = saved_b;
  buf->position = saved_position;
  return distance;
}

void wchk_update_adjustments(DecisionContext* ctx, uint8_t* e, RecheckEntry* entries, WordBuffer*, int32_t count) {
  count = std::min(count, kElAlts);
  int32_t a = kRecheckNotScored;
  for (int32_t i = 0; i < count; ++i) a = std::min(a, entries[i].score);
  int32_t c = INT_MAX;
  for (int32_t i = 0; i < count; ++i) {
    RecheckEntry& x = entries[i];
    if (x.score == kRecheckNotScored) continue;
    el_upd_alt_adjust(e, kElAdd, x.score - a, i);
    x.score = el_alt_adjust(e, i);
    c = std::min(c, x.score);
    if (x.case_changes) el_upd_alt_recheck_votes(ctx, e, kElAdd, x.case_total, i);
  }
  for (int32_t i = 0; i < count; ++i) {
    const RecheckEntry& x = entries[i];
    el_upd_alt_adjust(e, kElSet, x.score == kRecheckNotScored ? kRecheckNotScored : x.score - c, i);
  }
}

void wchk_score_cell(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t i, int32_t group,
                     int32_t script) {
  WordCell& c = buf->cells[i];
  uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
  if (!e) return;
  const int32_t alts = el_alt_count(e);
  if (alts < 2) return;
  const bool keep_text = dotless_language(ctx) || (ctx->state->options & kDecOptNoOwnLexicon);
  UCOD saved_text[kCellTextSize];
  if (keep_text) ustr_copy(saved_text, c.text);
  if (script != 1) {
    wfix_cells_from_elements(ctx, buf);
    wfix_word_to_script(ctx, script, buf);
  }
  const ElementChoices& ch = c.choices;
  const int32_t n = std::min<int32_t>((ch.record_flags & kRecordCut) ? alts : ch.try_count, kElAlts);
  RecheckEntry entries[kElAlts];
  for (int32_t k = 0; k < kElAlts; ++k) entries[k] = {kRecheckNotScored, static_cast<int16_t>(k), 0, 0, 0};
  const int32_t saved_alt = el_cur_alt(e);
  int32_t drop = -1;
  bool votes[kElAlts] = {};
  for (int32_t k = 0; k < n; ++k) {
    const int32_t a = k < ch.try_count ? (ch.try_list[k] & 7) : k;
    if (a >= alts) continue;
    c.reading_index = static_cast<int16_t>(a);
    c.recheck_alt = static_cast<int16_t>(a);
    el_upd_cur_alt(e, kElSet, a);
    entries[a].score = score_alternative(ctx, rec, buf, i, group, entries[a], &drop);
    buf->position = static_cast<int16_t>(i);
    votes[a] = wfix_guillemet_pair_passes(ctx, buf) != 0;
  }
  c.recheck_drop = static_cast<int8_t>(drop);
  short_glyph_keeps_t(ctx, rec, c, alts, group, entries);
  equal_marks(entries, alts);
  // Alternatives that all fit their neighbours equally well teach nothing about which one
  // the element is: it keeps its adjustments and gets no pair votes, so "(8)" is not turned
  // into "(B)" by the pair test's liking for letters in brackets. A fit that needed a case
  // change still counts.
  if (!all_tie(entries, alts)) {
    for (int32_t a = 0; a < alts; ++a) {
      if (!votes[a]) continue;
      el_upd_cur_alt(e, kElSet, a);
      el_upd_cur_pair_votes(ctx, e, kElAdd, 1);
    }
    el_upd_cur_alt(e, kElSet, saved_alt);
    if (buf->length > 1 && (has_letter_or_digit(ctx, buf) || offers_letter_or_digit(ctx, c, alts)))
      wchk_update_adjustments(ctx, e, entries, buf, alts);
  } else if (buf->length > 1) {
    for (int32_t a = 0; a < alts; ++a)
      if (entries[a].case_changes) el_upd_alt_recheck_votes(ctx, e, kElAdd, entries[a].case_total, a);
  }
  el_upd_cur_alt(e, kElSet, saved_alt);
  for (int32_t k = 0; k < alts; ++k) c.recheck_changes = static_cast<int16_t>(c.recheck_changes + entries[k].case_changes);
  c.reading_index = static_cast<int16_t>(ch.try_count > 0 ? (ch.try_list[0] & 7) : 0);
  if (keep_text) ustr_copy(c.text, saved_text);
}

int32_t wfix_word_recheck(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  if (!ctx || !rec || !buf) return 0;
  if (rec->subword_list > 0) {
    // A split word is re-checked part by part (parts of parts through their own lists).
    WrsParts parts(ctx, rec->subword_list);
    for (int32_t j = 0; j < parts.count(); ++j)
      if (parts.records()[j].code_count > 0) wfix_word_recheck(ctx, parts.records() + j, buf);
    return 0;
  }
  if ((rec->flags_b & word_b::kElementRun) || (rec->flags_a & word_a::kNoneAnew)) return 0;
  if (wa_word_unpack(ctx, rec, buf) < 0) return 0;
  buf->record_number = static_cast<int32_t>(rec->number);
  const int32_t script = wchk_record_script(rec);
  const int32_t group = prepare(ctx, rec, buf, script);
  if (group < 0) return 0;
  rec->group_count = static_cast<uint8_t>(group);
  wchk_set_cell_classes(ctx, buf, group, script);
  wchk_clear_recheck(buf);
  for (int32_t p = 0; p < buf->length; ++p) wchk_score_cell(ctx, rec, buf, p, group, script);
  return 0;
}

int32_t wchk_degree_after_digits(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  if (!(rec->flags_a & kWordFormOther)) return 0;
  int32_t h1 = -1, h3 = -1;
  const int16_t saved = buf->position;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
    if (!e) continue;
    const bool counted = el_sign_count(ctx, e, kDegree) > 0;
    if (!counted) {
      if (is_text(c.text, '1')) h1 = c.extent;
      if (is_text(c.text, '3') || is_text(c.text, '9')) h3 = c.extent;
      continue;
    }
    if (!is_text(c.choices.readings[chosen_index(c)].text, kDegree)) continue;
    const int32_t x = c.extent;
    const bool like_digit = (h1 >= 0 && std::abs(x - h1) <= 2) ||
                            (h3 > 0 && (x >= h3 || (h3 / 2 + 100 * x) / h3 > 60));
    if (like_digit) continue;
    buf->position = static_cast<int16_t>(p);
    const bool fits = wfix_degree_vs_o_prev(ctx, rec, buf, 0) ||
                      (p + 1 < buf->length && wfix_degree_vs_o_next(ctx, rec, buf, 0));
    if (fits) {
      c.text[0] = kDegree;
      c.text[1] = 0;
    }
  }
  buf->position = saved;
  return 0;
}

void wchk_group_geometry(WordBuffer* buf) {
  // The word geometry also sums the cells' heights into the word's mean height: a refresh
  // keeps the mean the word was built with.
  const int32_t mean = buf->mean_height, count = buf->height_count;
  wa_word_geometry(buf);
  buf->mean_height = mean;
  buf->height_count = count;
}

void wchk_refresh_tops(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  const int16_t saved = buf->position;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    c.top = c.box[1];
    uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
    if (!e) continue;
    buf->position = static_cast<int16_t>(p);
    wa_cell_geometry_b(ctx, buf, e, rec);
  }
  buf->position = saved;
  set_bit(rec->flags_a, kWordCaseByHeights, buf->flags & buffer_flag::kCaseAmbiguous);
  if (buf->length > 1) {
    WordCell& first = buf->cells[0];
    const bool toggle = wjoin_starts_with_toggle(ctx, rec) != 0;
    set_bit(first.cell_flags, cell_flag::kToggleStart, toggle);
    if (toggle) {
      std::copy(buf->cells[1].box, buf->cells[1].box + 4, first.box);
      first.top = buf->cells[1].top;
    }
  }
  wchk_group_geometry(buf);
}

void wchk_refresh_classes(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  const int32_t group = rec->group_count;
  const int16_t saved = buf->position;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c)) continue;
    const ChoiceReading& r = c.choices.readings[reading_at(c)];
    const uint32_t w = r.class_words[clamp_group(group)];
    if (holds(c.text, kDegree) || holds(c.text, '0')) {
      buf->position = static_cast<int16_t>(p);
      case_cell_classes(ctx, buf, group, 0);
    } else {
      wchk_apply_class_word(c, w, r.flags);
      set_bit(c.case_values_word, case_values::kHasT, w & rcw::kHasT);
    }
    set_bit(c.case_values_word, case_values::kChoiceClass, w & rcw::kChoiceClass);
  }
  buf->position = saved;
  wchk_refresh_tops(ctx, rec, buf);
  wa_normalise_heights(buf);
}

// A glyph that stands clearly lower than the ascenders around its word (two pixels, or a
// sixteenth of their height) is no tall letter. The capitals are not asked: before the case
// step a page with few capitals gets their height from x and z read as X and Z.
bool wchk_below_ascenders(DecisionContext* ctx, const PageWordRecord* rec, int32_t h) {
  TallHeights tall{};
  case_tall_heights(ctx, rec, 0, &tall);
  return clearly_below(h, tall.ascender);
}

bool wchk_tall_reading_on_short_t(DecisionContext* ctx, const PageWordRecord* rec, int32_t h,
                                  const ChoiceReading& from, const ChoiceReading& to) {
  if (!only_t(from.text)) return false;
  const int32_t g = clamp_group(rec->group_count);
  if (top_of(to.class_words[g]) >= top_of(from.class_words[g])) return false;
  return wchk_below_ascenders(ctx, rec, h);
}
