// Single-character and case decisions of the page word loop. Each looks at one word against
// its neighbouring word records: a one-letter round shape as the letter O, the digit zero or
// a Greek or Cyrillic twin; a lone round shape as the degree sign; a lone mark as apostrophe
// or comma; the case of one-letter words and of words made only of size twins; the case and
// letter choice of a badly mixed word by letter-triple statistics; a lone 'l' among capitals
// as '1'; and, for French, the check of the cells' proposed codes.
// Method: the size tallies of an element's current alternative decide where they differ;
// otherwise the neighbours are measured (the first capital and x-height letter of the left
// word, the right word, and the words before the left one, each only inside the zone) and the
// word's own height is voted against those heights with the height tolerance in 1/128.
#include <initializer_list>

#include "engine/records/result_records.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/lexicon/ng_stats.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/page_loop.h"
#include "engine/wordcorrect/script_rules.h"
#include "engine/wordcorrect/variant_readings.h"
#include "engine/wordcorrect/word_analysis.h"
#include "engine/wordcorrect/word_rules.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/wordcorrect/word_joins.h"

namespace {

constexpr UCOD kDegree = 176;
constexpr int32_t kLanguageEnglish = 1;
// A weaker triple choice gives way to the best-ranked candidate below this share (of 128).
constexpr int32_t kRankShare = 16;

bool one_of(int32_t c, std::initializer_list<int32_t> set) {
  for (int32_t x : set)
    if (c == x) return true;
  return false;
}

bool letter_upper(DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcUpper) != 0; }
bool letter_lower(DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcLower) != 0; }
bool is_letter(DecisionContext* ctx, UCOD c) { return letter_upper(ctx, c) || letter_lower(ctx, c); }

UCOD last_code(const UCOD* t) {
  UCOD c = 0;
  for (; *t; ++t) c = *t;
  return c;
}

bool round_shape(UCOD c) { return c == '0' || c == 'O' || c == 'o'; }
// A zero or a Latin, Greek or Cyrillic O or o.
bool any_round(UCOD c) { return one_of(c, {'0', 'O', 'o', 927, 959, 1054, 1086}); }

// A code with a non-zero size twin that the character set allows.
bool has_twin(DecisionContext* ctx, UCOD c) {
  const UCOD t = dec_twin(ctx, c);
  return t && dec_allowed(ctx, t);
}

uint8_t* single_cell_element(const WordBuffer* buf) {
  return buf->length == 1 && wa_has_element(buf->cells[0]) ? el_get(buf->cells[0].element) : nullptr;
}

// ---- neighbour heights and the height vote ----

bool first_in_zone(const PageWordRecord* r) { return (r->flags_a & word_a::kZoneFirst) != 0; }
bool last_in_zone(const PageWordRecord* r) { return (r->flags_a & word_a::kZoneLast) != 0; }
bool missing(const HeightVote& m) { return !m.cap_height || !m.x_height; }

// Takes the heights a neighbour record gives where m still lacks them (larger_tall: a
// larger capital height replaces the one held); the measured character's bottom always.
void take_heights(DecisionContext* ctx, const PageWordRecord* r, int32_t side, HeightVote* m, bool loose = false,
                  bool larger_tall = false) {
  HeightVote v{};
  if (!(loose ? case_reference_heights_b(ctx, r, 0, &v) : case_reference_heights(ctx, r, side, &v))) return;
  if (v.cap_height && (!m->cap_height || (larger_tall && v.cap_height > m->cap_height))) {
    m->cap_height = v.cap_height;
    m->cap_top = v.cap_top;
  }
  if (!m->x_height && v.x_height) {
    m->x_height = v.x_height;
    m->x_top = v.x_top;
  }
  m->bottom_y = v.bottom_y;
  ustr_copy(m->reading, v.reading);
}

// R-2 (and R-3) lie in R's zone when none of the records from R back to them starts it.
bool back_in_zone(const PageWordRecord* rec, int32_t k) {
  for (int32_t i = 0; i <= k; ++i)
    if (first_in_zone(rec - i)) return false;
  return true;
}

// The standard measurement around R: the left word, the right word (right: unless R is
// last in its zone), R-2, each while a height is missing.
HeightVote measure(DecisionContext* ctx, const PageWordRecord* rec, bool right = true) {
  HeightVote m{};
  if (!first_in_zone(rec)) take_heights(ctx, rec - 1, 0, &m);
  if (right && missing(m) && !last_in_zone(rec)) take_heights(ctx, rec + 1, 1, &m);
  if (missing(m) && back_in_zone(rec, 2)) take_heights(ctx, rec - 2, 0, &m);
  return m;
}

// The wider measurement: left, right, then keeping the larger capital height.
HeightVote measure_wide(DecisionContext* ctx, const PageWordRecord* rec, bool right) {
  HeightVote m{};
  if (!first_in_zone(rec)) take_heights(ctx, rec - 1, 0, &m);
  if (right && !last_in_zone(rec)) take_heights(ctx, rec + 1, 1, &m);
  for (int32_t k = 2; k <= 3; ++k)
    if (back_in_zone(rec, k)) take_heights(ctx, rec - k, 0, &m, false, true);
  return m;
}

// The looser measurement of the last vote: the left word, then R-2.
HeightVote measure_loose(DecisionContext* ctx, const PageWordRecord* rec) {
  HeightVote m{};
  if (!first_in_zone(rec)) take_heights(ctx, rec - 1, 0, &m, true);
  if (missing(m) && back_in_zone(rec, 2)) take_heights(ctx, rec - 2, 0, &m, true);
  return m;
}

// |a - b| against d in 1/128, rounded; -1 for d = 0 (no reference).
int32_t ratio128(int32_t a, int32_t b, int32_t d) {
  const int32_t diff = a > b ? a - b : b - a;
  return d > 0 ? (diff * 128 + d / 2) / d : -1;
}

enum class Vote { kTie, kCapital, kSmall };

// The word's first cell starts no lower than the measured capital, or only a little.
bool descender_ok(DecisionContext* ctx, const HeightVote& m, const WordBuffer* buf) {
  const WordCell& c = buf->cells[0];
  if (c.box[1] <= m.cap_top) return true;
  const int32_t r = ratio128(c.box[1], m.cap_top, c.run_extent);
  return r >= 0 && r < dec_param_a(ctx, 1);
}

// Capital or small from the word's height h against the measured heights.
Vote height_vote(DecisionContext* ctx, const HeightVote& m, int32_t h, const WordBuffer* buf) {
  const int32_t t = dec_param_a(ctx, 1);
  const UCOD c = buf->cells[0].text[0];
  int32_t capital = 0, small = 0;
  bool veto = false;
  if (m.cap_height > 0) {
    if (h >= m.cap_height) {
      ++capital;
    } else if (ratio128(h, m.cap_height, m.cap_height) < t) {
      ++capital;
      if (one_of(c, {'p', 'y', 1088, 1091}) && !descender_ok(ctx, m, buf)) veto = true;
    } else {
      ++small;
    }
  }
  if (m.x_height > 0) {
    if (h <= m.x_height) {
      ++small;
    } else if (ratio128(h, m.x_height, h) < t) {
      ++small;
    } else {
      ++capital;
      if (ratio128(m.bottom_y, buf->cells[0].box[3], h) >= t && one_of(c, {'p', 'y', 1088, 1090, 1091, 1118}))
        veto = true;
    }
  }
  if (small > capital) return Vote::kSmall;
  if (!veto && capital > small) return Vote::kCapital;
  return Vote::kTie;
}

// The element's size tallies of its current alternative: B capital, A small.
Vote tallies(DecisionContext* ctx, const uint8_t* e) {
  const int32_t small = el_cur_vote_a(ctx, e), capital = el_cur_vote_b(ctx, e);
  if (capital == small) return Vote::kTie;
  return capital > small ? Vote::kCapital : Vote::kSmall;
}

// The tallies, else the neighbours' heights (standard measurement) with h.
Vote tallies_or_heights(DecisionContext* ctx, const PageWordRecord* rec, const WordBuffer* buf, uint8_t* e,
                        int32_t h) {
  const Vote v = tallies(ctx, e);
  return v != Vote::kTie ? v : height_vote(ctx, measure(ctx, rec), h, buf);
}

// ---- case forms ----

// Every code of the word in its upper-case (lower-case) form where the character set allows
// it; a code without a form ends the mapping. Rebuilds the word text.
void word_to_case(DecisionContext* ctx, WordBuffer* buf, bool upper) {
  for (int32_t p = 0; p < buf->length; ++p)
    for (UCOD* t = buf->cells[p].text; *t; ++t) {
      const UCOD to = upper ? dec_upper(ctx, *t) : dec_lower(ctx, *t);
      if (!to) {
        wa_word_text(ctx, buf);
        return;
      }
      if (dec_allowed(ctx, to)) *t = to;
    }
  wa_word_text(ctx, buf);
}

// Three or more cells of one element, each a single code with a size twin and not round.
bool all_size_twins(DecisionContext* ctx, const WordBuffer* buf) {
  if (ctx->state->language_index != kLanguageEnglish || buf->length < 3) return false;
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    if (!wa_has_element(c) || c.element != buf->cells[0].element || !c.text[0] || c.text[1] ||
        !has_twin(ctx, c.text[0]) || round_shape(c.text[0]))
      return false;
  }
  return true;
}

// A word of size twins only: the first cell's tallies, else its neighbours' heights.
int32_t twins_word_case(DecisionContext* ctx, const PageWordRecord* rec, WordBuffer* buf) {
  uint8_t* e = el_get(buf->cells[0].element);
  if (!e) return 0;
  Vote v = tallies(ctx, e);
  if (v == Vote::kTie) {
    HeightVote m{};
    if (!first_in_zone(rec)) take_heights(ctx, rec - 1, 0, &m);
    if (!last_in_zone(rec)) take_heights(ctx, rec + 1, 1, &m);
    v = height_vote(ctx, m, el_height(e), buf);
  }
  if (v == Vote::kTie) return 0;
  word_to_case(ctx, buf, v == Vote::kCapital);
  return 1;
}

// A word of case-ambiguous letters that the case decision could not anchor: its case from
// the neighbours' heights.
int32_t ambiguous_word_case(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  const bool cyrillic = ctx->state->cyrillic_lexicon != 0;
  HeightVote m{};
  if (!first_in_zone(rec)) take_heights(ctx, rec - 1, 0, &m);
  if (missing(m) && !last_in_zone(rec)) {
    const bool had_tall = m.cap_height != 0;
    take_heights(ctx, rec + 1, 1, &m);
    if (!had_tall && m.cap_height && m.x_height >= m.cap_height) m.cap_height = 0;
  }
  if (missing(m) && back_in_zone(rec, 2)) take_heights(ctx, rec - 2, 0, &m);
  const HeightVote kept = m;
  if (missing(m) && !last_in_zone(rec)) {
    const PageWordRecord* right = rec + 1;
    const uint32_t script = (right->flags_b & word_b::kScript) >> word_b::kScriptShift;
    if (cyrillic && script == 4) {
      uint8_t* first = wa_has_element(buf->cells[0]) ? el_get(buf->cells[0].element) : nullptr;
      if (first && el_cur_vote_b(ctx, first) > el_cur_vote_a(ctx, first)) {
        word_to_case(ctx, buf, true);
        return 1;
      }
      m = HeightVote{};
    } else {
      take_heights(ctx, right, 1, &m, false, cyrillic);
      if (m.cap_height && m.x_height >= m.cap_height) m.cap_height = 0;
    }
  }
  // The measured cell: the first, or with Cyrillic the second after a letter with a tail.
  int32_t p = 0;
  if (cyrillic && buf->length > 1) {
    UCOD* t = buf->cells[0].text;
    if (one_of(t[0], {1076, 1094, 1097, 1111}) || (t[0] && ustr_find_code(t + 1, 1076))) p = 1;
  }
  uint8_t* e = wa_has_element(buf->cells[p]) ? el_get(buf->cells[p].element) : nullptr;
  if (!e) return 0;
  const Vote v = height_vote(ctx, m, cyrillic ? el_cur_extent(e) : el_height(e), buf);
  if (v == Vote::kCapital) {
    word_to_case(ctx, buf, wfix_de_case_hint(ctx, buf, rec) <= 0);
    return 1;
  }
  if (v == Vote::kSmall) {
    word_to_case(ctx, buf, false);
    return 1;
  }
  const Vote again = height_vote(ctx, kept, el_height(e), buf);
  if (again == Vote::kTie) return 0;
  word_to_case(ctx, buf, again == Vote::kCapital);
  return 1;
}

// ---- letter triples ----

// Three equal letters in a row, starting before the last three positions.
bool has_letter_run(DecisionContext* ctx, const UCOD* t) {
  const int32_t n = ustr_len(t);
  for (int32_t i = 0; i < n - 3; ++i)
    if (is_letter(ctx, t[i]) && t[i] == t[i + 1] && t[i] == t[i + 2]) return true;
  return false;
}

struct TripleCandidate {
  UCOD text[kCellTextSize];
  int32_t rank;      // ranking score of the alternative the reading comes from (0 none)
  int32_t score;     // summed triple scores of the word with this reading
  bool current;      // the cell's current reading
  bool mix;          // the reading mixes case or letters and digits in its place
  bool refused;
};

// The word with `cand` at position pos: the sum of the triple scores from two codes before
// the candidate to the end (0 on a stop answer, or on a case mix without case check).
int32_t triple_score(DecisionContext* ctx, const WordBuffer* buf, int32_t pos, TripleCandidate* cand) {
  UCOD w[kWordTextSize];
  int32_t n = 0, start = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    if (p == pos) start = n;
    for (const UCOD* t = p == pos ? cand->text : buf->cells[p].text; *t && n < kWordTextSize - 1; ++t) w[n++] = *t;
  }
  w[n] = 0;
  if (!cand->current) {
    const UCOD* c = cand->text;
    const UCOD before = start > 0 ? w[start - 1] : 0;
    cand->mix = (before && letter_lower(ctx, before) && cc_has_upper(ctx, c)) ||
                (before && is_letter(ctx, before) && cc_has_digit(ctx, c)) ||
                (cc_has_letter(ctx, c) && cc_has_digit(ctx, c)) || cc_has_bad_case_mix(ctx, w);
  }
  if (cand->mix && !buf->case_check) return 0;
  int32_t sum = 0, miss = 0;
  for (int32_t j = start >= 2 ? start - 2 : 0; j + 2 < n; ++j) {
    sum += ng_triple_lookup(ctx, w + j, &miss, j + 3 == n ? 1 : 0);
    if (miss < 0) return 0;
  }
  return sum;
}

// A neighbour of the cell reads as letters ending lower case.
bool lower_neighbour(DecisionContext* ctx, const WordBuffer* buf, int32_t p) {
  return p >= 0 && p < buf->length && wa_ends_lower(ctx, buf->cells[p].text);
}

// The cell stands clearly shorter than the capital before it: its reading holds no capital
// (the small s of the plural "URIs" keeps its case after the capitals).
bool shorter_than_capital(const WordBuffer* buf, int32_t pos) {
  const WordCell& c = buf->cells[pos];
  const WordCell& capital = buf->cells[pos - 1];
  if (!wa_has_element(c) || !wa_has_element(capital)) return false;
  const int32_t h = c.box[3] - c.box[1], cap = capital.box[3] - capital.box[1];
  return h > 0 && cap > 0 && h * 8 < cap * 7;
}

// The triple choice for one cell; 1 when its text changed.
int32_t triple_choice(DecisionContext* ctx, WordBuffer* buf, int32_t pos, uint8_t* e) {
  WordCell& cell = buf->cells[pos];
  ShortlistReading readings[kShortlistReadingsMax];
  const int32_t n = alt_shortlist_readings(ctx, e, readings);
  if (n <= 0) return 0;
  TripleCandidate cands[kShortlistReadingsMax];
  int32_t mixing = 0;
  for (int32_t i = 0; i < n; ++i) {
    TripleCandidate& c = cands[i];
    c = TripleCandidate{};
    ustr_copy(c.text, readings[i].text);
    c.current = !ustr_differ(c.text, cell.text);
    const int32_t exact = el_find_alt_text(ctx, e, c.text);
    const int32_t alt = exact ? exact - 1 : el_find_alt_loose(ctx, e, c.text);
    c.rank = alt >= 0 ? 255 - el_alt_score(e, alt) : 0;
    c.score = triple_score(ctx, buf, pos, &c);
    mixing += c.mix ? 1 : 0;
  }
  const bool neighbours_lower = lower_neighbour(ctx, buf, pos - 1) && lower_neighbour(ctx, buf, pos + 1);
  int32_t best_rank = -1, best_score = -1;
  for (int32_t i = 0; i < n; ++i) {
    TripleCandidate& c = cands[i];
    c.refused = c.score <= 0 || (c.current && !c.text[1] && neighbours_lower) ||
                (!c.current && ustr_len(c.text) >= 2 && cc_has_inner_case_change(ctx, c.text)) ||
                (c.mix && mixing < n);
    if (c.rank > 0 && (best_rank < 0 || c.rank > cands[best_rank].rank)) best_rank = i;
    if (!c.refused && (best_score < 0 || c.score > cands[best_score].score)) best_score = i;
  }
  if (best_score < 0) return 0;
  int32_t pick = best_score;
  if (best_rank >= 0 && best_rank != best_score && !cands[best_rank].refused &&
      cands[best_score].rank * 128 / cands[best_rank].rank < kRankShare)
    pick = best_rank;
  const TripleCandidate& c = cands[pick];
  bool changed = false;
  if (c.current) {
    UCOD text[kCellTextSize];
    ustr_copy(text, c.text);
    if (pos > 0 && letter_upper(ctx, buf->cells[pos - 1].text[0]) && !shorter_than_capital(buf, pos)) {
      UCOD upper[kCellTextSize];
      ustr_copy(upper, text);
      for (UCOD* t = upper; *t; ++t)
        if (const UCOD u = dec_upper(ctx, *t); u && dec_allowed(ctx, u)) *t = u;
      if (el_alt_match_stroke(ctx, e, upper) > 0) ustr_copy(text, upper);
    }
    changed = ustr_differ(text, cell.text) != 0;
    ustr_copy(cell.text, text);
    const int32_t index = el_find_alt_text(ctx, e, text);
    if (index) {
      cell.reading_index = static_cast<int16_t>(index - 1);
      cell.alt_number = static_cast<int16_t>(index);
    }
    cell.proposed_code = 0;
  } else if (ustr_differ_folded(ctx, c.text, cell.text)) {
    ustr_copy(cell.text, c.text);
    changed = true;
  }
  if (wa_cell_type(cell) == cell_type::kUndecided1) wa_set_cell_type(cell, cell_type::kAnew1);
  if (wa_cell_type(cell) == cell_type::kUndecided2) wa_set_cell_type(cell, cell_type::kAnew2);
  return changed ? 1 : 0;
}

// ---- a lone l among capitals ----

// The cell sits among capitals: the next cell starts with one (and the previous does not
// end small), or the two codes before it are capitals and the next does not start small.
bool upper_context(DecisionContext* ctx, const WordBuffer* buf, int32_t p) {
  if (p + 1 >= buf->length) return false;
  const UCOD next = buf->cells[p + 1].text[0];
  if (letter_upper(ctx, next) && p > 0 && !letter_lower(ctx, last_code(buf->cells[p - 1].text))) return true;
  if (p < 2) return false;
  UCOD codes[2] = {0, 0};
  int32_t k = 0;
  for (int32_t q = p - 1; q >= p - 2 && k < 2; --q) {
    const UCOD* t = buf->cells[q].text;
    for (int32_t i = ustr_len(t) - 1; i >= 0 && k < 2; --i) codes[k++] = t[i];
  }
  return k == 2 && letter_upper(ctx, codes[0]) && letter_upper(ctx, codes[1]) && !letter_lower(ctx, next);
}

// 1 when the element offers the one-code text c as a shortlist alternative.
bool shortlist_offers(DecisionContext* ctx, const uint8_t* e, UCOD c) {
  for (int32_t i = 0; i < el_shortlist_len(e); ++i) {
    const UCOD* t = el_alt_text(ctx, e, el_shortlist_item(e, i));
    if (t && t[0] == c && t[1] == 0) return true;
  }
  return false;
}

// ---- a group of zeros after a number ----

constexpr int32_t kGroupDigits = 3;  // digits of a thousands group
constexpr int32_t kRecordCodes = kGroupDigits + 1;

bool closing_stop(UCOD c) { return one_of(c, {'.', ',', ';', ':'}); }

// The one-code characters of a record (their codes, records and heights); false when the
// record holds more than kRecordCodes characters or a character of no or several codes.
struct RecordCodes {
  int32_t n = 0;
  UCOD code[kRecordCodes] = {};
  int16_t ch[kRecordCodes] = {};
  int16_t value[kRecordCodes] = {};
  int32_t height[kRecordCodes] = {};
  int32_t width[kRecordCodes] = {};
};

bool record_codes(DecisionContext* ctx, const PageWordRecord* rec, RecordCodes* out) {
  EngineInstance* ins = wa_engine(ctx);
  bool ok = true;
  wa_record_items(ctx, rec, [&](uint16_t w) {
    if (!ok || !wa_is_char(w)) return;
    UCOD text[kCharTextSize] = {};
    int16_t value = 0, box[4] = {};
    const int16_t ch = static_cast<int16_t>(w);
    if (out->n == kRecordCodes || res_char_text_value(ins, ch, text, &value) < 0 || !text[0] || text[1] ||
        res_char_box(ins, ch, box) < 0) {
      ok = false;
      return;
    }
    out->code[out->n] = text[0];
    out->ch[out->n] = ch;
    out->value[out->n] = value;
    out->height[out->n] = box[3] - box[1];
    out->width[out->n] = box[2] - box[0];
    ++out->n;
  });
  return ok && out->n > 0;
}

}  // namespace

int32_t pw_round_among_digits(DecisionContext* ctx, const PageWordRecord* rec) {
  const uint32_t line_edges = word_a::kZoneFirst | word_a::kZoneLast | word_a::kLineStart | word_a::kLineEnd;
  if ((rec->flags_a & line_edges) || !dec_allowed(ctx, '0')) return 0;
  RecordCodes word, left, right;
  if (!record_codes(ctx, rec, &word) || word.n != 1 || (word.code[0] != 'o' && word.code[0] != 'O') ||
      !record_codes(ctx, rec - 1, &left) || !record_codes(ctx, rec + 1, &right))
    return 0;
  const auto digits = [&](const RecordCodes& r) {
    for (int32_t i = 0; i < r.n; ++i)
      if (!(dec_char_class(ctx, r.code[i]) & kCcDigit)) return false;
    return true;
  };
  return digits(left) && digits(right) ? 1 : 0;
}

int32_t pw_narrow_round(DecisionContext* ctx, const PageWordRecord* rec) {
  RecordCodes word;
  return record_codes(ctx, rec, &word) && word.n == 1 && round_shape(word.code[0]) &&
                 wfix_narrow_round(word.width[0], word.height[0])
             ? 1
             : 0;
}

int32_t pw_zero_group(DecisionContext* ctx, PageWordRecord* rec) {
  if ((rec->flags_a & word_a::kNoLeft) || !dec_allowed(ctx, '0')) return 0;
  RecordCodes word, number;
  if (!record_codes(ctx, rec, &word) || word.n < kGroupDigits || !record_codes(ctx, rec - 1, &number) ||
      number.n > kGroupDigits || (word.n > kGroupDigits && !closing_stop(word.code[kGroupDigits])))
    return 0;
  int32_t digit_height = 0;
  for (int32_t i = 0; i < number.n; ++i) {
    if (!(dec_char_class(ctx, number.code[i]) & kCcDigit)) return 0;
    if (number.height[i] > digit_height) digit_height = number.height[i];
  }
  // Each round shape stands as tall as the number's digits (7/8 of the tallest: a small o
  // stands at about 3/4).
  bool letters = false;
  for (int32_t i = 0; i < kGroupDigits; ++i) {
    if (!any_round(word.code[i]) || word.height[i] * 8 < digit_height * 7) return 0;
    letters = letters || word.code[i] != '0';
  }
  if (!letters) return 0;
  static const UCOD kZero[] = {'0', 0};
  EngineInstance* ins = wa_engine(ctx);
  for (int32_t i = 0; i < kGroupDigits; ++i)
    if (res_char_set_text_value(ins, word.ch[i], kZero, word.value[i]) < 0) return -1;
  return 1;
}

int32_t pw_o_or_zero(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  uint8_t* e = single_cell_element(buf);
  WordCell& cell = buf->cells[0];
  const uint32_t type = wa_cell_type(cell);
  if (!e) return 0;
  // Between two numbers the shape's first twin outcome is open to the digit too, when the
  // classifier scores the digit no worse than the shape's reading.
  static const UCOD kZero[] = {'0', 0};
  const int32_t zero = el_find_alt_text_index(ctx, e, kZero);
  const bool among_digits = zero >= 0 && el_alt_score(e, zero) <= el_alt_score(e, el_cur_alt(e)) &&
                            pw_round_among_digits(ctx, rec);
  const bool narrow = wfix_narrow_round(cell.box[2] - cell.box[0], cell.box[3] - cell.box[1]);
  const bool first_outcome = type == cell_type::kUndecided1 || type == cell_type::kAnew1;
  if (type != cell_type::kUndecided2 && type != cell_type::kAnew2 && !((among_digits || narrow) && first_outcome))
    return 0;
  const UCOD c = cell.text[0];
  if (!any_round(c)) return 0;
  const Vote v = tallies_or_heights(ctx, rec, buf, e, el_height(e));
  if (v == Vote::kTie) {
    if (c != 'o' && c != 'O') return 0;
    cell.text[0] = '0';
    cell.text[1] = 0;
    return 1;
  }
  // The capital set (digit, Latin, Greek, Cyrillic) or the small one (no digit).
  const bool capital = v == Vote::kCapital;
  const UCOD latin = capital ? 'O' : 'o', greek = capital ? 927 : 959, cyrillic = capital ? 1054 : 1086;
  if (c == greek || c == cyrillic) return 0;
  const int32_t cur = el_cur_alt(e);
  UCOD pick = 0;
  // A capital-sized shape is the digit when the page confirms that reading, when it stands
  // between two numbers, or when it is the narrow oval of a zero.
  if (capital && dec_allowed(ctx, '0') && (el_alt_obs_count(e, cur) > 0 || among_digits || narrow))
    pick = '0';
  else if (dec_allowed(ctx, cyrillic) && el_cur_conf_votes(ctx, e) > 0)
    pick = cyrillic;
  else if (dec_allowed(ctx, greek) && el_cur_conf_votes(ctx, e) > 0)
    pick = greek;
  if (!pick) {
    if (dec_allowed(ctx, latin)) cell.text[0] = latin;
    return 0;
  }
  cell.text[0] = pick;
  cell.text[1] = 0;
  return 1;
}

int32_t pw_degree_sign(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  const DecisionState* s = ctx->state;
  if (!one_of(s->language_index, {1, 2, 3, 6, 10}) || s->field_mode) return 0;
  uint8_t* e = single_cell_element(buf);
  WordCell& cell = buf->cells[0];
  if (!e || !dec_allowed(ctx, kDegree) || !one_of(cell.text[0], {'0', 'O', 'o', kDegree})) return 0;
  if (el_alt_obs_count(e, el_cur_alt(e)) > 0 || el_sign_count(ctx, e, kDegree) <= 0) return 0;
  HeightVote m{};
  if (!first_in_zone(rec)) take_heights(ctx, rec - 1, 0, &m);
  if (missing(m) && !last_in_zone(rec)) take_heights(ctx, rec + 1, 1, &m);
  if (height_vote(ctx, m, el_height(e), buf) != Vote::kSmall) return 0;
  cell.text[0] = kDegree;
  cell.text[1] = 0;
  return 1;
}

int32_t pw_quote_or_comma(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  WordCell& cell = buf->cells[0];
  if (!single_cell_element(buf) || (rec->flags_a & word_a::kNoLeft) || !dec_allowed(ctx, '\'') ||
      !dec_allowed(ctx, ',') || (cell.text[0] != '\'' && cell.text[0] != ',') || cell.text[1])
    return 0;
  const PageWordRecord* prev = rec - 1;
  UCOD prev_text[kCharTextSize];
  int16_t value = 0, prev_box[4];
  EngineInstance* ins = wa_engine(ctx);
  if (res_char_text_value(ins, static_cast<int16_t>(prev->last_char), prev_text, &value) < 0 ||
      res_char_box(ins, static_cast<int16_t>(prev->last_char), prev_box) < 0 ||
      !case_not_below_a(ctx, prev, prev_text))
    return 0;
  const int32_t d = prev_box[3] - cell.box[3];
  const UCOD code = d <= 0 || d < cell.run_extent / 2 ? ',' : '\'';
  const UCOD old = cell.text[0];
  for (UCOD* t = cell.text; *t; ++t) *t = code;
  return old != code ? 1 : 0;
}

int32_t pw_case_by_heights(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  const uint32_t a = rec->flags_a;
  if (buf->length > 1) {
    if ((a & word_a::kCaseByHeights) && (a & word_a::kSettled) &&
        !(a & (word_a::kNoneAnew | word_a::kFormTextMask)) && all_size_twins(ctx, buf))
      return twins_word_case(ctx, rec, buf);
    if ((buf->flags & buffer_flag::kFixNoAnchor) && case_word_all_ambiguous(ctx, buf))
      return ambiguous_word_case(ctx, rec, buf);
    return 0;
  }
  uint8_t* e = single_cell_element(buf);
  if (!e) return 0;
  WordCell& cell = buf->cells[0];
  const UCOD c = cell.text[0];
  if (!has_twin(ctx, c)) return 0;
  auto set_case = [&](bool upper) {
    const UCOD to = upper ? dec_upper(ctx, c) : dec_lower(ctx, c);
    if (to && dec_allowed(ctx, to) && to != c) {
      cell.text[0] = to;
      wa_word_text(ctx, buf);
    }
    return 1;
  };
  if (wjoin_starts_with_toggle(ctx, rec)) return cell.text[1] == 0 ? set_case(true) : 0;
  if (round_shape(c) || (cell.text[1] && ((cell.text[1] != '.' && cell.text[1] != ',') || cell.text[2]))) return 0;
  const bool cyrillic = ctx->state->cyrillic_lexicon != 0;
  const int32_t h = cyrillic ? el_cur_extent(e) : el_height(e);
  // First the tallies, then (except for 'y') the neighbours; a small vote is checked against
  // a wider measurement, and a tie goes to the looser measurement.
  Vote v = tallies(ctx, e);
  if (v == Vote::kTie && c != 'y') v = height_vote(ctx, measure(ctx, rec, !cyrillic), h, buf);
  if (v == Vote::kSmall) v = height_vote(ctx, measure_wide(ctx, rec, !cyrillic), el_cur_extent(e), buf);
  if (v == Vote::kTie) v = height_vote(ctx, measure_loose(ctx, rec), h, buf);
  if (v == Vote::kTie) return 0;
  return set_case(v == Vote::kCapital);
}

int32_t pw_first_twin_case(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  if (buf->length < 2 || !wa_has_element(buf->cells[0])) return 0;
  WordCell& cell = buf->cells[0];
  const UCOD c = cell.text[0];
  if (!c || cell.text[1] || !letter_lower(ctx, c) || round_shape(c)) return 0;
  const UCOD up = dec_upper(ctx, c);
  const UCOD capital[2] = {up, 0}, small[2] = {c, 0};
  uint8_t* e = el_get(cell.element);
  if (!e || !up || up == c || !dec_allowed(ctx, up) || !el_find_alt_text(ctx, e, capital)) return 0;
  // A Latin capital of its own shape (J against j) that the classifier scores better, and
  // whose height the neighbouring words do not call small: the lexicon matched the word
  // whatever the case of its first letter. Cyrillic capitals such as Ж differ from their
  // small letters by size alone. An i is left to the stroke rules (its capital is a bare
  // stroke, and a lost dot makes it one).
  if (!has_twin(ctx, c)) {
    if (c == 'i' || c > kLastLatinCode || !el_find_alt_text(ctx, e, small) ||
        el_alt_score(e, el_find_alt_text_index(ctx, e, capital)) >= el_alt_score(e, el_find_alt_text_index(ctx, e, small)) ||
        height_vote(ctx, measure(ctx, rec), el_height(e), buf) == Vote::kSmall)
      return 0;
    cell.text[0] = up;
    wa_word_text(ctx, buf);
    return 1;
  }
  // The element's height against both heights of the neighbouring words first: its tallies
  // come from the words read before, which may have taken the small twin from a lexicon
  // form themselves. With one height measured (digits, capitals), the tallies lead.
  const HeightVote m = measure(ctx, rec);
  Vote v = m.cap_height > 0 && m.x_height > 0 ? height_vote(ctx, m, el_height(e), buf) : Vote::kTie;
  if (v == Vote::kTie) v = tallies_or_heights(ctx, rec, buf, e, el_height(e));
  if (v != Vote::kCapital) return 0;
  cell.text[0] = up;
  wa_word_text(ctx, buf);
  return 1;
}

int32_t pw_case_by_triples(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  const uint16_t options = ctx->state->options;
  if (rec->flags_a & (word_a::kFormTextMask | word_a::kSettled)) return 0;
  if (!(options & kDecOptNgrams) && !(buf->length > 1 && (options & kDecOptPairTable))) return 0;
  wa_word_text(ctx, buf);
  if (!cc_has_bad_case_mix(ctx, buf->word_text) && !has_letter_run(ctx, buf->word_text)) return 0;
  int32_t changed = 0;
  for (int32_t p = 1; p < buf->length; ++p) {
    WordCell& cell = buf->cells[p];
    if (!wa_has_element(cell)) continue;
    uint8_t* e = el_get(cell.element);
    const uint32_t type = wa_cell_type(cell);
    if (!e || el_kind(e) == 11 || !one_of(static_cast<int32_t>(type), {1, 2, 7, 8})) continue;
    if (el_shortlist_len(e) < 2 && !wa_element_ambiguous(ctx, e)) continue;
    const UCOD* first = el_alt_text(ctx, e, 0);
    if (first && first[0] == 'I' && !first[1]) continue;
    changed |= triple_choice(ctx, buf, p, e);
  }
  if (changed) wa_word_text(ctx, buf);
  return changed;
}

int32_t pw_l_to_one(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  if (rec->flags_a & word_a::kFormTextMask) return 0;
  if (!dec_allowed(ctx, '1')) return 0;
  int32_t changed = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (c.text[0] != 'l' || c.text[1] != 0 || !wa_has_element(c)) continue;
    const uint8_t* e = el_get(c.element);
    if (!e || !shortlist_offers(ctx, e, '1') || shortlist_offers(ctx, e, 'I') || !upper_context(ctx, buf, p)) continue;
    c.text[0] = '1';
    changed = 1;
  }
  if (changed) wa_word_text(ctx, buf);
  return changed;
}

int32_t pw_check_proposals(DecisionContext* ctx, PageWordRecord*, WordBuffer* buf) {
  int32_t changed = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!c.proposed_code || !c.text[0] || c.text[1] || !wa_has_element(c)) continue;
    const uint8_t* e = el_get(c.element);
    if (!e || el_shortlist_len(e) == 0 || shortlist_offers(ctx, e, c.proposed_code)) continue;
    const UCOD keep = shortlist_offers(ctx, e, c.text[0]) && el_alt_obs_count(e, el_cur_alt(e)) > 0 ? c.text[0] : 0;
    if (keep != c.proposed_code) changed = 1;
    c.proposed_code = keep;
  }
  return changed;
}
