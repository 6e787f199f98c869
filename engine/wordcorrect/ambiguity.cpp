// The ambiguity pass: a dispatcher from the last cell to the first by shape class, the sign
// step for stroke-like cells that may be a comma, an apostrophe or a double quote (the
// sign whose expected classes deviate least from the measured pair differences wins),
// stroke marks (a short stroke sitting low is a comma, high an apostrophe), the degree
// sign (a small raised o after a digit or 'N'), descender letters (J/Y/j/y by bottoms and
// tops against neighbours and references, then by the element's case tallies), mixed
// readings (P/p and the cedilla pairs), and height steps that carry a decided case to
// undecided neighbours.
#include "engine/wordcorrect/ambiguity.h"

#include <cstdlib>
#include <initializer_list>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/wordcorrect/variant_readings.h"
#include "engine/wordcorrect/word_context.h"
#include "engine/wordcorrect/word_analysis.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

constexpr uint32_t kSkipFlags = 0x800000 | 0x1000000;  // record flags A that leave twins and strokes alone
// Both bits are cleared in every cell the dispatcher walks over, before the element check, so
// cells without an element lose them too.
constexpr uint32_t kClassWordClear = 0x0800 | 0x1000;
constexpr int32_t kRefReach = 6;            // cells: how far a reference may lie
constexpr int32_t kDescRefReach = 5;
// The ratio is truncated and compared with a strict less-than: with a capitals' mean of 40, a
// height of 24 gives 76 and counts as short, while 25 gives 80 and does not.
constexpr int32_t kStrokeShort = 80;        // 1/128 of the capitals' mean: a short stroke
constexpr int32_t kStrokeShortX = 90;       // ... of the x-height mean
constexpr int32_t kGreekIota = 921;
constexpr int32_t kLanguageEnglish = 1;

const UCOD kComma[] = {',', 0}, kApostrophe[] = {'\'', 0}, kQuote[] = {'"', 0}, kTwoApostrophes[] = {'\'', '\'', 0};

uint32_t expected_top(const WordCell& c) { return (c.class_word & class_word::kTopClass) >> class_word::kTopClassShift; }
uint32_t expected_bottom(const WordCell& c) {
  return (c.class_word & class_word::kBottomClass) >> class_word::kBottomClassShift;
}
// Rewrites just the two class fields and leaves the other class_word bits alone. Each value is
// masked after the shift, so one too wide for its field is cut rather than spilling into
// neighbouring bits.
void set_expected(WordCell& c, uint32_t top, uint32_t bottom) {
  c.class_word = (c.class_word & ~(class_word::kTopClass | class_word::kBottomClass)) |
                 ((top << class_word::kTopClassShift) & class_word::kTopClass) |
                 ((bottom << class_word::kBottomClassShift) & class_word::kBottomClass);
}

// Wraps the code in a zero-terminated string, because case_text_class works on texts; its third
// argument picks the top class (0) or the bottom class (1).
int32_t code_top(DecisionContext* ctx, UCOD c, int32_t script) {
  const UCOD t[2] = {c, 0};
  return case_text_class(ctx, t, 0, script);
}
int32_t code_bottom(DecisionContext* ctx, UCOD c, int32_t script) {
  const UCOD t[2] = {c, 0};
  return case_text_class(ctx, t, 1, script);
}

bool one_of(UCOD c, std::initializer_list<UCOD> set) {
  for (UCOD s : set)
    if (c == s) return true;
  return false;
}

// Gives -1 both for an empty text and for a reading of several codes, so callers must rule out
// negatives before using the result as a code.
int32_t single(const WordCell& c) { return c.text[0] && !c.text[1] ? c.text[0] : -1; }

// Deviation of sign s against the previous cell and against the next cell.
int32_t dev_prev(DecisionContext* ctx, const WordBuffer* buf, UCOD s, int32_t script) {
  // A pair's differences are stored in its left cell, here the previous one, and should equal left
  // class minus right class. With a measured 2, an expected top of 3 on the left and a sign of top
  // class 1, the term is |2 - 3 + 1| = 0, a perfect fit. prev_cell must be valid.
  const WordCell& p = buf->cells[buf->prev_cell];
  return std::abs(p.case_diffs[1] - static_cast<int32_t>(expected_top(p)) + code_top(ctx, s, script)) +
         std::abs(p.case_diffs[3] - static_cast<int32_t>(expected_bottom(p)) + code_bottom(ctx, s, script));
}
int32_t dev_next(DecisionContext* ctx, const WordBuffer* buf, UCOD s, int32_t script) {
  // The current cell is now the left member, so the signs are reversed: a measured -2, a next cell
  // of top class 3 and a sign of top class 1 give |-2 + 3 - 1| = 0. next_cell must be valid.
  const WordCell& c = buf->cells[buf->position];
  const WordCell& n = buf->cells[buf->next_cell];
  return std::abs(c.case_diffs[1] + static_cast<int32_t>(expected_top(n)) - code_top(ctx, s, script)) +
         std::abs(c.case_diffs[3] + static_cast<int32_t>(expected_bottom(n)) - code_bottom(ctx, s, script));
}

// The three-way choice of the sign step: 1 unchanged, 2 the first sign, 3 the second, 0.
int32_t three_way(int32_t base, int32_t u, int32_t v) {
  // A winner must be strictly smaller than both others. A tie for the lowest value, such as 3, 1,
  // 1, gives 0 and leaves the sign open.
  if (base < u && base < v) return 1;
  if (u < base && u < v) return 2;
  if (v < base && v < u) return 3;
  return 0;
}

// Gives every cell of the word with the element the reading, classes and alternative of
// the current cell, settles the cell and adds a context vote to the element.
void commit_sign(DecisionContext* ctx, WordBuffer* buf) {
  WordCell& c = wa_cur(buf);
  // Cells that share the element show the same shape, so they take over the text and classes at
  // once. Their cell types and flags stay as they were; only the current cell is settled below.
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& o = buf->cells[p];
    if (p == buf->position || o.element != c.element) continue;
    ustr_copy(o.text, c.text);
    set_expected(o, expected_top(c), expected_bottom(c));
    o.alt_number = c.alt_number;
  }
  amb_settle(c);
  c.cell_flags &= ~cell_flag::kStrokeMark;
  c.mark_word &= ~mark_word::kStrokeCode;
  el_add_ctx_votes_at(ctx, c.element, kElAdd, 1, c.reading_index);
}

int32_t set_sign(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, uint8_t* e, UCOD s) {
  // The order matters here: the text, classes and reading index have to be in place before the
  // type vote and commit_sign, since commit_sign copies them to the other cells and votes for the
  // element's alternative by that index.
  WordCell& c = wa_cur(buf);
  const UCOD t[2] = {s, 0};
  c.text[0] = s;
  if (s == '"') c.text[1] = 0;
  c.sign_code = s;
  set_expected(c, static_cast<uint32_t>(code_top(ctx, s, rec->group_count)),
               static_cast<uint32_t>(code_bottom(ctx, s, rec->group_count)));
  c.decided_mark = 1;
  // The lookup is one-based with 0 for absent, while reading_index is zero-based: a hit at 3 gives
  // reading_index 2 and alt_number 3. A double quote the element does not list is booked under its
  // two-apostrophe reading; another sign that is absent keeps the old index.
  const int32_t at = el_find_alt_text(ctx, e, t);
  if (s == '"' && at == 0) {
    c.reading_index = static_cast<int16_t>(el_find_alt_text_index(ctx, e, kTwoApostrophes));
  } else {
    c.reading_index = static_cast<int16_t>(at > 0 ? at - 1 : c.reading_index);
  }
  c.alt_number = static_cast<int16_t>(c.reading_index + 1);
  c.next_alt_index = static_cast<int16_t>(c.reading_index + 1);
  wa_type_vote(ctx, buf);
  el_add_sign_count(ctx, e, kElAdd, s, 1);
  commit_sign(ctx, buf);
  return 1;
}

// True when every code shares the top class of the first one. A single code passes trivially, and
// an empty text fails.
bool all_one_top(DecisionContext* ctx, const UCOD* t) {
  if (!t[0]) return false;
  for (const UCOD* x = t + 1; *x; ++x)
    if (dec_pair_class_a(ctx, *x) != dec_pair_class_a(ctx, t[0])) return false;
  return true;
}

// One letter or digit anywhere in the text is enough.
bool letters_or_digits(DecisionContext* ctx, const WordCell& c) {
  for (const UCOD* t = c.text; *t; ++t)
    if (dec_char_class(ctx, *t) & (kCcLetter | kCcDigit)) return true;
  return false;
}

// Replaces the first code only. Setting word_changed also makes later amb_set_sign calls on this
// word skip their lookup among the alternatives.
void to_degree(DecisionContext* ctx, WordBuffer* buf, uint8_t* e) {
  WordCell& c = wa_cur(buf);
  c.text[0] = kDegree;
  c.sign_code = kDegree;
  c.sign_kind = 0;
  el_add_sign_count(ctx, e, kElAdd, kDegree, 1);
  buf->word_changed = 1;
  amb_settle(c);
}

int32_t last_code(const UCOD* t) {
  const int32_t n = ustr_len(t);
  return n ? t[n - 1] : -1;
}

}  // namespace

// ---- shared ----

int32_t amb_unit(DecisionContext* ctx) { return dec_param_a(ctx, kDecParamCoarseUnit); }

// Returns the index of the reference cell, or -1 when there is none, when it lies outside the word
// or when it is too far away. The distance is inclusive, so from position 7 a reference at 2
// passes with distance 5; a negative distance means no limit.
int32_t amb_ref_cell(const WordBuffer* buf, int32_t kind, int32_t distance) {
  if (kind < 1 || kind > 3) return -1;
  // Kinds are not in slot order: kind 1 reads slot 1, kind 2 reads slot 0 and kind 3 reads slot 2.
  static const int32_t kSlot[4] = {0, 1, 0, 2};  // nearest_refs: x-height, tall, other
  const uint8_t r = buf->cells[buf->position].nearest_refs[kSlot[kind]];
  if (r == kNoRef || r >= buf->length) return -1;
  if (distance >= 0 && std::abs(r - buf->position) > distance) return -1;
  return r;
}

// Upper-case evidence goes to the element's B tally and lower-case evidence to its A tally, both
// under the cell's current reading. Without the kAlphabetTest buffer flag nothing is recorded, so
// callers' votes then have no effect.
void amb_vote(DecisionContext* ctx, WordBuffer* buf, bool upper, int32_t weight) {
  if (!(buf->flags & buffer_flag::kAlphabetTest)) return;
  WordCell& c = wa_cur(buf);
  uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
  if (!e) return;
  if (upper)
    el_add_alt_vote_b(ctx, e, weight, c.reading_index);
  else
    el_add_alt_vote_a(ctx, e, weight, c.reading_index);
}

// Undecided types become decided and the anew types become kept; a cell of another type is left as
// it is, which makes repeated calls harmless.
void amb_settle(WordCell& c) {
  const uint32_t t = wa_cell_type(c);
  if (t == cell_type::kUndecided1 || t == cell_type::kUndecided2) wa_set_cell_type(c, cell_type::kDecided);
  if (t == cell_type::kAnew1 || t == cell_type::kAnew2) wa_set_cell_type(c, cell_type::kKept);
}

bool amb_same_place(const WordCell& a, const WordCell& b, int32_t c) {
  return std::abs(a.bottom_gap - b.bottom_gap) <= c && std::abs(a.top - b.top) <= c && std::abs(a.height - b.height) <= c;
}

void amb_to_case(DecisionContext* ctx, UCOD* text, bool upper) {
  if (upper)
    case_string_to_upper(ctx, text);
  else
    case_string_to_lower(ctx, text);
}

bool amb_is(const WordCell& cell, UCOD c) { return cell.text[0] == c && cell.text[1] == 0; }

bool amb_holds(const UCOD* text, UCOD c) {
  for (; text && *text; ++text)
    if (*text == c) return true;
  return false;
}

// ---- sign step ----

int32_t amb_sign_step(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, uint8_t* e) {
  // A nonzero result means the cell is settled, either with its present reading or with a new
  // sign, and the dispatcher then skips the shape-class handling. Zero leaves the cell to the
  // later steps.
  WordCell& c = wa_cur(buf);
  if (buf->length < 2) return 0;
  const bool iota = (ctx->state->options & kDecOptNoOwnLexicon) && amb_is(c, kGreekIota);
  if (!cc_all_stroke_like(c.text, nullptr) && !iota) return 0;
  const int32_t script = rec->group_count;
  // Both values say how badly the present reading fits the measured pair. Zero is a perfect fit,
  // and a negative value is treated below as no usable pair on that side.
  const int32_t p = case_prev_pair_deviation(buf), n = case_next_pair_deviation(buf);
  if (el_find_alt_text(ctx, e, kComma) && el_find_alt_text(ctx, e, kApostrophe)) {
    // Judges by the next pair. With a deviation of 4 for the present reading, 1 for the comma and
    // 3 for the apostrophe, the comma is set; if the present reading fits best, 1 is returned and
    // nothing changes.
    auto next_test = [&]() -> int32_t {
      if (n < 0) return 0;
      if (n == 0) return 1;
      const int32_t w = three_way(n, dev_next(ctx, buf, ',', script), dev_next(ctx, buf, '\'', script));
      return w == 2 ? set_sign(ctx, rec, buf, e, ',') : w == 3 ? set_sign(ctx, rec, buf, e, '\'') : w;
    };
    // A misfit with the previous cell is resolved on that side alone: even a tie returns 0 without
    // asking the next pair.
    if (p > 0) {
      const int32_t w = three_way(p, dev_prev(ctx, buf, ',', script), dev_prev(ctx, buf, '\'', script));
      return w == 2 ? set_sign(ctx, rec, buf, e, ',') : w == 3 ? set_sign(ctx, rec, buf, e, '\'') : w;
    }
    // A perfect fit on the left is enough when no next pair exists or when the previous cell has
    // the same text. Otherwise the next pair has the final word, as it does when there is no
    // previous pair.
    if (p == 0 && (n < 0 || ustr_differ(buf->cells[buf->prev_cell].text, c.text) == 0)) return 1;
    return next_test();
  }
  // Reached when the element does not offer both comma and apostrophe. One side is used, the
  // previous pair if there is one, and the double quote must fit strictly better than the present
  // reading; equal nonzero deviations return 0.
  if (el_find_alt_text(ctx, e, kQuote) || el_find_alt_text(ctx, e, kTwoApostrophes)) {
    const int32_t base = p >= 0 ? p : n;
    if (base < 0) return 0;
    const int32_t f = p >= 0 ? dev_prev(ctx, buf, '"', script) : dev_next(ctx, buf, '"', script);
    if (base == 0 || base < f) return 1;
    if (f < base) return set_sign(ctx, rec, buf, e, '"');
  }
  return 0;
}

// Records a proposed sign on the cell without touching its text. A return of 0 means that the
// element has no alternative with that sign and nothing was stored.
int32_t amb_set_sign(DecisionContext* ctx, WordBuffer* buf, uint8_t* e, UCOD k, int32_t kind) {
  WordCell& c = wa_cur(buf);
  if (!buf->word_changed && k != kDegree) {
    UCOD t[kCellTextSize];
    ustr_copy(t, c.text);
    // Bit i of the mask stands for code i, so for a two-code text with mask 2 the second code is
    // replaced before the lookup. With an empty mask only a single-code text is replaced; a longer
    // one is looked up as it stands.
    const uint16_t marks = c.accepted_masks[0];
    for (int32_t i = 0; t[i] && i < 16; ++i)
      if (marks & (1u << i)) t[i] = k;
    if (!marks && t[0] && !t[1]) t[0] = k;
    if (!el_find_alt_text(ctx, e, t)) return 0;
  }
  c.sign_code = k;
  c.sign_kind = static_cast<uint8_t>(kind & 3);
  buf->word_changed = 1;
  return 1;
}

// ---- stroke marks ----

int32_t amb_stroke_mark(DecisionContext* ctx, PageWordRecord*, WordBuffer* buf, uint8_t* e) {
  // Only these two element kinds are considered. A result of 1 means the stroke was either
  // confirmed as full-sized or turned into a sign; 0 means no decision.
  const int32_t kind = el_kind(e);
  if (kind != 2 && kind != 11) return 0;
  WordCell& c = wa_cur(buf);
  // T grows downwards from the top and G upwards from the bottom, so H < T says that the space
  // above the stroke exceeds its own height: it sits low.
  const int32_t cu = amb_unit(ctx), H = c.height, T = c.top, G = c.bottom_gap;
  const int32_t M = buf->tall_count ? buf->tall_mean : 0, X = buf->x_count ? buf->x_mean : 0;
  const bool last = buf->position == buf->length - 1;
  const int32_t first = c.text[0], one = single(c);
  UCOD sign = 0;
  if (M > 0) {
    // A stroke as tall as the capitals, within one unit, is a real letter or slash and stays
    // unchanged.
    if (H >= M || std::abs(H - M) <= cu) return 1;
    const bool short_stroke = H * 128 / M < kStrokeShort;
    if (((last && one == '/') || first == 'I' || first == 'l') && H < T && short_stroke) sign = ',';
    // For a stroke not sitting low, the apostrophe test asks for more bottom gap as the stroke
    // gets taller: with a unit of 4, a height of 16 needs a gap of at least 1, and a height of 32
    // at least 5.
    if (!sign && one_of(static_cast<UCOD>(one > 0 ? one : 0), {'/', '1', 'I', 'l'}) && short_stroke) {
      if (H < T)
        sign = ',';
      else if (cu * H / 16 < cu + G)
        sign = '\'';
    }
  } else if (X > 0) {
    // Without capitals the x-height mean is the yardstick. English also admits the second-last
    // cell, where an apostrophe stands in words like "it's"; there a gap below larger than the
    // stroke itself marks the apostrophe.
    if (H >= X || std::abs(H - X) <= cu) return 1;
    const bool second_last = ctx->state->language_index == kLanguageEnglish && buf->position == buf->length - 2;
    if ((last || second_last) && one_of(static_cast<UCOD>(one > 0 ? one : 0), {'/', 'I', 'l'}) && H * 128 / X < kStrokeShortX) {
      if (H < T)
        sign = ',';
      else if (second_last && H < G)
        sign = '\'';
    }
  }
  if (!sign) return 0;
  const UCOD own[2] = {sign, 0};
  // If the element lacks the chosen sign, the entry of the other one is used for the index, while
  // the text still gets the chosen sign. With neither listed, the cell is left untouched.
  int32_t at = el_find_alt_text(ctx, e, own);
  if (!at) at = el_find_alt_text(ctx, e, sign == ',' ? kApostrophe : kComma);
  if (!at) return 0;
  c.reading_index = static_cast<int16_t>(at - 1);
  c.alt_number = static_cast<int16_t>(at);
  c.text[0] = sign;
  c.text[1] = 0;
  c.sign_code = sign;
  c.sign_kind = 0;
  c.decided_mark = 1;
  wa_set_cell_type(c, cell_type::kKept);
  el_add_sign_count(ctx, e, kElAdd, sign, 1);
  return 1;
}

// ---- degree sign ----

int32_t amb_raised_mark(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, UCOD k, int32_t* keep) {
  // Weighs signs of a raised mark against signs of one on the line. For a code other than the
  // degree sign it uses the nearest references; for the degree sign it uses the adjacent cells.
  // The early returns leave *keep unwritten, so the caller has to initialise it.
  const int32_t cu = amb_unit(ctx);
  WordCell& c = wa_cur(buf);
  const int32_t H = c.height, T = c.top, G = c.bottom_gap;
  int32_t raised = 0, low = 0;
  if (k != kDegree) {
    const int32_t xi = amb_ref_cell(buf, kAmbRefX, kRefReach);
    if (xi >= 0) {
      const WordCell& x = buf->cells[xi];
      if (H >= x.height) return 0;
      const bool first = G - x.bottom_gap > cu;
      // The bottom counts once and a clearly higher top counts twice if the bottom was raised too:
      // both together give 3 to 0. A mark as tall as the x-height reference has already been ruled
      // out.
      first ? ++raised : ++low;
      if (x.top - T > cu)
        raised += first ? 2 : 1;
      else
        ++low;
      if (H < x.top / 2) ++raised;
    }
    const int32_t ri = amb_ref_cell(buf, kAmbRefTall, kRefReach);
    if (ri >= 0) {
      const WordCell& r = buf->cells[ri];
      if (H >= r.height - cu) return 0;
      G - r.bottom_gap > cu ? ++raised : ++low;
      (T < r.top || std::abs(T - r.top) <= cu / 2) ? ++raised : ++low;
      if (H < r.top / 3) ++raised;
    }
    // At least two points and a majority are needed, so a word without references ends at 0 to 0
    // and returns 0.
    return raised > 1 && raised > low ? 1 : 0;
  }
  if (buf->prev_cell == kNoCell) return 0;
  const WordCell& P = buf->cells[buf->prev_cell];
  int32_t next = buf->next_cell;
  // A closing period or comma is ignored, so the mark is judged as if it ended the word.
  if (next != kNoCell) {
    const WordCell& n = buf->cells[next];
    if (amb_is(n, '.') || amb_is(n, ',')) next = kNoCell;
  }
  // The neighbours must be comparable: either single codes, or texts whose codes share one top
  // class. Mixed heights would make the measurements below meaningless.
  const bool singles = P.text[0] && !P.text[1] && (next == kNoCell || single(buf->cells[next]) > 0);
  const bool tops = all_one_top(ctx, P.text) && (next == kNoCell || all_one_top(ctx, buf->cells[next].text));
  if (!singles && !tops) return 0;
  int32_t keep_request = 0;
  bool counted = false;
  if (next != kNoCell && wa_has_element(buf->cells[next])) {
    const WordCell& N = buf->cells[next];
    // A mark more than half as tall as both neighbours is no degree sign. After certain digits
    // whose height it approaches, keep is requested as well, which stops the caller from
    // converting it by its second test.
    if (2 * H > P.height && 2 * H > N.height) {
      if (((amb_is(P, '0') || amb_is(P, '1')) && std::abs(H - P.height) <= 2) ||
          ((amb_is(P, '3') || amb_is(P, '5') || amb_is(P, '9')) && H * 100 > 60 * P.height))
        keep_request = 1;
      if (keep) *keep = keep_request;
      return 0;
    }
    // Between two cells the mark must stand after a digit or an O and before C, F or c, as in
    // "5°C".
    const int32_t pf = P.text[0];
    if (!(amb_is(N, 'C') || amb_is(N, 'F') || amb_is(N, 'c')) ||
        !((dec_char_class(ctx, pf) & kCcDigit) || pf == 'O' || pf == 'o') || H >= P.height - cu)
      return 0;
    counted = true;
  } else if (letters_or_digits(ctx, P)) {
    // The size limits depend on the previous letter. Next to a digit 30 high the mark may be at
    // most 14 high and must be raised by at least 10; next to a small letter 30 high the limits
    // are 19 and 15.
    const bool lower = (dec_char_class(ctx, P.text[0]) & kCcLower) != 0;
    if (lower ? !(3 * H < 2 * P.height && 2 * (G - P.bottom_gap) >= P.height)
              : !(2 * H < P.height && 3 * (G - P.bottom_gap) >= P.height))
      return 0;
    const int32_t pl = last_code(P.text);
    const bool fits = ctx->state->field_mode ? (pl == 'N' || pl == 'n')
                                             : ((dec_char_class(ctx, pl) & kCcDigit) || pl == 'N' || pl == 'O' || pl == 'n');
    if (!fits || H >= P.height - cu) return 0;
    // The ratio is rounded and in 1/128: with a previous height of 30 and a unit of 8, d is 22, so
    // a height of 18 gives 105 and may request keep, while 17 gives 99 and does not.
    const int32_t d = P.height - cu;
    if (d > 0 && (H * 128 + d / 2) / d >= 100 && P.top - T <= cu / 2) keep_request = 1;
    counted = true;
  }
  // These comparisons store a degree proposal in sign_code; the text is unchanged, and the
  // proposal stays even if the function goes on to return 0.
  if (!ctx->state->field_mode) {
    if (!keep_request && letters_or_digits(ctx, P) && wfix_degree_vs_o_prev(ctx, rec, buf, 0)) {
      c.sign_code = kDegree;
      c.sign_kind = 0;
      buf->word_changed = 1;
    }
    if (next != kNoCell && letters_or_digits(ctx, buf->cells[next]) && wfix_degree_vs_o_next(ctx, rec, buf, 0)) {
      c.sign_code = kDegree;
      c.sign_kind = 0;
      buf->word_changed = 1;
    }
  }
  if (keep) *keep = keep_request;
  if (!counted) return 0;
  // Either a raised bottom or a matching top is enough: raised bottom alone ends at 2 to 1,
  // matching top alone also at 2 to 1. If both fail the score is 1 to 2, and the small-size point
  // below only brings it to a tie, which is rejected.
  if (G - P.bottom_gap > cu) {
    raised += 2;
  } else {
    ++raised;
    ++low;
  }
  (T < P.top || std::abs(T - P.top) <= cu) ? ++raised : ++low;
  if (H < P.top / 3) ++raised;
  if (raised > low && raised >= 2 && !keep_request) {
    c.mark_word = (c.mark_word & ~mark_word::kEvidence) | mark_word::kEvidenceHigh;
    return 1;
  }
  return 0;
}

int32_t amb_degree_class(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t* keep) {
  WordCell& c = wa_cur(buf);
  uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
  int32_t keep_request = 0;
  if (keep) *keep = 0;
  if (!e) return 0;
  const UCOD first = c.text[0];
  const bool roundish = first == '0' || first == 'O' || first == 'o';
  if ((roundish || first == kDegree) && dec_allowed(ctx, kDegree) &&
      amb_raised_mark(ctx, rec, buf, kDegree, &keep_request)) {
    to_degree(ctx, buf, e);
    return 1;
  }
  // The request is handed out even though the first test failed, because the second test below
  // also obeys it.
  if (keep) *keep = keep_request;
  if (!roundish || buf->position == 0) return 0;
  const int32_t ri = amb_ref_cell(buf, kAmbRefTall, kRefReach);
  if (ri < 0) return 0;
  const WordCell& r = buf->cells[ri];
  // Second chance, measured against the nearest tall reference instead of the adjacent cell. With
  // a reference height of 30 and a unit of 4, the mark may be at most 19 high and its top at most
  // 5 lower. The result is 1 even when keep or the allowed set prevents the conversion.
  const int32_t cu = amb_unit(ctx), pl = last_code(buf->cells[buf->position - 1].text);
  if ((pl == 'N' || (pl > 0 && (dec_char_class(ctx, pl) & kCcDigit))) && 3 * c.height < 2 * r.height &&
      2 * (c.top - r.top) < 3 * cu && c.bottom_gap > r.bottom_gap + cu) {
    if (!keep_request && dec_allowed(ctx, kDegree)) to_degree(ctx, buf, e);
    return 1;
  }
  return 0;
}

// ---- descender letters ----

int32_t amb_descender(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, uint8_t* e) {
  WordCell& c = wa_cur(buf);
  const int32_t cu = amb_unit(ctx), T = c.top, G = c.bottom_gap;
  const UCOD* cur = el_cur_text(ctx, e);
  // The number of votes needed grows with the element's use count, except for a plain J or Y
  // reading, which needs 2 or 4. For the kinds given 0x7FFF the tallies practically cannot decide.
  const int32_t use = el_use_count(e);
  int32_t a;
  const int32_t cur_one = cur[0] && !cur[1] ? cur[0] : -1;
  if (cur_one == 'J' || cur_one == 'Y' || cur_one == 'j' || cur_one == 'y') {
    a = use < 4 ? 2 : 4;
  } else {
    switch (el_kind(e)) {
      case 3: a = 8 * use + 2; break;
      case 5: case 6: case 33: case 131: a = 0x7FFF; break;
      default: a = use; break;
    }
  }
  // Only the value 2, a previous cell made up wholly of x-height codes, has an effect below: it
  // withholds the upper-case votes drawn from the references. Previous texts that are all
  // twin-convertible are not used, since their own case is open.
  int32_t prior = 4;
  const int32_t one = single(c);
  if ((one == 'y' || one == 'Y') && buf->prev_cell != kNoCell) {
    const UCOD* pt = buf->cells[buf->prev_cell].text;
    if (!case_all_twin_convertible(ctx, pt)) {
      bool tall = pt[0] != 0, x = pt[0] != 0;
      for (const UCOD* t = pt; *t; ++t) {
        const uint16_t f = dec_code_flags(ctx, *t) & ~reading_class::kAccented;
        tall = tall && (f == reading_class::kFullHeight || f == reading_class::kAscender);
        x = x && f == reading_class::kXHeight;
      }
      if (tall) prior = 3;
      else if (x) prior = 2;
    }
  }
  const int32_t xi4 = amb_ref_cell(buf, kAmbRefX, kDescRefReach - 1);
  if (amb_holds(c.text, 'g') && xi4 >= 0 && T - buf->cells[xi4].top <= cu) return 0;
  const bool has_q = amb_holds(c.text, 'Q'), has_j = amb_holds(c.text, 'j');
  bool decided = false;
  int32_t shift = 0, shift1 = 0;
  if (!has_q) {
    // The call reports a shift that is undone at the end of the function, so a return added below
    // this point has to undo it as well.
    const int32_t r = amb_neighbour_case(ctx, rec, buf, 0, &shift);
    if (r == 0) amb_vote(ctx, buf, false, 2);
    decided = decided || r == 0 || r == 1;
  }
  if (!has_j) {
    const int32_t r = amb_neighbour_case(ctx, rec, buf, 1, &shift1);
    if (r == 0 || r == 1) {
      // A text with Q skipped the first neighbour test, so this one carries double weight.
      amb_vote(ctx, buf, r == 1, has_q ? 4 : 2);
      decided = true;
    }
    const int32_t xi = amb_ref_cell(buf, kAmbRefX, kDescRefReach);
    if (xi >= 0) {
      const WordCell& x = buf->cells[xi];
      // A small letter has its top level with the x-height reference and its bottom clearly below
      // it. With a unit of 6, a top within 2 needs a drop of 4, while a top 3 to 6 away needs 7.
      const int32_t dt = std::abs(T - x.top);
      if (dt <= cu && (x.bottom_gap - G > cu || (dt <= 2 && x.bottom_gap - G > cu - 3)))
        amb_vote(ctx, buf, false, 1);
      else if (prior != 2)
        amb_vote(ctx, buf, true, 1);
    }
  }
  int32_t result = -1;
  const int32_t ri = amb_ref_cell(buf, kAmbRefTall, kDescRefReach);
  if (ri >= 0) {
    const WordCell& r = buf->cells[ri];
    // The bottoms of Q and j are no measure of the base line, so only the top is compared with
    // such a reference.
    if (amb_holds(r.text, 'Q') || amb_holds(r.text, 'j')) {
      if (T - r.top < cu) amb_vote(ctx, buf, true, 1);
    } else {
      const bool above_within = T <= r.top && r.top - T <= cu;
      const bool lower = (!above_within && r.bottom_gap - G > cu) || (2 * (r.bottom_gap - G) > cu && T - r.top > cu);
      if (lower)
        amb_vote(ctx, buf, false, 1);
      else if (prior != 2)
        amb_vote(ctx, buf, true, 1);
    }
    // The nearest tall reference at any distance is tried here. A cell with the same place and
    // size has no descender, so a g becomes 9 when the element offers it, and a y is made upper
    // case.
    const int32_t own = amb_ref_cell(buf, kAmbRefTall, -1);
    if (own >= 0 && amb_same_place(c, buf->cells[own], cu)) {
      static const UCOD kNine[] = {'9', 0};
      const int32_t nine = el_find_alt_text(ctx, e, kNine);
      if (one == 'g' && nine && dec_allowed(ctx, '9')) {
        c.text[0] = '9';
        c.reading_index = static_cast<int16_t>(nine - 1);
        c.reading_class |= reading_class::kKeep;
        result = 1;
      } else {
        if (one == 'y' || one == 'Y') amb_to_case(ctx, c.text, true);
        amb_vote(ctx, buf, true, 1);
      }
    }
  }
  if (result < 0) {
    // Read after the votes above, so they already count. Lower case wins with a lead of more than
    // half the threshold, or with the threshold reached and any lead: at a threshold of 4, both 3
    // to 0 and 4 to 3 suffice. Upper case needs the full threshold and a lead.
    const int32_t A = el_cur_vote_a(ctx, e), B = el_cur_vote_b(ctx, e);
    const UCOD* now = el_cur_text(ctx, e);
    result = 0;
    if (B < A - a / 2 || (A >= a && B < A)) {
      ustr_copy_n(c.text, now, kCellTextSize - 1);
      // If no neighbour test settled the case, kKeep marks the reading; amb_mixed, for one, then
      // leaves its p and cedilla pairs alone.
      if (!decided) c.reading_class |= reading_class::kKeep;
      result = 1;
    } else if (B >= a && A < B) {
      const int32_t n1 = now[0] && !now[1] ? now[0] : -1;
      if (n1 == 'g' || n1 == 2 || n1 == 'j')
        ustr_copy_n(c.text, now, kCellTextSize - 1);
      else if (n1 == 253 || n1 == 221 || !amb_holds(c.text, 't'))
        amb_to_case(ctx, c.text, true);
      result = 1;
    }
  }
  amb_shift_neighbours(buf, -shift);
  return result;
}

// ---- mixed readings ----

namespace {

int32_t set_p(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  WordCell& c = wa_cur(buf);
  // Equal entries mean that the present text already explains the pair, so there is nothing to
  // try.
  if (c.case_diffs[2] == c.case_diffs[3]) return 0;
  int32_t ps = 0, at = -1;
  for (int32_t i = 0; c.text[i]; ++i) {
    if (c.text[i] == 'p') {
      ++ps;
      at = i;
    } else if (!(dec_char_class(ctx, c.text[i]) & kCcUpper)) {
      return 0;
    }
  }
  // Exactly one p among otherwise upper-case codes qualifies, as in "Ap"; a digit or another small
  // letter has already ended the attempt.
  if (ps != 1) return 0;
  c.text[at] = 'P';
  case_cell_classes(ctx, buf, rec->group_count, 0);
  case_pair_expected(ctx, buf, buf->position);
  if (c.case_diffs[2] == c.case_diffs[3]) return 1;
  // The trial changed derived classes and pair values, so restoring the letter also requires both
  // recomputations.
  c.text[at] = 'p';
  case_cell_classes(ctx, buf, rec->group_count, 0);
  case_pair_expected(ctx, buf, buf->position);
  return 0;
}

}  // namespace

int32_t amb_mixed(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, uint8_t* e) {
  WordCell& c = wa_cur(buf);
  const bool fixed = (c.cell_flags & cell_flag::kCaseFixed) != 0;
  if ((c.class_bits & reading_class::kBelowLine) && !(c.reading_class & reading_class::kKeep)) {
    int32_t first_p = 0;
    for (const UCOD* t = c.text; *t && !first_p; ++t)
      if (*t == 'p' || *t == 'P') first_p = *t;
    if (first_p) {
      // A p joined with a tall code cannot be judged as a plain p/P pair, since the tall code sets
      // the cell's height. It is retried as a capital only if the element's current text is of
      // mixed case.
      if (first_p == 'p' && (c.class_bits & (reading_class::kFullHeight | reading_class::kAscender)))
        return el_cur_text_mixed_case(ctx, e) ? set_p(ctx, rec, buf) : 0;
      return amb_pair_decision(ctx, rec, buf, 'p', 'P');
    }
    if (!fixed && (amb_holds(c.text, 199) || amb_holds(c.text, 231))) return amb_pair_decision(ctx, rec, buf, 231, 199);
    if (!fixed && (amb_holds(c.text, 350) || amb_holds(c.text, 351))) return amb_pair_decision(ctx, rec, buf, 351, 350);
  }
  // The per-code case marks of a case-ambiguous mixed reading are measured against an
  // element height capped by a limit nothing sets: no code is ever marked, so nothing
  // changes here.
  return 0;
}

// ---- height steps ----

namespace {

// Applies the cell's case state; 1 settled, 4 nothing.
int32_t apply_case_state(DecisionContext* ctx, WordBuffer* buf, int32_t p) {
  WordCell& c = buf->cells[p];
  if (c.case_state == 0) return 4;
  if (c.case_state == kCaseUpper || c.case_state == kCaseLower) return 1;
  int32_t upper = -1;
  // The previous neighbour takes precedence; the next one is asked only when the previous has no
  // decided case.
  const WordCell* prev = p > 0 && wa_has_element(buf->cells[p - 1]) ? &buf->cells[p - 1] : nullptr;
  const WordCell* next = p + 1 < buf->length && wa_has_element(buf->cells[p + 1]) ? &buf->cells[p + 1] : nullptr;
  // Beside a capital, a cell not a full step shorter is upper case; beside a small letter it must
  // be at least one step taller. With a unit of 4 and a capital 30 high, a height of 27 truncates
  // to step 0 and gives upper, while 26 gives -1 and lower.
  if (prev && prev->case_state == kCaseUpper)
    upper = c.height_diff_prev >= 0;
  else if (prev && prev->case_state == kCaseLower)
    upper = c.height_diff_prev > 0;
  else if (next && next->case_state == kCaseUpper)
    upper = c.height_diff_next >= 0;
  else if (next && next->case_state == kCaseLower)
    upper = c.height_diff_next > 0;
  if (upper < 0) return 4;
  amb_to_case(ctx, c.text, upper != 0);
  c.case_state = upper ? kCaseUpper : kCaseLower;
  return 1;
}

bool propagates(const WordCell& c) {
  return wa_has_element(c) && c.reading_class == reading_class::kTwinShape && !(c.cell_flags & cell_flag::kMixedTwins);
}

}  // namespace

void amb_height_steps(DecisionContext* ctx, WordBuffer* buf) {
  const int32_t cu = amb_unit(ctx);
  // The unit is the divisor of the steps below, so zero must stop here.
  if (cu == 0) return;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c)) continue;
    if (p > 0 && wa_has_element(buf->cells[p - 1]))
      c.height_diff_prev = static_cast<int16_t>((c.height - buf->cells[p - 1].height) / cu);
    if (p + 1 < buf->length && wa_has_element(buf->cells[p + 1]))
      c.height_diff_next = static_cast<int16_t>((c.height - buf->cells[p + 1].height) / cu);
  }
  // The inner loop runs away from the settled cell, so each cell it decides serves as the decided
  // next neighbour of the one after it. Inner cells need no twin shape, only an open case state.
  for (int32_t p = 0; p < buf->length; ++p) {
    if (!propagates(buf->cells[p]) || apply_case_state(ctx, buf, p) == 4) continue;
    for (int32_t q = p - 1; q >= 0; --q)
      if (wa_has_element(buf->cells[q])) apply_case_state(ctx, buf, q);
  }
  // The second sweep visits the sources from the right and fills the cells before them from the
  // left, so that cases can also pass on through previous neighbours.
  for (int32_t p = buf->length - 1; p >= 0; --p) {
    if (!propagates(buf->cells[p]) || apply_case_state(ctx, buf, p) == 4) continue;
    for (int32_t q = 0; q < p; ++q)
      if (wa_has_element(buf->cells[q])) apply_case_state(ctx, buf, q);
  }
}

// ---- the dispatcher ----

int32_t amb_word_pass(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t* stats, int32_t full) {
  DecisionState* s = ctx->state;
  if (s->options & kDecOptNoOwnLexicon) wa_word_text(buf);
  if (!(s->options & kDecOptCase)) return 0;
  const bool skip_twins = (rec->flags_a & kSkipFlags) != 0;
  int32_t zero = 0, settled = 0;
  // The helpers work on buf->position, which the loop moves, so it is restored after the loop; an
  // early return inside the loop would lose the caller's position.
  const int16_t saved = buf->position;
  for (int32_t p = buf->length - 1; p >= 0; --p) {
    WordCell& c = buf->cells[p];
    c.class_word &= ~kClassWordClear;
    if (!wa_has_element(c)) continue;
    uint8_t* e = el_get(c.element);
    if (!e) continue;
    buf->position = static_cast<int16_t>(p);
    // Must follow the position change, since the sign and degree steps read prev_cell and
    // next_cell.
    wa_cell_neighbours(buf);
    if (full) {
      int32_t cls = 0;
      wstk_decide_char(ctx, e, buf, &cls);
    }
    if (amb_sign_step(ctx, rec, buf, e)) {
      ++settled;
      continue;
    }
    if (wa_pure_twin_text(ctx, c.text)) continue;
    const uint16_t rc = c.reading_class;
    // The class is matched as an exact value, not bit by bit, so combinations without a case of
    // their own reach amb_mixed through the default.
    switch (rc) {
      case 0:
        ++zero;
        break;
      case reading_class::kTallSign:
        if (full && !skip_twins && amb_is(c, '/')) amb_stroke_mark(ctx, rec, buf, e);
        break;
      case reading_class::kFullHeight:
        if (s->field_mode || full) amb_degree_class(ctx, rec, buf, nullptr);
        break;
      case reading_class::kXHeight:
      case reading_class::kQuote:
      case reading_class::kPeriod:
      case reading_class::kKeep | reading_class::kFullHeight:
        break;
      case reading_class::kTwinShape:
        if (!skip_twins) amb_twin_letter(ctx, buf, stats, rec);
        break;
      case reading_class::kAscender:
        if (full && !skip_twins) amb_stroke_mark(ctx, rec, buf, e);
        break;
      case reading_class::kUpperDescender:
      case reading_class::kDescender:
      case reading_class::kHasT | reading_class::kUpperDescender:
        if (full) amb_descender(ctx, rec, buf, e);
        break;
      case reading_class::kBelowLine:
        amb_marks(ctx, rec, buf);
        break;
      default:
        if (!skip_twins && !(c.cell_flags & (cell_flag::kCaseFixed | cell_flag::kMixedTwins))) amb_mixed(ctx, rec, buf, e);
        break;
    }
  }
  buf->position = saved;
  if (full && buf->word_text[0]) amb_height_steps(ctx, buf);
  if (settled && (s->options & kDecOptNoOwnLexicon)) word_mark_sign_cells(rec, buf);
  // Returns 1 when every cell was counted with class 0, which also holds for an empty word. One
  // cell without an element, settled as a sign or skipped as a pure twin makes it 0.
  return zero == buf->length ? 1 : 0;
}
