// Stroke rules: a vertical stroke may be the capital I, the small l, the digit 1 or the
// stroke code 1 (a stroke not yet read as any of them). These rules decide such readings
// for whole words from the language, the cell count, the readings each element offers
// (alternatives, shortlist, scores, observation and confirmation counts) and, in French,
// the next word of the zone. One-cell words are settled during word analysis; the others
// run as steps of the word rules on the buffer's working copy of the word text, returning
// the number of codes the caller writes back into the cells. Cells of type 11 are never
// changed and cells without element are skipped.
#include "engine/wordcorrect/stroke_rules.h"

#include <algorithm>
#include <iterator>

#include "engine/records/result_records.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/lex_search.h"
#include "engine/decision/page_words.h"
#include "engine/banks/bank_set.h"

namespace {

constexpr UCOD kStroke = 1;       // the stroke code
constexpr UCOD kInternalU = 6;    // internal letter code read in place of a broken 'u'
// Languages (the decision data's numbering).
constexpr int32_t kEng = 1, kFrn = 3, kItl = 5, kBrt = 6, kDan = 8, kDut = 10, kCat = 43, kCor = 48;
// The built-in brand word: four capitals with 'I' at the first and third places.
constexpr UCOD kBrandWord[4] = {'I', 'B', 'I', 'S'};

int32_t language(const DecisionContext* ctx) { return ctx->state->language_index; }
bool english(const DecisionContext* ctx) { return language(ctx) == kEng || language(ctx) == kBrt; }
bool allowed(const DecisionContext* ctx, UCOD c) { return dec_allowed(ctx, c) != 0; }

bool one_code(const UCOD* s, UCOD c) { return s[0] == c && s[1] == 0; }
bool two_codes(const UCOD* s, UCOD a, UCOD b) { return s[0] == a && s[1] == b && s[2] == 0; }
bool stroke_like(UCOD c) { return c == kStroke || c == 'I' || c == 'l' || c == '1'; }
bool lI1(UCOD c) { return c == 'l' || c == 'I' || c == '1'; }

// A cell the rules may change: it has an element and is not of type 11.
uint8_t* changeable(WordCell& c) {
  if (!wa_has_element(c) || wa_cell_type(c) == cell_type::kFixed) return nullptr;
  return el_get(c.element);
}

bool has_alt(DecisionContext* ctx, const uint8_t* e, std::initializer_list<UCOD> text) {
  UCOD s[4] = {};
  int32_t i = 0;
  for (UCOD c : text) s[i++] = c;
  return el_find_alt_text(ctx, e, s) != 0;
}

// Stroke codes are compared in the stored texts (el_cur_alt_text): the element's current
// reading (el_cur_text) has its stroke codes resolved already.

// The first alternative (in order) whose text is a single stroke code, 'I' or 'l'; 0 none.
UCOD first_stroke_alt(DecisionContext* ctx, const uint8_t* e) {
  if (!e) return 0;
  for (int32_t i = 0; i < el_alt_count(e); ++i) {
    const UCOD* t = el_alt_text(ctx, e, i);
    if (t && t[0] && !t[1] && (t[0] == kStroke || t[0] == 'I' || t[0] == 'l')) return t[0];
  }
  return 0;
}

// The end of the text or closing punctuation at place i.
bool ends_at(DecisionContext* ctx, const UCOD* s, int32_t i) {
  return s[i] == 0 || wfix_is_trailing_punct(ctx, s[i]);
}

// Judgement of one two-code text held by the first cell ('II', 'Il' ...): 'I' + second code,
// or 0 when the text gives no decision.
UCOD judge_pair(const UCOD* p, const UCOD* first_alt) {
  if (!p || !p[0] || !p[1] || p[2]) return 0;
  const auto first_is = [&](UCOD a, UCOD b) { return first_alt && two_codes(first_alt, a, b); };
  if (two_codes(p, 'I', 'I')) return first_is('I', 'l') ? 'l' : 'I';
  if (two_codes(p, 'I', 'l') || two_codes(p, 'I', kStroke) || two_codes(p, kStroke, kStroke))
    return first_is('I', 'I') ? 'I' : 'l';
  if (two_codes(p, kStroke, 'l')) return 'l';
  return 0;
}

uint8_t* cell_element(WordBuffer* buf, int32_t p) {
  if (p < 0 || p >= buf->length || !wa_has_element(buf->cells[p])) return nullptr;
  return el_get(buf->cells[p].element);
}

}  // namespace

int32_t wfix_shortlist_has_code(DecisionContext* ctx, const uint8_t* e, UCOD code) {
  if (!e) return 0;
  for (int32_t i = 0; i < el_shortlist_len(e); ++i) {
    const int32_t a = el_shortlist_item(e, i);
    const UCOD* t = el_alt_text(ctx, e, a);
    if (t && one_code(t, code)) return 1 + a;
  }
  return 0;
}

UCOD wfix_stroke_reading(DecisionContext* ctx, WordBuffer* buf) {
  if (buf->position < 0 || buf->position >= buf->length) return 0;
  uint8_t* e = cell_element(buf, buf->position);
  if (!e) return 0;
  struct Entry {
    int32_t obs;
    UCOD code;
    int32_t index;
  };
  Entry t[4] = {{0, kStroke, -1}, {0, 'I', -1}, {0, 'l', -1}, {0, '1', -1}};
  for (Entry& x : t) {
    const UCOD s[2] = {x.code, 0};
    x.index = el_find_alt_text(ctx, e, s) - 1;
    x.obs = x.index >= 0 ? el_alt_obs_count(e, x.index) : 0;
  }
  if (t[0].index >= 0) {
    const int32_t moved[3] = {el_alt_confirm_a(e, 0), el_alt_confirm_c(e, 0), el_alt_confirm_b(e, 0)};
    for (int32_t k = 0; k < 3; ++k) {
      t[k + 1].obs += moved[k];
      t[0].obs = std::max(0, t[0].obs - moved[k]);
    }
  }
  // Highest count first, then lowest alternative index; absent readings after present ones.
  std::stable_sort(t, t + 4, [](const Entry& a, const Entry& b) {
    if (a.obs != b.obs) return a.obs > b.obs;
    const uint32_t ia = static_cast<uint32_t>(a.index), ib = static_cast<uint32_t>(b.index);
    return ia < ib;
  });
  return t[0].code == kStroke ? UCOD('I') : t[0].code;
}

int32_t wfix_count_strokes(DecisionContext* ctx, WordBuffer* buf) {
  buf->stroke_count = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    uint8_t* e = cell_element(buf, p);
    if (!e || el_kind(e) == 5 || el_kind(e) == 33) return buf->stroke_count = 0;
    const UCOD* t = el_cur_alt_text(ctx, e);
    int32_t n = 0;
    while (n < 4 && t && t[n] == kStroke) ++n;
    if (n == 0 || n > 3 || t[n] != 0) return buf->stroke_count = 0;
    buf->stroke_count += n;
  }
  return buf->stroke_count;
}

void wfix_one_cell_rules(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  if (buf->length != 1) return;
  WordCell& c = buf->cells[0];
  uint8_t* e = changeable(c);
  if (!e) return;
  const auto set = [&](UCOD a, UCOD b, bool settled) {
    c.text[0] = a;
    c.text[1] = b;
    c.text[b ? 2 : 1] = 0;
    if (settled && rec) rec->flags_a |= word_a::kSettled;
    wa_word_text(ctx, buf);
  };
  if (english(ctx) && (one_code(c.text, 'I') || one_code(c.text, 'l')) && buf->stroke_count == 1 && allowed(ctx, 'I'))
    set('I', 0, true);
  if (one_code(c.text, 'l') && allowed(ctx, '1') && has_alt(ctx, e, {'1'})) set('1', 0, false);
  if (language(ctx) == kFrn && two_codes(c.text, 'I', 'I') && (has_alt(ctx, e, {'I', 'l'}) || has_alt(ctx, e, {kStroke, 'l'})))
    set('I', 'l', false);
  if (one_code(c.text, 'u')) {
    const UCOD s[2] = {kInternalU, 0};
    if (el_find_voted_alt_text(ctx, e, s)) set(kInternalU, 0, false);
  }
  if ((english(ctx) || language(ctx) == kFrn) && (buf->flags & buffer_flag::kStatFlag) &&
      (one_code(c.text, 'o') || one_code(c.text, 'O')))
    set('a', 0, true);
}

void wfix_danish_five(DecisionContext* ctx, WordBuffer* buf) {
  if (language(ctx) != kDan || buf->length < 1 || ustr_len(buf->word_text) != 1) return;
  WordCell& c = buf->cells[0];
  if (wa_cell_type(c) != cell_type::kAnew2 || !allowed(ctx, '5')) return;
  if (c.text[0] != '5' && c.text[0] != 'S' && c.text[0] != 's') return;
  c.text[0] = '5';
  buf->word_text[0] = '5';
  wa_set_cell_type(c, cell_type::kKept);
}

int32_t wfix_brand_word(WordBuffer* buf) {
  UCOD* w = buf->word_text;
  if (ustr_len(w) < 4 || w[1] != kBrandWord[1] || w[3] != kBrandWord[3] || !stroke_like(w[0]) || !stroke_like(w[2]))
    return 0;
  int32_t changed = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c) || wa_cell_type(c) == cell_type::kFixed) continue;
    for (int32_t k = 0; c.text[k] && k < kCellTextSize; ++k) {
      if (changed >= 2 && k > 0) break;
      if (stroke_like(c.text[k])) {
        if (c.text[k] != 'I') ++changed;
        c.text[k] = 'I';
      }
    }
  }
  w[0] = w[2] = 'I';
  return 1;
}

int32_t wfix_elision_l(DecisionContext* ctx, UCOD* copy) {
  const int32_t l = language(ctx);
  if ((l != kFrn && l != kItl && l != kCat && l != kCor) || !allowed(ctx, 'l')) return 0;
  int32_t i = 0;
  while (copy[i] && wfix_not_alnum(ctx, copy[i])) ++i;
  if (copy[i] != 'I' || copy[i + 1] != '\'') return 0;
  copy[i] = 'l';
  return i + 1;
}

int32_t wfix_elision_mark(DecisionContext* ctx, WordBuffer* buf, UCOD* copy) {
  const int32_t l = language(ctx);
  if ((l != kFrn && l != kItl && l != kCat && l != kCor) || !allowed(ctx, '\'')) return 0;
  int32_t i = 0;
  while (copy[i] && wfix_not_alnum(ctx, copy[i])) ++i;
  const int32_t letters = dec_lower(ctx, copy[i]) == 'q' && copy[i + 1] == 'u' ? 2 : 1;
  if (letters == 1 && !ucod_in(dec_lower(ctx, copy[i]), {'c', 'd', 'j', 'l', 'm', 'n', 's', 't'})) return 0;
  const int32_t k = i + letters;
  if (!copy[k] || !copy[k + 1] || !(dec_char_class(ctx, copy[k + 1]) & kCcLetter)) return 0;
  if (copy[k] != ';' && copy[k] != ',') {
    // A mark the word's reading made a letter: the glyph matched the mark best.
    if (k >= buf->length) return 0;
    for (int32_t p = 0; p <= k; ++p)
      if (ustr_len(buf->cells[p].text) != 1) return 0;
    const uint8_t* e = cell_element(buf, k);
    const UCOD* best = e ? el_alt_text_clamped(ctx, e, 0) : nullptr;
    if (!best || (best[0] != ';' && best[0] != ',') || best[1]) return 0;
  }
  copy[k] = '\'';
  return k + 1;
}

int32_t wfix_two_strokes(DecisionContext* ctx, WordBuffer* buf, UCOD* copy) {
  if (language(ctx) != kFrn && language(ctx) != kItl) return 0;
  if (!lI1(copy[0]) || !lI1(copy[1]) || !ends_at(ctx, copy, 2) || buf->length < 1) return 0;
  UCOD second = 0;
  if (ustr_len(buf->cells[0].text) == 1) {
    uint8_t* e0 = cell_element(buf, 0);
    uint8_t* e1 = cell_element(buf, 1);
    const UCOD a = first_stroke_alt(ctx, e0), b = first_stroke_alt(ctx, e1);
    if (!a || !b) return 0;
    const int32_t pI = wfix_shortlist_has_code(ctx, e0, 'I'), ql = wfix_shortlist_has_code(ctx, e1, 'l');
    const bool both_I = pI && wfix_shortlist_has_code(ctx, e1, 'I');
    UCOD first = 'I';
    if (a == 'I') {
      // A second stroke the word's reading has settled as l ("Il" by the lexicon) stays l.
      const UCOD* now = e1 ? el_cur_alt_text(ctx, e1) : nullptr;
      second = b == 'I' && !(now && one_code(now, 'l')) ? 'I' : 'l';
    } else if (a == kStroke) {
      if (b == kStroke || b == 'l') second = 'l';
      else if (pI && ql) second = 'l';
      else if (both_I) second = 'I';
    } else if (a == 'l' && b == 'l') {
      const int32_t r = wfix_shortlist_has_code(ctx, e0, '1'), t = wfix_shortlist_has_code(ctx, e1, '1');
      if (pI && ql) {
        if (ctx->state->field_mode && r && t && r < pI && r < ql && t < pI && t < ql) first = second = '1';
        else second = 'l';
      } else if (both_I) {
        second = 'I';
      } else if (r && t) {
        first = second = '1';
      }
    } else if (a == 'l' && b == 'I') {
      if (pI && ql) second = 'l';
      else if (both_I) second = 'I';
    }
    if (!second) return 0;
    copy[0] = first;
  } else {
    uint8_t* e = cell_element(buf, 0);
    if (!e) return 0;
    const UCOD* first_alt = el_alt_count(e) > 0 ? el_alt_text(ctx, e, 0) : nullptr;
    const UCOD* p = el_cur_alt_text(ctx, e);
    second = judge_pair(p, first_alt);
    const bool retry = p && (two_codes(p, 'l', 'l') || two_codes(p, 'l', 'I') || two_codes(p, kStroke, 'I') ||
                             two_codes(p, 'l', kStroke) || two_codes(p, kStroke, '1'));
    for (int32_t i = 1; !second && retry && i < el_alt_count(e); ++i) second = judge_pair(el_alt_text(ctx, e, i), first_alt);
    if (!second) return 0;
    copy[0] = 'I';
  }
  copy[1] = second;
  return 2;
}

int32_t wfix_next_word_starts_with(DecisionContext* ctx, const PageWordRecord* rec, UCOD code) {
  if (!rec || (rec->flags_a & word_a::kZoneLast)) return 0;
  PageWordRecord* words = dec_words(ctx);
  if (!words || rec < words || rec - words + 1 >= ctx->state->word_count) return 0;
  const PageWordRecord* next = rec + 1;
  int32_t first_char = -1;
  wa_record_items(ctx, next, [&](uint16_t w) {
    if (first_char < 0 && wa_is_char(w)) first_char = w;
  });
  if (first_char < 0) return 0;
  const int32_t handle = res_char_element(wa_engine(ctx), static_cast<int16_t>(first_char));
  uint8_t* e = handle >= 0 ? el_get(handle) : nullptr;
  if (!e) return 0;
  const UCOD* t = el_cur_text(ctx, e);
  return t && t[0] == code ? 1 : 0;
}

int32_t wfix_french_strokes(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, UCOD* copy) {
  const int32_t l = language(ctx);
  const bool pair = (copy[0] == 'I' || copy[0] == 'l') && (copy[1] == 'I' || copy[1] == 'l') &&
                    !(copy[0] == 'l' && copy[1] == 'l') && ends_at(ctx, copy, 2);
  // Step 1: two cells.
  if (l == kFrn && buf->length == 2 && pair) {
    uint8_t* e0 = cell_element(buf, 0);
    uint8_t* e1 = cell_element(buf, 1);
    const auto has = [&](uint8_t* e, UCOD c) { return wfix_shortlist_has_code(ctx, e, c) != 0; };
    const struct {
      UCOD a, b, r0, r1;
    } lines[] = {{'I', 'l', 'I', 'l'}, {'I', kStroke, 'I', 'l'}, {kStroke, kStroke, 'I', 'l'}, {'I', 'I', 'I', 'I'},
                 {'1', '1', '1', '1'}};
    for (const auto& x : lines) {
      if (!has(e0, x.a) || !has(e1, x.b)) continue;
      if (x.r0 == '1' && !allowed(ctx, '1')) continue;
      copy[0] = x.r0;
      copy[1] = x.r1;
      return 2;
    }
  }
  if (l != kFrn && l != kCat) return 0;
  if (buf->length < 1) return 0;
  uint8_t* e = cell_element(buf, 0);
  if (!e) return 0;
  const int32_t alts = el_alt_count(e);
  const int32_t s0 = alts > 0 ? el_alt_score(e, 0) : 0, s1 = alts > 1 ? el_alt_score(e, 1) : 0;
  // Step 2: one cell starting with a stroke.
  if (buf->length == 1 && ((copy[0] == 'I' && alts >= 2) || copy[0] == '1' || copy[0] == 'l')) {
    bool to_step3 = false;
    if (has_alt(ctx, e, {kStroke})) {
      if (wfix_next_word_starts_with(ctx, rec, '\'')) {
        copy[0] = 'l';
        return 1;
      }
      to_step3 = true;
    } else if (alts < 2) {
      return 0;
    } else {
      const UCOD* t0 = el_alt_text(ctx, e, 0);
      const bool better = el_alt_obs_count(e, 0) >= el_alt_obs_count(e, 1) && s0 < s1;
      if (t0 && better && (one_code(t0, 'l') || one_code(t0, 'I'))) {
        copy[0] = 'l';
        return 1;
      }
      if (t0 && better && one_code(t0, '1') && allowed(ctx, '1')) {
        copy[0] = '1';
        return 1;
      }
      to_step3 = true;
    }
    if (!to_step3) return 0;
  }
  // Step 3.
  if (alts >= 2 && pair) {
    const UCOD* t0 = el_alt_text(ctx, e, 0);
    if (has_alt(ctx, e, {'I', 'I'}) && t0 && two_codes(t0, 'I', 'I') && s0 < s1) {
      copy[0] = copy[1] = 'I';
      return 2;
    }
    if (has_alt(ctx, e, {'I', 'l'}) && t0 && two_codes(t0, 'I', 'l') && s0 < s1) {
      copy[0] = 'I';
      copy[1] = 'l';
      return 2;
    }
  }
  return 0;
}

int32_t wfix_stroke_word(DecisionContext* ctx, UCOD* copy, PageWordRecord* rec, WordBuffer* buf) {
  if (buf->length < 1 || buf->stroke_count != buf->length) return 0;
  const int32_t l = language(ctx);
  // Step 1: the one-stroke confirmation.
  if (buf->stroke_count == 1) {
    WordCell& c = buf->cells[0];
    uint8_t* e = changeable(c);
    if (e && (c.text[0] == 'I' || c.text[0] == '1') && one_code(el_cur_alt_text(ctx, e), kStroke) &&
        el_cur_confirm_a(e) == 0 && el_cur_confirm_b(e) > 0 && allowed(ctx, '1')) {
      c.text[0] = '1';
      copy[0] = '1';
      return 1;
    }
  }
  // Step 2: French, two cells.
  if (l == kFrn && buf->length == 2 && stroke_like(buf->word_text[1]) && buf->stroke_count == 2) {
    WordCell& c0 = buf->cells[0];
    uint8_t* e0 = changeable(c0);
    if (e0 && (c0.text[0] == 'l' || c0.text[0] == '1')) {
      if (!wfix_shortlist_has_code(ctx, e0, 'I')) return 0;
      c0.text[0] = 'I';
    }
    const auto decide = [&](UCOD& code, uint8_t* e) {
      if (!e || !lI1(code)) return;
      if (wfix_shortlist_has_code(ctx, e, 'l')) code = 'l';
      else if (wfix_shortlist_has_code(ctx, e, 'I')) code = 'I';
    };
    if (c0.text[0] && lI1(c0.text[1])) {
      decide(c0.text[1], e0);
    } else {
      WordCell& c1 = buf->cells[1];
      decide(c1.text[0], changeable(c1));
    }
    return 1;
  }
  // Step 3: French, one cell of two codes.
  if (l == kFrn && buf->length == 1) {
    WordCell& c = buf->cells[0];
    if (ustr_len(c.text) == 2 && wa_cell_type(c) != cell_type::kKept && buf->stroke_count > 0) {
      if (lI1(c.text[0]) && lI1(c.text[1]) && changeable(c)) {
        c.text[0] = 'I';
        c.text[1] = 'l';
      }
      return 1;
    }
  }
  if (l == kFrn && rec && (rec->flags_a & (word_a::kFormSearch | word_a::kFormOther))) return 0;
  // Step 4: every cell by its stroke reading.
  int32_t count = 0;
  UCOD last = 0;
  const int16_t saved = buf->position;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!changeable(c)) continue;
    buf->position = static_cast<int16_t>(p);
    UCOD r = wfix_stroke_reading(ctx, buf);
    if (!r) continue;
    if (english(ctx) && r == 'l') r = 'I';
    last = r;
    for (int32_t k = 0; c.text[k] && k < kCellTextSize; ++k)
      if (c.text[k] == 'l' || c.text[k] == '1') {
        c.text[k] = r;
        ++count;
      }
  }
  buf->position = saved;
  if (last)
    for (UCOD* x = copy; *x; ++x)
      if (*x == 'l' || *x == '1') *x = last;
  return count;
}

namespace {

constexpr int32_t kBarBottomSlack = 6;  // 1/128 of the word: a bar's bottom this far below a letter's is on the line
constexpr int32_t kBarLower = 5;        // a bar top this far below the next stroke's is shorter

// Languages none of whose words start with l and a consonant other than l, j or y.
bool no_l_consonant_start(const DecisionContext* ctx) {
  const int32_t l = language(ctx);
  return (l >= 1 && l <= 13) || l == 19 || l == 21 || l == 29 || l == 30 || l == 43;
}

UCOD last_code(const UCOD* t) {
  const int32_t n = ustr_len(t);
  return n ? t[n - 1] : 0;
}
// A cell read as one code.
UCOD single(const WordCell& c) { return c.text[0] && !c.text[1] ? c.text[0] : 0; }
bool small_letter(DecisionContext* ctx, UCOD c) {
  return c && !stroke_like(c) && (dec_char_class(ctx, c) & kCcLower);
}
bool capital(DecisionContext* ctx, UCOD c) { return c && !stroke_like(c) && (dec_char_class(ctx, c) & kCcUpper); }
// A plain letter whose ink ends on the line (no descender, cedilla or ogonek): a reference
// for the line's bottom within the word.
bool on_line(DecisionContext* ctx, UCOD c) {
  return c < 128 && (small_letter(ctx, c) || capital(ctx, c)) && !ucod_in(c, {'g', 'j', 'p', 'q', 'y', 'Q', 'J'});
}
bool consonant(DecisionContext* ctx, UCOD c) {
  return small_letter(ctx, c) && c < 128 && !ucod_in(c, {'a', 'e', 'i', 'o', 'u', 'l', 'j', 'y'});
}
// The cell at p is read as one stroke and its element offers l.
bool l_stroke(DecisionContext* ctx, WordBuffer* buf, int32_t p) {
  if (p < 0 || p >= buf->length) return false;
  WordCell& c = buf->cells[p];
  uint8_t* e = changeable(c);
  const UCOD k = single(c);
  return e && (stroke_like(k) || k == '|') && has_alt(ctx, e, {'l'});
}

// The bar at p rests on the line: the nearest on-line letters (or l strokes) on either side end no
// higher than kBarBottomSlack above it; at least one exists.
bool bar_on_line(DecisionContext* ctx, WordBuffer* buf, int32_t p) {
  int32_t refs = 0;
  for (int32_t step : {-1, 1}) {
    for (int32_t q = p + step; q >= 0 && q < buf->length; q += step) {
      if (!on_line(ctx, single(buf->cells[q])) && !l_stroke(ctx, buf, q)) continue;
      if (buf->cells[p].bottom_gap + kBarBottomSlack < buf->cells[q].bottom_gap) return false;
      ++refs;
      break;
    }
  }
  return refs > 0;
}

// Whether the page's face prints its l apart from a bar or slash: of the glyphs whose
// elements the page's lexicon words read as a stroke letter, fewer than a quarter have a
// bar or slash as their element's best reading. In a plain sans face the l is a bar.
bool letter_strokes_unlike_signs(DecisionContext* ctx, UCOD sign) {
  uint16_t n = 0;
  if (bank_class_count(&n) < 0) return false;
  int32_t letters = 0, signs = 0;
  for (int32_t i = 0; i < n; ++i) {
    int16_t id = -1;
    if (bank_class_id_at(i, &id) < 0) return false;
    const uint8_t* e = el_get(id);
    if (!e) continue;
    bool confirmed = false;
    for (int32_t a = 0; a < el_alt_count(e) && !confirmed; ++a) {
      const UCOD* t = el_alt_text(ctx, e, a);
      confirmed = t && t[0] && !t[1] && stroke_like(t[0]) && el_alt_obs_count(e, a) + el_alt_lex_votes(ctx, e, a) > 0;
    }
    if (!confirmed) continue;
    const UCOD* first = el_alt_text(ctx, e, 0);
    const int32_t uses = std::max(1, el_use_count(e));
    letters += uses;
    if (first && first[0] == sign && !first[1]) signs += uses;
  }
  return letters > 0 && signs * 4 < letters;
}

// The sign a stroke cell between two small letters stands for, else 0: its glyph's own best
// reading is a bar or a slash, scored no worse than the cell's reading, no lexicon word of
// the page ever read the element as a stroke letter, the page's confirmed l's do not read
// as that sign, and the letters around it joined by an l make no lexicon word. A stroke
// letter that the classifier takes for a bar is confirmed by the words it stands in
// ("insta/led" is "installed"); a printed sign between words ("archive|directory",
// "debian/control") is not.
UCOD sign_stroke(DecisionContext* ctx, WordBuffer* buf, int32_t p) {
  if (p <= 0 || p + 1 >= buf->length) return 0;
  WordCell& c = buf->cells[p];
  const uint8_t* e = changeable(c);
  const UCOD k = single(c);
  if (!e || !(stroke_like(k) || k == '|') || !small_letter(ctx, last_code(buf->cells[p - 1].text)) ||
      !small_letter(ctx, buf->cells[p + 1].text[0]))
    return 0;
  const UCOD* first = el_alt_text(ctx, e, 0);
  if (!first || !(first[0] == '|' || first[0] == '/') || first[1] || !allowed(ctx, first[0])) return 0;
  int32_t own = -1;
  for (int32_t i = 0; i < el_alt_count(e); ++i) {
    const UCOD* t = el_alt_text(ctx, e, i);
    if (!t || !t[0] || t[1]) continue;
    if (t[0] == k && own < 0) own = i;
    if (stroke_like(t[0]) && el_alt_obs_count(e, i) + el_alt_lex_votes(ctx, e, i) > 0) return 0;
  }
  if (own < 0 || el_alt_score(e, 0) > el_alt_score(e, own) || !letter_strokes_unlike_signs(ctx, first[0])) return 0;
  UCOD word[kWordTextSize];
  int32_t from = p, to = p;
  while (from > 0 && small_letter(ctx, single(buf->cells[from - 1]))) --from;
  while (to + 1 < buf->length && small_letter(ctx, single(buf->cells[to + 1]))) ++to;
  if (to - from + 1 >= kWordTextSize) return 0;
  int32_t n = 0;
  for (int32_t q = from; q <= to; ++q) word[n++] = q == p ? 'l' : dec_lower(ctx, single(buf->cells[q]));
  word[n] = 0;
  return lex_known_word(ctx, word) ? 0 : first[0];
}

}  // namespace

int32_t wfix_stroke_signs(DecisionContext* ctx, WordBuffer* buf) {
  int32_t changed = 0;
  for (int32_t p = 1; p + 1 < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    const UCOD sign = sign_stroke(ctx, buf, p);
    if (!sign || single(c) == sign) continue;
    c.text[0] = sign;
    wa_set_cell_type(c, cell_type::kKept);
    ++changed;
  }
  if (changed) wa_word_text(ctx, buf);
  return changed;
}

int32_t wfix_bar_letters(DecisionContext* ctx, WordBuffer* buf) {
  int32_t changed = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    uint8_t* e = changeable(c);
    if (!e || single(c) != '|' || !bar_on_line(ctx, buf, p) || sign_stroke(ctx, buf, p)) continue;
    const UCOD prev = p > 0 ? last_code(buf->cells[p - 1].text) : 0;
    const UCOD next = p + 1 < buf->length ? buf->cells[p + 1].text[0] : 0;
    const bool start = !prev || wfix_not_alnum(ctx, prev);
    UCOD to = 0, next_to = 0;
    if (small_letter(ctx, prev) && small_letter(ctx, next)) {
      to = 'l';
    } else if (capital(ctx, prev) && (capital(ctx, next) || (small_letter(ctx, next) && p > 1 &&
                                                            capital(ctx, last_code(buf->cells[p - 2].text))))) {
      to = 'I';  // among capitals, or closing capitals before a small letter ("URIs")
    } else if (start && capital(ctx, next)) {
      to = 'I';
    } else if (start && consonant(ctx, next) && no_l_consonant_start(ctx)) {
      to = 'I';
    } else if (start && l_stroke(ctx, buf, p + 1) &&
               c.top >= buf->cells[p + 1].top + kBarLower) {
      to = 'I';
      next_to = 'l';
    }
    if (!to || !allowed(ctx, to) || !has_alt(ctx, e, {to})) continue;
    c.text[0] = to;
    if (next_to && allowed(ctx, next_to)) buf->cells[p + 1].text[0] = next_to;
    ++changed;
  }
  if (changed) wa_word_text(ctx, buf);
  return changed;
}

int32_t wfix_lone_bar(DecisionContext* ctx, WordBuffer* buf) {
  static constexpr int32_t kOneLetterI[] = {1, 5, 6, 7, 8, 9, 18, 20, 22, 23, 24, 43, 50};
  if (buf->length != 1 || buf->tall_height <= 0 ||
      std::find(std::begin(kOneLetterI), std::end(kOneLetterI), language(ctx)) == std::end(kOneLetterI))
    return 0;
  WordCell& c = buf->cells[0];
  uint8_t* e = changeable(c);
  // Within a sixteenth of the tall letters' height.
  if (!e || single(c) != '|' || c.element_height <= 0 || c.element_height * 16 > buf->tall_height * 17 ||
      !allowed(ctx, 'I') || !has_alt(ctx, e, {'I'}))
    return 0;
  c.text[0] = 'I';
  wa_word_text(ctx, buf);
  return 1;
}

int32_t wfix_one_stroke_word(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  if (buf->length != 1) return 0;
  WordCell& c = buf->cells[0];
  uint8_t* e = changeable(c);
  if (!e || !(one_code(c.text, 'I') || one_code(c.text, 'l'))) return 0;
  if (english(ctx) && buf->stroke_count == 1 && allowed(ctx, 'I')) {
    c.text[0] = 'I';
    if (rec) rec->flags_a |= word_a::kSettled;
    wa_word_text(ctx, buf);
    return 1;
  }
  if (language(ctx) == kDut && allowed(ctx, '1') && has_alt(ctx, e, {'1'})) {
    const int16_t saved = buf->position;
    buf->position = 0;
    const UCOD r = wfix_stroke_reading(ctx, buf);
    buf->position = saved;
    if (r == '1' || r == 'l' || c.text[0] == 'l') {
      c.text[0] = '1';
      wa_word_text(ctx, buf);
      return 1;
    }
  }
  return 0;
}
