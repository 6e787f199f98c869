// The page word loop and the second word loop. Each record of the page is visited once in
// order (a retry visits it again): records a join or split changed are re-read first (the
// stored lexicon forms, else a fresh lookup), the re-segmentation, compound and line-end
// hyphen lookups may restructure a word, a word with stored forms is corrected by them,
// and every other word is built into the buffer, given its variant class, reading, triple,
// stroke and case decisions, and its results are written back by the word's closing
// steps. With interactive learning on, the loop shows every word to the host's log, and a
// word with a doubtful cell goes to the learner, which asks the user about it, may move the
// loop back (undo), ends questioning (finish: the stop integer) or the whole loop (abandon).
#include "engine/wordcorrect/page_loop.h"

#include <cstring>
#include <initializer_list>

#include "engine/decision/dec_page.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/wordcorrect/learn.h"
#include "engine/wordcorrect/lex_forms.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/lex_votes.h"
#include "engine/records/result_records.h"
#include "engine/wordcorrect/alphabet_choice.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/stroke_rules.h"
#include "engine/wordcorrect/script_rules.h"
#include "engine/wordcorrect/variant_readings.h"
#include "engine/wordcorrect/resegment.h"
#include "engine/wordcorrect/word_analysis.h"
#include "engine/wordcorrect/word_joins.h"
#include "engine/wordcorrect/word_rules.h"
#include "engine/decision/dec_state.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/wordcorrect/word_fixes.h"

namespace {

constexpr int32_t kProgressEvery = 20;       // word records between progress reports
// Visits of one record after a restructuring: a restructured word is marked for re-reading,
// which ends its restructuring, so one retry suffices; the cap guards against a loop.
constexpr int32_t kMaxRetries = 4;
constexpr UCOD kReject = 31;
constexpr int32_t kInternetCells = 7;        // cells whose text the internet test reads
constexpr int32_t kInternetStarts = 3;       // positions where a scheme may begin
constexpr uint32_t kCompoundMask = 0x0800;   // compound boundaries
constexpr uint32_t kHyphenMask = 0x0100;     // join a line-end hyphen
constexpr uint32_t kStoreCandidates = 0x2000;
constexpr uint32_t kRelookupMask = 0x6000;
constexpr uint32_t kNextHyphenPart = word_b::kReread | word_b::kHyphenSecond;
constexpr uint32_t kThisHyphenPart = word_b::kReread | word_b::kContinues | word_b::kHyphenFirst;
constexpr UCOD kYiCapital = 1031, kYiSmall = 1111;
constexpr int16_t kLanguageFrench = 3;

constexpr int32_t kLoopBuffer = 1;           // the page-loop word buffer of the page run

// Runs f over the page's records in the page-loop buffer, cleared first; the buffer is the
// state's current one meanwhile. The case re-run of a word corrected by stored forms is the
// case and script decision.
template <typename F>
int32_t with_loop_buffer(DecisionContext* ctx, int32_t count, F f) {
  DecisionState* s = ctx->state;
  auto* buf = static_cast<WordBuffer*>(s->word_buffers[kLoopBuffer].ptr);
  PageWordRecord* words = dec_words(ctx);
  if (!buf || !words) return 0;
  lex_form_rerun() = case_rerun_word;
  const int32_t saved = s->current_word_buffer;
  s->current_word_buffer = kLoopBuffer;
  std::memset(buf, 0, sizeof *buf);
  const int32_t r = f(words, count < s->word_count ? count : s->word_count, buf);
  s->current_word_buffer = saved;
  return r;
}

bool has_code(const UCOD* t, UCOD c) {
  for (; *t; ++t)
    if (*t == c) return true;
  return false;
}

bool has_subwords(const PageWordRecord* rec) { return rec->subword_list > 0; }

void reload_texts(DecisionContext* ctx, WordBuffer* buf) {
  wa_word_load_texts(ctx, buf);
  wa_word_text(ctx, buf);
}

// The word's unpacked cells with geometry and readings, and its text.
void unpack_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  wa_word_unpack(ctx, rec, buf);
  wa_word_refresh_geometry(ctx, buf);
  lex_load_readings(ctx, buf);
  wa_word_text(ctx, buf);
}

// Marks around a word whose letters the lexicon settled still pair up ("''stable'';" with
// two double quotes, ">>," with a guillemet): the record is unpacked anew (a join may have
// given it the codes of its neighbour), and the cells the pairs change are written to their
// characters. 0, or -1 when a character cannot be read or written.
int32_t pair_settled_marks(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  unpack_word(ctx, rec, buf);
  if (wa_word_load_texts(ctx, buf) < 0) return -1;
  wa_word_text(ctx, buf);
  wfix_pair_marks(ctx, buf, rec);
  EngineInstance* ins = wa_engine(ctx);
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    if (!wa_has_element(c)) continue;
    UCOD text[kCharTextSize] = {};
    res_char_text(ins, static_cast<int16_t>(c.char_record), text);  // -1 also for an empty text
    if (!ustr_differ(text, c.text)) continue;
    const int16_t kept = c.record_value & (char_status::kAttribute10 | char_status::kAttribute20);
    if (wa_set_char_text(ctx, c.char_record, c.text, static_cast<int16_t>(wa_type_status(wa_cell_type(c)) | kept), 1) < 0)
      return -1;
  }
  return 0;
}

// Unpacks the word, with the next record's codes behind its own when it continues there
// (the buffer's length is set back to the word's own).
void unpack_with_continuation(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, PageWordRecord* next) {
  wa_word_unpack(ctx, rec, buf);
  if ((rec->flags_b & word_b::kContinues) && next) {
    const int32_t own = buf->length;
    lex_read_word_codes(ctx, next, buf);
    buf->length = own;
  }
}

// The record after rec in its array, when rec is not the last of its zone.
PageWordRecord* next_record(PageWordRecord* rec) { return (rec->flags_a & word_a::kZoneLast) ? nullptr : rec + 1; }
PageWordRecord* prev_record(PageWordRecord* rec) { return (rec->flags_a & word_a::kZoneFirst) ? nullptr : rec - 1; }

}  // namespace

void pw_fill_geometry(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  wa_word_refresh_geometry(ctx, buf);
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c)) continue;
    if (const uint8_t* e = el_get(c.element)) {
      c.element_width = static_cast<int16_t>(el_width(e));
      c.size_shift = static_cast<int16_t>(el_size_shift(e));
      rec->summed_value = static_cast<int16_t>(rec->summed_value + c.element_width);
    }
  }
  wfix_run_geometry(buf);
  wa_normalise_heights(buf);
  case_measured_diffs(ctx, buf);
}

namespace {

// Letters of both cases in one-code cells, one of them a Latin letter with a size twin: a
// case mix the word's geometry can settle.
bool twin_case_mix(DecisionContext* ctx, const WordBuffer* buf) {
  bool upper = false, lower = false, twin = false;
  for (int32_t p = 0; p < buf->length; ++p) {
    const UCOD* t = buf->cells[p].text;
    if (!t[0] || t[1]) continue;
    const uint16_t f = dec_char_class(ctx, t[0]);
    upper = upper || (f & kCcUpper);
    lower = lower || (f & kCcLower);
    const UCOD w = dec_twin(ctx, t[0]);
    twin = twin || (t[0] <= kLastLatinCode && w && dec_allowed(ctx, w));
  }
  return upper && lower && twin;
}

bool one_small_letter(DecisionContext* ctx, const WordCell& c) {
  return c.text[0] && !c.text[1] && (dec_char_class(ctx, c.text[0]) & kCcLower);
}

// A capital a stored form puts between small letters where the page reads a small letter
// is the lexicon's doing, not the page's: a compound ending that takes the capital for
// another small letter ("-teilung" out of "darsteIlung", I taken for i) would turn the
// page's right l into I. The page's letter stays there.
void keep_page_small_letters(DecisionContext* ctx, WordBuffer* buf) {
  auto small = [&](const WordCell& c) { return one_small_letter(ctx, c); };
  for (int32_t p = 1; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!c.text[0] || c.text[1] || !(dec_char_class(ctx, c.text[0]) & kCcUpper)) continue;
    if (!small(buf->cells[p - 1]) || (p + 1 < buf->length && !small(buf->cells[p + 1]))) continue;
    const uint8_t* e = el_get(c.element);
    const int32_t cur = e ? el_cur_alt(e) : -1;
    const UCOD* page = e ? el_cur_alt_text(ctx, e) : nullptr;
    if (cur < 0 || cur == c.reading_index || !page || !page[0] || page[1] || !(dec_char_class(ctx, page[0]) & kCcLower))
      continue;
    c.reading_index = static_cast<int16_t>(cur);
    c.variant_number = 0;
    ustr_copy(c.text, page);
  }
}

// When every exact stored form mixes the cases, a capital ending a run of small letters
// that none of its element's readings offers in small ("apI-cache": the lexicon's "api"
// through the capital I of apt's t) is the lexicon's guess: the element's reading of the
// page run's start, a small letter, stands there again. A capital whose small letter the
// element offers ("seCtions") is left to the case passes.
bool keep_page_letter_of_foreign_capital(DecisionContext* ctx, WordBuffer* buf) {
  bool changed = false;
  auto small = [&](const WordCell& c) { return one_small_letter(ctx, c); };
  for (int32_t p = 1; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!c.text[0] || c.text[1] || !(dec_char_class(ctx, c.text[0]) & kCcUpper) || !small(buf->cells[p - 1])) continue;
    if (p + 1 < buf->length && (small(buf->cells[p + 1]) || (dec_char_class(ctx, buf->cells[p + 1].text[0]) & kCcLetter)))
      continue;
    uint8_t* e = el_get(c.element);
    const ElementStats* stats = e ? el_stats(ctx, e) : nullptr;
    if (!stats) continue;
    const UCOD wanted = dec_lower(ctx, c.text[0]);
    bool offered = false;
    for (int32_t a = 0; a < el_alt_count(e) && !offered; ++a) {
      const UCOD* t = el_alt_text(ctx, e, a);
      offered = t && t[0] == wanted && !t[1];
    }
    const int32_t alt = stats->saved_cur_alt;
    const UCOD* page = el_alt_text(ctx, e, alt);
    if (offered || alt == c.reading_index || !page || !page[0] || page[1] || !(dec_char_class(ctx, page[0]) & kCcLower))
      continue;
    c.reading_index = static_cast<int16_t>(alt);
    c.variant_number = 0;
    ustr_copy(c.text, page);
    changed = true;
  }
  return changed;
}

int32_t stored_forms_step(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  DecisionState* s = ctx->state;
  s->form_count = 0;
  if (rec->stored_form_count <= 0) return 0;
  int32_t other = 0;
  const int32_t n = lex_collect_forms(ctx, rec, buf, &other, 0);
  if (n <= 0) return n;
  if (other) {
    const int32_t r = lex_apply_longer_form(ctx, rec, buf);
    if (r > 0) wa_word_case_consistency(ctx, buf, rec);
    return r;
  }
  if (lex_pick_form(ctx, rec, buf)) return 1;
  if (rec->flags_b & word_b::kReread) {
    buf->case_check = 1;
    lex_fix_case_pairs(ctx, buf);
    keep_page_small_letters(ctx, buf);
    wa_word_write_results(ctx, rec, buf);
    return 0;
  }
  // No form without a case mix was taken and nothing is written: a mix of size twins
  // ("PostScript" read with the forms' first readings, "postsCript") loses the form mark,
  // so the word pass reads it and its heights decide the twins' case; otherwise the word
  // would keep its elements' texts as a form-corrected word.
  if (lex_collect_forms_exact(ctx, rec, buf) <= 0) {
    if (twin_case_mix(ctx, buf)) rec->flags_a &= ~word_a::kFormTextMask;
    return 0;
  }
  if (lex_pick_best_form(ctx, rec, buf)) return 1;
  const bool kept = keep_page_letter_of_foreign_capital(ctx, buf);
  if (!lex_is_roman_ordinal(buf)) {
    buf->case_check = 1;
    wa_word_case_consistency(ctx, buf, rec);
  }
  // The page's letter is no form's: the word's characters take the cells' texts here.
  if (kept) wa_word_write_results(ctx, rec, buf);
  if (twin_case_mix(ctx, buf)) rec->flags_a &= ~word_a::kFormTextMask;
  return 0;
}

// Case repair after a bad case mix: the case-repair switch on, the consistency pass.
void case_repair(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  buf->case_repair = 1;
  wa_word_case_consistency(ctx, buf, rec);
  buf->case_repair = 0;
}

// With learning on, cells carrying the learnt mark become cells chosen anew.
void learnt_kinds(DecisionContext* ctx, WordBuffer* buf) {
  if (!ctx->state->learning) return;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!(c.class_word & class_word::kLearnMarks)) continue;
    if (wa_cell_type(c) == cell_type::kUndecided1) wa_set_cell_type(c, cell_type::kAnew1);
    if (wa_cell_type(c) == cell_type::kUndecided2) wa_set_cell_type(c, cell_type::kAnew2);
  }
}

void final_steps(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t value) {
  pw_o_or_zero(ctx, rec, buf);
  wfix_reapply_alphabet(ctx, rec, buf);
  case_word_classes(ctx, buf, (rec->flags_b & word_b::kScript) >> word_b::kScriptShift);
  if (buf->length > 0) {
    WordCell& first = buf->cells[0];
    first.cell_flags = (first.cell_flags & ~cell_flag::kToggleStart) |
                       (wjoin_starts_with_toggle(ctx, rec) ? cell_flag::kToggleStart : 0);
  }
  int32_t result = 0;
  case_decide_word(ctx, buf, value, &result, 0, 0);
  wa_word_text(ctx, buf);
}


// The compound lookup with `mask` over the attached lexicon slots in order (a slot that
// `usable` refuses is passed over): the first non-zero result, `found` run for a positive
// one. The buffer keeps its length; the lexicon cursor ends at 0.
template <typename U, typename F>
int32_t slot_lookups(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, uint32_t mask, U usable, F found) {
  DecisionState* s = ctx->state;
  const int32_t length = buf->length;
  int32_t r = 0;
  for (s->current_lexicon = 0; r == 0 && s->current_lexicon < s->lexicon_count; ++s->current_lexicon) {
    if (!usable()) continue;
    r = lex_lookup_compound(ctx, rec, buf, 0, static_cast<int32_t>(mask), kStoreCandidates);
    buf->length = length;
    if (r > 0) found();
  }
  s->current_lexicon = 0;
  return r;
}

}  // namespace

void pw_clear_cell_marks(WordBuffer* buf) {
  for (int32_t p = 0; p < kWordCells; ++p) buf->cells[p].mark_word = 0;
}

int32_t pw_internet_word(const WordBuffer* buf) {
  UCOD t[kInternetCells * kCellTextSize + 1];
  int32_t n = 0;
  for (int32_t p = 0; p < buf->length && p < kInternetCells; ++p)
    for (const UCOD* c = buf->cells[p].text; *c; ++c) t[n++] = *c;
  t[n] = 0;
  if (n < 3) return 0;
  auto fold = [](UCOD c) { return c >= 'A' && c <= 'Z' ? static_cast<UCOD>(c + 32) : c; };
  static const char* const kSchemes[] = {"ftp", "http", "www"};
  for (int32_t start = 0; start < kInternetStarts; ++start)
    for (const char* scheme : kSchemes) {
      int32_t i = 0;
      while (scheme[i] && start + i < n && fold(t[start + i]) == static_cast<UCOD>(scheme[i])) ++i;
      if (!scheme[i]) return 1;
    }
  return 0;
}

void pw_neighbour_heights(DecisionContext*, PageWordRecord* rec, WordBuffer* buf) {
  const PageWordRecord* prev = prev_record(rec);
  const PageWordRecord* next = next_record(rec);
  auto mean = [](int32_t a, int32_t b) { return a && b ? (a + b + 1) / 2 : (a ? a : b); };
  const int32_t tall = mean(prev ? prev->mean_tall : 0, next ? next->mean_tall : 0);
  const int32_t x = mean(prev ? prev->mean_x : 0, next ? next->mean_x : 0);
  if (tall) buf->tall_height = static_cast<int16_t>(tall);
  if (x) buf->x_height = static_cast<int16_t>(x);
}

void pw_mean_heights(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  int32_t sum[2] = {0, 0}, n[2] = {0, 0};
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    if (!wa_has_element(c) || !c.text[0]) continue;
    const uint16_t f = dec_code_flags(ctx, c.text[0]);
    const int32_t cls = (f & (reading_class::kFullHeight | reading_class::kAscender)) ? 0
                        : (f & reading_class::kXHeight)                                ? 1
                                                                                       : -1;
    if (cls < 0) continue;
    sum[cls] += c.element_height > 0 ? c.element_height : c.height;
    ++n[cls];
  }
  if (n[0]) {
    rec->mean_tall = static_cast<int16_t>((sum[0] + n[0] / 2) / n[0]);
    buf->tall_height = buf->kept_tall = rec->mean_tall;
  }
  if (n[1]) {
    rec->mean_x = static_cast<int16_t>((sum[1] + n[1] / 2) / n[1]);
    buf->x_height = buf->kept_x = rec->mean_x;
  }
}


int32_t pw_redo_word_steps(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  DecisionState* s = ctx->state;
  if (s->greek_lexicon || s->cyrillic_lexicon) {
    for (int32_t p = 0; p < buf->length; ++p) {
      WordCell& c = buf->cells[p];
      if (c.text[0] == 'O' && c.text[1] == 0 && dec_allowed(ctx, 'o')) c.text[0] = 'o';
    }
    wa_word_text(ctx, buf);
    wfix_choose_alphabet(ctx, rec, buf, 0);
  } else {
    rec->flags_b = (rec->flags_b & ~word_b::kScript) | (1u << word_b::kScriptShift);
    case_rerun_word(ctx, rec, buf, 0);
  }
  if (s->options & kDecOptWordRules) {
    wfix_count_strokes(ctx, buf);
    wfix_apply_word_rules(ctx, buf, rec);
    rec->flags_a = (rec->flags_a & ~(word_a::kAllAmbiguous | word_a::kAllCaps)) |
                   (case_word_all_ambiguous(ctx, buf) ? word_a::kAllAmbiguous : 0) |
                   (case_word_all_caps(ctx, buf) ? word_a::kAllCaps : 0);
  }
  pw_mean_heights(ctx, rec, buf);
  pw_degree_sign(ctx, rec, buf);
  pw_case_by_heights(ctx, rec, buf);
  pw_first_twin_case(ctx, rec, buf);
  pw_quote_or_comma(ctx, rec, buf);
  return wa_word_write_results(ctx, rec, buf);
}

int32_t pw_after_line_hyphen(DecisionContext* ctx, PageWordRecord* rec, const WordBuffer* buf) {
  const PageWordRecord* prev = prev_record(rec);
  if (!prev || !(prev->flags_a & word_a::kLineEnd) || (rec->flags_b & word_b::kHyphenSecond) || prev->code_count == 0 ||
      buf->length <= 0 || !wa_has_element(buf->cells[0]))
    return 0;
  UCOD last[kCharTextSize], first[kCharTextSize];
  EngineInstance* ins = wa_engine(ctx);
  if (res_char_text(ins, static_cast<int16_t>(prev->last_char), last) < 0 ||
      res_char_text(ins, static_cast<int16_t>(buf->cells[0].char_record), first) < 0)
    return 0;
  const int32_t n = ustr_len(last);
  return n > 0 && last[n - 1] == '-' && (dec_char_class(ctx, first[0]) & kCcLower) ? 1 : 0;
}

namespace {

// The word unpacked (with its continuation), its marks cleared and geometry filled, then
// `step` over its stored forms; a change re-runs the word's steps. 0 without stored forms,
// and for the rest of a word divided at a line end.
template <typename F>
int32_t with_stored_forms(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, F step) {
  unpack_with_continuation(ctx, rec, buf, next_record(rec));
  if (rec->stored_form_count <= 0 || pw_after_line_hyphen(ctx, rec, buf)) return 0;
  rec->flags_a &= ~word_a::kFormTextMask;
  pw_clear_cell_marks(buf);
  pw_fill_geometry(ctx, rec, buf);
  const int32_t r = step();
  if (r > 0 && pw_redo_word_steps(ctx, rec, buf) < 0) return -1;
  return r;
}

}  // namespace

int32_t pw_apply_stored_forms(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t) {
  return with_stored_forms(ctx, rec, buf, [&] { return stored_forms_step(ctx, rec, buf); });
}

int32_t pw_correct_with_forms(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t mode) {
  const int32_t r = with_stored_forms(ctx, rec, buf, [&] { return lex_correct_with_forms(ctx, rec, buf, mode); });
  if (r > 0) {
    pw_clear_cell_marks(buf);
    wa_word_text(ctx, buf);
  }
  return r;
}

int32_t pw_relookup_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  unpack_word(ctx, rec, buf);
  if (lex_lookup_all(ctx, rec, buf, 0, kRelookupMask, 0, 0) > 0) {
    const int32_t r = pw_apply_stored_forms(ctx, rec, buf, 1);
    if (r != 0) return r;
  }
  const bool at_sign = (buf->flags & buffer_flag::kAtSign) != 0;
  rec->flags_b = (rec->flags_b & ~word_b::kInternet) | (pw_internet_word(buf) || at_sign ? word_b::kInternet : 0);
  rec->flags_c = (rec->flags_c & ~word_c::kAtSign) | (at_sign ? word_c::kAtSign : 0);
  return 0;
}

int32_t pw_reread_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  rec->flags_a &= ~word_a::kFormTextMask;
  pw_clear_cell_marks(buf);
  int32_t r = pw_apply_stored_forms(ctx, rec, buf, 0);
  if (r != 0) return r;
  r = pw_relookup_word(ctx, rec, buf);
  return r;
}

int32_t pw_try_restructure(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  if (rec->flags_b & word_b::kReread) return 0;
  const uint32_t saved = rec->flags_a & word_a::kConfidence;
  wfix_word_confidence_stats(ctx, rec, buf);
  rec->flags_a &= ~word_a::kConfidence;
  ctx->state->current_lexicon = 0;
  ctx->state->resegment_tries = 0;
  const int32_t split = wrs_try_word(ctx, rec, buf);
  if (split < 0) return split;
  if (split > 0) {
    const int32_t r = wrs_recheck_subwords(ctx, rec, buf);
    if (r != 0) return r;
  }
  rec->flags_a = (rec->flags_a & ~word_a::kConfidence) | saved;
  const int32_t r = slot_lookups(ctx, rec, buf, kCompoundMask, [] { return true; },
                                 [&] { rec->flags_b |= word_b::kReread; });
  if (r != 0) return r;
  PageWordRecord* next = next_record(rec);
  if (!next || next->code_count == 0 || !(rec->flags_a & word_a::kLineEnd) || buf->length <= 0 ||
      buf->length > kWordCells)
    return 0;
  // The word's last position has readings that end in a hyphen (tested on a copy: the
  // hyphen lookup marks them itself).
  const WordCell& last = buf->cells[buf->length - 1];
  const auto ends_in_hyphen = [&] {
    ElementChoices choices = last.choices;
    return lex_mark_line_hyphens(ctx, &choices) > 0;
  };
  return slot_lookups(ctx, rec, buf, kHyphenMask, ends_in_hyphen,
                      [&] {
                        next->flags_b |= kNextHyphenPart;
                        rec->flags_b |= kThisHyphenPart;
                      });
}

int32_t pw_word_steps(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  const uint16_t options = ctx->state->options;
  if (!has_code(buf->word_text, kReject) &&
      ((options & kDecOptLexicon) || !(options & kDecOptNoOwnLexicon) || rec->choice_marker == 32)) {
    rec->flags_a &= ~word_a::kFormTextMask;
    if (pw_o_or_zero(ctx, rec, buf)) {
      wfix_reapply_alphabet(ctx, rec, buf);
      wa_word_text(ctx, buf);
      return 1;
    }
  }
  if (word_build_reading(ctx, rec, buf, -1, 0) < 0) return -1;
  learnt_kinds(ctx, buf);
  pw_case_by_triples(ctx, rec, buf);
  pw_l_to_one(ctx, rec, buf);
  final_steps(ctx, rec, buf, 5);
  buf->case_check = static_cast<int16_t>(cc_has_bad_case_mix(ctx, buf->word_text));
  if (buf->case_check) case_repair(ctx, rec, buf);
  return 0;
}

int32_t pw_word_checks(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  DecisionState* s = ctx->state;
  rec->sublist_marker = -1;
  rec->choice_marker = 0;
  rec->flags_a &= ~word_a::kFormTextMask;
  rec->flags_a |= word_a::kPrepared;
  if (!(rec->flags_a & word_a::kSettled)) word_variant_class(ctx, buf, rec, 0, 0);
  if (pw_word_steps(ctx, rec, buf) < 0) return -1;
  if ((rec->flags_a & word_a::kSettled) || !(s->options & kDecOptWordRules)) return 0;
  wa_word_text(ctx, buf);
  buf->case_check = static_cast<int16_t>(cc_has_bad_case_mix(ctx, buf->word_text));
  if (buf->case_check) {
    case_repair(ctx, rec, buf);
    if (s->cyrillic_lexicon && dec_allowed(ctx, kYiSmall)) {
      for (int32_t p = 1; p < buf->length; ++p) {
        WordCell& c = buf->cells[p];
        const UCOD* t = buf->cells[p - 1].text;
        const int32_t n = ustr_len(t);
        if (c.text[0] == kYiCapital && n > 0 && wa_is_lower_letter(ctx, t[n - 1])) c.text[0] = kYiSmall;
      }
      wa_word_text(ctx, buf);
    }
  } else if (cc_has_digit(ctx, buf->word_text) && cc_has_letter(ctx, buf->word_text)) {
    if (s->learning && !(rec->flags_a & word_a::kFormOther) && (rec->flags_a & word_a::kFormOtherBefore))
      rec->flags_a |= word_a::kFormOther;
    case_repair(ctx, rec, buf);
  }
  return 0;
}

int32_t pw_word_pass(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t* retry) {
  DecisionState* s = ctx->state;
  *retry = 0;
  unpack_word(ctx, rec, buf);
  const bool had_c = has_code(buf->word_text, 'c'), had_e = has_code(buf->word_text, 'e');
  const int32_t length = ustr_len(buf->word_text);
  buf->record_number = static_cast<int32_t>(rec->number);
  if (!has_subwords(rec) && !(rec->flags_b & word_b::kStructure)) {
    const int32_t r = pw_try_restructure(ctx, rec, buf);
    if (r < 0) return r;
    if (r > 0) {
      *retry = 1;
      return 0;
    }
  }
  if (length >= 2 && !(s->options & kDecOptNoOwnLexicon)) {
    const int32_t r = pw_correct_with_forms(ctx, rec, buf, 0);
    if (r < 0) return -1;
    if (r > 0) {
      const int32_t length2 = ustr_len(buf->word_text);
      const bool gained_e = had_c && !had_e && has_code(buf->word_text, 'e');
      if (!gained_e && (s->field_mode || length2 >= length)) return 1;
    }
  }
  wa_word_clear(buf);
  buf->flags |= buffer_flag::kPageLoop;
  pw_neighbour_heights(ctx, rec, buf);
  if (wa_word_build(ctx, buf, rec, 17) < 0) return -1;
  if (rec->flags_b & word_b::kTextValuePath) return wa_word_reload_repair(ctx, buf, rec) < 0 ? -1 : 0;
  if (s->language_index == kLanguageFrench && (rec->flags_a & word_a::kFormTextMask))
    pw_check_proposals(ctx, rec, buf);
  if (pw_word_checks(ctx, rec, buf) < 0) return -1;
  if (s->cyrillic_lexicon && buf->case_check) {
    const uint32_t script = (rec->flags_b & word_b::kScript) >> word_b::kScriptShift;
    const UCOD* hyphen = ustr_find_code(buf->word_text, '-');
    if ((script == 1 || script == 5) && hyphen && hyphen[1]) {
      rec->flags_b = (rec->flags_b & ~word_b::kScript) | (5u << word_b::kScriptShift);
      if (pw_word_checks(ctx, rec, buf) < 0) return -1;
      wfix_cyrillic_prefix_to_latin(ctx, buf);
    }
  }
  pw_degree_sign(ctx, rec, buf);
  pw_quote_or_comma(ctx, rec, buf);
  if (pw_case_by_heights(ctx, rec, buf)) wa_word_text(ctx, buf);
  return 1;
}

int32_t pw_second_records(DecisionContext* ctx, PageWordRecord* records, int32_t count, WordBuffer* buf) {
  for (int32_t i = 0; i < count; ++i) {
    if (records[i].code_count == 0) continue;
    const int32_t r = pw_reread_word(ctx, records + i, buf);
    if (static_cast<int16_t>(r) < 0) return static_cast<int16_t>(r);
  }
  // With Cyrillic: a one-code first word that does not end its line is read again with the
  // second word as its left neighbour (copies in the order second, first).
  PageWordRecord& first = records[0];
  if (!ctx->state->cyrillic_lexicon || count < 2 || (first.flags_a & word_a::kLineEnd) || first.code_count != 1 ||
      records[1].code_count == 0)
    return 0;
  first.flags_a &= ~word_a::kFormSearch;
  PageWordRecord pair[2] = {records[1], first};
  pair[1].flags_a |= word_a::kZoneLast;
  pair[0].flags_a &= ~(word_a::kZoneFirst | word_a::kZoneLast);
  return pw_reread_word(ctx, &pair[1], buf);
}

int32_t pw_run_subwords(DecisionContext* ctx, void* learn, PageWordRecord* rec, WordBuffer* buf, int32_t* stop) {
  WrsParts parts(ctx, rec->subword_list);
  if (parts.count() <= 0) return 0;
  const int32_t r = pw_second_records(ctx, parts.records(), parts.count(), buf);
  if (static_cast<int16_t>(r) < 0) return static_cast<int16_t>(r);
  return pw_run_records(ctx, learn, parts.records(), parts.count(), buf, stop, 0);
}

namespace {

// Drops the record's stored forms.
void drop_forms(DecisionContext* ctx, PageWordRecord* rec) {
  lex_free_forms(ctx, rec);
  rec->flags_b &= ~word_b::kContinues;
}

}  // namespace

int32_t pw_run_records(DecisionContext* ctx, void* learn, PageWordRecord* records, int32_t count, WordBuffer* buf,
                       int32_t* stop, int32_t report) {
  DecisionState* s = ctx->state;
  auto* record = static_cast<LearnRecord*>(learn);
  // The learner runs where learning was opened for the loop and a host answers.
  const bool learner = record && s->learning && ctx->store->learn;
  int32_t result = 0, retries = 0, retried_index = -1;
  // The word's text rebuilt and shown to the host's log (nothing without a learner).
  auto show = [&](int32_t index) {
    if (!learner || index < 0) return 0;
    wa_word_text(ctx, buf);
    return learn_show_word(ctx, records + index, buf);
  };
  for (int32_t i = 0; i < count; ++i) {
    PageWordRecord* rec = records + i;
    if (i != retried_index) retries = 0;
    retried_index = i;
    if (!s->learning && report && rec->number % kProgressEvery == 0 && dec_report_progress(ctx) < 0) return -2;
    if (rec->code_count == 0) continue;
    buf->flags |= buffer_flag::kPageLoop;
    bool learn_decided = false;
    // A word the learner must see again loses its stored forms and is read anew.
    if (learner && !has_subwords(rec)) {
      const bool learnt_forms = rec->stored_form_count > 0 && (rec->flags_a & word_a::kLearnt) &&
                                !(rec->flags_a & word_a::kFormTextMask);
      if (wa_learn_precheck(ctx, rec, buf) > 0 || learnt_forms) {
        drop_forms(ctx, rec);
        if (!(rec->flags_b & word_b::kReread)) {
          const int32_t r = pw_reread_word(ctx, rec, buf);
          if (r < 0) return r;
        }
      }
    }
    // A word whose text a split or compound changed is re-read first; a record with
    // sub-words runs them instead; the boundary after the word is judged (a join ends the
    // visit) and a word a join changed is re-read. A change by a re-read ends the visit.
    // reread: 1 changed, 0 not, negative an error.
    auto reread = [&](uint32_t bit) {
      if (!(rec->flags_b & bit)) return 0;
      const int32_t r = pw_reread_word(ctx, rec, buf);
      if (r > 0) wa_word_text(ctx, buf);
      return r < 0 ? r : (r > 0 ? 1 : 0);
    };
    int32_t step = reread(word_b::kReread);
    if (step < 0) return step;
    if (step > 0) {
      if (show(i) < 0) return -1;
      continue;
    }
    if (has_subwords(rec)) {
      step = pw_run_subwords(ctx, learn, rec, buf, stop);
      if (step < 0) return step;
      continue;
    }
    if (!(rec->flags_b & word_b::kReread) && wjoin_word_step(ctx, rec, buf) > 0) continue;
    step = reread(word_b::kRereadRequest);
    if (step < 0) return step;
    if (step > 0) {
      if (show(i) < 0) return -1;
      continue;
    }
    step = pw_zero_group(ctx, rec);
    if (step < 0) return step;
    if (step > 0) {
      unpack_word(ctx, rec, buf);
      if (show(i) < 0) return -1;
      continue;
    }
    int32_t word_result = 0;
    // A lexicon's one-letter o between two numbers, or of a zero's narrow oval, still goes to
    // the o-or-zero decision.
    if ((rec->flags_a & word_a::kFormSearch) && (pw_round_among_digits(ctx, rec) || pw_narrow_round(ctx, rec)))
      rec->flags_a &= ~word_a::kFormTextMask;
    if (rec->flags_a & word_a::kFormTextMask) {
      // A form-corrected or learnt word keeps its text: it skips the word pass unless the
      // learner's re-check finds cells to type again.
      reload_texts(ctx, buf);
      pw_clear_cell_marks(buf);
      int32_t nothing_to_learn = 0;
      const int32_t r = learner ? wa_learn_recheck_cells(ctx, buf, rec, &nothing_to_learn) : 0;
      if (r < 0) return -1;
      if (r == 0) {
        if (learner) {
          wa_word_text(ctx, buf);
          result = learn_show_word(ctx, rec, buf);
          if (result < 0) return result;  // the log refused: the host cannot follow the page
        } else if (pair_settled_marks(ctx, rec, buf) < 0) {
          return -1;
        }
        continue;
      }
      if (nothing_to_learn == 0) {
        learn_decided = true;
      } else if (rec->flags_a & word_a::kFormTextMask) {
        reload_texts(ctx, buf);
        pw_clear_cell_marks(buf);
      }
    }
    rec->flags_a = (rec->flags_a & ~word_a::kFormOtherBefore) | ((rec->flags_a & word_a::kFormOther) << 1);
    if (!learn_decided) {
      int32_t retry = 0;
      const int32_t r = pw_word_pass(ctx, rec, buf, &retry);
      if (r < 0) return r;
      if (retry && ++retries <= kMaxRetries) {
        --i;
        continue;
      }
      word_result = r;
    }
    result = word_result;
    // Whether the learner asks about the word: not after the user finished, not for a word
    // with nothing chosen anew and no reading, not when every cell is settled.
    bool ask = false;
    if (learner && !*stop) {
      if ((rec->flags_a & word_a::kNoneAnew) && word_result == 0) {
        reload_texts(ctx, buf);
        if (show(i) < 0) return -1;
        continue;
      }
      const int32_t ok = learn_word_ok(ctx, rec, buf);
      if (ok < 0) return -1;
      ask = ok == 0;
    }
    if (!ask) {
      if (word_result == 1) {
        if (wa_word_finish(ctx, rec, buf, 0) < 0) return -1;
      } else {
        reload_texts(ctx, buf);
      }
      if (show(i) < 0) return -1;
      continue;
    }
    if (word_result == 0) reload_texts(ctx, buf);
    wfix_split_signs(ctx, buf);
    if (!(rec->stored_form_count > 0 && (rec->flags_a & word_a::kFormSearch))) wa_word_mark_ambiguous_cells(ctx, buf);
    if (learn_sync_text(ctx, rec, buf) < 0) return -4;
    int32_t undone = 0;
    const int32_t to = learn_run_word(ctx, stop, &undone, buf, records, record, &word_result, i);
    if (to < -1) return to == -7 ? -7 : -4;
    result = word_result;
    if (*stop) continue;  // finished: the word stays as read, the loop goes on after it
    i = to;
    if (i >= 0 && (s->options & kDecOptWordClass) && wa_mark_record_chars(ctx, records + i) < 0) return -1;
    // After an undo the learner has cut the log back to the undone word, which comes next.
    if (undone) continue;
    if (learn_send_insert(ctx) < 0) return -4;
    if (word_result == 1 && wa_word_finish(ctx, records + i, buf, 0) < 0) return -1;
    if (show(i) < 0) return -1;
  }
  return result;
}

int32_t pw_run_page(DecisionContext* ctx, PageWordRecord* records, int32_t count, WordBuffer* buf) {
  LearnRecord learn;
  if (learn_open(ctx, &learn) < 0) return -1;
  int32_t stop = 0;
  const int32_t r = pw_run_records(ctx, &learn, records, count, buf, &stop, 1);
  learn_close(ctx);
  return r;
}

int32_t page_word_loop(DecisionContext* ctx, int32_t count) {
  return with_loop_buffer(ctx, count, [&](PageWordRecord* words, int32_t n, WordBuffer* buf) {
    return pw_run_page(ctx, words, n, buf);
  });
}

int32_t page_second_word_loop(DecisionContext* ctx, int32_t count) {
  return with_loop_buffer(ctx, count, [&](PageWordRecord* words, int32_t n, WordBuffer* buf) {
    return pw_second_records(ctx, words, n, buf);
  });
}
