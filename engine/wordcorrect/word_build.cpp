// The build of one word into the word buffer: the word's characters are read from the page
// code stream, each gets a cell with its element, its type (from the element's kind and
// its variant readings), its reading, its reading class and its element geometry; then
// the word's geometry, reference heights and case classes follow, the later word passes
// run in their fixed order, and the word text is rebuilt. Also the small buffer services
// (clear, neighbours, word text, save and restore), the reading class of a text and the
// writer of one character record.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/records/result_records.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/lex_search.h"
#include "engine/wordcorrect/word_analysis.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/alphabet_choice.h"
#include "engine/wordcorrect/ambiguity.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/category_sequence.h"
#include "engine/wordcorrect/stroke_rules.h"
#include "engine/wordcorrect/variant_readings.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/wordcorrect/word_fixes.h"
#include "engine/wordcorrect/word_joins.h"
#include "engine/wordcorrect/word_rules.h"

namespace {

constexpr int32_t kBuildMode = 17;
constexpr int32_t kElementRunMin = 7;    // cells of one element that make a run
constexpr int16_t kHeightScale = 64;
constexpr int32_t kUnclassified = 0xA202;
constexpr int32_t kUnknownKind = 0xA203;
constexpr int32_t kSpareMissing = 0xA201;
constexpr int32_t kTextCut = -1;         // warning: word text cut at 255 codes

bool holds(const UCOD* t, UCOD c) {
  for (; t && *t; ++t)
    if (*t == c) return true;
  return false;
}

bool equals(const UCOD* t, const UCOD* s) { return ustr_differ(t, s) == 0; }

// The code's variant entry when it is active with a non-zero kind, else null.
const uint16_t* active_variants(DecisionContext* ctx, UCOD c) {
  const uint16_t* v = dec_variant_entry(ctx, c);
  return v && (v[0] & 0x8000) && (v[0] & 0x0F) ? v : nullptr;
}

// A cell whose element was never classified (kind 0 or 1) or has a kind the decision stage
// does not know: it reads as one unreadable character and the rules leave it alone.
void unreadable_cell(WordCell& cell, uint8_t* e) {
  cell.text[0] = kElSubstitute;
  cell.text[1] = 0;
  wa_set_cell_type(cell, cell_type::kFixed);
  cell.reading_index = 0;
  cell.alt_number = 0;
  cell.element_width = static_cast<int16_t>(el_width(e));
  cell.size_shift = static_cast<int16_t>(el_size_shift(e));
  cell.element_height = static_cast<int16_t>(el_height(e));
  cell.height = static_cast<int16_t>(cell.box[3] - cell.box[1]);
  cell.extent = cell.height;
}

}  // namespace

// Variant typing of a cell with the types (a, b).
void wa_type_by_variants(DecisionContext* ctx, WordCell& cell, PageWordRecord* rec, uint8_t* e, uint32_t a,
                      uint32_t b) {
  if (el_has_variants(ctx, e) == 0) {
    wa_set_cell_type(cell, cell_type::kKept);
    return;
  }
  const int32_t twin = alt_twin_class(ctx, e);
  rec->flags_a &= ~word_a::kSettled;
  if (twin == 8) {
    rec->flags_a |= word_a::kTwinLetters;
    wa_set_cell_type(cell, a);
  } else if (twin == 16) {
    rec->flags_a |= word_a::kTwinDigits;
    wa_set_cell_type(cell, b);
  } else {
    wa_set_cell_type(cell, a);
  }
}

bool wa_element_sizes(DecisionContext* ctx, WordCell& cell, uint8_t* e) {
  cell.element_width = static_cast<int16_t>(el_width(e));
  cell.size_shift = static_cast<int16_t>(el_size_shift(e));
  cell.element_height = static_cast<int16_t>(el_height(e));
  cell.height = cell.element_height;
  cell.extent = static_cast<int16_t>(el_alt_extent(e, cell.reading_index));
  if (!ctx->state->field_mode) cell.height = static_cast<int16_t>(cell.box[3] - cell.box[1]);
  // An extent of 0 is unknown (no reading measured its ink), not a glyph without height.
  return cell.extent > 0 && cell.extent < cell.element_height;
}

void wa_height_to_extent(WordCell& cell) {
  cell.top = static_cast<int16_t>(cell.top + cell.height - cell.extent);
  cell.height = cell.extent;
}

// The height and extent of the cell from its element and box.
void wa_element_geometry(DecisionContext* ctx, WordCell& cell, PageWordRecord* rec, uint8_t* e) {
  if (wa_element_sizes(ctx, cell, e)) {
    const UCOD* t = el_cur_text(ctx, e);
    bool change = false;
    bool latin = true;
    for (const UCOD* p = t; p && *p; ++p) latin = latin && case_is_latin_or_cyrillic(*p);
    if (latin) {
      change = wa_twin_size_check(ctx, rec, t) != 0;
    } else if (ustr_len(t) == 1) {
      const UCOD c = t[0], base = dec_base_letter(ctx, c);
      const bool kept = dec_twin(ctx, c) == 0 && wa_code_class(ctx, c) != reading_class::kTwinShape &&
                        (dec_code_flags(ctx, c) & reading_class::kAccented);
      change = base != 0 && dec_allowed(ctx, base) && !kept;
    }
    if (change) wa_height_to_extent(cell);
  }
  rec->summed_value = static_cast<int16_t>(rec->summed_value + cell.element_width);
}

EngineInstance* wa_engine(const DecisionContext* ctx) {
  return reinterpret_cast<EngineInstance*>(ctx->state->engine_instance);
}

uint16_t wa_reading_class(DecisionContext* ctx, const UCOD* text) {
  const int32_t n = ustr_len(text);
  if (n == 2) {
    if ((wa_code_class(ctx, text[0]) == reading_class::kTwinShape && text[1] == '-') ||
        (wa_code_class(ctx, text[1]) == reading_class::kTwinShape && text[0] == '-'))
      return reading_class::kTwinShape;
  } else if (n == 3) {
    int32_t twins = 0, hyphens = 0;
    for (int32_t i = 0; i < 3; ++i) {
      if (text[i] == '-')
        ++hyphens;
      else if (wa_code_class(ctx, text[i]) == reading_class::kTwinShape)
        ++twins;
    }
    if (twins == 1 && hyphens == 2) return reading_class::kTwinShape;
  }
  uint16_t d = 0;
  for (int32_t i = 0; i < n; ++i) {
    const UCOD c = text[i];
    const uint16_t* v = active_variants(ctx, c);
    if (v && c != '9' && c != '"')
      d |= v[1] > 0 ? wa_code_class(ctx, v[kDecVariantFirstCode]) : 0;
    else
      d |= wa_code_class(ctx, c);
    if (c == 't') d |= reading_class::kHasT;
  }
  return d;
}

uint16_t wa_cell_class(DecisionContext* ctx, WordBuffer* buf, uint8_t* e, int32_t count) {
  WordCell& cell = wa_cur(buf);
  const UCOD* text = cell.text;
  if (holds(text, kElSubstitute)) return 0;
  int32_t h = el_height(e);
  if (ustr_len(text) == 1 && (dec_code_flags(ctx, text[0]) & reading_class::kAccented)) h = el_cur_extent(e);
  static constexpr int32_t kUncounted[] = {0, 1, 2, 30, 31, 32, 34, 64, 129, 130};
  const int32_t kind = el_kind(e);
  const bool counted = count && std::find(std::begin(kUncounted), std::end(kUncounted), kind) == std::end(kUncounted);
  const int32_t language = ctx->state->language_index;
  if (language == 30 || language == 68) text = el_cur_text(ctx, e);
  uint16_t d = wa_reading_class(ctx, text);
  cell.class_bits = d;
  const int32_t n = ustr_len(text);
  if (n >= 2 && (d & ~0x78) == 0 && (d & reading_class::kTwinShape)) {
    if (d & reading_class::kAscender)
      d = reading_class::kAscender;
    else if (d & reading_class::kFullHeight)
      d = reading_class::kFullHeight;
  }
  if (counted) {
    if (d == reading_class::kFullHeight || d == reading_class::kAscender) {
      ++buf->tall_count;
      buf->tall_mean += h;
    } else if (d == reading_class::kXHeight) {
      ++buf->x_count;
      buf->x_mean += h;
    }
  }
  if ((d & reading_class::kTwinShape) && n >= 2) {
    bool lower = false, other = false;
    for (int32_t i = 0; i < n; ++i) {
      if (wa_code_class(ctx, text[i]) != reading_class::kTwinShape) continue;
      if (dec_char_class(ctx, text[i]) & kCcLower)
        lower = true;
      else
        other = true;
    }
    if (lower && other) cell.cell_flags |= cell_flag::kMixedTwins;
  }
  return d;
}

int32_t wa_cell_stroke_like(DecisionContext* ctx, uint8_t* e, int32_t count) {
  const UCOD* t = el_cur_alt_text(ctx, e);
  const int32_t n = ustr_len(t);
  if (n == 1) {
    if (t[0] == 1 || t[0] == 'I') return 1;
    static const UCOD kI[] = {'I', 0}, kOne[] = {'1', 0};
    if (t[0] == 'l') return el_is_perfect_alt_text(ctx, e, kI) && !el_is_perfect_alt_text(ctx, e, kOne) ? 1 : 0;
    if (t[0] == '.') return count != 0 ? 1 : 0;
    return 0;
  }
  if (n == 2 || n == 3) {
    for (int32_t i = 0; i < n; ++i)
      if (t[i] != 1 && t[i] != 'I') return 0;
    return 1;
  }
  return 0;
}

int32_t wa_slash_class(DecisionContext* ctx, uint8_t* e) {
  const UCOD* t = el_cur_alt_text(ctx, e);
  static const UCOD kSlash[] = {'/', 0};
  if (equals(t, kSlash)) return 1;
  if (el_find_alt_with_code(ctx, e, '/') == 0) return 0;
  const int32_t bound = ctx->state->candidate_limits[6][1];
  if (el_cur_delta(e) < (2 * bound + 2) / 3) return 0;
  int32_t strokes = 0;
  for (const UCOD* p = t; p && *p; ++p) strokes += *p == 1;
  if (strokes != 1) return 0;
  return ustr_len(t) == 1 ? 2 : 3;
}

int32_t wa_hyphen_end(DecisionContext* ctx, uint8_t* e) {
  if (!e || el_find_alt_by_last_code(ctx, e, '-') == 0) return 0;
  if (el_kind(e) == 2) return 1;
  const UCOD* t = el_cur_text(ctx, e);
  const int32_t n = ustr_len(t);
  return n > 0 && t[n - 1] == '-' ? 1 : 0;
}

int32_t wa_append_cur_text(DecisionContext* ctx, UCOD* text, int32_t size, uint8_t* e, int32_t op) {
  if (op == 4) text[0] = 0;
  int32_t n = ustr_len(text);
  for (const UCOD* t = el_cur_text(ctx, e); t && *t && n < size - 1; ++t) text[n++] = *t;
  text[n] = 0;
  return 0;
}

void wa_mark_single_alt(DecisionContext*, WordBuffer* buf, uint8_t* e) {
  if (el_alt_count(e) == 1) wa_cur(buf).mark_word |= mark_word::kSingleAlt;
}

void wa_cell_reading(DecisionContext* ctx, WordBuffer* buf, uint8_t* e) {
  WordCell& cell = wa_cur(buf);
  int32_t variant = 0;
  if (word_stroke_variant(ctx, buf, e, &variant, 128))
    el_cur_text(ctx, e);
  else
    wa_append_cur_text(ctx, cell.text, kCellTextSize, e, 4);
  cell.reading_index = static_cast<int16_t>(el_out_alt(e));
  cell.alt_number = static_cast<int16_t>(cell.reading_index + 1);
  const uint32_t type = wa_cell_type(cell);
  if (type == cell_type::kDecided || type == cell_type::kKept) {
    if (cc_all_letters(ctx, cell.text)) buf->flags |= buffer_flag::kAllLetters;
    if (cc_all_digits(ctx, cell.text)) buf->flags |= buffer_flag::kAllDigits;
  }
}

void case_string_to_upper(DecisionContext* ctx, UCOD* text) {
  for (; text && *text; ++text) {
    const UCOD u = dec_upper(ctx, *text);
    if (dec_allowed(ctx, u)) *text = u;
  }
}

void case_string_to_lower(DecisionContext* ctx, UCOD* text) {
  for (; text && *text; ++text) {
    const UCOD l = dec_lower(ctx, *text);
    if (dec_allowed(ctx, l)) *text = l;
  }
}

void wa_cell_upper_by_votes(DecisionContext* ctx, WordBuffer* buf, uint8_t* e) {
  WordCell& cell = wa_cur(buf);
  if (ustr_len(cell.text) != 1) return;
  const UCOD c = cell.text[0], base = dec_base_letter(ctx, c);
  if (base == 0 || !dec_allowed(ctx, base) || active_variants(ctx, c)) return;
  if (el_alt_vote_a(ctx, e, cell.reading_index) < el_alt_vote_b(ctx, e, cell.reading_index))
    case_string_to_upper(ctx, cell.text);
}

int32_t wa_cell_setup(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  WordCell& cell = wa_cur(buf);
  const int32_t handle = res_char_element(wa_engine(ctx), static_cast<int16_t>(cell.char_record));
  uint8_t* e = handle >= 0 ? el_get(handle) : nullptr;
  if (!e) return -1;
  cell.element = static_cast<uint16_t>(handle);
  const int32_t alts = el_alt_count(e);
  if (alts > 1) rec->flags_a |= word_a::kSeveralAlts;
  if (alts == 0) rec->flags_a |= word_a::kNoAlts;
  const int32_t kind = el_kind(e);
  if (kind == 10 || kind == 11) {
    if (el_stat_flag(ctx, e, 10) & 1)
      buf->flags |= buffer_flag::kStatFlag;
    else
      buf->flags &= ~buffer_flag::kStatFlag;
  }
  buf->stroke_count += wa_cell_stroke_like(ctx, e, buf->stroke_count);
  cell.score = static_cast<int16_t>(el_cur_score(e));
  switch (kind) {
    case 3: case 16: case 30: case 31: case 34:
      wa_set_cell_type(cell, cell_type::kDecided);
      break;
    case 5: case 33:
      cell.kind_bits |= kind_bit::kFixedKind;
      wa_set_cell_type(cell, cell_type::kFixed);
      break;
    case 6:
      cell.kind_bits |= kind_bit::kFixedKind;
      rec->flags_a &= ~word_a::kSettled;
      wa_type_by_variants(ctx, cell, rec, e, cell_type::kUndecided1, cell_type::kUndecided2);
      break;
    case 4: case 10:
      rec->flags_a &= ~word_a::kSettled;
      wa_type_by_variants(ctx, cell, rec, e, cell_type::kUndecided1, cell_type::kUndecided2);
      break;
    case 11: case 64: case 129: case 130: case 131:
      cell.cell_flags |= cell_flag::kAskInLearning;
      buf->flags |= buffer_flag::kUnsettledKind;
      [[fallthrough]];
    case 32:
      wa_set_cell_type(cell, cell_type::kRetyped);
      [[fallthrough]];
    case 2: case 12:
      rec->flags_a &= ~word_a::kNoneAnew;
      cell.mark_word = (cell.mark_word & ~mark_word::kSlashClass) |
                       (static_cast<uint32_t>(wa_slash_class(ctx, e)) << mark_word::kSlashClassShift);
      wa_type_by_variants(ctx, cell, rec, e, cell_type::kAnew1, cell_type::kAnew2);
      break;
    default:
      // Kinds 0 and 1 (a stored shape never classified) and unknown kinds, e.g. from a
      // damaged bank file: the cell is unreadable and the page goes on.
      dec_warn(kind == 0 || kind == 1 ? kUnclassified : kUnknownKind);
      unreadable_cell(cell, e);
      return 0;
  }
  const UCOD* cur = el_cur_alt_text(ctx, e);
  if (holds(cur, 1)) {
    cell.mark_word |= mark_word::kStrokeCode;
    buf->flags |= buffer_flag::kStrokeCode;
  } else {
    cell.mark_word &= ~mark_word::kStrokeCode;
  }
  wa_cell_reading(ctx, buf, e);
  wa_mark_single_alt(ctx, buf, e);
  wa_cell_upper_by_votes(ctx, buf, e);
  static const UCOD kPeriod[] = {'.', 0}, kApostrophe[] = {'\'', 0};
  const int32_t period = el_find_alt_text(ctx, e, kPeriod) && !el_find_alt_text(ctx, e, kApostrophe) ? 1 : 0;
  uint16_t rc = wa_cell_class(ctx, buf, e, 1);
  if ((rc & reading_class::kTwinShape) && wa_pure_twin_text(ctx, cell.text))
    rc = static_cast<uint16_t>(rc & ~reading_class::kTwinShape);
  cell.reading_class = rc;
  cell.class_bits |= rc;
  case_cell_classes(ctx, buf, rec->group_count, period);
  if (buf->flags & buffer_flag::kCaseAmbiguous)
    rec->flags_a |= word_a::kCaseByHeights;
  else
    rec->flags_a &= ~word_a::kCaseByHeights;
  wa_element_geometry(ctx, cell, rec, e);
  return 0;
}

int32_t wa_buffer_save(DecisionContext* ctx, const WordBuffer* buf, int32_t spare) {
  if (spare < 0 || spare >= kSpareBuffers) return -1;
  DecBlock& b = ctx->state->spare_word_buffers[spare];
  if (!b.ptr && dec_block_alloc(ctx, &b, static_cast<int32_t>(sizeof(WordBuffer))) != 0) {
    dec_err(kSpareMissing);
    return -1;
  }
  std::memcpy(b.ptr, static_cast<const void*>(buf), sizeof *buf);
  return 0;
}

int32_t wa_buffer_restore(DecisionContext* ctx, WordBuffer* buf, int32_t spare) {
  if (spare < 0 || spare >= kSpareBuffers || !ctx->state->spare_word_buffers[spare].ptr) {
    dec_err(kSpareMissing);
    return -1;
  }
  std::memcpy(static_cast<void*>(buf), ctx->state->spare_word_buffers[spare].ptr, sizeof *buf);
  return 0;
}

void wa_spares_free(DecisionContext* ctx) {
  for (DecBlock& b : ctx->state->spare_word_buffers) dec_block_free(ctx, &b);
}

int32_t wa_set_char_text(DecisionContext* ctx, int32_t n, const UCOD* text, int16_t v, int32_t op) {
  UCOD old[kCharTextSize];
  int16_t w = 0;
  EngineInstance* ins = wa_engine(ctx);
  if (res_char_text_value(ins, static_cast<int16_t>(n), old, &w) < 0) {
    dec_err(0xA219);
    return -1;
  }
  int32_t value = v;
  switch (op) {
    case 2: value = (w & 0x04) ? (v | 3) : (v | w); break;
    case 3: value = v & w; break;
    case 4: value = v ^ w; break;
    default: break;
  }
  value |= w & char_status::kBreakAfter;
  static const UCOD kUnreadable[] = {kElSubstitute, 0};
  const UCOD* t = text && text[0] ? text : kUnreadable;
  if (res_char_set_text_value(ins, static_cast<int16_t>(n), t, static_cast<int16_t>(value)) < 0) {
    dec_err(0xA218);
    return -1;
  }
  return 0;
}

void wa_i_to_dotted(DecisionContext* ctx, WordBuffer* buf) {
  if (!dec_allowed(ctx, 'i')) return;
  static const UCOD kI[] = {'I', 0}, kDotted[] = {'i', 0};
  for (int32_t p = 1; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c) || !(c.mark_word & mark_word::kStrokeVote) || wa_cell_type(c) == cell_type::kFixed ||
        !equals(c.text, kI))
      continue;
    uint8_t* e = el_get(c.element);
    if (e && el_find_alt_text(ctx, e, kDotted)) ustr_copy(c.text, kDotted);
  }
}

namespace {

constexpr int32_t kMinSmallLetters = 2;  // plain small letters that give a word its x-height

// Box height in pixels of a cell holding one plain small letter of x-height shape (a, c,
// e, m, n, o ...: no ascender, descender or mark), else 0.
int32_t small_letter_height(DecisionContext* ctx, const WordCell& c) {
  const UCOD k = c.text[0];
  if (!wa_has_element(c) || !k || c.text[1] || !wa_is_lower_letter(ctx, k)) return 0;
  const uint16_t f = dec_code_flags(ctx, k);
  constexpr uint16_t kNotPlain = reading_class::kFullHeight | reading_class::kAscender | reading_class::kDescender |
                                 reading_class::kUpperDescender | reading_class::kMarkAbove | reading_class::kAccented;
  if (!(f & (reading_class::kXHeight | reading_class::kTwinShape)) || (f & kNotPlain)) return 0;
  return c.box[3] - c.box[1];
}

bool vertical_stroke(const UCOD* t) { return (t[0] == 'I' || t[0] == 'l' || t[0] == '1' || t[0] == '|') && !t[1]; }

}  // namespace

int32_t wa_word_x_height(DecisionContext* ctx, const WordBuffer* buf) {
  int32_t heights[kWordCells];
  int32_t n = 0;
  for (int32_t p = 0; p < buf->length; ++p)
    if (const int32_t h = small_letter_height(ctx, buf->cells[p])) heights[n++] = h;
  if (n < kMinSmallLetters) return 0;
  // The lower median: a speck on a letter makes it taller, never shorter.
  std::nth_element(heights, heights + (n - 1) / 2, heights + n);
  return heights[(n - 1) / 2];
}

void wa_short_stroke_to_i(DecisionContext* ctx, WordBuffer* buf) {
  if (!dec_allowed(ctx, 'i') || buf->length < 3) return;
  const int32_t x_height = wa_word_x_height(ctx, buf);
  if (x_height <= 0) return;
  static const UCOD kDotted[] = {'i', 0};
  for (int32_t p = 1; p + 1 < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c) || wa_cell_type(c) == cell_type::kFixed || !vertical_stroke(c.text)) continue;
    if (!wa_ends_lower(ctx, buf->cells[p - 1].text) || !wa_is_lower_letter(ctx, buf->cells[p + 1].text[0])) continue;
    // No taller than the small letters (I, l and 1 stand a third taller), nor a mere piece.
    const int32_t h = c.box[3] - c.box[1];
    if (h * 8 > x_height * 9 || h * 4 < x_height * 3) continue;
    ustr_copy(c.text, kDotted);
  }
}

void wa_broken_f_hooks(DecisionContext* ctx, WordBuffer* buf) {
  if (!dec_allowed(ctx, 'f')) return;
  static const UCOD kF[] = {'f', 0};
  for (int32_t p = 0; p + 1 < buf->length; ++p) {
    WordCell& stroke = buf->cells[p];
    WordCell& hook = buf->cells[p + 1];
    if (!wa_has_element(stroke) || !wa_has_element(hook) || hook.text[1] || (hook.text[0] != '`' && hook.text[0] != '\''))
      continue;
    const bool f = stroke.text[0] == 'f' && !stroke.text[1];
    if (!f && !vertical_stroke(stroke.text)) continue;
    // The hook: at the stroke's top, touching its right edge, no taller than a fifth of it.
    const int32_t h = stroke.box[3] - stroke.box[1];
    if (hook.box[0] > stroke.box[2] + 1 || hook.box[0] < stroke.box[0] || 8 * (hook.box[1] - stroke.box[1]) > h ||
        5 * (hook.box[3] - hook.box[1]) > h)
      continue;
    uint8_t* e = el_get(stroke.element);
    if (!f && (!e || !el_find_alt_text(ctx, e, kF))) continue;
    ustr_copy(stroke.text, kF);
    hook.text[0] = 0;
    wa_set_cell_type(hook, cell_type::kRemoved);
  }
}

namespace {

// Two one-code cells that one small letter broken apart reads (m as "rn" or "ni", n as "ri",
// u as "it", d as "cl"), each pair with the letters it may stand for.
struct SplitLetter {
  UCOD first, second;
  const char* letters;
};
constexpr SplitLetter kSplitLetters[] = {
    {'r', 'n', "m"}, {'n', 'i', "m"}, {'n', 'l', "m"},  {'n', 'I', "m"},  {'n', '1', "m"}, {'i', 'n', "m"},
    {'r', 'i', "n"}, {'r', 'l', "n"}, {'r', 'I', "n"},  {'i', 'l', "nu"}, {'i', 'i', "nu"}, {'l', 'l', "nuh"},
    {'i', 't', "u"}, {'l', 't', "u"}, {'l', '1', "uh"}, {'1', 'l', "hu"}, {'c', 'l', "d"},
};
constexpr int32_t kSplitJoinsMax = 3;   // broken letters mended in one word
constexpr int32_t kSplitGapPer = 8;     // pieces of one letter: a gap of at most 1/8 of their height,
constexpr int32_t kSplitLevelPer = 6;   // and tops or bottoms level within 1/6 of it

struct SplitSearch {
  DecisionContext* ctx;
  WordBuffer* buf;
  int32_t first, last;                  // the word's letters: cells first .. last
  int32_t x_height;
  UCOD with[kWordCells];                // the letter a join gives at the pair's first cell (0 none)
  UCOD found_with[kWordCells];
  int32_t solutions = 0;
  UCOD found_word[kWordTextSize];
};

// The word's small-letter spelling with the joins of `with`, into out; false when a cell
// holds other than one letter (or a one standing for l).
bool split_spelling(const SplitSearch& s, const UCOD* with, UCOD* out) {
  int32_t k = 0;
  for (int32_t p = s.first; p <= s.last; ++p) {
    const UCOD* t = s.buf->cells[p].text;
    UCOD c = with[p] ? with[p] : t[0];
    if (with[p]) ++p;  // the pair's second cell is part of the letter
    else if (!t[0] || t[1]) return false;
    if (c == '1' || c == 'I') c = 'l';
    c = dec_lower(s.ctx, c);
    if (!(dec_char_class(s.ctx, c) & kCcLower) || k + 1 >= kWordTextSize) return false;
    out[k++] = c;
  }
  out[k] = 0;
  return k > 0;
}

// The two cells touch and stand on one base line: pieces of one glyph. The pieces of a
// small letter without ascender (m, n, u) are also level at the top and no taller than the
// word's small letters: an l or a dotted i beside them is a letter of its own ("kill", "uri").
bool pieces_of_one(const WordCell& a, const WordCell& b, UCOD letter, int32_t x_height) {
  const int32_t h = std::max(a.box[3] - a.box[1], b.box[3] - b.box[1]);
  if (h <= 0 || a.box[2] <= a.box[0] || b.box[2] <= b.box[0]) return false;
  const int32_t gap = b.box[0] - a.box[2];
  if (gap * kSplitGapPer > h || std::abs(a.box[3] - b.box[3]) * kSplitLevelPer > h) return false;
  if (letter != 'm' && letter != 'n' && letter != 'u') return true;
  return std::abs(a.box[1] - b.box[1]) * kSplitLevelPer <= h && x_height > 0 && h * 4 <= x_height * 5;
}

void split_search(SplitSearch& s, int32_t from, int32_t joins) {
  if (s.solutions > 1) return;
  if (joins > 0) {
    UCOD w[kWordTextSize];
    if (split_spelling(s, s.with, w) && lex_known_word(s.ctx, w)) {
      if (s.solutions == 0 || ustr_differ(w, s.found_word)) ++s.solutions;
      ustr_copy(s.found_word, w);
      std::copy(std::begin(s.with), std::end(s.with), std::begin(s.found_with));
    }
  }
  if (joins == kSplitJoinsMax) return;
  for (int32_t p = from; p < s.last; ++p) {
    const WordCell &a = s.buf->cells[p], &b = s.buf->cells[p + 1];
    if (!a.text[0] || a.text[1] || !b.text[0] || b.text[1]) continue;
    for (const SplitLetter& pair : kSplitLetters) {
      if (pair.first != a.text[0] || pair.second != b.text[0]) continue;
      for (const char* l = pair.letters; *l; ++l) {
        const UCOD letter = static_cast<UCOD>(*l);
        if (!dec_allowed(s.ctx, letter) || !pieces_of_one(a, b, letter, s.x_height)) continue;
        s.with[p] = letter;
        split_search(s, p + 2, joins + 1);
        s.with[p] = 0;
      }
    }
  }
}

}  // namespace

void wa_join_split_letters(DecisionContext* ctx, WordBuffer* buf) {
  if (!ctx->state->lexicon_count || buf->length < 3 || buf->length > kWordCells) return;
  SplitSearch s{ctx, buf, 0, buf->length - 1, wa_word_x_height(ctx, buf), {}, {}, 0, {}};
  // Marks before and after the letters stay as they are (quotes, a closing period).
  auto letter_cell = [&](int32_t p) {
    const UCOD* t = buf->cells[p].text;
    return t[0] && (dec_char_class(ctx, t[0]) & kCcLetter || t[0] == '1');
  };
  while (s.first <= s.last && !letter_cell(s.first)) ++s.first;
  while (s.last >= s.first && !letter_cell(s.last)) --s.last;
  if (s.last - s.first < 2) return;
  // Only a word of small letters (a capital may start it) that no lexicon knows.
  for (int32_t p = s.first; p <= s.last; ++p) {
    const UCOD* t = buf->cells[p].text;
    if (!wa_has_element(buf->cells[p]) || wa_cell_type(buf->cells[p]) == cell_type::kFixed) return;
    if (p > s.first && t[0] && (dec_char_class(ctx, t[0]) & kCcUpper) && t[0] != 'I') return;
  }
  UCOD plain[kWordTextSize];
  if (!split_spelling(s, s.with, plain) || lex_known_word(ctx, plain)) return;
  split_search(s, s.first, 0);
  if (s.solutions != 1) return;
  for (int32_t p = s.first; p < s.last; ++p) {
    if (!s.found_with[p]) continue;
    WordCell &a = buf->cells[p], &b = buf->cells[p + 1];
    a.text[0] = s.found_with[p];
    a.text[1] = 0;
    b.text[0] = 0;
    wa_set_cell_type(b, cell_type::kRemoved);
    ++p;
  }
}

int32_t wa_word_finish(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t argument) {
  if (ctx->state->options & kDecOptWordRules) {
    wfix_apply_word_rules(ctx, buf, rec);
    rec->flags_a = (rec->flags_a & ~(word_a::kAllAmbiguous | word_a::kAllCaps)) |
                   (case_word_all_ambiguous(ctx, buf) ? word_a::kAllAmbiguous : 0) |
                   (case_word_all_caps(ctx, buf) ? word_a::kAllCaps : 0);
  }
  if (rec->flags_a & word_a::kFormSearch) wa_i_to_dotted(ctx, buf);
  wa_join_split_letters(ctx, buf);
  wa_short_stroke_to_i(ctx, buf);
  wa_broken_f_hooks(ctx, buf);
  wa_word_text(buf);
  return wa_word_write_values(ctx, rec, buf, 0, argument) < 0 ? -1 : 0;
}

int32_t wa_word_build(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec, int32_t mode) {
  (void)mode;  // the page loop's mode 17 is the only one
  static_assert(kBuildMode == 17, "the build's steps are those of mode 17");
  DecisionState* s = ctx->state;
  EngineInstance* ins = wa_engine(ctx);
  buf->height_count = 0;
  int32_t prev_right = rec->word_value16;
  rec->flags_a &= ~(word_a::kTwinLetters | word_a::kTwinDigits);
  rec->flags_a |= word_a::kNoneAnew | word_a::kSettled | word_a::kBuilt | word_a::kBuilt2;
  buf->record_number = static_cast<int32_t>(rec->number);
  int32_t last = -1;
  bool failed = false, too_long = false;
  wa_record_items(ctx, rec, [&](uint16_t w) {
    if (failed) return;
    if (!wa_is_char(w)) {
      if (w == kTagLineEndItem) prev_right = -1;
      return;
    }
    if (buf->length >= kWordCells) {
      too_long = true;
      return;
    }
    buf->position = static_cast<int16_t>(buf->length);
    WordCell& cell = wa_cur(buf);
    cell.char_record = w;
    if (res_char_box(ins, static_cast<int16_t>(w), cell.box) < 0) {
      failed = true;
      return;
    }
    cell.prev_right = prev_right;
    prev_right = cell.box[2];
    cell.top = cell.box[1];
    if (wa_cell_setup(ctx, buf, rec) < 0) {
      failed = true;
      return;
    }
    ++buf->length;
    last = w;
  });
  if (failed) return -1;
  if (too_long) dec_warn(kTextCut);
  // Step 3: the word's end.
  uint8_t* last_e = buf->length > 0 ? el_get(buf->cells[buf->length - 1].element) : nullptr;
  if (last_e && wa_hyphen_end(ctx, last_e))
    rec->flags_b |= word_b::kHyphenEnd;
  else
    rec->flags_b &= ~word_b::kHyphenEnd;
  buf->stroke_count_copy = static_cast<int16_t>(buf->stroke_count);
  if (buf->stroke_count != buf->length) buf->stroke_count = 0;
  if (last >= 0) rec->last_char = static_cast<uint16_t>(last);
  // Step 4: geometry, reference heights, case classes.
  int32_t variant = 0;
  buf->position = 0;
  if (buf->length > 0) word_stroke_cell(ctx, buf, &variant);
  wa_word_geometry(buf);
  buf->height_scale = kHeightScale;
  wa_height_stats(ctx, buf);
  wa_normalise_heights(buf);
  buf->run_start = 0;
  wh_height_marks(ctx, buf, rec);
  if (buf->length > 0) {
    if (wjoin_starts_with_toggle(ctx, rec))
      buf->cells[0].cell_flags |= cell_flag::kToggleStart;
    else
      buf->cells[0].cell_flags &= ~cell_flag::kToggleStart;
  }
  case_short_accented_to_small(ctx, buf);
  int32_t case_result = 0;
  buf->case_result = case_decide_word(ctx, buf, rec->group_count, &case_result, 0, 0);
  case_word_classes(ctx, buf, rec->group_count);
  if (buf->height_count != 0) buf->mean_height = (buf->mean_height + buf->height_count - 1) / buf->height_count;
  wa_word_text(buf);
  buf->end_marker = -1;
  // Step 5: ambiguity classes.
  int32_t r = 1;
  if (s->options & kDecOpt0020) {
    if (rec->flags_b & (word_b::kHighMark | word_b::kLowMark)) wa_evidence_refs(ctx, buf);
    r = amb_word_pass(ctx, rec, buf, &buf->tall_count, 1);
    if (r < 0) return -1;
  }
  // Step 6: stroke codes inside the word.
  if (s->options & kDecOptNoOwnLexicon) {
    for (int32_t p = 1; p < buf->length; ++p) {
      WordCell& c = buf->cells[p];
      if (!(c.cell_flags & cell_flag::kStrokeMark1) || !wa_has_element(c)) continue;
      buf->position = static_cast<int16_t>(p);
      uint8_t* e = el_get(c.element);
      if (e) word_stroke_variant(ctx, buf, e, &variant, 8);
    }
  }
  // Step 7: the second case step.
  buf->run_start = 0;
  if (r == 0) {
    case_word_classes(ctx, buf, rec->group_count);
    buf->case_result = case_decide_word(ctx, buf, rec->group_count, &case_result, 0, 0);
  }
  case_twins_by_line_heights(ctx, buf);
  // Step 8: script.
  if (!s->greek_lexicon && !s->cyrillic_lexicon)
    buf->script_mismatch = case_mismatch_sum(ctx, buf);
  else
    wfix_choose_alphabet(ctx, rec, buf, 0);
  // Step 9: one-cell rules and the period mark.
  const int32_t n = wa_word_text(buf);
  wfix_danish_five(ctx, buf);
  wfix_one_cell_rules(ctx, buf, rec);
  wa_rule_step(ctx, buf, rec);
  const int32_t at = rec->code_count - 1;
  if (rec->code_count > 0 && at < kWordTextSize && at <= ustr_len(buf->word_text) && buf->word_text[at] == '.')
    rec->flags_b |= word_b::kEndsPeriod;
  else
    rec->flags_b &= ~word_b::kEndsPeriod;
  rec->flags_b &= ~word_b::kCleared400;
  (void)n;
  // Step 10: confidence statistics.
  if ((s->options & kDecOptWordClass) && wfix_word_confidence_stats(ctx, rec, buf) < 0) return -1;
  // Step 11: runs of one element.
  for (int32_t start = 0; start < buf->length;) {
    int32_t end = start + 1;
    while (end < buf->length && wa_has_element(buf->cells[start]) &&
           buf->cells[end].element == buf->cells[start].element)
      ++end;
    if (wa_has_element(buf->cells[start]) && end - start >= kElementRunMin) {
      for (int32_t p = start; p < end; ++p) buf->cells[p].mark_word |= mark_word::kElementRun;
      rec->flags_b |= word_b::kElementRun;
    }
    start = end;
  }
  return wa_word_text(buf);
}
