// Stroke words and category sequences. The shapes the classifier cannot tell apart alone
// (a vertical stroke: I, l or 1; a round shape: O, o or 0) are settled by the kind of
// cells around them. Each cell first gets a category from its element's reading and
// shortlist (letter, digit, sign, or ambiguous: l/1, zero, round, stroke); then every
// ambiguous cell is decided by the word's context: among digits only a stroke is '1' and
// a round shape '0', in a letter word a round shape is a letter; plain strokes go to the
// stroke sequence, which refines letters into upper and lower case and decides strokes by
// the case of their neighbours (between capitals 'I', among small letters 'l', before or
// after digits '1'), words made only of strokes by the language and their length.
//
// The classification of an element's readings (alt_classify_candidates) runs once per
// page for every element: reading flags from the reading's shape class, and per script
// class table a class word holding the reading's expected height classes and case bits,
// computed on a cell of a work buffer.
#include "engine/wordcorrect/category_sequence.h"

#include <cstring>

#include "engine/wordcorrect/word_rules.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/variant_readings.h"

namespace cat = cell_category;

namespace {

constexpr UCOD kStrokeCode = 1;
constexpr int32_t kEng = 1, kFrn = 3, kItl = 5, kBrt = 6, kCze = 18, kSlk = 22, kTrk = 30, kKur = 68;

int32_t language(const DecisionContext* ctx) { return ctx->state->language_index; }
bool english(const DecisionContext* ctx) { return language(ctx) == kEng || language(ctx) == kBrt; }
uint16_t cls(const DecisionContext* ctx, UCOD c) { return dec_char_class(ctx, c); }
bool is_digit(const DecisionContext* ctx, UCOD c) { return (cls(ctx, c) & kCcDigit) != 0; }

bool is_stroke_letter(UCOD c) { return c == 'I' || c == 'l' || c == '1'; }
constexpr UCOD kGreekO = 927, kGreekSmallO = 959, kCyrillicO = 1054, kCyrillicSmallO = 1086;
bool round_look_alike(UCOD c) { return c == kGreekO || c == kGreekSmallO || c == kCyrillicO || c == kCyrillicSmallO; }
// A cell reading a capital round letter whose element reads the small one.
bool raised_round(UCOD reading, const UCOD* text) {
  const bool small = reading == 'o' || reading == kGreekSmallO || reading == kCyrillicSmallO;
  return small && text[0] && !text[1] && (text[0] == 'O' || text[0] == kGreekO || text[0] == kCyrillicO);
}

// Category of a cell's text.
uint8_t text_category(DecisionContext* ctx, const UCOD* t) {
  if (!t[0]) return cat::kSign;
  if (cc_all_letters(ctx, t)) return cat::kLetter;
  if (t[1]) return cat::kSign;
  switch (t[0]) {
    case '\'': return cat::kApostrophe;
    case ',': return cat::kComma;
    case '.': return cat::kPeriod;
    default: return is_digit(ctx, t[0]) ? cat::kDigit : cat::kSign;
  }
}

// The cell's text from the element's current text, each code through its first variant,
// when that text is one code or two or three equal codes.
void text_by_first_variants(DecisionContext* ctx, WordCell& c, const uint8_t* e) {
  const UCOD* t = el_cur_alt_text(ctx, e);
  const int32_t n = ustr_len(t);
  if (n < 1 || n > 3 || (n > 1 && t[1] != t[0]) || (n > 2 && t[2] != t[0])) return;
  UCOD v[kVariantMax];
  const UCOD code = alt_code_variants(ctx, t[0], v, false) > 0 ? v[0] : t[0];
  for (int32_t k = 0; k < n; ++k) c.text[k] = code;
  c.text[n] = 0;
}

// Category of a cell from its element's current reading and shortlist.
uint8_t element_category(DecisionContext* ctx, const PageWordRecord* rec, const uint8_t* e, bool leading,
                         const UCOD* text) {
  const UCOD* cur = el_cur_alt_text(ctx, e);
  UCOD c = cur ? cur[0] : 0;
  // A small round reading the case step raised to its capital (a zero at digit height)
  // counts as the capital.
  if (raised_round(c, text)) c = text[0];
  if (c == kStrokeCode) return cat::kStroke;
  // A word's leading 'I' before a small letter whose element also offers 'l' is a stroke
  // still to be read from that letter and from its height.
  static const UCOD kSmallL[] = {'l', 0};
  if (leading && c == 'I' && !cur[1] && el_find_alt_text(ctx, e, kSmallL)) return cat::kStroke;
  if (c == '0') return cat::kZero;
  if (c == 'O') {
    UCOD v[kVariantMax];
    const int32_t n = alt_code_variants(ctx, 'O', v, false);
    return (n > 1 && v[1] == '0') || (n > 2 && v[2] == '0') ? cat::kRound : cat::kLetter;
  }
  if (c == 'o') return el_cur_confirm_b(e) != 0 ? cat::kRound : cat::kLetter;
  // The Greek and Cyrillic look-alikes of O and o as the Latin ones (a zero among the digits
  // of a Russian or Greek number).
  if (c == kGreekO || c == kCyrillicO) {
    UCOD v[kVariantMax];
    const int32_t n = alt_code_variants(ctx, c, v, false);
    for (int32_t k = 1; k < n; ++k)
      if (v[k] == '0') return cat::kRound;
    return cat::kLetter;
  }
  if (c == kGreekSmallO || c == kCyrillicSmallO) return el_cur_confirm_b(e) != 0 ? cat::kRound : cat::kLetter;
  // A sign read by an undecided element is a sign, not a letter: brackets and stops around
  // a stroke must not make it part of a letter word.
  if (c != '1' && c != 'l')
    return is_digit(ctx, c) ? cat::kDigit : (cls(ctx, c) & kCcLetter) || !c ? cat::kLetter : text_category(ctx, cur);
  // '1' or 'l': the first two shortlist readings (the current reading without a shortlist).
  const int32_t m = el_shortlist_len(e) > 0 ? (el_shortlist_len(e) < 2 ? el_shortlist_len(e) : 2) : 1;
  int32_t l_or_one = 0;
  UCOD last = 0;
  for (int32_t k = 0; k < m; ++k) {
    const UCOD* r = el_shortlist_len(e) > 0 ? el_alt_text(ctx, e, el_shortlist_item(e, k)) : cur;
    if (!r || !r[0]) continue;
    last = r[0];
    if (r[0] == kStrokeCode || r[0] == 'I') return cat::kStroke;
    if (r[0] == '1' && r[1] && r[2] && (is_digit(ctx, r[1]) || is_digit(ctx, r[2]))) return cat::kDigit;
    if (r[0] == '1' && rec && (rec->flags_a & word_a::kFormOtherBefore) && ctx->state->learning) break;
    if (r[0] == '1' || r[0] == 'l') ++l_or_one;
  }
  if (l_or_one == 2) return cat::kLOrOne;
  return last && is_digit(ctx, last) ? cat::kDigit : cat::kLetter;
}

uint8_t cell_category_of(DecisionContext* ctx, const PageWordRecord* rec, WordCell& c, bool leading) {
  if (!wa_has_element(c)) return cat::kNone;
  const uint8_t* e = el_get(c.element);
  if (!e) return cat::kNone;
  const UCOD* t0 = el_alt_count(e) > 0 ? el_alt_text(ctx, e, 0) : nullptr;
  const UCOD first = t0 ? t0[0] : 0;
  if (first == '\'' || first == ',') return text_category(ctx, c.text);
  // A stroke as the first alternative skips the sign-code test, except in the two languages
  // with a dotless i; a stroke the sign step settled as '1' with a height mark keeps its text.
  bool sign_test = true;
  if (first == kStrokeCode && t0[1] == 0) {
    if (c.sign_code == '1' && (c.mark_word & mark_word::kEvidence) != 0) return text_category(ctx, c.text);
    sign_test = language(ctx) == kTrk || language(ctx) == kKur;
  }
  // A stroke reading (I, l or 1) whose sign code names another stroke reads as that sign:
  // the stroke decision saw the word's letters and digits around it.
  const UCOD sign[2] = {c.sign_code, 0};
  if (c.text[0] && !c.text[1] && is_stroke_letter(c.text[0]) && is_stroke_letter(c.sign_code) &&
      c.sign_code != c.text[0] && el_find_alt_text(ctx, e, sign)) {
    c.text[0] = c.sign_code;
    return text_category(ctx, c.text);
  }
  if (sign_test && c.sign_code != 0) return text_category(ctx, c.text);
  const uint32_t type = wa_cell_type(c);
  if (type != cell_type::kUndecided1 && type != cell_type::kUndecided2 && type != cell_type::kAnew1 &&
      type != cell_type::kAnew2)
    return text_category(ctx, c.text);
  if (rec && (rec->flags_a & word_a::kFormOther) && (type == cell_type::kAnew2 || type == cell_type::kUndecided2))
    text_by_first_variants(ctx, c, e);
  return element_category(ctx, rec, e, leading, c.text);
}

// Writes code into the cell's first code (when non-zero) with its category.
void decide(WordCell& c, uint8_t& category, UCOD code, uint8_t digit_or_letter) {
  if (code && c.text[0]) c.text[0] = code;
  category = digit_or_letter;
}

uint8_t stroke_category(DecisionContext* ctx, UCOD code) {
  if (code == 'I') return cat::kUpper;
  if (code == 'l') return cat::kLower;
  return code && is_digit(ctx, code) ? cat::kDigit : cat::kStroke;
}

bool leading_ambiguous(uint8_t d) {
  return (d >= cat::kLOrOne && d <= cat::kStroke) || d == cat::kComma || d == cat::kPeriod;
}

// Widths in percent of a capital's: a zero narrower than 4/5 of the word's other capitals,
// or, with no letter beside it, narrower than 2/3 of its own height.
constexpr int32_t kZeroOfCapitalPct = 80;
constexpr int32_t kZeroOfHeightPct = 66;

bool round_letter(UCOD c) { return c == 'O' || c == 'o'; }

// A round shape the classifier ties between the letter O (or o) and the digit zero, at the
// height of the capitals, is a zero when it is narrow: most faces draw the zero much narrower
// than the O, which is at least as wide as C or D. The reference is the width of the word's
// other capitals; a word without letters takes the shape's own height (a numbered heading
// "0."). A word of small letters gives no reference, and a monospaced face, whose O is as
// wide as its other capitals, keeps the letter.
bool narrow_zero(DecisionContext* ctx, const WordBuffer* buf, int32_t p) {
  const WordCell& c = buf->cells[p];
  if (!c.text[0] || c.text[1] || !round_letter(c.text[0]) || !dec_allowed(ctx, '0')) return false;
  const uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
  static const UCOD kZeroText[] = {'0', 0};
  if (!e || !el_find_alt_text(ctx, e, kZeroText)) return false;
  int32_t best_round = -1;
  for (int32_t i = 0; i < el_alt_count(e); ++i) {
    const UCOD* t = el_alt_text(ctx, e, i);
    if (t && t[0] && !t[1] && round_letter(t[0]) && (best_round < 0 || el_alt_score(e, i) < best_round))
      best_round = el_alt_score(e, i);
  }
  if (best_round < 0 || el_alt_score(e, el_find_alt_text_index(ctx, e, kZeroText)) > best_round) return false;
  const int32_t w = el_width(e), h = el_height(e);
  if (w <= 0 || h <= 0) return false;
  int32_t capitals = 0, capital_width = 0;
  bool letters = false;
  for (int32_t q = 0; q < buf->length; ++q) {
    const WordCell& o = buf->cells[q];
    if (q == p || !o.text[0] || o.text[1] || !wa_has_element(o)) continue;
    const uint16_t f = cls(ctx, o.text[0]);
    if (!(f & (kCcLower | kCcUpper))) continue;
    letters = true;
    const uint8_t* oe = el_get(o.element);
    if (!oe) continue;
    // A shape shorter than a letter of its word is a small o.
    if (h * 8 < el_height(oe) * 7) return false;
    // Capitals as tall as the shape; the narrow strokes I and J are no measure.
    if (!(f & kCcUpper) || round_letter(o.text[0]) || o.text[0] == 'I' || o.text[0] == 'J' ||
        el_height(oe) * 8 < h * 7)
      continue;
    ++capitals;
    capital_width += el_width(oe);
  }
  if (capitals > 0) return w * 100 * capitals < capital_width * kZeroOfCapitalPct;
  if (letters) return false;
  // Alone: as tall as the capitals around the word.
  const int32_t tall = buf->kept_tall ? buf->kept_tall : buf->tall_height;
  const int32_t x = buf->kept_x ? buf->kept_x : buf->x_height;
  if (tall <= 0 || (x > 0 ? h * 2 <= tall + x : h * 8 < tall * 7)) return false;
  return w * 100 < h * kZeroOfHeightPct;
}

}  // namespace

UCOD wfix_first_allowed(DecisionContext* ctx, UCOD a, UCOD b, UCOD c, UCOD dflt) {
  if (dec_allowed(ctx, a)) return a;
  if (dec_allowed(ctx, b)) return b;
  if (dec_allowed(ctx, c)) return c;
  return dflt;
}

void wfix_cell_categories(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  // Only a first cell before a small letter is open to the leading-'I' test ("Is", "ls").
  const bool before_small = buf->length > 1 && (cls(ctx, buf->cells[1].text[0]) & kCcLower);
  for (int32_t p = 0; p < buf->length; ++p)
    buf->categories[p] = cell_category_of(ctx, rec, buf->cells[p], p == 0 && before_small);
  for (int32_t p = 0; p < buf->length; ++p) {
    if (!narrow_zero(ctx, buf, p)) continue;
    buf->cells[p].text[0] = '0';
    buf->categories[p] = cat::kDigit;
  }
}

void wfix_category_sequence(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t flag) {
  (void)rec;
  uint8_t* k = buf->categories;
  const int32_t n = buf->length;
  bool left = false;
  // A cell read as round letters only (O, OO: touching zeros read as one) with a digit on
  // either side stands in a number: it is open to the zero decision below.
  for (int32_t i = 1; i + 1 < n; ++i) {
    if (k[i] != cat::kLetter || k[i - 1] != cat::kDigit || k[i + 1] != cat::kDigit || !buf->cells[i].text[0]) continue;
    bool round = true;
    for (const UCOD* x = buf->cells[i].text; *x && round; ++x) round = round_letter(*x);
    if (round) k[i] = cat::kRound;
  }
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t d = k[i];
    if (d < cat::kLOrOne || d > cat::kStroke) continue;
    WordCell& c = buf->cells[i];
    int32_t letters = 0, digits = 0;
    for (int32_t q = 0; q < n; ++q) {
      if (q == i) continue;
      letters += k[q] == cat::kLetter;
      digits += k[q] == cat::kDigit;
    }
    // A Greek or Cyrillic round letter, or a small one the case step raised, is a zero only
    // in a word with digits: alone it is a one-letter word (the Russian о, an O of a title).
    const uint8_t* el = d == cat::kRound && wa_has_element(c) ? el_get(c.element) : nullptr;
    const UCOD* reading = el ? el_cur_alt_text(ctx, el) : nullptr;
    if (d == cat::kRound && digits == 0 &&
        (round_look_alike(c.text[0]) || (reading && raised_round(reading[0], c.text)))) {
      k[i] = cat::kLetter;
      continue;
    }
    // A round shape looks past the round shapes beside it ("A0O0" reads its neighbours in
    // the letter and the digit around the run).
    int32_t before = i - 1, after = i + 1;
    if (d == cat::kRound) {
      while (before >= 0 && (k[before] == cat::kRound || k[before] == cat::kZero)) --before;
      while (after < n && (k[after] == cat::kRound || k[after] == cat::kZero)) ++after;
    }
    const bool adj_letter = (before >= 0 && k[before] == cat::kLetter) || (after < n && k[after] == cat::kLetter);
    const bool adj_digit = (before >= 0 && k[before] == cat::kDigit) || (after < n && k[after] == cat::kDigit);
    const bool between_signs = i > 0 && i + 1 < n && k[i - 1] == cat::kSign && k[i + 1] == cat::kSign;
    int32_t f = 2;
    if (letters == 0 && digits > 0) {
      f = 0;
    } else if (letters > 0 && digits == 0) {
      if (k[0] == cat::kZero || k[0] == cat::kRound) {
        f = 1;
      } else if (between_signs) {
        // A stroke between two signs (the 1 of "grotty(1)") stands apart from the word's
        // letters: it reads as a number; a round shape stays a letter.
        f = d == cat::kZero || d == cat::kRound ? 1 : 0;
      } else {
        // The leading run of ambiguous shapes (with the stops between them, as in "1.Title");
        // stops before the first shape open the word and are no part of it.
        int32_t s0 = 0;
        while (s0 < n && (k[s0] == cat::kComma || k[s0] == cat::kPeriod)) ++s0;
        int32_t r = s0;
        while (r < n && leading_ambiguous(k[r])) ++r;
        r -= s0;
        f = r == 1 || s0 + r <= i ? 1 : 4;
      }
    } else if (adj_digit && !adj_letter) {
      f = 0;
    } else if (adj_letter && !adj_digit) {
      f = 1;
    } else {
      f = i == 0 && i != n - 1 && d != cat::kStroke && n > 1 && k[1] == cat::kApostrophe ? 3 : 2;
    }
    if (d == cat::kLOrOne) {
      UCOD code = wfix_first_allowed(ctx, '1', 'l', 'I', c.text[0]);
      if (f == 1) code = wfix_first_allowed(ctx, 'l', '1', 'I', c.text[0]);
      decide(c, k[i], code, code == '1' ? cat::kDigit : cat::kLetter);
      if (f == 3) c.text[0] = wfix_first_allowed(ctx, 'l', '1', 'I', c.text[0]);
    } else if (d == cat::kStroke) {
      if (f == 0) {
        const UCOD code = wfix_first_allowed(ctx, '1', 'I', 'l', c.text[0]);
        decide(c, k[i], code, code == '1' ? cat::kDigit : cat::kLetter);
      } else {
        left = true;
      }
    } else if (f == 1) {
      k[i] = cat::kLetter;
    } else if (c.text[0]) {
      // A round shape: among digits a zero; a run of leading round shapes takes the first.
      const UCOD code = f == 4 ? c.text[0] : wfix_first_allowed(ctx, '0', 'O', 'o', c.text[0]);
      for (UCOD* x = c.text; *x; ++x)
        if (*x == '0' || *x == 'O' || *x == 'o' || round_look_alike(*x)) *x = code;
      k[i] = code == '0' ? cat::kDigit : cat::kLetter;
    }
  }
  if (left) wfix_stroke_sequence(ctx, k, buf->cells, n, flag, rec);
  wa_word_text(ctx, buf);
}

namespace {

// The stroke sequence on one word: categories p of cells c, n cells.
class StrokeSequence {
 public:
  StrokeSequence(DecisionContext* ctx, uint8_t* p, WordCell* c, int32_t n, int32_t flag, const PageWordRecord* rec)
      : ctx_(ctx), p_(p), c_(c), n_(n), flag_(flag), rec_(rec) {}

  void run();

 private:
  uint8_t at(int32_t i) const { return i >= 0 && i < n_ ? p_[i] : 0; }
  bool letter(int32_t i) const { return at(i) == cat::kUpper || at(i) == cat::kLower; }
  bool starts_with(int32_t i, UCOD code) const { return i >= 0 && i < n_ && c_[i].text[0] == code; }
  UCOD first(UCOD a, UCOD b, UCOD c) const { return wfix_first_allowed(ctx_, a, b, c, 0); }
  int32_t height(int32_t i) const { return c_[i].box[3] - c_[i].box[1]; }
  // A small letter of x-height (its twin shape counted: s, o, v ...).
  bool x_letter(UCOD code) const {
    const uint16_t f = dec_code_flags(ctx_, code) & ~reading_class::kAccented;
    return (dec_char_class(ctx_, code) & kCcLower) && (f == reading_class::kXHeight || f == reading_class::kTwinShape);
  }
  // Height of the word's first one-code x-height letter; 0 when it has none.
  int32_t x_height() const {
    for (int32_t i = 0; i < n_; ++i)
      if (c_[i].text[0] && !c_[i].text[1] && x_letter(c_[i].text[0])) return height(i);
    return 0;
  }
  // Writes code into cell i (its own code when none is allowed) with its category.
  void set(int32_t i, UCOD code) {
    if (code && c_[i].text[0]) c_[i].text[0] = code;
    if (code) p_[i] = stroke_category(ctx_, code);
  }
  void all_strokes();
  void leading_stroke();
  UCOD leading_reading(int32_t b);
  void with_signs(int32_t upper, int32_t lower, int32_t digits, int32_t signs);
  void without_signs(int32_t upper, int32_t lower, int32_t digits);
  void count(int32_t* upper, int32_t* lower, int32_t* digits, int32_t* signs, int32_t* strokes) const;

  DecisionContext* ctx_;
  uint8_t* p_;
  WordCell* c_;
  int32_t n_;
  int32_t flag_;
  const PageWordRecord* rec_;
};

void StrokeSequence::count(int32_t* upper, int32_t* lower, int32_t* digits, int32_t* signs, int32_t* strokes) const {
  *upper = *lower = *digits = *signs = *strokes = 0;
  for (int32_t i = 0; i < n_; ++i) {
    *upper += p_[i] == cat::kUpper;
    *lower += p_[i] == cat::kLower;
    *digits += p_[i] == cat::kDigit;
    *signs += p_[i] == cat::kSign;
    *strokes += p_[i] == cat::kStroke;
  }
}

void StrokeSequence::run() {
  for (int32_t i = 0; i < n_; ++i) {
    uint8_t& k = p_[i];
    if (k == cat::kLetter) {
      const uint16_t f = dec_char_class(ctx_, c_[i].text[0]);
      if (f & kCcLower) k = cat::kLower;
      else if (f & kCcUpper) k = cat::kUpper;
    } else if (k != 2 && k != cat::kStroke && k != cat::kDigit) {
      k = cat::kSign;
    }
  }
  int32_t upper, lower, digits, signs, strokes;
  count(&upper, &lower, &digits, &signs, &strokes);
  const int32_t letters = upper + lower + [&] {
    int32_t plain = 0;
    for (int32_t i = 0; i < n_; ++i) plain += p_[i] == cat::kLetter;
    return plain;
  }();
  if (strokes == 0) return;
  if (strokes == n_) {
    all_strokes();
    return;
  }
  if (digits > 0 && letters == 0) {
    const UCOD code = first('1', 'I', 'l');
    for (int32_t i = 0; i < n_; ++i)
      if (p_[i] == cat::kStroke) set(i, code);
    return;
  }
  leading_stroke();
  count(&upper, &lower, &digits, &signs, &strokes);
  if (strokes == 0) return;
  if (signs > 0)
    with_signs(upper, lower, digits, signs);
  else
    without_signs(upper, lower, digits);
}

void StrokeSequence::all_strokes() {
  const int32_t l = language(ctx_);
  if (n_ == 1) {
    const bool capital = l == kEng || l == kBrt || l == kCze || l == kSlk;
    set(0, capital ? first('I', 'l', '1') : first('l', 'I', '1'));
    return;
  }
  if (n_ == 2 && (l == kFrn || l == kItl) && dec_allowed(ctx_, 'l') && dec_allowed(ctx_, 'I')) {
    set(0, 'I');
    set(1, 'l');
    return;
  }
  const UCOD code = n_ <= 3 ? first('I', '1', 'l') : first('1', 'I', 'l');
  for (int32_t i = 0; i < n_; ++i) set(i, code);
}

void StrokeSequence::leading_stroke() {
  int32_t b = -1;
  if (p_[0] == cat::kStroke && n_ > 1) {
    b = 0;
  } else if (n_ >= 3 && p_[1] == cat::kStroke) {
    const UCOD* t = c_[0].text;
    if (t[0] && !t[1] && (t[0] == '"' || t[0] == '\'' || t[0] == '(')) b = 1;
  }
  if (b < 0) return;
  set(b, leading_reading(b));
}

UCOD StrokeSequence::leading_reading(int32_t b) {
  const uint8_t next = at(b + 1);
  if (next == cat::kStroke) {
    if (b == 1 || !(letter(2) || (n_ >= 4 && letter(3)))) return first('1', 'l', 'I');
    return first('I', 'l', '1');
  }
  if (next == cat::kUpper) return first('I', 'l', '1');
  if (next == cat::kLower) {
    const UCOD c = c_[b + 1].text[0];
    if (b == 1) {
      const bool capital = c == 'm' || c == 'n' || c == 'r' || c == 'v' || (english(ctx_) && c == 't');
      return capital ? first('I', 'l', '1') : first('l', 'I', '1');
    }
    const bool consonant = dec_lower(ctx_, c) != 'y' && (dec_char_class(ctx_, c) & kCcConsonant);
    if (flag_ || !consonant) return flag_ ? first('I', 'l', '1') : first('l', 'I', '1');
    // "ls" against "Is": an l stands as tall as the ascenders, which in most faces overtop
    // the capitals.
    if (rec_ && case_stroke_by_height(ctx_, rec_, height(b), x_height()) == 'l') return first('l', 'I', '1');
    return first('I', 'l', '1');
  }
  if (next == cat::kDigit) return first('1', 'l', 'I');
  int32_t look = b + 2;
  if (look < n_ && starts_with(b + 1, '\'')) {
    if (flag_) return first('I', 'l', '1');
    if (language(ctx_) == kFrn && c_[b + 1].text[1] == 0 && p_[look] == cat::kStroke) set(look, first('I', 'l', '1'));
    const UCOD c = dec_fold(ctx_, c_[look].text[0]);
    static const UCOD kVowels[] = {'a', 'e', 'i', 'o', 'u', 0xE8, 0xE9, 0xEA};
    for (UCOD v : kVowels)
      if (c == v) return first('l', 'I', '1');
    if (c == 'h' && language(ctx_) == kFrn) return first('l', 'I', '1');
    if (c == '@' && b + 3 < n_) look = b + 3;
  }
  if (look >= n_) return first('1', 'l', 'I');
  if (p_[look] == cat::kUpper) return first('I', 'l', '1');
  if (p_[look] == cat::kLower) return first('l', 'I', '1');
  return first('1', 'l', 'I');
}

void StrokeSequence::with_signs(int32_t upper, int32_t lower, int32_t digits, int32_t signs) {
  const int32_t l = language(ctx_);
  for (int32_t a = 0; a < n_; ++a) {
    if (p_[a] != cat::kStroke) continue;
    int32_t z = a;
    while (z + 1 < n_ && p_[z + 1] == cat::kStroke) ++z;
    const uint8_t g = at(a - 1), c = at(z + 1);
    UCOD code = 0;
    bool decided = true;  // false: no decision from the neighbourhood
    if (g == cat::kDigit) {
      if (c == 0 || c == cat::kSign || c == cat::kDigit) code = first('1', 'I', 'l');
      else decided = false;
    } else if (g == cat::kUpper) {
      if (c == cat::kDigit) decided = false;
      else if (c == cat::kLower) code = first('l', '1', 'I');
      else code = first('I', 'l', '1');
    } else if (g == cat::kLower) {
      if (c == cat::kDigit || c == cat::kUpper) decided = false;
      else code = first('l', '1', 'I');
    } else if (a == 1 && c == cat::kSign) {
      code = first('1', 'I', 'l');
    } else if (z == n_ - 1) {
      const bool elided = starts_with(a - 1, '\'') && a >= 2 && at(a - 2) == cat::kLower;
      code = elided ? first('l', '1', 'I') : first('1', 'I', 'l');
    } else if (c == cat::kLower) {
      code = first('l', '1', 'I');
    } else if (c == cat::kUpper) {
      code = first('I', 'l', '1');
    } else if (c == cat::kDigit) {
      code = first('1', 'I', 'l');
    } else if (a >= 2 && c == cat::kSign && z + 2 < n_) {
      const uint8_t h = at(a - 2), k = at(z + 2);
      if (h == cat::kDigit) {
        if (k == cat::kUpper || k == cat::kLower) decided = false;
        else code = first('1', 'I', 'l');
      } else if (h == cat::kUpper) {
        if (k != cat::kUpper) decided = false;
        else code = first('I', 'l', '1');
      } else if (h == cat::kLower) {
        if (starts_with(z + 1, '\'') && g == cat::kSign && (l == kEng || l == kBrt)) code = first('I', 'l', '1');
        else if (k != cat::kLower) decided = false;
        else code = first('l', 'I', '1');
      } else if (k == cat::kDigit) {
        code = first('1', 'I', 'l');
      } else {
        decided = false;
      }
    } else {
      code = first('I', 'l', '1');
    }
    if (!decided) {
      if (signs > 1 || (upper > digits && upper > lower)) code = first('I', 'l', '1');
      else if (digits < lower && upper < lower) code = first('l', 'I', '1');
      else if (digits > 0) code = first('1', 'I', 'l');
    }
    if (code) {
      for (int32_t i = a; i <= z; ++i) set(i, code);
      const uint8_t k = stroke_category(ctx_, code);
      const int32_t m = z - a + 1;
      if (k == cat::kDigit) digits += m;
      else if (k == cat::kUpper) upper += m;
      else if (k == cat::kLower) lower += m;
    }
    a = z;
  }
}

void StrokeSequence::without_signs(int32_t upper, int32_t lower, int32_t digits) {
  if (digits > 0) return;
  if (lower == 0 && upper > 0) {
    const UCOD code = first('I', '1', 'l');
    for (int32_t i = 0; i < n_; ++i)
      if (p_[i] == cat::kStroke) set(i, code);
    return;
  }
  if (lower > 0 && (upper == 0 || (upper == 1 && p_[0] == cat::kUpper))) {
    const UCOD code = first('l', '1', 'I');
    for (int32_t i = 0; i < n_; ++i)
      if (p_[i] == cat::kStroke) set(i, code);
    return;
  }
  // Each stroke alone by its neighbours.
  for (int32_t i = 0; i < n_; ++i) {
    if (p_[i] != cat::kStroke) continue;
    const uint8_t g = at(i - 1), c = at(i + 1);
    const bool end_sign_or = i + 1 >= n_ || c == cat::kSign;
    UCOD code = 0;
    if (g == cat::kUpper && (end_sign_or || c == cat::kUpper)) code = first('I', 'l', '1');
    else if (g == cat::kUpper && c == cat::kLower) code = first('l', '1', 0);
    else if (g == cat::kLower && (end_sign_or || c == cat::kUpper)) code = first('l', 'I', '1');
    else if (g != cat::kUpper && g != cat::kLower && (end_sign_or || c == cat::kDigit)) code = first('1', 'I', 'l');
    if (code) set(i, code);
  }
  // The strokes still left all take one code.
  int32_t u, lo, d, s, strokes;
  count(&u, &lo, &d, &s, &strokes);
  if (strokes == 0) return;
  UCOD code = 0;
  if (u > d && u > lo) {
    if (lo >= d) code = first('l', '1', 'I');
    else if (d == 0) code = first('I', 'l', '1');
    else code = first('1', 'l', 'I');
  } else if (lo > d && lo > u) {
    if (dec_allowed(ctx_, 'l')) code = 'l';
    else if (u < d && d > 0) code = first('1', 'I', 0);
    else code = first('I', '1', 0);
  } else if (d > 0) {
    code = dec_allowed(ctx_, '1') ? UCOD('1') : (u < lo ? first('l', 'I', 0) : first('I', 'l', 0));
  }
  if (!code) return;
  for (int32_t i = 0; i < n_; ++i)
    if (p_[i] == cat::kStroke) set(i, code);
}

}  // namespace

void wfix_stroke_sequence(DecisionContext* ctx, uint8_t* categories, WordCell* cells, int32_t count, int32_t flag,
                          const PageWordRecord* rec) {
  if (count <= 0) return;
  StrokeSequence(ctx, categories, cells, count, flag, rec).run();
}

void wa_rule_step(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  wfix_cell_categories(ctx, rec, buf);
  wfix_category_sequence(ctx, rec, buf, 0);
  if (rec && (rec->flags_b & word_b::kInternet)) wfix_apply_word_rules(ctx, buf, rec);
}

// ---- classification of an element's readings ----

int32_t alt_classify_candidates(DecisionContext* ctx, uint8_t* e, ElementChoices* record) {
  if (!ctx || !e || !record) return 0;
  return alt_classify_candidates(ctx, e, record, static_cast<WordBuffer*>(ctx->state->word_buffers[0].ptr));
}

int32_t alt_classify_candidates(DecisionContext* ctx, uint8_t* e, ElementChoices* record, WordBuffer* work) {
  if (!ctx || !e || !record) return 0;
  DecisionState* s = ctx->state;
  static const UCOD kPeriod[] = {'.', 0}, kQuote[] = {'\'', 0};
  const bool p = el_find_alt_text(ctx, e, kPeriod) && !el_find_alt_text(ctx, e, kQuote);
  const int32_t saved_alt = el_cur_alt(e);
  const int32_t n = record->reading_count < kElAlts ? record->reading_count : kElAlts;
  const int32_t tables = s->size_group_count + 1 < 8 ? s->size_group_count + 1 : 8;
  for (int32_t i = 0; i < n; ++i) {
    ChoiceReading& r = record->readings[i];
    if (i < el_alt_count(e)) el_upd_cur_alt(e, kElSet, i);
    uint32_t f = r.flags & ~(reading_flag::kPeriodNotApostrophe | reading_flag::kHasJ);
    if (p) f |= reading_flag::kPeriodNotApostrophe;
    for (const UCOD* x = r.text; *x; ++x)
      if (*x == 'j' || *x == 'J') f |= reading_flag::kHasJ;
    if (r.text[0] && !r.text[1]) {
      const UCOD c = r.text[0];
      const uint16_t raw = dec_code_flags(ctx, c);
      uint16_t shape = raw & ~0x1000;
      if (!case_is_latin_or_cyrillic(c)) shape &= ~0x20;
      if (shape == 8 || shape == 64) f = (f | reading_flag::kTallShape) & ~reading_flag::kXShape;
      if (shape == 16) f = (f | reading_flag::kXShape) & ~reading_flag::kTallShape;
      if ((shape == 8 || shape == 64 || shape == 16) && (raw & 0x1000)) f |= reading_flag::kAccentedShape;
    }
    r.flags = f;
    if (!work) continue;
    const int16_t saved_position = work->position;
    WordCell& c = work->cells[0];
    const WordCell saved_cell = c;
    ustr_copy_n(c.text, r.text, kElReadingCodes);
    c.text[kElReadingCodes < kCellTextSize ? kElReadingCodes : kCellTextSize - 1] = 0;
    work->position = 0;
    const bool digits = r.text[0] && cc_all_digits(ctx, r.text);
    bool t = false;
    for (const UCOD* x = r.text; *x; ++x) t = t || *x == 't';
    for (int32_t table = 0; table < tables; ++table) {
      case_cell_classes(ctx, work, table, p ? 1 : 0);
      const uint32_t top = case_cell_top(c), bottom = case_cell_bottom(c);
      uint32_t w = (top << reading_class_word::kTopShift) | (bottom << reading_class_word::kBottomShift);
      if (c.cell_flags & cell_flag::kCaseFixed) w |= reading_class_word::kCaseFixed;
      if (c.class_word & class_word::kCaseAmbiguous) w |= reading_class_word::kCaseAmbiguous;
      if (c.class_word & class_word::kCaseEvident) w |= reading_class_word::kCaseEvident;
      if (c.cell_flags & cell_flag::kAccent) w |= reading_class_word::kAccent;
      if (digits) w |= reading_class_word::kDigitMark;
      if (top == 255 || bottom == 255 || digits) w |= reading_class_word::kExcluded;
      if (c.case_absent) w |= reading_class_word::kAbsentCode;
      if (t) w |= reading_class_word::kHasT;
      r.class_words[table] = w;
    }
    c = saved_cell;
    work->position = saved_position;
  }
  if (el_alt_count(e) > 0) el_upd_cur_alt(e, kElSet, saved_alt);
  return 0;
}
