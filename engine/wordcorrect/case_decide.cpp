// The case and script step of a word. Each cell gets the expected top and bottom class of
// its reading (the smallest over its codes) and whether it is case ambiguous (a code has a
// twin of the other case) or case evident (a code shows its case by its shape). Measured
// differences of neighbouring cells (their tops and bottom gaps divided by the measure
// unit) are compared with the expected ones. The word's type says whether they agree;
// where they do not, an anchor cell is found (an evident cell, else one decided by the
// element's case votes, by a fitting pair of twin variants, or by decisive vote ratios)
// and the ambiguous cells are compared with it outwards from it, each settled cell
// becoming the next anchor. A word without an anchor is decided by its evidence, its
// elements' votes, or by the smaller mismatch sum of all-lower against all-upper. The
// script table of a word is the one whose classes give the smallest mismatch sum.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/classifier/repertoire.h"
#include "engine/wordcorrect/word_joins.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/wordcorrect/alphabet_choice.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/word_analysis.h"
#include "engine/wordcorrect/word_recheck.h"

namespace {

constexpr UCOD kApostrophe = 39, kGuillemetLeft = 171, kGuillemetRight = 187, kSubstitute = 31;
constexpr UCOD kAlphaCapital = 913, kAlphaSmall = 945, kDotlessI = 305, kCyrillicSmallU = 1091;
constexpr int32_t kNoValue = 0x7FFF;   // mismatch sum of no usable script
constexpr int32_t kRatioLimit = 3;     // a vote below 3/255 of the other is decisive
constexpr int32_t kLanguageGreek = 17, kLanguageTurkish = 30, kLanguageKurdish = 68;
constexpr uint32_t kWordFlag8 = 0x08;  // buffer flag: no single-cell votes
constexpr int32_t kHeightScale = 128;  // cell heights are normalised to 1/128 of the run extent

int32_t sign(int32_t v) { return (v > 0) - (v < 0); }
int32_t measure_unit(const DecisionContext* ctx) { return dec_param_a(ctx, kDecParamMeasureUnit); }
int32_t coarse_unit(const DecisionContext* ctx) { return dec_param_a(ctx, kDecParamCoarseUnit); }
int32_t own_tables(const DecisionContext* ctx) { return ctx->state->size_group_count; }

bool holds(const UCOD* t, UCOD c) {
  for (; t && *t; ++t)
    if (*t == c) return true;
  return false;
}

bool l_or_i_language(const DecisionContext* ctx) {
  const int32_t l = ctx->state->language_index;
  return l == kLanguageTurkish || l == kLanguageKurdish;
}

bool starts_l_or_i(const UCOD* t) { return t[0] == 'l' || t[0] == 'I'; }
bool is_l_or_i(const UCOD* t) { return starts_l_or_i(t) && t[1] == 0; }

uint16_t cls(const DecisionContext* ctx, UCOD c) { return dec_char_class(ctx, c); }
bool is_letter(const DecisionContext* ctx, UCOD c) { return (cls(ctx, c) & kCcLetter) != 0; }
bool is_upper(const DecisionContext* ctx, UCOD c) { return (cls(ctx, c) & kCcUpper) != 0; }
bool is_lower(const DecisionContext* ctx, UCOD c) { return (cls(ctx, c) & kCcLower) != 0; }

void letter_counts(const DecisionContext* ctx, const UCOD* t, int32_t* upper, int32_t* lower) {
  *upper = *lower = 0;
  for (; t && *t; ++t) {
    if (!is_letter(ctx, *t)) continue;
    if (is_upper(ctx, *t)) ++*upper;
    if (is_lower(ctx, *t)) ++*lower;
  }
}

uint8_t* element_of(const WordCell& c) { return wa_has_element(c) ? el_get(c.element) : nullptr; }

// 1 when the element offers '.' and not the apostrophe (a lone '.' is then no twin of it).
int32_t period_flag(DecisionContext* ctx, const WordCell& c) {
  static const UCOD kPeriod[] = {'.', 0}, kQuote[] = {kApostrophe, 0};
  const uint8_t* e = element_of(c);
  return e && el_find_alt_text(ctx, e, kPeriod) && !el_find_alt_text(ctx, e, kQuote) ? 1 : 0;
}

void cell_classes_at(DecisionContext* ctx, WordBuffer* buf, int32_t p, int32_t script) {
  buf->position = static_cast<int16_t>(p);
  case_cell_classes(ctx, buf, script, period_flag(ctx, buf->cells[p]));
}

void set_vote_weight(WordBuffer* buf, uint32_t w) {
  buf->flags = (buf->flags & ~buffer_flag::kVoteWeight) | (w << buffer_flag::kVoteWeightShift);
}

int32_t vote_weight(const WordBuffer* buf) {
  return static_cast<int32_t>((buf->flags & buffer_flag::kVoteWeight) >> buffer_flag::kVoteWeightShift);
}

// The word's text from its cells (the buffer's own word text may be stale here).
void word_text(const WordBuffer* buf, UCOD* out) {
  int32_t n = 0;
  for (int32_t p = 0; p < buf->length; ++p)
    for (const UCOD* t = buf->cells[p].text; *t && n < kWordTextMax; ++t) out[n++] = *t;
  out[n] = 0;
}

void to_lower(DecisionContext* ctx, WordCell& c) { case_text_to_lower(ctx, c.text); }
void to_upper(DecisionContext* ctx, WordCell& c) { case_text_to_upper(ctx, c.text); }

void all_ambiguous(DecisionContext* ctx, WordBuffer* buf, bool upper) {
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (case_ambiguous(c)) upper ? to_upper(ctx, c) : to_lower(ctx, c);
  }
}

// Votes of one cell's element: lower-case readings add to tally A, upper-case to tally B.
void add_vote(DecisionContext* ctx, const WordBuffer* buf, const WordCell& c) {
  uint8_t* e = element_of(c);
  if (!e) return;
  int32_t upper = 0, lower = 0;
  letter_counts(ctx, c.text, &upper, &lower);
  const int32_t w = vote_weight(buf);
  if (lower > 0 && upper == 0) el_add_cur_vote_a(ctx, e, w);
  if (upper > 0 && lower == 0) el_add_cur_vote_b(ctx, e, w);
}

// ---- anchor search ----

// A reading whose top class stands above the capitals' (a capital with a mark above: Á Ö Å).
bool above_capitals(const DecisionContext* ctx, const WordCell& c, int32_t script) {
  return case_cell_top(c) < case_code_class(ctx, 'A', 0, script);
}

// The first evident cell from the range's end (direction 0) or start. A capital's mark
// stands higher on some faces and prints than its class says (a thickened acute), and its
// top would make a capital twin beside it look small: with `unmarked` a cell whose top
// class stands above the capitals' is passed over.
int32_t evident_scan(const DecisionContext* ctx, const WordBuffer* buf, int32_t direction, bool unambiguous_only,
                     bool unmarked, int32_t script) {
  const int32_t a = buf->range_start, b = buf->range_end;
  for (int32_t k = 0; k < b - a; ++k) {
    const int32_t p = direction == 0 ? b - 1 - k : a + k;
    const WordCell& c = buf->cells[p];
    if (case_evident(c) && (!unambiguous_only || !case_ambiguous(c)) && !(unmarked && above_capitals(ctx, c, script)))
      return p;
  }
  return -1;
}

// ---- anchor comparison ----

// Twin switch of the cell at p and back when the first code did not take the wanted case.
bool neighbour_case_rule(DecisionContext* ctx, WordBuffer* buf, int32_t p, int32_t anchor) {
  WordCell& c = buf->cells[p];
  if (!c.text[0]) return false;
  if (anchor < p && p > 0 && is_letter(ctx, c.text[0])) {
    const UCOD* prev = buf->cells[p - 1].text;
    const int32_t n = ustr_len(prev);
    if (n == 0 || !(is_letter(ctx, prev[n - 1]) && is_lower(ctx, prev[n - 1])) || !is_upper(ctx, c.text[0]))
      return false;
    case_swap_to_twin(ctx, &c);
    if (is_lower(ctx, c.text[0])) return true;
    case_swap_to_twin(ctx, &c);
    return false;
  }
  if (p < anchor && p < buf->length - 1) {
    const UCOD next = buf->cells[p + 1].text[0];
    if (!(is_letter(ctx, c.text[0]) && is_lower(ctx, c.text[0])) || !(is_letter(ctx, next) && is_upper(ctx, next)))
      return false;
    case_swap_to_twin(ctx, &c);
    if (is_upper(ctx, c.text[0])) return true;
    case_swap_to_twin(ctx, &c);
  }
  return false;
}

// The accent rule: an accented capital next to an unaccented small letter keeps its case
// unless its element is clearly shorter than the anchor's.
bool accent_rule(DecisionContext* ctx, const WordCell& s, WordCell& p) {
  if (!(p.cell_flags & cell_flag::kAccent) || (s.cell_flags & cell_flag::kAccent)) return false;
  if (!cc_all_lower(ctx, s.text) || !cc_all_upper(ctx, p.text)) return false;
  const uint8_t* es = element_of(s);
  const uint8_t* ep = element_of(p);
  if (!es || !ep) return false;
  const int32_t hs = el_height(es), ext = el_alt_extent(ep, p.reading_index);
  if (hs == 0) return false;
  if (hs - ext >= 0 && (hs - ext) * 255 / hs >= coarse_unit(ctx)) return false;
  case_swap_to_twin(ctx, &p);
  if (!cc_all_lower(ctx, p.text)) case_swap_to_twin(ctx, &p);
  return true;
}

// Whether a small letter beside an x-height anchor on the same baseline may rise to its
// capital: its box must stand a quarter or more taller than the anchor's (capitals stand a
// third to two thirds over the x-height). On a word without ascenders the measured tops are
// scaled to a short run, and a letter thickened or lifted by 2-3 pixels of noise on a
// degraded page reads a unit higher than its neighbour without being any taller than a
// small letter. An anchor that reaches above the x-height ('t') gives no such measure. A
// word with a letter of sure case above the x-height is measured on a full run: there a top
// two units or more over the anchor's is a capital however large the face's x-height (the
// capitals of a monospaced face stand only a fifth over its x-height letters).
bool rises_to_capital(DecisionContext* ctx, const WordBuffer* buf, const WordCell& s, const WordCell& p,
                      int32_t script, int32_t rise) {
  const int32_t x_height = case_code_class(ctx, 'a', 0, script);
  if (case_cell_top(s) < x_height || case_cell_top(p) < x_height) return true;
  if (rise >= 2)
    for (int32_t i = 0; i < buf->length; ++i) {
      const WordCell& c = buf->cells[i];
      if (!case_ambiguous(c) && wa_has_element(c) && is_letter(ctx, c.text[0]) && case_cell_top(c) < x_height)
        return true;
    }
  if (case_cell_bottom(s) != case_cell_bottom(p) || !cc_all_lower(ctx, s.text) || !cc_all_lower(ctx, p.text))
    return true;
  UCOD twin[kCellTextSize];
  case_text_to_twins(ctx, twin, p.text);
  if (!cc_all_upper(ctx, twin) || case_text_min_bottom(ctx, p.text, script) != case_cell_bottom(p)) return true;
  const int32_t hs = s.box[3] - s.box[1], hp = p.box[3] - p.box[1];
  return hs <= 0 || (hp - hs) * 4 >= hs;
}

// An anchor whose top class lies between the two cases of a one-letter twin beside it on
// the same baseline (a 't', taller than the x-height and shorter than the capitals) ties
// the class comparison either way. A capital reading whose top stands half a measure unit
// or more below the anchor's top is the small letter: a capital stands at least as high.
bool between_cases(DecisionContext* ctx, const WordCell& s, WordCell& p, int32_t ts, int32_t tp, int32_t dt,
                   int32_t eb) {
  if (!p.text[0] || p.text[1] || !s.text[0] || s.text[1] || !is_letter(ctx, p.text[0])) return false;
  if (ts <= std::min(tp, dt) || ts >= std::max(tp, dt)) return false;
  if (case_cell_bottom(s) != case_cell_bottom(p) || std::abs(s.bottom_gap - p.bottom_gap) >= measure_unit(ctx))
    return false;
  const int32_t below = p.top - s.top;  // tops grow downwards
  if (tp >= dt || 2 * below < measure_unit(ctx)) return false;
  case_set_cell_classes(p, dt, eb);
  case_swap_to_twin(ctx, &p);
  return true;
}

// Tops and gaps of the two cells as they were before levelling; put back on every return.
struct Levelling {
  WordCell &s, &p;
  int32_t s_top, p_top, p_gap;
  Levelling(WordCell& a, WordCell& b) : s(a), p(b), s_top(a.top), p_top(b.top), p_gap(b.bottom_gap) {}
  ~Levelling() {
    s.top = static_cast<int16_t>(s_top);
    p.top = static_cast<int16_t>(p_top);
    p.bottom_gap = static_cast<int16_t>(p_gap);
  }
};

bool holds_any(const UCOD* t, std::initializer_list<UCOD> codes) {
  for (UCOD c : codes)
    if (holds(t, c)) return true;
  return false;
}

// The anchor's top class as measured: an accented letter the element geometry measured
// without its mark (its height cut to the extent of its body, a pixel or more below its box;
// heights are in 1/128 of the run extent) stands at its base letter's top (the ύ of a Greek
// word at the x-height of υ, not at the height of its accent).
int32_t anchor_top_class(const DecisionContext* ctx, const WordCell& s, int32_t script) {
  const UCOD c = s.text[0];
  const bool body_only = s.run_extent > 0 && s.height * s.run_extent < (s.box[3] - s.box[1] - 1) * kHeightScale;
  if (!body_only || !c || s.text[1] || !(dec_code_flags(ctx, c) & reading_class::kAccented)) return case_cell_top(s);
  const UCOD base[2] = {dec_base_letter(ctx, c), 0};
  if (!base[0] || base[0] == c) return case_cell_top(s);
  return case_text_class(ctx, base, 0, script);
}

bool settle_cell(DecisionContext* ctx, WordBuffer* buf, int32_t p, int32_t script) {
  WordCell& c = buf->cells[p];
  if (!wa_has_element(c)) return false;
  buf->position = static_cast<int16_t>(p);
  if ((case_evident(c) || (c.cell_flags & cell_flag::kInitialCapital)) && (c.cell_flags & cell_flag::kCaseFixed)) {
    // A sure cell without a mark over the capitals stays the anchor (see evident_scan).
    const int32_t a = buf->anchor_position;
    const bool keep = a >= 0 && a < buf->length && a != p && above_capitals(ctx, c, script) &&
                      !above_capitals(ctx, buf->cells[a], script);
    if (!keep) buf->anchor_position = static_cast<int16_t>(p);
    return true;
  }
  if (case_ambiguous(c) && case_compare_with_anchor(ctx, buf, script)) {
    // A mark below the x-height (period, comma, hyphen) settles but anchors nothing: how
    // far a letter's top stands above it says the letter's height only on the run's scale,
    // and a stretched run ("www." in a URL) tips the letter to its capital.
    const bool low_mark = cc_signs_no_letters(ctx, c.text) && case_cell_top(c) > case_code_class(ctx, 'a', 0, script);
    if (!low_mark) buf->anchor_position = static_cast<int16_t>(p);
    return true;
  }
  return false;
}

// The single-jump rule of a retry: exactly one pair around an ambiguous cell has level
// positions while its expected top differences jump by two classes or more.
bool single_jump(const WordBuffer* buf) {
  if (!(buf->flags & buffer_flag::kCaseAmbiguous) || (buf->flags & buffer_flag::kCaseEvident)) return false;
  int32_t pairs = 0, jumps = 0;
  for (int32_t i = 0; i + 1 < buf->length; ++i) {
    const WordCell &a = buf->cells[i], &b = buf->cells[i + 1];
    if (!case_ambiguous(a) && !case_ambiguous(b)) continue;
    if (case_coarse_sign(a.top, b.top) != 0 || case_coarse_sign(a.bottom_gap, b.bottom_gap) != 0) continue;
    ++pairs;
    const int32_t next = i + 1 < buf->length - 1 ? b.case_diffs[kExpTop] : 0;
    if (std::abs(a.case_diffs[kExpTop] - next) >= 2) ++jumps;
  }
  return pairs == 1 && jumps == 1;
}

}  // namespace

void case_set_cell_classes(WordCell& c, int32_t top, int32_t bottom) {
  c.class_word = (c.class_word & ~(class_word::kTopClass | class_word::kBottomClass)) |
                 ((static_cast<uint32_t>(top) & 0xFF) << class_word::kTopClassShift) |
                 ((static_cast<uint32_t>(bottom) & 0xFF) << class_word::kBottomClassShift);
}

namespace {

// Each code whose twin counts becomes its case partner of the other map when allowed.
void convert_twins(DecisionContext* ctx, UCOD* reading, bool upper) {
  for (; reading && *reading; ++reading) {
    if (!case_twin_counts(ctx, *reading)) continue;
    const UCOD c = upper ? dec_upper(ctx, *reading) : dec_lower(ctx, *reading);
    if (dec_allowed(ctx, c)) *reading = c;
  }
}

}  // namespace

void case_text_to_upper(DecisionContext* ctx, UCOD* reading) { convert_twins(ctx, reading, true); }
void case_text_to_lower(DecisionContext* ctx, UCOD* reading) { convert_twins(ctx, reading, false); }

int32_t case_code_shows_case(DecisionContext* ctx, UCOD code, int32_t plus_mark) {
  if ((dec_code_flags(ctx, code) & ~reading_class::kAccented) == reading_class::kTwinShape) return 0;
  if (cls(ctx, code) & (kCcLetter | kCcDigit)) return 1;
  if (code == '$') return 1;
  return code == '+' && (ctx->state->options & kDecOptNoOwnLexicon) && plus_mark ? 1 : 0;
}

void case_cell_classes(DecisionContext* ctx, WordBuffer* buf, int32_t script, int32_t period) {
  WordCell& c = wa_cur(buf);
  c.cell_flags &= ~(cell_flag::kCaseFixed | cell_flag::kInitialCapital | cell_flag::kMixedTwins);
  c.case_absent = 0;
  UCOD reading[kCellTextSize];
  if ((c.text[0] == '<' || c.text[0] == '>') && c.text[1] == c.text[0] && c.text[2] == 0) {
    reading[0] = c.text[0] == '<' ? kGuillemetLeft : kGuillemetRight;
    reading[1] = 0;
  } else {
    ustr_copy(reading, c.text);
  }
  if (holds(reading, kSubstitute)) return;
  case_set_cell_classes(c, 255, 255);
  c.class_word &= ~(class_word::kCaseAmbiguous | class_word::kCaseEvident);
  c.case_values_word &= ~case_values::kHasT;
  c.case_top_flag = c.case_bottom_flag = 0;
  const bool own = script == own_tables(ctx) || script < 0 || script > own_tables(ctx);
  const bool lone_period = period && reading[0] == '.' && reading[1] == 0;
  int32_t top = 255, bottom = 255, periods = 0, apostrophes = 0, ambiguous_codes = 0, first_lower = -1;
  int32_t tested = 0;  // evidence of the nearest earlier code tested by shape
  for (int32_t k = 0; reading[k]; ++k) {
    const UCOD code = reading[k];
    if (code == '.') ++periods;
    if (code == kApostrophe) ++apostrophes;
    if (code == 't') c.case_values_word |= case_values::kHasT;
    const int32_t t = case_code_class(ctx, code, 0, script), b = case_code_class(ctx, code, 1, script);
    top = std::min(top, t);
    bottom = std::min(bottom, b);
    if (t == 255 || b == 255) c.case_absent = 1;
    if (own) {
      const int32_t tf = dec_code_ok(code) ? ctx->state->tables->pair_a[code] >> 4 : 0;
      const int32_t bf = dec_code_ok(code) ? ctx->state->tables->pair_b[code] >> 4 : 0;
      c.case_top_flag = static_cast<uint8_t>(std::max<int32_t>(c.case_top_flag, tf));
      c.case_bottom_flag = static_cast<uint8_t>(std::max<int32_t>(c.case_bottom_flag, bf));
    } else {
      c.case_top_flag = c.case_bottom_flag = 0;
    }
    if (dec_code_flags(ctx, code) & reading_class::kAccented)
      c.cell_flags |= cell_flag::kAccent;
    else
      c.cell_flags &= ~cell_flag::kAccent;
    int32_t evidence = 0;
    if (case_variant_has_twin(ctx, &c, k)) {
      c.class_word |= class_word::kCaseAmbiguous;
      evidence = tested;
    } else {
      evidence = tested = case_code_shows_case(ctx, code, 0);
    }
    if (evidence == 1) c.class_word |= class_word::kCaseEvident;
    if (lone_period) {
      c.class_word &= ~class_word::kCaseAmbiguous;
      continue;
    }
    if (case_twin_counts(ctx, code)) {
      c.class_word |= class_word::kCaseAmbiguous;
      if (code != kApostrophe) ++ambiguous_codes;
      const int32_t low = (cls(ctx, code) & kCcLower) ? 1 : 0;
      if (first_lower < 0)
        first_lower = low;
      else if (low != first_lower)
        c.cell_flags |= cell_flag::kMixedTwins;
    } else if (evidence == 1) {
      c.cell_flags |= cell_flag::kCaseFixed;
    }
  }
  case_set_cell_classes(c, top, bottom);
  if (periods > 0 && apostrophes > 0) c.cell_flags |= cell_flag::kCaseFixed;
  if (case_ambiguous(c) && (c.cell_flags & cell_flag::kMixedTwins)) {
    c.cell_flags |= cell_flag::kCaseFixed;
    c.class_word |= class_word::kCaseEvident;
  }
  if (!(c.cell_flags & cell_flag::kCaseFixed) && apostrophes > 0 && ambiguous_codes > 0)
    c.cell_flags |= cell_flag::kCaseFixed;
  if (reading[0] == 'Y' && reading[1] == ',' && reading[2] == 0) c.cell_flags |= cell_flag::kCaseFixed;
  if (case_ambiguous(c)) buf->flags |= buffer_flag::kCaseAmbiguous;
  if (case_evident(c)) buf->flags |= buffer_flag::kCaseEvident;
}

int32_t case_word_classes(DecisionContext* ctx, WordBuffer* buf, int32_t script) {
  buf->flags &= ~(buffer_flag::kCaseAmbiguous | buffer_flag::kCaseEvident);
  int32_t absent = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    cell_classes_at(ctx, buf, p, script);
    const WordCell& c = buf->cells[p];
    if (wa_has_element(c) && (c.case_absent || case_cell_top(c) == 255 || case_cell_bottom(c) == 255)) ++absent;
  }
  for (int32_t p = 0; p + 1 < buf->length; ++p) case_pair_expected(ctx, buf, p);
  if (buf->length > 0) {
    int16_t* d = buf->cells[buf->length - 1].case_diffs;
    d[kExpTop] = d[kMeasTop] = d[kExpBottom] = d[kMeasBottom] = 0;
  }
  return absent;
}

void case_pair_expected(DecisionContext* ctx, WordBuffer* buf, int32_t i) {
  if (i < 0 || i + 1 >= buf->length) return;
  WordCell &a = buf->cells[i], &b = buf->cells[i + 1];
  int32_t top = case_cell_top(a) - case_cell_top(b);
  if (ctx->state->greek_lexicon && std::abs(top) == dec_param_a(ctx, 9)) top = 0;
  a.case_diffs[kExpTop] = static_cast<int16_t>(top);
  a.case_diffs[kExpBottom] = static_cast<int16_t>(case_cell_bottom(a) - case_cell_bottom(b));
}

void case_measured_diffs(DecisionContext* ctx, WordBuffer* buf) {
  const int32_t unit = measure_unit(ctx);
  for (int32_t i = 0; i + 1 < buf->length; ++i) {
    WordCell &a = buf->cells[i], &b = buf->cells[i + 1];
    a.case_diffs[kMeasTop] = static_cast<int16_t>((a.top - b.top) / unit);
    a.case_diffs[kMeasBottom] = static_cast<int16_t>((a.bottom_gap - b.bottom_gap) / unit);
  }
}

int32_t case_mismatch_sum(DecisionContext*, WordBuffer* buf) {
  int32_t sum = 0;
  for (int32_t i = 0; i + 1 < buf->length; ++i) {
    const WordCell& c = buf->cells[i];
    if (!wa_has_element(c)) continue;
    sum += std::abs(c.case_diffs[kMeasTop] - c.case_diffs[kExpTop]) +
           std::abs(c.case_diffs[kMeasBottom] - c.case_diffs[kExpBottom]);
  }
  return sum;
}

int32_t case_choose_script(DecisionContext* ctx, WordBuffer* buf) {
  case_measured_diffs(ctx, buf);
  const int32_t n = own_tables(ctx);
  int32_t best = kNoValue, choice = n;
  for (int32_t s = 0; s <= n; ++s) {
    if (ctx->state->language_index == kLanguageGreek &&
        (case_code_class(ctx, kAlphaCapital, 0, s) == 255 || case_code_class(ctx, kAlphaSmall, 0, s) == 255))
      continue;
    if (dec_allowed(ctx, kDotlessI) && case_code_class(ctx, kDotlessI, 0, s) == 255) continue;
    if (case_word_classes(ctx, buf, s) > 0) continue;
    const int32_t v = case_mismatch_sum(ctx, buf);
    if (v < best) {
      best = v;
      choice = s;
    }
  }
  buf->script_mismatch = best;
  return choice;
}

int32_t case_word_type(DecisionContext* ctx, WordBuffer* buf) {
  bool evident = false;
  for (int32_t i = 0; i + 1 < buf->length; ++i) {
    WordCell& c = buf->cells[i];
    if ((c.mark_word & mark_word::kEvidence) == mark_word::kEvidenceLow) c.class_word &= ~class_word::kCaseEvident;
    if (case_evident(c)) evident = true;
  }
  if (!evident) buf->flags &= ~buffer_flag::kCaseEvident;
  for (int32_t i = 0; i + 1 < buf->length; ++i) case_pair_expected(ctx, buf, i);
  case_measured_diffs(ctx, buf);
  int32_t agree = 0;
  while (agree + 1 < buf->length) {
    const int16_t* d = buf->cells[agree].case_diffs;
    if (d[kMeasTop] != d[kExpTop] || d[kMeasBottom] != d[kExpBottom]) break;
    ++agree;
  }
  const bool all = buf->length > 0 && agree == buf->length - 1;
  const bool ambiguous = (buf->flags & buffer_flag::kCaseAmbiguous) != 0;
  const bool has_evident = (buf->flags & buffer_flag::kCaseEvident) != 0;
  if (all) return !ambiguous ? 5 : has_evident ? 1 : 6;
  return !ambiguous ? 0 : has_evident ? 3 : 4;
}

int32_t case_decide_word(DecisionContext* ctx, WordBuffer* buf, int32_t script, int32_t* result, int32_t retry,
                         int32_t direction) {
  DecisionState* s = ctx->state;
  if (result) *result = 1;
  int32_t unused = 1;
  if (!result) result = &unused;
  buf->flags &= ~buffer_flag::kFixNoAnchor;
  buf->range_start = 0;
  buf->range_end = static_cast<int16_t>(buf->length);
  buf->case_result = 0;
  // Initial capital: a word that starts with the attribute toggle.
  if (buf->length > 0 && (buf->cells[0].cell_flags & cell_flag::kToggleStart)) {
    WordCell& c0 = buf->cells[0];
    if (case_ambiguous(c0) && c0.text[0] && !c0.text[1]) {
      const UCOD u = dec_upper(ctx, c0.text[0]);
      if (dec_allowed(ctx, u)) c0.text[0] = u;
    }
    c0.cell_flags |= cell_flag::kInitialCapital;
    c0.class_word &= ~(class_word::kCaseAmbiguous | class_word::kCaseEvident);
    if (buf->length == 2 && case_ambiguous(buf->cells[1])) {
      WordCell& c1 = buf->cells[1];
      if (c1.text[0] && !c1.text[1]) {
        const UCOD l = dec_lower(ctx, c1.text[0]);
        if (dec_allowed(ctx, l)) c1.text[0] = l;
      }
      c1.cell_flags |= cell_flag::kInitialCapital;
      c1.class_word &= ~(class_word::kCaseAmbiguous | class_word::kCaseEvident);
    }
  }
  const int32_t type = case_word_type(ctx, buf);
  if (type == 0) return 0;
  const bool go_on = (type == 3 || type == 4 || type == 6) && (s->options & kDecOptCase);
  if (go_on) {
    const int32_t r = case_fix_from_anchor(ctx, buf, script, direction);
    if (r == 0) {
      if (retry && single_jump(buf)) {
        case_fix_by_evidence(ctx, buf, script, result);
      } else {
        if (s->language_number == 0 || s->cyrillic_lexicon) case_fix_by_evidence(ctx, buf, script, result);
        buf->flags |= buffer_flag::kFixNoAnchor;
      }
    } else {
      const int32_t language = s->language_index;
      if ((s->options & (kDecOptNoOwnLexicon | kDecOptLexicon)) || language == kLanguageTurkish ||
          language == kLanguageKurdish || s->cyrillic_lexicon) {
        UCOD text[kWordTextSize];
        word_text(buf, text);
        const int32_t script_of = cs_word_script(text);
        const bool fixed = script_of == 2 || script_of == 3 || (script_of == 1 && wfix_script_mask(ctx, text) == 0);
        if (fixed)
          buf->flags |= buffer_flag::kAlphabetTest;
        else
          buf->flags &= ~buffer_flag::kAlphabetTest;
        if (!cc_has_digit(ctx, text)) case_vote_elements(ctx, buf);
      }
      if (s->field_mode && s->cyrillic_lexicon) case_fix_two_alphabets(ctx, buf);
      buf->case_result = 7;
      return 7;
    }
  }
  if (s->field_mode && s->cyrillic_lexicon) case_fix_two_alphabets(ctx, buf);
  buf->case_result = 0;
  return 0;
}

int32_t case_fix_from_anchor(DecisionContext* ctx, WordBuffer* buf, int32_t script, int32_t direction) {
  const int32_t a = buf->range_start, b = buf->range_end;
  // Evidence marking.
  int32_t evidence = 4;
  int32_t ambiguous = 0;
  bool every = true;
  for (int32_t p = a; p < b; ++p) {
    const WordCell& c = buf->cells[p];
    if (case_evident(c) && !case_ambiguous(c)) evidence = 3;
    if (case_ambiguous(c))
      ++ambiguous;
    else
      every = false;
  }
  if (evidence == 4 && ambiguous >= 2 && every && b - a >= 2) {
    for (int32_t i = a; i + 1 < b; ++i) {
      WordCell &c = buf->cells[i], &d = buf->cells[i + 1];
      const int32_t m = sign(c.case_diffs[kMeasTop]);
      if (m == 0 || cc_signs_no_letters(ctx, d.text)) continue;
      // The cell that sits lower is evident when it reads small, else the higher one when
      // it reads capital.
      WordCell& lower_cell = m < 0 ? d : c;
      WordCell& higher_cell = m < 0 ? c : d;
      int32_t up = 0, low = 0;
      letter_counts(ctx, lower_cell.text, &up, &low);
      if (low > up) {
        lower_cell.class_word |= class_word::kCaseEvident;
        break;
      }
      letter_counts(ctx, higher_cell.text, &up, &low);
      if (up > low) higher_cell.class_word |= class_word::kCaseEvident;
    }
  }
  int32_t from_pair = 0;
  const int32_t anchor = case_find_anchor(ctx, buf, evidence, script, direction, &from_pair);
  if (anchor < 0) return 0;
  buf->anchor_position = buf->position = static_cast<int16_t>(anchor);
  int32_t settled = 0;
  for (int32_t p = anchor - 1; p >= buf->range_start; --p) settled += settle_cell(ctx, buf, p, script) ? 1 : 0;
  buf->anchor_position = static_cast<int16_t>(anchor);
  int32_t last = anchor;
  for (int32_t p = anchor + 1; p < buf->range_end; ++p)
    if (settle_cell(ctx, buf, p, script)) {
      ++settled;
      last = p;
    }
  buf->anchor_position = static_cast<int16_t>(last);
  if (settled + from_pair != 0) return 7;
  buf->range_start = static_cast<int16_t>(buf->range_end + 1);
  return 0;
}

int32_t case_find_anchor(DecisionContext* ctx, WordBuffer* buf, int32_t evidence, int32_t script, int32_t direction,
                         int32_t* pair_variant) {
  *pair_variant = 0;
  const int32_t a = buf->range_start, b = buf->range_end;
  if (evidence != 3 && evidence != 4) return -1;
  if (evidence == 3) {
    int32_t p = evident_scan(ctx, buf, direction, true, true, script);
    if (p < 0) p = evident_scan(ctx, buf, direction, true, false, script);
    if (p < 0) p = evident_scan(ctx, buf, direction, false, false, script);
    if (p >= 0) {
      set_vote_weight(buf, 1);
      return p;
    }
  }
  const bool skip_li = l_or_i_language(ctx);
  // Element votes of one case only.
  for (int32_t k = 0; k < b - a; ++k) {
    const int32_t p = direction == 1 ? a + k : b - 1 - k;
    WordCell& c = buf->cells[p];
    if (!case_ambiguous(c) || (skip_li && starts_l_or_i(c.text))) continue;
    const uint8_t* e = element_of(c);
    if (!e) continue;
    const int32_t va = el_cur_vote_a(ctx, e), vb = el_cur_vote_b(ctx, e);
    if (va > 0 && vb == 0) {
      to_lower(ctx, c);
      cell_classes_at(ctx, buf, p, script);
      set_vote_weight(buf, 0);
      return p;
    }
    if (vb > 0 && va == 0 && cc_has_upper(ctx, c.text)) {
      set_vote_weight(buf, 0);
      return p;
    }
  }
  // A pair of twin variants that fits the measured positions.
  for (int32_t p = b - 2; p >= a; --p) {
    const WordCell& c = buf->cells[p];
    if (skip_li && case_ambiguous(c) && is_l_or_i(c.text)) continue;
    buf->position = static_cast<int16_t>(p);
    int32_t count = 0, memory = -1;
    if (case_pair_variant(ctx, buf, script, case_evident(c) ? 1 : 0, &count, &memory)) {
      *pair_variant = 1;
      return case_ambiguous(buf->cells[p]) ? p : p + 1;
    }
  }
  // Decisive vote ratios.
  for (int32_t p = b - 1; p >= a; --p) {
    WordCell& c = buf->cells[p];
    if (!case_ambiguous(c)) continue;
    const uint8_t* e = element_of(c);
    if (!e) continue;
    const int32_t va = el_cur_vote_a(ctx, e), vb = el_cur_vote_b(ctx, e);
    if (va <= 0 || vb <= 0) continue;
    if (vb < va && vb * 255 / va < kRatioLimit) {
      set_vote_weight(buf, 0);
      to_lower(ctx, c);
      cell_classes_at(ctx, buf, p, script);
      return p;
    }
    if (va < vb && va * 255 / vb < kRatioLimit) {
      set_vote_weight(buf, 0);
      return p;
    }
  }
  // Last: any evident cell.
  for (int32_t p = b - 1; p >= a; --p) {
    const WordCell& c = buf->cells[p];
    if (!case_evident(c)) continue;
    if (buf->length <= 4 && c.text[0] == kCyrillicSmallU) continue;
    return p;
  }
  return -1;
}

int32_t case_compare_with_anchor(DecisionContext* ctx, WordBuffer* buf, int32_t script) {
  DecisionState* st = ctx->state;
  const int32_t pos = buf->position;
  WordCell& p = buf->cells[pos];
  WordCell& s = buf->cells[buf->anchor_position];
  if (p.cell_flags & cell_flag::kCaseFixed) return 0;
  if (ustr_len(p.text) >= 2 && cc_all_have_allowed_twin(ctx, p.text) && cc_has_upper(ctx, p.text) &&
      cc_has_lower(ctx, p.text))
    return 0;
  if (p.reading_class & reading_class::kKeep) return 1;
  Levelling keep(s, p);
  if (std::abs(s.box[1] - p.box[1]) <= 1 && holds_any(s.text, {221, 253, 205}) && holds_any(p.text, {381, 382})) {
    const int16_t m = std::min(s.top, p.top);
    s.top = p.top = m;
  }
  if (st->field_mode && case_same_bottoms(ctx, s.text, p.text, script)) {
    const int32_t d = s.bottom_gap - p.bottom_gap;
    if (d != 0 && p.top - d >= 0) {
      p.bottom_gap = static_cast<int16_t>(p.bottom_gap + d);
      p.top = static_cast<int16_t>(p.top - d);
    }
  }
  const int32_t unit = measure_unit(ctx), coarse = coarse_unit(ctx);
  const int32_t g = (s.top - p.top) / coarse, f = (s.top - p.top) / unit, m = (s.bottom_gap - p.bottom_gap) / unit;
  const int32_t ts = anchor_top_class(ctx, s, script), tp = case_cell_top(p), bs = case_cell_bottom(s),
                bp = case_cell_bottom(p);
  const bool t_rule = holds(s.text, 't') && s.top <= p.top && ts <= tp;
  const int32_t l = s.top - p.top;
  const int32_t u = std::abs(bp + m - bs) + std::abs(tp + f - ts);
  const int32_t w = sign(f), b = sign(m);
  const int32_t dt = case_text_min_top(ctx, p.text, script), eb = case_text_min_bottom(ctx, p.text, script);
  const int32_t j = std::abs(eb + m - bs) + std::abs(dt + f - ts);
  const bool single = p.text[0] && !p.text[1];
  if (w == 0 && b == 0) {
    if (t_rule || (tp == ts && bp == bs)) return 1;
    if (j < u || dt == ts) {
      case_set_cell_classes(p, ts, bs);
      case_swap_to_twin(ctx, &p);
      if (eb >= bs) {
        case_vote_cell(ctx, buf, &p);
        return 1;
      }
      return 0;
    }
    return between_cases(ctx, s, p, ts, tp, dt, eb) ? 1 : 0;
  }
  if (w == sign(ts - tp) && j > u && b == sign(bs - bp)) return 1;
  if (j < u) {
    bool take = sign(ts - dt) == w || ((w == 0 || sign(ts - dt) == sign(ts - tp)) && std::abs(ts - tp) >= std::abs(ts - dt)) ||
                std::abs(dt + g - ts) < std::abs(tp + g - ts) || pos == 0;
    if (!take)
      take = u >= 6 || (f <= 1 && j <= 1 && (p.text[0] == 'y' || p.text[0] == 'Y' || m == 0) && single && u > j + 1);
    if (!take || !rises_to_capital(ctx, buf, s, p, script, f)) return 0;
    if (p.text[0] == 'y' && s.text[0] == 't' && std::abs(bp + m - bs) < std::abs(eb + m - bs)) return 0;
    if (t_rule && l < 1 && ts >= dt) return 1;
    case_set_cell_classes(p, dt, eb);
    case_swap_to_twin(ctx, &p);
    if (b == sign(bs - eb)) case_vote_cell(ctx, buf, &p);
    return 1;
  }
  if (j == u) {
    if (accent_rule(ctx, s, p)) return 0;
    if (!st->field_mode && !t_rule) {
      if (std::abs(dt + g - ts) >= std::abs(tp + g - ts)) return 0;
      if (single && p.text[0] == 'p' && is_lower(ctx, s.text[0]) && g < 0) return 1;
      case_set_cell_classes(p, dt, eb);
      case_swap_to_twin(ctx, &p);
      return 1;
    }
    if (neighbour_case_rule(ctx, buf, pos, buf->anchor_position)) {
      case_set_cell_classes(p, dt, eb);
      return 1;
    }
    return st->field_mode ? 1 : 0;
  }
  return 0;
}

void case_fix_by_evidence(DecisionContext* ctx, WordBuffer* buf, int32_t script, int32_t* result) {
  // Second capital: an upper-case letter after the first letter of the evident cells.
  int32_t rule = 0, letters = 0;
  bool none = false, pure = false;
  for (int32_t p = 0; p < buf->length && rule != 2; ++p) {
    const WordCell& c = buf->cells[p];
    if (!wa_has_element(c) || !case_evident(c)) continue;
    const int32_t mask = wfix_script_mask(ctx, c.text);
    if (mask == 3 || mask == 5) rule = 2;
    if (mask == 0) none = true;
    if (mask == 2 || mask == 4) pure = true;
    for (const UCOD* t = c.text; *t; ++t) {
      if (!is_letter(ctx, *t)) continue;
      if (is_upper(ctx, *t) && letters > 0 && rule == 0) rule = 1;
      ++letters;
    }
  }
  if (none && pure) rule = 2;
  if (rule == 1) all_ambiguous(ctx, buf, true);
  if (rule != 0) return;
  if (buf->length == 1) {
    WordCell& c = buf->cells[0];
    const uint8_t* e = element_of(c);
    const bool upper = e && el_cur_vote_b(ctx, e) > 0 && el_cur_vote_a(ctx, e) == 0;
    upper ? to_upper(ctx, c) : to_lower(ctx, c);
    return;
  }
  case_fix_by_votes(ctx, buf, script);
  if (result) *result = 0;
}

void case_fix_by_votes(DecisionContext* ctx, WordBuffer* buf, int32_t script) {
  int32_t lower = 0, upper = 0, strict_lower = 0, strict_upper = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!case_ambiguous(c)) continue;
    if (c.cell_flags & cell_flag::kCaseFixed) return;
    const uint8_t* e = element_of(c);
    const int32_t va = e ? el_cur_vote_a(ctx, e) : 0, vb = e ? el_cur_vote_b(ctx, e) : 0;
    buf->vote_a[p] = static_cast<int16_t>(std::min(va, 0x7FFF));
    buf->vote_b[p] = static_cast<int16_t>(std::min(vb, 0x7FFF));
    if (vb < va) {
      to_lower(ctx, c);
      ++lower;
      if (vb == 0) ++strict_lower;
    } else if (va < vb) {
      to_upper(ctx, c);
      ++upper;
      if (va == 0) ++strict_upper;
    }
  }
  if (strict_lower == 0 && upper > 0) {
    all_ambiguous(ctx, buf, true);
    return;
  }
  if (lower > 0 && strict_upper == 0) {
    all_ambiguous(ctx, buf, false);
    return;
  }
  all_ambiguous(ctx, buf, false);
  case_word_classes(ctx, buf, script);
  const int32_t low_sum = case_mismatch_sum(ctx, buf);
  if (low_sum == 0) return;
  all_ambiguous(ctx, buf, true);
  case_word_classes(ctx, buf, script);
  if (case_mismatch_sum(ctx, buf) > low_sum) all_ambiguous(ctx, buf, false);
}

int32_t case_vote_elements(DecisionContext* ctx, WordBuffer* buf) {
  DecisionState* s = ctx->state;
  if (s->cyrillic_lexicon) {
    bool narrow = false, wide = false;
    for (int32_t p = buf->range_start; p < buf->range_end && p < buf->length; ++p) {
      const UCOD* t = buf->cells[p].text;
      if (!t[0] || !cc_all_letters(ctx, t)) continue;
      bool any_wide = false;
      for (const UCOD* q = t; *q; ++q) any_wide = any_wide || *q >= 256;
      (any_wide ? wide : narrow) = true;
    }
    if (narrow && wide) return 0;
  }
  const bool others = !(s->options & kDecOptNoOwnLexicon) && !l_or_i_language(ctx) && !s->cyrillic_lexicon;
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    if (case_ambiguous(c) || others) add_vote(ctx, buf, c);
  }
  return 0;
}

void case_vote_cell(DecisionContext* ctx, WordBuffer* buf, WordCell* cell) {
  DecisionState* s = ctx->state;
  if ((buf->flags & kWordFlag8) || (s->options & kDecOptNoOwnLexicon) || s->cyrillic_lexicon) return;
  add_vote(ctx, buf, *cell);
}

void case_fix_two_alphabets(DecisionContext* ctx, WordBuffer* buf) {
  int32_t upper = 0, other = 0, definite_upper = 0, definite_lower = 0, digits = 0;
  int32_t first_cell = -1, first_code = -1;
  bool first_upper = false;
  for (int32_t p = 0; p < buf->length; ++p) {
    const UCOD* t = buf->cells[p].text;
    for (int32_t k = 0; t[k]; ++k) {
      const uint16_t f = cls(ctx, t[k]);
      if (f & kCcDigit) ++digits;
      if (!(f & kCcLetter)) continue;
      if (first_cell < 0) {
        first_cell = p;
        first_code = k;
        first_upper = (f & kCcUpper) != 0;
      }
      (f & kCcUpper) ? ++upper : ++other;
      if (!case_twin_counts(ctx, t[k])) {
        if (f & kCcUpper) ++definite_upper;
        if (f & kCcLower) ++definite_lower;
      }
    }
  }
  if (digits > 0 || (definite_upper > 0 && definite_lower > 0)) return;
  if (first_upper) {
    if (other < upper && definite_upper > 0) {
      all_ambiguous(ctx, buf, true);
    } else if (upper < other && definite_upper <= 1) {
      for (int32_t p = first_cell; p < buf->length; ++p) {
        WordCell& c = buf->cells[p];
        if (!case_ambiguous(c)) continue;
        case_text_to_lower(ctx, p == first_cell ? c.text + first_code + 1 : c.text);
      }
    }
  } else if (first_cell >= 0 && upper < other && definite_lower > 0) {
    all_ambiguous(ctx, buf, false);
  }
}

// An accented capital stands above the capitals by its mark. A one-code capital with its
// mark above and no twin, no taller than the capital height plus half the gap from the
// x-height to it, is its small letter with its mark (a grave ù read as Ù stands only a
// little above the capitals; a Cyrillic й read as Й, whose glyph class ties the two) when
// the element offers that letter. The heights carried from the words before serve, else
// the word's own: a word of x-height letters carries none, and its capital would make its
// small neighbours capitals to match. A mark beside the letter (the Greek tonos) adds no
// height and is left alone.
void case_short_accented_to_small(DecisionContext* ctx, WordBuffer* buf) {
  const int32_t tall = buf->kept_tall ? buf->kept_tall : buf->tall_height;
  const int32_t x = buf->kept_x ? buf->kept_x : buf->x_height;
  if (x <= 0 || tall <= x) return;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    const UCOD code = c.text[0];
    if (!code || c.text[1] || !is_upper(ctx, code) || dec_twin(ctx, code) != 0) continue;
    const uint16_t mark = reading_class::kAccented | reading_class::kMarkAbove;
    if ((dec_code_flags(ctx, code) & mark) != mark) continue;
    const UCOD small[2] = {dec_lower(ctx, code), 0};
    if (!small[0] || small[0] == code || !dec_allowed(ctx, small[0])) continue;
    if (2 * (c.box[3] - c.box[1]) >= 3 * tall - x) continue;
    uint8_t* e = element_of(c);
    const int32_t number = e ? el_find_alt_text(ctx, e, small) : 0;
    if (number <= 0) continue;
    c.text[0] = small[0];
    c.reading_index = static_cast<int16_t>(number - 1);
    c.alt_number = static_cast<int16_t>(number);
    wa_reading_class_of_cell(ctx, &c);
  }
}

// A word whose letters are all twins ("-w,", "ox") has no letter of sure case, and its own
// run gives no scale: the first twin's top over a hyphen or comma looks capital-high. Its
// one-code twins without a mark are then read against the heights carried from the words
// before: a box within a quarter of the gap from the x-height is small, one within a
// quarter of it from the capital height a capital.
void case_twins_by_line_heights(DecisionContext* ctx, WordBuffer* buf) {
  const int32_t tall = buf->kept_tall, x = buf->kept_x;
  if (x <= 0 || tall - x < 4) return;
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    for (const UCOD* t = c.text; *t; ++t)
      if (is_letter(ctx, *t) && !case_twin_counts(ctx, *t)) return;
  }
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    const UCOD code = c.text[0];
    if (!code || c.text[1] || !is_letter(ctx, code) || !case_ambiguous(c) || !wa_has_element(c)) continue;
    if (dec_code_flags(ctx, code) & reading_class::kAccented) continue;
    const int32_t h = c.box[3] - c.box[1];
    if (4 * (h - x) <= tall - x)
      to_lower(ctx, c);
    else if (4 * (tall - h) <= tall - x)
      to_upper(ctx, c);
  }
}

namespace {

// The boxes of the word's characters read again, then the refresh step of the re-check:
// class fields, tops, element and group geometry, normalised heights.
void refresh_geometry(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  if (wa_word_refresh_geometry(ctx, buf) < 0) return;
  wchk_refresh_classes(ctx, rec, buf);
}

void initial_capital_mark(DecisionContext* ctx, const PageWordRecord* rec, WordBuffer* buf) {
  if (buf->length <= 0) return;
  if (wjoin_starts_with_toggle(ctx, rec))
    buf->cells[0].cell_flags |= cell_flag::kToggleStart;
  else
    buf->cells[0].cell_flags &= ~cell_flag::kToggleStart;
}

void choose_classes_and_decide(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  case_short_accented_to_small(ctx, buf);
  rec->group_count = static_cast<uint8_t>(case_choose_script(ctx, buf));
  case_word_classes(ctx, buf, rec->group_count);
  int32_t result = 0;
  case_decide_word(ctx, buf, rec->group_count, &result, 0, 0);
  case_twins_by_line_heights(ctx, buf);
}

}  // namespace

int32_t case_rerun_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t reanalyse) {
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    const ElementChoices* ch = wa_has_element(c) ? el_choices_at(ctx, c.element) : nullptr;
    if (ch) std::memcpy(static_cast<void*>(&c.choices), ch, sizeof c.choices);
  }
  initial_capital_mark(ctx, rec, buf);
  if (reanalyse) wa_word_reanalyse(ctx, rec, buf);
  refresh_geometry(ctx, rec, buf);
  choose_classes_and_decide(ctx, rec, buf);
  wchk_degree_after_digits(ctx, rec, buf);
  return case_word_classes(ctx, buf, rec->group_count);
}

void case_rerun_word_plain(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  initial_capital_mark(ctx, rec, buf);
  const bool full = (ctx->state->options & kDecOptLexicon) != 0;
  if (full) refresh_geometry(ctx, rec, buf);
  choose_classes_and_decide(ctx, rec, buf);
  if (full) wchk_degree_after_digits(ctx, rec, buf);
  case_word_classes(ctx, buf, rec->group_count);
}
