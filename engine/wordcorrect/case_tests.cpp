// Geometric case tests that the case step and other passes use without the whole step:
// classes of a reading in a script table, twin forms and twin switches, the four twin
// variants of a pair of neighbouring cells matched against their measured tops and
// bottoms, pair deviations and the geometric cost of each alternative of a cell, twin
// convertibility (also through the variants of an element's codes), whole-word tests, and
// the capital and x-height of a word record measured from its first fitting characters.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/records/result_records.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/variant_readings.h"
#include "engine/wordcorrect/word_analysis.h"

namespace {

constexpr int32_t kCoarseStep = 15;  // 1/128 units of the coarse sign of two positions
constexpr UCOD kDotlessI = 305;

int32_t sign(int32_t v) { return (v > 0) - (v < 0); }

// A code passes the twin-convertibility test by its class and twin.
bool twin_convertible(DecisionContext* ctx, UCOD c) {
  const uint16_t f = wa_code_class(ctx, c);
  if (f == reading_class::kTwinShape) return true;
  // Flags are compared for equality, not tested as bits. Class 0 and these three classes still
  // need an allowed twin, while any other class fails even when a twin exists.
  const bool twin_class = f == 0 || f == reading_class::kBelowLine || f == reading_class::kUpperDescender ||
                          f == reading_class::kDescender;
  return twin_class && case_twin_counts(ctx, c);
}

void copy_reading(UCOD* dst, const UCOD* src) {
  // A null source gives an empty reading, and a long one is cut so that the closing zero still
  // fits; dst needs room for kCellTextSize codes.
  int32_t i = 0;
  for (; src && src[i] && i < kCellTextSize - 1; ++i) dst[i] = src[i];
  dst[i] = 0;
}

// The reading of cell p in variant k (bit 0 the current cell, bit 1 the next one twinned).
void variant_reading(DecisionContext* ctx, const WordCell& c, bool twin, UCOD* dst) {
  // A fixed or kept cell ignores its twin bit, so two of the four variants then hold the same
  // readings.
  const bool keep = (c.cell_flags & cell_flag::kCaseFixed) || (c.reading_class & reading_class::kKeep);
  if (twin && !keep)
    case_text_to_twins(ctx, dst, c.text);
  else
    copy_reading(dst, c.text);
}

// Fills the scratch readings with variant k and gives the sign of its class difference.
int32_t variant_sign(DecisionContext* ctx, WordBuffer* buf, int32_t k, int32_t kind, int32_t script, int32_t* diff) {
  return case_pair_variant_classes(ctx, buf, k, kind, script, diff);
}

// Copies the scratch readings of variant k into the current cell and the next and gives
// both their expected classes from them.
void apply_variant(DecisionContext* ctx, WordBuffer* buf, int32_t k, int32_t script) {
  int32_t d = 0;
  // The scratch buffers still hold the last variant that a caller's loop tried, so the chosen one
  // is built again here. The class difference is not needed.
  case_pair_variant_classes(ctx, buf, k, 0, script, &d);
  const UCOD* scratch[2] = {buf->scratch_a, buf->scratch_b};
  for (int32_t j = 0; j < 2; ++j) {
    WordCell& c = buf->cells[buf->position + j];
    copy_reading(c.text, scratch[j]);
    // Classes are taken per cell from the new text, without the one-step levelling that
    // case_pair_variant_classes applies to a pair in the same case.
    case_set_cell_classes(c, case_text_class(ctx, c.text, 0, script), case_text_class(ctx, c.text, 1, script));
  }
}

}  // namespace

int32_t case_twin_counts(const DecisionContext* ctx, UCOD code) {
  const UCOD t = dec_twin(ctx, code);
  return t != 0 && dec_allowed(ctx, t) ? 1 : 0;
}

// Kind 0 asks for the top class and any other kind for the bottom class. A script from 0 up to
// size_group_count - 1 reads that group's table; a script outside this range falls back to the
// general pair classes.
int32_t case_code_class(const DecisionContext* ctx, UCOD code, int32_t kind, int32_t script) {
  const DecisionState* s = ctx->state;
  const int32_t n = s->size_group_count;
  if (script >= 0 && script < n && s->size_tables[0].ptr) {
    if (!dec_code_ok(code)) return 255;
    const auto* t = static_cast<const uint8_t*>(s->size_tables[0].ptr) + script * kDecSizeGroup;
    // A group takes kDecSizeGroup bytes, with the top row first and the bottom row kDecSizeRow
    // bytes later, both indexed by the code. That is why the code is checked before the lookup.
    return t[(kind == 0 ? 0 : kDecSizeRow) + code];
  }
  return kind == 0 ? dec_pair_class_a(ctx, code) : dec_pair_class_b(ctx, code);
}

// The smallest class among the codes stands for the whole reading: classes 5 and 3 give 3. An
// empty or null reading keeps the start value 255, and a kind other than 0 or 1 gives 0.
int32_t case_text_class(const DecisionContext* ctx, const UCOD* reading, int32_t kind, int32_t script) {
  if (kind != 0 && kind != 1) return 0;
  int32_t m = 255;
  for (; reading && *reading; ++reading) m = std::min(m, case_code_class(ctx, *reading, kind, script));
  return m;
}

// The twin form is built in a local buffer, so the caller's reading stays as it is. Codes without
// an allowed twin take part unchanged.
int32_t case_text_min_top(const DecisionContext* ctx, const UCOD* reading, int32_t script) {
  UCOD twin[kCellTextSize];
  case_text_to_twins(ctx, twin, reading);
  return case_text_class(ctx, twin, 0, script);
}

int32_t case_text_min_bottom(const DecisionContext* ctx, const UCOD* reading, int32_t script) {
  UCOD twin[kCellTextSize];
  case_text_to_twins(ctx, twin, reading);
  return case_text_class(ctx, twin, 1, script);
}

// Position i is read before it is written, so the length is kept up to the buffer limit and codes
// without an allowed twin pass through.
void case_text_to_twins(const DecisionContext* ctx, UCOD* dst, const UCOD* reading) {
  int32_t i = 0;
  for (; reading && reading[i] && i < kCellTextSize - 1; ++i)
    dst[i] = case_twin_counts(ctx, reading[i]) ? dec_twin(ctx, reading[i]) : reading[i];
  dst[i] = 0;
}

void case_swap_to_twin(DecisionContext* ctx, WordCell* cell) {
  UCOD twin[kCellTextSize];
  case_text_to_twins(ctx, twin, cell->text);
  copy_reading(cell->text, twin);
  // The reading class depends on the text, so it has to be taken again after the swap.
  wa_reading_class_of_cell(ctx, cell);
}

// Two empty readings count as equal, but an empty one against a filled one, or a null, does not.
int32_t case_same_bottoms(DecisionContext* ctx, const UCOD* a, const UCOD* b, int32_t script) {
  if (!a || !b || !a[0] || !b[0]) return a && b && !a[0] && !b[0] ? 1 : 0;
  // The first code of both readings is lowered before the test, so either case of the three listed
  // codes refuses the match before any class is compared.
  for (const UCOD* r : {a, b}) {
    const UCOD l = dec_lower(ctx, r[0]);
    if (l == 1076 || l == 1081 || l == 1094) return 0;
  }
  // Codes are compared position by position, and what the longer reading has left is held against
  // the first code of the other. With lengths 3 and 1, a[1] and a[2] are both compared with b[0].
  int32_t i = 0;
  for (; a[i] && b[i]; ++i)
    if (case_code_class(ctx, a[i], 1, script) != case_code_class(ctx, b[i], 1, script)) return 0;
  for (int32_t j = i; a[j]; ++j)
    if (case_code_class(ctx, a[j], 1, script) != case_code_class(ctx, b[0], 1, script)) return 0;
  for (int32_t j = i; b[j]; ++j)
    if (case_code_class(ctx, b[j], 1, script) != case_code_class(ctx, a[0], 1, script)) return 0;
  return 1;
}

// Integer division drops the remainder towards zero, so differences from -14 to 14 count as level,
// 15 gives 1 and -20 gives -1.
int32_t case_coarse_sign(int32_t a, int32_t b) { return sign((a - b) / kCoarseStep); }

// The caller must make sure that a cell follows the current one, as no bounds are checked here.
// The variant's readings stay in scratch_a and scratch_b after the call.
int32_t case_pair_variant_classes(DecisionContext* ctx, WordBuffer* buf, int32_t variant, int32_t kind,
                                  int32_t script, int32_t* diff) {
  const int32_t i = buf->position;
  variant_reading(ctx, buf->cells[i], (variant & 1) != 0, buf->scratch_a);
  variant_reading(ctx, buf->cells[i + 1], (variant & 2) != 0, buf->scratch_b);
  const int32_t c = case_text_class(ctx, buf->scratch_a, kind, script);
  int32_t d = case_text_class(ctx, buf->scratch_b, kind, script);
  const bool same_case = (cc_all_lower(ctx, buf->scratch_a) && cc_all_lower(ctx, buf->scratch_b)) ||
                         (cc_all_upper(ctx, buf->scratch_a) && cc_all_upper(ctx, buf->scratch_b));
  // Neighbours in the same case whose classes are one step apart are treated as level: classes 4
  // and 5 give difference 0. In a pair of mixed case the same classes keep their difference of -1.
  if (same_case && std::abs(c - d) == 1) d = c;
  if (diff) *diff = c - d;
  return sign(c - d);
}

// Looks for a twin variant whose expected top and bottom signs agree with the measured ones. On 1
// the chosen readings are written into both cells; on 0 the cells are unchanged, though count may
// already be above zero.
int32_t case_pair_variant(DecisionContext* ctx, WordBuffer* buf, int32_t script, int32_t evidence, int32_t* count,
                          int32_t* memory) {
  *count = 0;
  const int32_t i = buf->position;
  if (i < 0 || i + 1 >= buf->length) return 0;
  const WordCell &a = buf->cells[i], &b = buf->cells[i + 1];
  if (!case_ambiguous(a) && !case_ambiguous(b)) return 0;
  const int32_t c = case_coarse_sign(a.top, b.top), d = case_coarse_sign(a.bottom_gap, b.bottom_gap);
  // A pair that is level at top and bottom tells nothing about case, so it is tried just when the
  // caller has other evidence.
  if (c == 0 && d == 0 && evidence == 0) return 0;
  // This index lies one past the last size group, which makes case_code_class use the general pair
  // classes.
  const int32_t own = ctx->state->size_group_count;
  int32_t& v = *memory;
  int32_t first = -1, best = -1, best_distance = 0, accepted = 0;
  bool stopped = false;
  for (int32_t k = 0; k < 4; ++k) {
    int32_t t = 0, unused = 0;
    if (v != -1) v = variant_sign(ctx, buf, k, 1, own, &unused);
    const int32_t h = variant_sign(ctx, buf, k, 1, script, &unused);
    const int32_t l = variant_sign(ctx, buf, k, 0, script, &t);
    // Normally both signs must match. With v at 0 the bottoms may be one step apart as long as the
    // tops agree: measured 1 against expected 0 passes, 1 against -1 does not.
    const bool ok = (c == l && d == h) || (v != -1 && v == 0 && c == l && std::abs(d - h) < 2);
    if (!ok) continue;
    // The measured difference must already be stored in the cell, as case_measured_diffs_at does.
    // On equal distances the lower variant number stays.
    const int32_t distance = std::abs(a.case_diffs[kMeasTop] - t);
    if (best < 0 || distance < best_distance) {
      best = k;
      best_distance = distance;
    }
    if (first < 0) first = k;
    ++accepted;
    ++*count;
    // Without evidence a second fitting variant is enough to show that the geometry does not
    // single one out, so the search ends.
    if (evidence == 0 && accepted == 2) {
      stopped = true;
      break;
    }
  }
  if (accepted == 0) return 0;
  // At least one cell is ambiguous by now, so equal answers mean that both are, and the pair stays
  // undecided. With one ambiguous cell the first fitting variant is taken.
  if (stopped && case_ambiguous(a) == case_ambiguous(b)) return 0;
  int32_t chosen = first;
  if (v != -1) {
    // Distance decides just when all four variants fit, which needs evidence, since without it the
    // loop stops at two. Otherwise the lowest fitting number wins.
    chosen = accepted == 4 ? best : first;
    int32_t unused = 0;
    // The loop left v at the last variant tried, so it is taken again for the chosen one before
    // the caller gets it back.
    v = variant_sign(ctx, buf, chosen, 1, own, &unused);
  }
  apply_variant(ctx, buf, chosen, script);
  return 1;
}

// Unlike case_pair_variant this demands no matching signs: the variant with the smallest summed
// top and bottom deviation is applied, however large that is. When 0 is returned, tie is not
// written.
int32_t case_pair_variant_by_distance(DecisionContext* ctx, WordBuffer* buf, int32_t script, int32_t* tie) {
  const int32_t i = buf->position;
  if (i < 0 || i + 1 >= buf->length) return 0;
  const WordCell& a = buf->cells[i];
  if (!case_ambiguous(a) && !case_ambiguous(buf->cells[i + 1])) return 0;
  int32_t best = 0, best_cost = 0, equal = 0;
  for (int32_t k = 0; k < 4; ++k) {
    int32_t top = 0, bottom = 0;
    variant_sign(ctx, buf, k, 1, script, &bottom);
    variant_sign(ctx, buf, k, 0, script, &top);
    const int32_t cost = std::abs(a.case_diffs[kMeasBottom] - bottom) + std::abs(a.case_diffs[kMeasTop] - top);
    if (k == 0 || cost < best_cost) {
      best = k;
      best_cost = cost;
      equal = 1;
    } else if (cost == best_cost) {
      // The lower variant number is kept on equal cost. A cell that keeps its reading makes two
      // variants identical, so that is reported as a tie too.
      ++equal;
    }
  }
  *tie = equal > 1 ? 1 : 0;
  apply_variant(ctx, buf, best, script);
  return 1;
}

// Stores the differences in the left cell of the pair. A result of 0 can mean level bottoms or no
// next cell, and in the second case the stored values stay as they were.
int32_t case_measured_diffs_at(DecisionContext* ctx, WordBuffer* buf) {
  const int32_t i = buf->position;
  if (i < 0 || i + 1 >= buf->length) return 0;
  const int32_t unit = dec_param_a(ctx, kDecParamMeasureUnit);
  WordCell &a = buf->cells[i], &b = buf->cells[i + 1];
  // The unit must not be zero. Division truncates, so tops 40 and 10 with a unit of 16 give 1.
  a.case_diffs[kMeasTop] = static_cast<int16_t>((a.top - b.top) / unit);
  a.case_diffs[kMeasBottom] = static_cast<int16_t>((a.bottom_gap - b.bottom_gap) / unit);
  return a.case_diffs[kMeasBottom];
}

int32_t case_bottom_like_a(DecisionContext* ctx, const PageWordRecord* rec, const WordCell* cell) {
  const int32_t s = rec->group_count;
  return case_text_class(ctx, cell->text, 1, s) == case_code_class(ctx, 'a', 1, s) ? 1 : 0;
}

// Each code has to share the top class of 'A', so one differing code fails the reading, whereas
// case_bottom_like_a looks at the smallest class alone.
int32_t case_top_like_cap_a(DecisionContext* ctx, const PageWordRecord* rec, const WordCell* cell) {
  const int32_t s = rec->group_count, a = case_code_class(ctx, 'A', 0, s);
  if (!cell->text[0]) return 0;
  for (const UCOD* p = cell->text; *p; ++p)
    if (case_code_class(ctx, *p, 0, s) != a) return 0;
  return 1;
}

int32_t case_not_below_a(DecisionContext* ctx, const PageWordRecord* rec, const UCOD* reading) {
  const int32_t s = rec->group_count;
  // Comparing the smallest class covers the whole reading: if it reaches that of 'a', the other
  // codes do as well. An empty reading enters as 255.
  return case_text_class(ctx, reading, 1, s) >= case_code_class(ctx, 'a', 1, s) ? 1 : 0;
}

// The differences of a pair are kept in its left cell, here the current one. Measured 2 and 0
// against expected 1 and -1 give 2; -1 means no next cell.
int32_t case_next_pair_deviation(const WordBuffer* buf) {
  if (buf->next_cell == kNoCell) return -1;
  const int16_t* d = buf->cells[buf->position].case_diffs;
  return std::abs(d[kMeasTop] - d[kExpTop]) + std::abs(d[kMeasBottom] - d[kExpBottom]);
}

// The left cell of this pair is the previous one, so its differences are read instead of the
// current cell's.
int32_t case_prev_pair_deviation(const WordBuffer* buf) {
  if (buf->prev_cell == kNoCell) return -1;
  const int16_t* d = buf->cells[buf->prev_cell].case_diffs;
  const int32_t top = std::abs(d[kMeasTop] - d[kExpTop]);
  const int32_t bottom = std::abs(d[kMeasBottom] - d[kExpBottom]);
  // A deviation smaller than both the measured and the expected size is forgiven: 5 against 4
  // costs 0, while 1 against 0 costs 1. The test for the next pair makes no such allowance.
  const bool top_small = top < std::abs(d[kMeasTop]) && top < std::abs(d[kExpTop]);
  const bool bottom_small = bottom < std::abs(d[kMeasBottom]) && bottom < std::abs(d[kExpBottom]);
  return (top_small ? 0 : top) + (bottom_small ? 0 : bottom);
}

namespace {

// Costs of every alternative of the current cell against one neighbour pair.
int32_t alt_costs(DecisionContext* ctx, const PageWordRecord* rec, WordBuffer* buf, CaseAltCost* entries, bool next) {
  // The neighbours must be found first, because the pair choice and both deviation functions rely
  // on next_cell and prev_cell.
  wa_cell_neighbours(buf);
  const int16_t other = next ? buf->next_cell : buf->prev_cell;
  if (other == kNoCell) return -1;
  const int32_t p = buf->position;
  WordCell& cell = buf->cells[p];
  uint8_t* e = el_get(cell.element);
  if (!e) return -1;
  // Alternatives are tried in the cell itself, so its text is saved. Classes and expected
  // differences are worked out again from that text at the end instead of being saved. The entries
  // array needs room for el_alt_count items.
  UCOD saved[kCellTextSize];
  copy_reading(saved, cell.text);
  const int32_t pair = next ? p : other;
  const int32_t n = el_alt_count(e);
  for (int32_t i = 0; i < n; ++i) {
    copy_reading(cell.text, el_alt_text_clamped(ctx, e, i));
    case_cell_classes(ctx, buf, rec->group_count, 0);
    case_pair_expected(ctx, buf, pair);
    // The deviation functions find their cell through position or prev_cell, so position is set
    // back to the current cell before they run.
    buf->position = static_cast<int16_t>(p);
    entries[i].cost = next ? case_next_pair_deviation(buf) : case_prev_pair_deviation(buf);
    entries[i].alt_index = static_cast<int16_t>(i);
    entries[i].spare[0] = entries[i].spare[1] = 0;
  }
  // The cell's own reading and classes come back.
  copy_reading(cell.text, saved);
  case_cell_classes(ctx, buf, rec->group_count, 0);
  case_pair_expected(ctx, buf, pair);
  buf->position = static_cast<int16_t>(p);
  return n;
}

}  // namespace

int32_t case_alt_costs_next(DecisionContext* ctx, const PageWordRecord* rec, WordBuffer* buf, CaseAltCost* entries) {
  return alt_costs(ctx, rec, buf, entries, true);
}

int32_t case_alt_costs_prev(DecisionContext* ctx, const PageWordRecord* rec, WordBuffer* buf, CaseAltCost* entries) {
  return alt_costs(ctx, rec, buf, entries, false);
}

// One code that cannot be converted fails the reading; an empty reading passes.
int32_t case_all_twin_convertible(DecisionContext* ctx, const UCOD* reading) {
  for (int32_t i = ustr_len(reading) - 1; i >= 0; --i)
    if (!twin_convertible(ctx, reading[i])) return 0;
  return 1;
}

int32_t case_all_convertible_or_variant(DecisionContext* ctx, const WordCell* cell) {
  for (int32_t i = ustr_len(cell->text) - 1; i >= 0; --i)
    if (!twin_convertible(ctx, cell->text[i]) && !case_variant_has_twin(ctx, cell, i)) return 0;
  return 1;
}

// Position k of the cell's text is looked up at the same position of the element's current
// alternative, so an alternative shorter than k + 1 codes gives 0. A '0' in the cell is refused at
// once.
int32_t case_variant_has_twin(DecisionContext* ctx, const WordCell* cell, int32_t k) {
  if (k < 0 || k >= kCellTextSize || cell->text[k] == '0' || !wa_has_element(*cell)) return 0;
  const uint8_t* e = el_get(cell->element);
  const UCOD* t = e ? el_cur_alt_text(ctx, e) : nullptr;
  if (ustr_len(t) < k + 1) return 0;
  UCOD v[kVariantMax];
  const int32_t n = alt_code_variants(ctx, t[k], v, false);
  // The dotless i counts even if the twin test would refuse it; other variants need an allowed
  // twin.
  for (int32_t i = 0; i < n; ++i)
    if (v[i] == kDotlessI || case_twin_counts(ctx, v[i])) return 1;
  return 0;
}

// Cells that are not all letters are passed over, but at least one letter cell must remain and
// none may contain anything but capitals. A word of fewer than two cells gives 0.
int32_t case_word_all_caps(DecisionContext* ctx, WordBuffer* buf) {
  if (buf->length < 2) return 0;
  bool any = false;
  for (int32_t p = 0; p < buf->length; ++p) {
    const UCOD* t = buf->cells[p].text;
    if (!cc_all_letters(ctx, t)) continue;
    if (!cc_all_upper(ctx, t)) return 0;
    any = true;
  }
  return any ? 1 : 0;
}

int32_t case_word_all_ambiguous(DecisionContext*, WordBuffer* buf) {
  // A word of one cell or none passes without a look at the cell.
  if (buf->length <= 1) return 1;
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    if (!case_ambiguous(c) || case_evident(c) || (c.cell_flags & cell_flag::kCaseFixed)) return 0;
  }
  return 1;
}

namespace {

bool within_one(int32_t a, int32_t b) { return std::abs(a - b) <= 1; }

// The reading must lie within one class of 'a' at both top and bottom. The strict form also
// refuses a reading that starts with a twin-shaped code.
bool x_like(DecisionContext* ctx, const UCOD* t, int32_t s, bool strict) {
  if (strict && wa_code_class(ctx, t[0]) == reading_class::kTwinShape) return false;
  return within_one(case_text_class(ctx, t, 1, s), case_code_class(ctx, 'a', 1, s)) &&
         within_one(case_text_class(ctx, t, 0, s), case_code_class(ctx, 'a', 0, s));
}

bool capital_like(DecisionContext* ctx, const UCOD* t, int32_t s, bool strict) {
  if (strict && wa_code_class(ctx, t[0]) == reading_class::kTwinShape) return false;
  if (!within_one(case_text_class(ctx, t, 1, s), case_code_class(ctx, 'A', 1, s))) return false;
  const int32_t top = case_text_class(ctx, t, 0, s), a = case_code_class(ctx, 'A', 0, s);
  // The strict form sets no lower limit on the top class: if 'A' has class 3, it takes 0 to 4 and
  // the loose form 2 to 4.
  return within_one(top, a) || (strict && top < a - 1);
}

bool skipped(const UCOD* t, int32_t mode) {
  static const UCOD kZero[] = {'0', 0}, kZeros[] = {'0', '0', 0};
  // Readings of one or two zeros are skipped in either mode; the single codes listed below are
  // skipped in mode 1 alone.
  if (!ustr_differ(t, kZero) || !ustr_differ(t, kZeros)) return true;
  if (mode != 1 || !t[0] || t[1]) return false;
  return t[0] == 'p' || t[0] == 'y' || t[0] == 1088 || t[0] == 1090 || t[0] == 1118;
}

// Walks the record's characters and measures one for the x-height and one for the capital height.
// One of the two is enough for success. A failed read gives 0, although out may already be partly
// filled.
int32_t reference_heights(DecisionContext* ctx, const PageWordRecord* rec, int32_t mode, HeightVote* out, bool full) {
  EngineInstance* ins = wa_engine(ctx);
  const int32_t s = rec->group_count;
  bool have_x = false, have_cap = false, failed = false, done = false, first = true;
  UCOD text[kCharTextSize] = {};
  wa_record_items(ctx, rec, [&](uint16_t w) {
    // The callback cannot end the walk, so these flags turn the remaining calls into empty ones.
    if (failed || done || !wa_is_char(w)) return;
    const bool is_first = first;
    first = false;
    int16_t value = 0;
    if (res_char_text_value(ins, static_cast<int16_t>(w), text, &value) < 0) {
      failed = true;
      return;
    }
    if (skipped(text, full ? mode : 0)) return;
    const bool cap = capital_like(ctx, text, s, full);
    // In the full form a later capital replaces an earlier one until both heights are known. After
    // two capital-like characters and then one that is x-like alone, the capital height is that of
    // the second.
    if (full && cap && !is_first) have_cap = false;
    int16_t box[4] = {};
    bool as_x = false;
    // The x-height is tried first, so a character that fits both tests fills it while it is still
    // open.
    if (!have_x && x_like(ctx, text, s, full))
      as_x = true;
    else if (!(!have_cap && cap))
      return;
    if (res_char_box(ins, static_cast<int16_t>(w), box) < 0) {
      failed = true;
      return;
    }
    if (as_x) {
      out->x_height = box[3] - box[1];
      if (full) out->x_top = box[1];
      have_x = true;
    } else {
      out->cap_height = box[3] - box[1];
      if (full) out->cap_top = box[1];
      have_cap = true;
    }
    out->bottom_y = box[3];
    if (have_x && have_cap) done = true;
  });
  if (failed || !(have_x || have_cap)) return 0;
  // The buffer holds the last reading fetched. Once both heights are known nothing more is
  // fetched, so it is then the reading that completed them.
  copy_reading(out->reading, text);
  return 1;
}

}  // namespace

int32_t case_reference_heights(DecisionContext* ctx, const PageWordRecord* rec, int32_t mode, HeightVote* out) {
  return reference_heights(ctx, rec, mode, out, true);
}

int32_t case_reference_heights_b(DecisionContext* ctx, const PageWordRecord* rec, int32_t, HeightVote* out) {
  // Mode is ignored here: the loose tests apply, an earlier capital is not replaced, and the x_top
  // and cap_top fields are left alone.
  return reference_heights(ctx, rec, 0, out, false);
}

namespace {

constexpr int32_t kTallSamples = 3;      // of each kind before the search stops widening
constexpr int32_t kTallRecordLimit = 64; // records looked at around the word at most

bool flat_capital(UCOD c) {
  static const char kCaps[] = "BDEFHKLMNPRTXZ";
  // The range check keeps the cast from folding a larger code onto a letter, as 322 would become
  // 'B'. The zero check is needed because strchr also finds the closing zero.
  return c < 128 && c && std::strchr(kCaps, static_cast<char>(c)) != nullptr;
}
bool ascender(UCOD c) { return c == 'b' || c == 'd' || c == 'h' || c == 'k'; }
bool x_height_letter(UCOD c) {
  static const char kSmall[] = "acemnorsuvwxz";
  return c < 128 && c && std::strchr(kSmall, static_cast<char>(c)) != nullptr;
}

// Reorders the vector. An even count takes the lower middle value, so 20, 22, 24 and 30 give 22,
// and no samples give 0.
int32_t median(std::vector<int32_t>& v) {
  if (v.empty()) return 0;
  std::nth_element(v.begin(), v.begin() + (v.size() - 1) / 2, v.end());
  return v[(v.size() - 1) / 2];
}

// Adds the heights of the record's one-code capitals and ascenders; false on a failure.
// With an x-height x, only a record whose own x-height letters stand within a pixel or a
// sixteenth of x counts: a heading of another size around the word tells nothing.
bool tall_samples(DecisionContext* ctx, const PageWordRecord* rec, int32_t x, std::vector<int32_t>* caps,
                  std::vector<int32_t>* ascs) {
  EngineInstance* ins = wa_engine(ctx);
  bool failed = false;
  // Samples are gathered locally and handed on at the end, so a failed or refused record adds
  // nothing to the caller's lists.
  std::vector<int32_t> c, a, xs;
  wa_record_items(ctx, rec, [&](uint16_t w) {
    if (failed || !wa_is_char(w)) return;
    UCOD text[kCharTextSize] = {};
    int16_t value = 0, box[4] = {};
    if (res_char_text_value(ins, static_cast<int16_t>(w), text, &value) < 0) {
      failed = true;
      return;
    }
    if (!text[0] || text[1]) return;
    const bool small = x_height_letter(text[0]);
    if (!(flat_capital(text[0]) || ascender(text[0]) || small)) return;
    if (res_char_box(ins, static_cast<int16_t>(w), box) < 0) {
      failed = true;
      return;
    }
    const int32_t h = box[3] - box[1];
    if (h > 0) (small ? xs : flat_capital(text[0]) ? c : a).push_back(h);
  });
  if (failed) return false;
  if (x > 0) {
    // Without x-height letters the size cannot be compared, so the record is passed over. That
    // still returns true, since false would end the whole search.
    if (xs.empty()) return true;
    const int32_t d = median(xs) - x;
    // For x = 40 the tolerance is 2, so medians from 38 to 42 count; below 32 it is one pixel.
    if (std::abs(d) > std::max<int32_t>(1, x / 16)) return true;
  }
  caps->insert(caps->end(), c.begin(), c.end());
  ascs->insert(ascs->end(), a.begin(), a.end());
  return true;
}

}  // namespace

// Both heights are cleared first, so a null record or a failed read at any point of the search
// leaves them at 0, even if samples were already found.
void case_tall_heights(DecisionContext* ctx, const PageWordRecord* rec, int32_t x, TallHeights* out) {
  out->capital = out->ascender = 0;
  if (!rec) return;
  std::vector<int32_t> caps, ascs;
  const auto enough = [&] {
    return static_cast<int32_t>(caps.size()) >= kTallSamples && static_cast<int32_t>(ascs.size()) >= kTallSamples;
  };
  // The page's record array; a record outside it (a sub-word part) is measured alone.
  const auto* base = static_cast<const PageWordRecord*>(ctx->state->words.ptr);
  const PageWordRecord* end = base ? base + ctx->state->word_count : nullptr;
  // Clearing both pointers makes can_step refuse either direction, which also avoids stepping from
  // a pointer outside the array.
  if (base && !(rec >= base && rec < end)) base = end = nullptr;
  // Reach 0 keeps to the record's line, 1 to its zone, 2 to the page.
  const auto can_step = [&](const PageWordRecord* r, bool left, int32_t reach) {
    if (!base || (left ? r == base : r + 1 == end)) return false;
    if (reach == 2) return true;
    // The flags tested are those of the record at the present edge, which tell whether a step
    // beyond it would leave its zone or line.
    if (r->flags_a & (left ? word_a::kZoneFirst : word_a::kZoneLast)) return false;
    return reach == 1 || !(r->flags_a & (left ? word_a::kLineStart : word_a::kLineEnd));
  };
  const PageWordRecord* lo = rec;
  const PageWordRecord* hi = rec;
  if (!tall_samples(ctx, rec, x, &caps, &ascs)) return;
  int32_t looked = 1;
  // At reach 0 the sample count is not asked, so the line is used as far as the record limit
  // allows. Wider reaches run just while capitals or ascenders are still short of kTallSamples.
  // The edges lo and hi carry over, so no record is measured twice.
  for (int32_t reach = 0; reach < 3 && !(reach > 0 && enough()); ++reach) {
    while (looked < kTallRecordLimit && !(reach > 0 && enough())) {
      const bool left = can_step(lo, true, reach), right = can_step(hi, false, reach);
      if (!left && !right) break;
      // The edge moves before the record is measured, so the new neighbour is read and not the old
      // edge again.
      if (left && (++looked, !tall_samples(ctx, --lo, x, &caps, &ascs))) return;
      if (right && (++looked, !tall_samples(ctx, ++hi, x, &caps, &ascs))) return;
    }
  }
  out->capital = median(caps);
  out->ascender = median(ascs);
}

// Chooses between the two strokes by comparing h with the typical heights nearby. With capitals at
// 30 and ascenders at 34, a height of 35 gives 'l', 29 gives 'I', and 32 gives 0 for undecided.
UCOD case_stroke_by_height(DecisionContext* ctx, const PageWordRecord* rec, int32_t h, int32_t x) {
  TallHeights t{};
  case_tall_heights(ctx, rec, x, &t);
  // Ascenders must stand taller than capitals for the heights to tell the strokes apart. This also
  // covers missing ascender samples, whose median is 0.
  if (h <= 0 || t.capital == 0 || t.ascender <= t.capital) return 0;
  if (h >= t.ascender) return 'l';
  if (h <= t.capital) return 'I';
  return 0;
}
