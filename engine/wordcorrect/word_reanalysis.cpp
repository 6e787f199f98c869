// Word analysis after a word's readings changed and while learning: the size check of a
// reading's twin codes against its other codes (size class = top class, from the record's
// classifier group or the decision data's own pair classes; a reading without twin codes
// has nothing to check and does not pass, so the word build keeps its measured height), the re-analysis of a built
// word (geometry, height statistics and marks, ambiguity classes again), the geometry
// variant the word rules use, the reload of a word whose characters were rewritten, and
// the pre-check, re-typing and refresh of a word's cells for interactive learning.
#include "engine/records/result_records.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/wordcorrect/ambiguity.h"
#include "engine/wordcorrect/word_analysis.h"
#include "engine/wordcorrect/word_recheck.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

constexpr uint32_t kEvidenceRefsLowByte = 63;  // flags B low byte above this: evidence references
constexpr uint32_t kAmbiguityFailed = 0x8000;
constexpr uint32_t kChoiceStroke = 0x40000;    // reading flag: the reading holds a stroke code
constexpr uint32_t kLearnChecked = 0x10, kLearnSettled = 0x20, kLearnForm = 0x400, kLearnUnsettled = 0x800000;
constexpr uint32_t kCellLearnAsk = 0x40;

// A twin code: it has a twin and its class (accent cleared) is the twin shape.
bool twin_code(DecisionContext* ctx, UCOD c) {
  const uint16_t f = static_cast<uint16_t>(dec_code_flags(ctx, c) & ~reading_class::kAccented);
  return dec_twin(ctx, c) != 0 && case_is_latin_or_cyrillic(c) && f == reading_class::kTwinShape;
}

// Size class of a code: its top class in the classifier group's table (H row) when the
// group is not the decision data's own, else the low nibble of its pair class A.
int32_t size_class(DecisionContext* ctx, UCOD c, int32_t group) {
  const DecisionState* s = ctx->state;
  if (group >= 0 && group < s->size_group_count && s->size_tables[1].ptr && dec_code_ok(c))
    return static_cast<const uint8_t*>(s->size_tables[1].ptr)[group * kDecSizeGroup + c];
  return dec_pair_class_a(ctx, c);
}

int32_t twin_size_check(DecisionContext* ctx, const UCOD* reading, int32_t group, bool same_without_twins) {
  if (!reading || !*reading) return 1;
  int32_t n = 0, twins = 0, first_twin = -1;
  for (const UCOD* t = reading; *t; ++t, ++n) {
    if (dec_pair_test_flag(ctx, *t)) return 0;
    if (twin_code(ctx, *t)) {
      ++twins;
      if (first_twin < 0) first_twin = n;
    }
  }
  if (twins > 0 && twins < n) {
    const int32_t ref = size_class(ctx, reading[first_twin], group);
    for (const UCOD* t = reading; *t; ++t)
      if (!twin_code(ctx, *t) && size_class(ctx, *t, group) < ref - 1) return 0;
  } else if (twins == 0) {
    if (!same_without_twins) return 0;
    const int32_t ref = size_class(ctx, reading[0], group);
    for (const UCOD* t = reading + 1; *t; ++t)
      if (size_class(ctx, *t, group) != ref) return 0;
  }
  return 1;
}

// Re-types a cell for learning; true when the cell counts as fixed.
bool learn_type(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec, WordCell& c, uint8_t* e) {
  switch (el_kind(e)) {
    case 3: case 16: case 30: case 31: case 34:
      wa_set_cell_type(c, cell_type::kDecided);
      return false;
    case 5: case 33:
      c.kind_bits |= kind_bit::kFixedKind;
      wa_set_cell_type(c, cell_type::kFixed);
      return true;
    case 6: case 32:
      c.kind_bits |= kind_bit::kFixedKind;
      rec->flags_a &= ~kLearnSettled;
      wa_set_cell_type(c, cc_all_digits(ctx, c.text) ? cell_type::kUndecided2 : cell_type::kUndecided1);
      return true;
    case 4: case 10: case 131:
      rec->flags_a &= ~kLearnSettled;
      wa_set_cell_type(c, cc_all_digits(ctx, c.text) ? cell_type::kUndecided2 : cell_type::kUndecided1);
      return false;
    case 64: case 129: case 130:
      rec->flags_a |= kLearnUnsettled;
      c.cell_flags |= kCellLearnAsk;
      buf->flags |= buffer_flag::kUnsettledKind;
      rec->flags_a &= ~kLearnChecked;
      wa_type_by_variants(ctx, c, rec, e, cell_type::kAnew1, cell_type::kAnew2);
      return false;
    case 2: case 11: case 12:
      rec->flags_a &= ~kLearnChecked;
      wa_type_by_variants(ctx, c, rec, e, cell_type::kAnew1, cell_type::kAnew2);
      return false;
    default:
      return false;
  }
}

// Element geometry, gaps, left positions and top offsets of every cell (the learning refresh).
void learn_geometry(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
    if (!e) continue;
    wa_element_geometry(ctx, c, rec, e);
    const int32_t g = p > 0 ? c.box[0] - buf->cells[p - 1].box[2] : 0;
    c.gap = g > 0 ? g : 0;
  }
  wa_left_positions(buf);
  wa_top_offsets(buf);
}

// Clears a cell's learning marks and reads its box again; -1 when the box cannot be read.
int32_t learn_clear(DecisionContext* ctx, WordCell& c) {
  c.cell_flags &= ~kCellLearnAsk;
  c.left = 0;
  c.kind_bits &= ~kind_bit::kFixedKind;
  return res_char_box(wa_engine(ctx), static_cast<int16_t>(c.char_record), c.box) < 0 ? -1 : 0;
}

}  // namespace

int32_t wa_twin_size_check(DecisionContext* ctx, const PageWordRecord* rec, const UCOD* reading) {
  return twin_size_check(ctx, reading, rec ? rec->group_count : ctx->state->size_group_count, false);
}

int32_t wa_twin_size_check_b(DecisionContext* ctx, const UCOD* reading, int32_t group) {
  return twin_size_check(ctx, reading, group, true);
}

int32_t wa_word_reanalyse(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  buf->tall_count = buf->tall_mean = buf->x_count = buf->x_mean = 0;
  buf->mean_height = buf->height_count = 0;
  buf->height_scale = 64;
  const int16_t saved = buf->position;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    c.mark_word &= ~(mark_word::kStrokeVote | mark_word::kFirstCellVote | mark_word::kEvidence);
    uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
    if (!e) continue;
    const int32_t i = c.reading_index >= 0 && c.reading_index < kElAlts ? c.reading_index : 0;
    if (c.choices.readings[i].flags & kChoiceStroke) {
      c.mark_word |= mark_word::kStrokeCode;
      buf->flags |= buffer_flag::kStrokeCode;
    } else {
      c.mark_word &= ~mark_word::kStrokeCode;
    }
    buf->position = static_cast<int16_t>(p);
    c.reading_class = wa_cell_class(ctx, buf, e, 1);
  }
  buf->position = saved;
  buf->run_start = 0;
  wchk_refresh_tops(ctx, rec, buf);
  wa_height_stats(ctx, buf);
  wa_normalise_heights(buf);
  wh_height_marks(ctx, buf, rec);
  buf->end_marker = -1;
  if (ctx->state->options & kDecOpt0020) {
    if ((rec->flags_b & 0xFF) > kEvidenceRefsLowByte) wa_evidence_refs(ctx, buf);
    const int32_t r = amb_word_pass(ctx, rec, buf, &buf->tall_count, 0);
    if (r < 0 || (r & kAmbiguityFailed)) return -1;
  }
  wa_word_text(buf);
  return 0;
}

void wa_cell_geometry_b(DecisionContext* ctx, WordBuffer* buf, uint8_t* e, PageWordRecord*) {
  WordCell& c = wa_cur(buf);
  if (!wa_element_sizes(ctx, c, e)) return;
  bool latin = c.text[0] != 0;
  for (const UCOD* t = c.text; *t; ++t) latin = latin && case_is_latin_or_cyrillic(*t);
  bool change = latin && (c.cell_flags & cell_flag::kInitialCapital);
  // As in the build's element geometry, the base-letter rule is for the other scripts: a
  // Latin 'ä' keeps its dots in its height.
  if (!latin && c.text[0] && !c.text[1]) {
    const UCOD k = c.text[0], base = dec_base_letter(ctx, k);
    const uint16_t f = static_cast<uint16_t>(dec_code_flags(ctx, k) & ~reading_class::kAccented);
    change = base != 0 && dec_allowed(ctx, base) && dec_twin(ctx, k) == 0 &&
             (f != reading_class::kTwinShape || (dec_code_flags(ctx, k) & reading_class::kAccented));
  }
  if (change) wa_height_to_extent(c);
}

int32_t wa_word_reload_repair(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  EngineInstance* ins = wa_engine(ctx);
  bool prev_lower = false;
  const int16_t saved = buf->position;
  static const UCOD kComma[] = {',', 0}, kApostrophe[] = {'\'', 0}, kUnreadable[] = {kElSubstitute, 0};
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c)) continue;
    UCOD t[kCharTextSize] = {};
    int16_t value = 0;
    if (res_char_text_value(ins, static_cast<int16_t>(c.char_record), t, &value) < 0) return -1;
    if (prev_lower || ustr_len(t) >= 2) {
      buf->position = static_cast<int16_t>(p);
      wa_case_repair_cell(ctx, buf, t, 1);
    }
    const bool signs = (!ustr_differ(c.text, kComma) && !ustr_differ(t, kApostrophe)) ||
                       (!ustr_differ(c.text, kApostrophe) && !ustr_differ(t, kComma));
    const bool case_only = ustr_differ_folded(ctx, c.text, t) == 0 && ustr_differ(c.text, t) != 0;
    if ((signs || case_only) &&
        res_char_set_text_value(ins, static_cast<int16_t>(c.char_record), c.text[0] ? c.text : kUnreadable, value) < 0)
      return -1;
    prev_lower = wa_ends_lower(ctx, t) != 0;
  }
  buf->position = saved;
  if (wa_word_load_texts(ctx, buf) < 0) return -1;
  return wa_word_finish(ctx, rec, buf, 0);
}

int32_t wa_learn_precheck(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  if (!ctx->state->learning) return 0;
  wa_word_unpack(ctx, rec, buf);
  for (int32_t p = 0; p < buf->length; ++p) {
    uint8_t* e = wa_has_element(buf->cells[p]) ? el_get(buf->cells[p].element) : nullptr;
    if (!e) continue;
    switch (el_kind(e)) {
      case 5: case 6: case 33: case 64: case 129: case 130: case 131: return 1;
      default: break;
    }
  }
  return rec->stored_form_count == 0 ? 1 : 0;
}

int32_t wa_learn_recheck_cells(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec, int32_t* count) {
  if (count) *count = 0;
  if (!ctx->state->learning || (rec->flags_a & kLearnChecked)) return 0;
  rec->flags_a = (rec->flags_a & ~kLearnUnsettled) | kLearnChecked | kLearnSettled;
  int32_t s = 0, out = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
    if (!e) continue;
    if (learn_clear(ctx, c) < 0) return -1;
    if (learn_type(ctx, buf, rec, c, e)) ++s;
    if (!cc_all_letters(ctx, c.text)) {
      ++s;
      if (p + 1 < buf->length && buf->cells[p + 1].text[0] == 0) ++out;
    }
  }
  const bool skip = s == 0 && !(rec->flags_a & kLearnUnsettled) && (rec->flags_a & (kLearnChecked | kLearnSettled));
  if (!skip) learn_geometry(ctx, buf, rec);
  const int32_t n = ustr_len(buf->word_text);
  if (!((rec->flags_a & kLearnForm) && n > 0 && buf->word_text[n - 1] == '0')) out = 0;
  if (count) *count = out;
  if ((rec->flags_a & kLearnUnsettled) || !(rec->flags_a & (kLearnChecked | kLearnSettled))) return 1;
  return s;
}

int32_t wa_learn_refresh(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  if (!ctx->state->learning) return 0;
  for (int32_t p = 0; p < buf->length; ++p)
    if (wa_has_element(buf->cells[p]) && learn_clear(ctx, buf->cells[p]) < 0) return -1;
  learn_geometry(ctx, buf, rec);
  return 0;
}
