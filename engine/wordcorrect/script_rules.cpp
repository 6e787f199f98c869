// Script and code-lexicon word rules (see script_rules.h).
//
// The hexadecimal scanner is a four-state machine over the word text (codes taken in their
// lower-case form where that is allowed): 'o' leads from 0 to 1, 'x' from 1 to 2, a
// hexadecimal digit ('0'-'9', 'a'-'f', and 'l' and 'o' that stand for 1 and 0) from 2 or 3
// to 3; anything else ends the scan. A number is found when the scan ended in state 3 on a
// code that is not a letter.
#include "engine/wordcorrect/script_rules.h"

#include <algorithm>

#include "engine/classifier/repertoire.h"
#include "engine/records/result_records.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/lex_attach.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/wordcorrect/alphabet_choice.h"
#include "engine/decision/page_words.h"

namespace {

// Languages whose numbers take a decimal point and group thousands with commas.
constexpr int32_t kDecimalPointEng = 1, kDecimalPointBrt = 6;

constexpr int32_t kCodeLexicon = 137;
constexpr UCOD kStroke = 1;
constexpr UCOD kZeCapital = 1047, kZeSmall = 1079, kBeCapital = 1041, kBeSmall = 1073, kGhe = 1075;
constexpr UCOD kSoftCapital = 1068, kHardCapital = 1066, kHardSmall = 1098, kSoftSmall = 1100;
constexpr UCOD kYeruCapital = 1067, kYeruSmall = 1099, kDeCapital = 1044, kDeSmall = 1076;
constexpr uint16_t kAccentedShape = 0x1000;
constexpr int32_t kLetterCount = 3;  // letters are counted up to three
constexpr int32_t kLookBack = 4, kLookForward = 3;
constexpr int32_t kSpareBuffer = 2;
constexpr UCOD kAfterJ[] = {')', ',', '.', ';', '[', 0};  // codes after a 'J' read for ']'  // the state's word buffer the neighbour look unpacks into

bool letter(DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcLetter) != 0; }
bool upper(DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcUpper) != 0; }
bool lower(DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcLower) != 0; }
bool latin_or_cyrillic_letter(DecisionContext* ctx, UCOD c) {
  return (c <= 383 || (c >= 1025 && c <= 1119)) && letter(ctx, c);
}
bool is_text(const UCOD* t, UCOD c) { return t[0] == c && t[1] == 0; }
bool holds(const UCOD* t, UCOD c) {
  for (; *t; ++t)
    if (*t == c) return true;
  return false;
}
int32_t find(const UCOD* t, UCOD c, int32_t from = 0) {
  for (int32_t i = from; t[i]; ++i)
    if (t[i] == c) return i;
  return -1;
}
// Letters of the text, counted up to three.
int32_t letter_count(DecisionContext* ctx, const UCOD* t) {
  int32_t n = 0;
  for (; *t && n < kLetterCount; ++t)
    if (latin_or_cyrillic_letter(ctx, *t)) ++n;
  return n;
}
UCOD lower_form(DecisionContext* ctx, UCOD c) {
  const UCOD l = dec_lower(ctx, c);
  return l && dec_allowed(ctx, l) ? l : c;
}
uint8_t* element_of(const WordCell& c) { return wa_has_element(c) ? el_get(c.element) : nullptr; }
// Index of the element's first alternative that reads exactly s, or -1.
int32_t offered(const uint8_t* e, const UCOD* s) { return e ? el_find_stored_alt_text(e, s) - 1 : -1; }
int32_t offered(const uint8_t* e, UCOD c) {
  const UCOD s[2] = {c, 0};
  return offered(e, s);
}
bool no_observations(const uint8_t* e) {
  for (int32_t i = 0; i < el_alt_count(e); ++i)
    if (el_alt_obs_count(e, i) != 0) return false;
  return true;
}
void set_one(WordCell& c, UCOD code) {
  c.text[0] = code;
  c.text[1] = 0;
}

// The neighbour step of the yeru rule: true when some word before (or else after) the
// record in its zone gives a mean height of its small or capital cells.
bool neighbour_mean(DecisionContext* ctx, const PageWordRecord* rec) {
  DecisionState* s = ctx->state;
  PageWordRecord* words = dec_words(ctx);
  auto* spare = static_cast<WordBuffer*>(s->word_buffers[kSpareBuffer].ptr);
  if (!words || !spare || rec < words || rec >= words + s->word_count) return false;
  const int32_t at = static_cast<int32_t>(rec - words);
  int32_t low = 0, up = 0;
  auto measure = [&](PageWordRecord* r) {
    if (wa_word_unpack(ctx, r, spare) < 0 || wa_word_load_texts(ctx, spare) < 0) return;
    int32_t lsum = 0, ln = 0, usum = 0, un = 0;
    for (int32_t p = 0; p < spare->length; ++p) {
      const WordCell& c = spare->cells[p];
      const uint8_t* e = element_of(c);
      if (!e || !c.text[0]) continue;
      bool accented = false;
      for (const UCOD* t = c.text; *t; ++t) accented = accented || (dec_code_flags(ctx, *t) & kAccentedShape);
      const int32_t h = accented ? el_alt_extent(e, 0) : el_height(e);
      if (cc_all_lower(ctx, c.text)) {
        lsum += h;
        ++ln;
      } else if (cc_all_upper(ctx, c.text)) {
        usum += h;
        ++un;
      }
    }
    const int32_t lm = ln ? (lsum + ln / 2) / ln : 0, um = un ? (usum + un / 2) / un : 0;
    if (low == 0) low = lm;
    if (up == 0 || up < low) up = um;
  };
  if (!(rec->flags_a & word_a::kZoneFirst))
    for (int32_t k = 1; k <= kLookBack && at - k >= 0; ++k) {
      PageWordRecord* r = words + at - k;
      if (r->flags_a & word_a::kZoneFirst) break;
      measure(r);
    }
  if (low == 0 && up == 0 && !(rec->flags_a & word_a::kZoneLast))
    for (int32_t k = 1; k <= kLookForward && at + k < s->word_count; ++k) {
      PageWordRecord* r = words + at + k;
      if (r->flags_a & word_a::kZoneLast) break;
      measure(r);
    }
  return low != 0 || up != 0;
}

// The text back into the cells where a sign pair became one yeru: the cell whose share
// ends in the new yeru spans it and the next cell.
void yeru_to_cells(WordBuffer* buf) {
  int32_t q = 0, carry = 0;
  const int32_t n = ustr_len(buf->word_text);
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    const int32_t own = ustr_len(c.text);
    int32_t take = std::max(0, std::min(own - carry, n - q));
    carry = 0;
    if (take > 0) {
      const UCOD last = buf->word_text[q + take - 1];
      if ((last == kYeruSmall || last == kYeruCapital) && c.text[take - 1] != last) {
        if (own == 1) carry = 1;
        else --take;
      }
    }
    for (int32_t k = 0; k < take; ++k) c.text[k] = buf->word_text[q + k];
    c.text[take] = 0;
    q += take;
  }
}

}  // namespace

void wfix_text_to_cells(WordBuffer* buf) {
  int32_t q = 0;
  const int32_t n = ustr_len(buf->word_text);
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    const int32_t own = ustr_len(c.text);
    for (int32_t k = 0; k < own && q < n; ++k) c.text[k] = buf->word_text[q++];
  }
}

int32_t wfix_code_lexicon_loaded(DecisionContext* ctx) {
  for (int32_t i = 0; i < ctx->state->lexicon_count; ++i)
    if (lex_slot_type(ctx, i) == kCodeLexicon) return 1;
  return 0;
}

int32_t wfix_cyrillic_lexicon_current(DecisionContext* ctx) {
  const LexiconSlot* slot = ctx->state->lexicon_count > 0 ? lex_current_slot(ctx) : nullptr;
  return slot && slot->cyrillic ? 1 : 0;
}

int32_t wfix_paired_i_marks(DecisionContext* ctx, WordBuffer* buf) {
  static const UCOD kII[] = {'I', 'I', 0}, kStrokeText[] = {kStroke, 0};
  if (!wfix_code_lexicon_loaded(ctx) || !ustr_find(buf->word_text, kII)) return 0;
  int32_t changed = 0;
  for (int32_t p = 0; p + 1 < buf->length; ++p) {
    WordCell &a = buf->cells[p], &b = buf->cells[p + 1];
    if (!is_text(a.text, 'I') || !is_text(b.text, 'I')) continue;
    const uint8_t* ea = element_of(a);
    const uint8_t* eb = element_of(b);
    auto mark_fits = [&](UCOD mark) {
      for (const uint8_t* e : {ea, eb}) {
        const int32_t s = offered(e, kStrokeText), m = offered(e, mark);
        if (s < 0 || m < 0 || el_alt_score(e, m) > el_alt_score(e, s)) return false;
      }
      return true;
    };
    UCOD mark = 0;
    if (mark_fits('\'')) mark = '\'';
    else if (mark_fits('/')) mark = '/';
    if (!mark) continue;
    set_one(a, mark);
    set_one(b, mark);
    changed = 1;
    ++p;
  }
  return changed;
}

int32_t wfix_firm_word(DecisionContext* ctx, WordBuffer* buf) {
  wa_word_text(ctx, buf);
  if (!wfix_cyrillic_lexicon_current(ctx) || !dec_allowed(ctx, kFirmWord[0]) || !dec_allowed(ctx, kFirmWord[1]))
    return 0;
  if (letter_count(ctx, buf->word_text) != 2) return 0;
  UCOD* t = buf->word_text;
  for (const UCOD* pair : {kFirmCyrillic, kFirmCyrillicSmall}) {
    for (int32_t i = 0; t[i] && t[i + 1]; ++i) {
      if (t[i] != pair[0] || t[i + 1] != pair[1]) continue;
      t[i] = kFirmWord[0];
      t[i + 1] = kFirmWord[1];
      wfix_text_to_cells(buf);
      return 0;
    }
  }
  return 0;
}

int32_t wfix_ze_to_three(DecisionContext* ctx, WordBuffer* buf) {
  if (!dec_allowed(ctx, '3') || !wfix_cyrillic_lexicon_current(ctx)) return 0;
  if (letter_count(ctx, buf->word_text) != 1) return 0;
  const uint8_t* e = nullptr;
  for (int32_t p = 0; p < buf->length && !e; ++p)
    if (offered(element_of(buf->cells[p]), '3') >= 0) e = element_of(buf->cells[p]);
  const int32_t at = find(buf->word_text, kZeCapital);
  if (!e || !no_observations(e) || at < 0) return 0;
  if (offered(e, kZeCapital) < 0 && offered(e, kZeSmall) < 0) return 0;
  buf->word_text[at] = '3';
  wfix_text_to_cells(buf);
  return 1;
}

int32_t wfix_square_bracket_j(DecisionContext* ctx, WordBuffer* buf) {
  if (!wfix_code_lexicon_loaded(ctx)) return 0;
  const UCOD* t = buf->word_text;
  const int32_t first = find(t, '[');
  if (first < 0) return 0;
  int32_t o = 0, c = 0, j = 0;
  for (int32_t i = first; t[i]; ++i) {
    if (t[i] == '[') ++o;
    else if (t[i] == ']') ++c;
    else if (t[i] == 'J' && c < o && (t[i + 1] == 0 || holds(kAfterJ, t[i + 1]))) ++j;
  }
  if (j == 0 || o != j + c) return 1;
  static const UCOD kJ[] = {'J', 0}, kClose[] = {']', 0};
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& cell = buf->cells[p];
    if (!is_text(cell.text, 'J')) continue;
    const uint8_t* e = element_of(cell);
    const int32_t close = offered(e, kClose), jj = offered(e, kJ);
    if (close >= 0 && (jj < 0 || el_alt_score(e, close) <= el_alt_score(e, jj))) set_one(cell, ']');
  }
  return 1;
}

namespace {

// Rewrites every ']' between '(' and ')' (the codes of the cells read one after another)
// as '1'. Whether one was rewritten.
bool wfix_bracketed_one(WordBuffer* buf) {
  UCOD *before = nullptr, *mid = nullptr;
  bool changed = false;
  for (int32_t p = 0; p < buf->length; ++p)
    for (int32_t k = 0; k < kCellTextSize && buf->cells[p].text[k]; ++k) {
      UCOD* c = &buf->cells[p].text[k];
      if (before && *before == '(' && *mid == ']' && *c == ')') {
        *mid = '1';
        changed = true;
      }
      before = mid;
      mid = c;
    }
  return changed;
}

// The element offers no letter but the strokes l, I and i, and no digit.
bool bare_stroke(const uint8_t* e) {
  for (int32_t i = 0; i < el_alt_count(e); ++i) {
    const UCOD* t = el_stored_alt_text(e, i);
    if (!t || !t[0] || t[1]) continue;
    const UCOD c = t[0];
    const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c > 127;
    if (letter_or_digit && c != 'l' && c != 'I' && c != 'i') return false;
  }
  return true;
}

// A word of one stroke letter between '(' and ')' whose element reads '1' no worse than the
// letter is the list number "(1)" (a serif one and l alike at small sizes); so is a lone l
// (no word of the Latin-script languages; a lone I stays the pronoun). Whether it was.
bool bracketed_stroke_one(WordBuffer* buf) {
  const bool alone = buf->length == 1;
  if (!alone && (buf->length != 3 || !is_text(buf->cells[0].text, '(') || !is_text(buf->cells[2].text, ')')))
    return false;
  WordCell& c = buf->cells[alone ? 0 : 1];
  if (alone && !is_text(c.text, 'l')) return false;
  if (!is_text(c.text, 'l') && !is_text(c.text, 'I')) return false;
  const uint8_t* e = element_of(c);
  const int32_t one = offered(e, '1'), letter = offered(e, c.text[0]);
  if (letter < 0) return false;
  if (one < 0) {
    // A bare stroke (a one whose flag the print lost): an l between brackets when its
    // element offers no one and no letter but the strokes l, I and i.
    if (alone || !is_text(c.text, 'l') || !bare_stroke(e)) return false;
  } else if (el_alt_score(e, one) > el_alt_score(e, letter)) {
    return false;
  }
  set_one(c, '1');
  return true;
}

// The cell at p stands within the height of the digit cell at d: a bracket reaches past a
// digit's top and below its base line by a good part of its height, a one does not (a small
// tolerance for a noisy edge). False without both boxes.
bool level_with(const WordBuffer* buf, int32_t p, int32_t d) {
  const int16_t *b = buf->cells[p].box, *g = buf->cells[d].box;
  const int32_t h = g[3] - g[1];
  if (b[3] <= b[1] || h < 8) return false;
  const int32_t slack = h / 10;
  return b[3] <= g[3] + slack && b[1] >= g[1] - slack;
}

}  // namespace

// A closing square bracket where no bracket closes, at the word's start before a digit or
// between two digits, is a one: a one with a short flag and no foot (the geometric sans
// faces) reads ']' ("]999" for 1999). Then so is every other ']' beside a digit in the word
// ("]99]" for 1991), as long as no '[' opens in it. A ']' right after a digit is one too when it
// stands level with that digit, neither above its top nor below its base line ("5]" for 51,
// or after a point "2.]" for 2.1): a printed bracket reaches past both. A ']' alone between '(' and ')' holds
// nothing to close either: the list number "(1)", read in one cell or in three; so is a
// stroke letter there, or an l standing alone, that its element reads as '1' as well.
int32_t wfix_bracket_ones(DecisionContext* ctx, WordBuffer* buf) {
  wa_word_text(ctx, buf);
  if (find(buf->word_text, '[') >= 0 || !dec_allowed(ctx, '1')) return 0;
  if (wfix_bracketed_one(buf) || bracketed_stroke_one(buf)) {
    wa_word_text(ctx, buf);
    return 1;
  }
  auto digit = [&](int32_t p) {
    const UCOD* t = p >= 0 && p < buf->length ? buf->cells[p].text : nullptr;
    return t && t[0] >= '0' && t[0] <= '9' && t[1] == 0;
  };
  auto bracket = [&](int32_t p) { return is_text(buf->cells[p].text, ']'); };
  // Level with the digit before it, or with the one before a point after it ("2.]" for 2.1;
  // the point may still read as a comma).
  auto level = [&](int32_t p) {
    return bracket(p) && ((digit(p - 1) && level_with(buf, p, p - 1)) ||
                          (p >= 2 && (is_text(buf->cells[p - 1].text, '.') || is_text(buf->cells[p - 1].text, ',')) && digit(p - 2) && level_with(buf, p, p - 2)));
  };
  bool one = false;
  for (int32_t p = 0; p < buf->length && !one; ++p)
    one = (bracket(p) && digit(p + 1) && (p == 0 || digit(p - 1))) || level(p);
  if (!one) return 0;
  for (int32_t p = 0; p < buf->length; ++p)
    if (bracket(p) && (digit(p - 1) || digit(p + 1) || level(p))) set_one(buf->cells[p], '1');
  return 1;
}

int32_t wfix_bracketed_stroke_one(DecisionContext* ctx, WordBuffer* buf) {
  if (!dec_allowed(ctx, '1') || !bracketed_stroke_one(buf)) return 0;
  wa_word_text(ctx, buf);
  return 1;
}

// The base line of the word: the middle bottom of its cells read as one digit or one Latin
// letter that stands on the line (no descender); -1 without one.
int32_t word_base_line(const WordBuffer* buf) {
  int32_t bottoms[kWordCells];
  int32_t n = 0;
  for (int32_t p = 0; p < buf->length && n < kWordCells; ++p) {
    const WordCell& c = buf->cells[p];
    const UCOD t = c.text[0];
    const bool digit = t >= '0' && t <= '9';
    const bool letter = (t >= 'a' && t <= 'z') || (t >= 'A' && t <= 'Z');
    if (c.text[1] || (!digit && !letter) || ucod_in(t, {'g', 'j', 'p', 'q', 'y', 'J', 'Q'})) continue;
    if (c.box[3] > c.box[1]) bottoms[n++] = c.box[3];
  }
  if (n == 0) return -1;
  std::sort(bottoms, bottoms + n);
  return bottoms[n / 2];
}

int32_t wfix_level_commas(DecisionContext* ctx, WordBuffer* buf) {
  if (!dec_allowed(ctx, '.')) return 0;
  const int32_t base = word_base_line(buf);
  if (base < 0) return 0;
  int32_t changed = 0;
  for (int32_t p = 1; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    const UCOD before = buf->cells[p - 1].text[0], after = p + 1 < buf->length ? buf->cells[p + 1].text[0] : 0;
    if (!is_text(c.text, ',') || c.box[3] <= c.box[1] || c.box[3] > base) continue;
    if (!((before >= '0' && before <= '9') || latin_or_cyrillic_letter(ctx, before))) continue;
    if (after && !(after >= '0' && after <= '9') && !ucod_in(after, {')', ']', '"', '\''})) continue;
    const uint8_t* e = element_of(c);
    const int32_t period = offered(e, '.'), comma = offered(e, ',');
    if (period < 0 || (comma >= 0 && el_alt_score(e, period) > el_alt_score(e, comma))) continue;
    set_one(c, '.');
    changed = 1;
  }
  if (changed) wa_word_text(ctx, buf);
  return changed;
}

int32_t wfix_decimal_commas(DecisionContext* ctx, WordBuffer* buf) {
  const int32_t lang = ctx->state->language_index;
  if ((lang != kDecimalPointEng && lang != kDecimalPointBrt) || !dec_allowed(ctx, '.')) return 0;
  // Digit codes of a cell whose text is digits only (0: any other cell).
  const auto digits = [&](int32_t p) {
    int32_t n = 0;
    for (const UCOD* t = buf->cells[p].text; *t; ++t, ++n)
      if (*t < '0' || *t > '9') return 0;
    return n;
  };
  const auto comma_between_digits = [&](int32_t q) {
    return q > 0 && q + 1 < buf->length && is_text(buf->cells[q].text, ',') && digits(q - 1) && digits(q + 1);
  };
  int32_t changed = 0;
  for (int32_t p = 1; p + 1 < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!is_text(c.text, ',') || !digits(p - 1)) continue;
    // A comma the classifier did not also read as a point is the page's own comma ("1,2").
    if (offered(element_of(c), '.') < 0) continue;
    // The number before the comma: its earlier commas must group thousands ("1,408,6"); any
    // other grouping is a list ("1,2,3"), and a number with its point ("1.3,3": a space lost)
    // keeps the comma.
    int32_t group = 0, commas = 0, q = p - 1;
    bool thousands = true;
    for (; q >= 0; --q) {
      if (const int32_t d = digits(q)) {
        group += d;
      } else if (comma_between_digits(q)) {
        thousands = thousands && group == 3;
        group = 0;
        ++commas;
      } else {
        break;
      }
    }
    if (q >= 0 && is_text(buf->cells[q].text, '.')) continue;
    if (!thousands || (commas > 0 && group > 3)) continue;
    // One or two digits that end the number.
    int32_t after = 0, r = p + 1;
    for (; r < buf->length && digits(r); ++r) after += digits(r);
    if (after < 1 || after > 2 || comma_between_digits(r)) continue;
    set_one(c, '.');
    changed = 1;
  }
  if (changed) wa_word_text(ctx, buf);
  return changed;
}

int32_t wfix_bracket_digits(DecisionContext* ctx, WordBuffer* buf) {
  wa_word_text(ctx, buf);
  if (!wfix_code_lexicon_loaded(ctx)) return 0;
  int32_t open = 0, close = 0;
  for (const UCOD* t = buf->word_text; *t; ++t) {
    open += *t == '[';
    close += *t == ']';
  }
  if (open != close) return 0;
  int32_t changed = 0, start = -1;
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    if (is_text(c.text, '[')) {
      start = p + 1;
      continue;
    }
    if (!is_text(c.text, ']') || start < 0) continue;
    bool digits_only = true;
    for (int32_t q = start; q < p && digits_only; ++q)
      for (const UCOD* t = buf->cells[q].text; *t; ++t)
        if (*t != 'O' && *t != 'o' && *t != 'l' && letter(ctx, *t)) digits_only = false;
    if (digits_only)
      for (int32_t q = start; q < p; ++q)
        for (UCOD* t = buf->cells[q].text; *t; ++t) {
          if ((*t == 'O' || *t == 'o') && dec_allowed(ctx, '0')) *t = '0', changed = 1;
          if (*t == 'l' && dec_allowed(ctx, '1')) *t = '1', changed = 1;
        }
    start = -1;
  }
  return changed;
}

int32_t wfix_capital_be(DecisionContext* ctx, WordBuffer* buf) {
  if (!dec_allowed(ctx, kBeCapital)) return 0;
  UCOD* t = buf->word_text;
  for (int32_t i = 0; t[i] && t[i + 1]; ++i) {
    if (t[i] != kBeSmall || !upper(ctx, t[i + 1])) continue;
    t[i] = kBeCapital;
    const int32_t next = find(t, kBeSmall, i + 1);
    if (next >= 0) t[next] = kBeCapital;
    wfix_text_to_cells(buf);
    return 1;
  }
  return 0;
}

int32_t wfix_yeru(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  if ((rec->flags_a & word_a::kFormSearch) || !wfix_cyrillic_lexicon_current(ctx)) return 0;
  static const UCOD kPairs[][2] = {{kSoftCapital, 'I'}, {kHardCapital, 'I'}, {kHardSmall, 'I'}, {kSoftSmall, 'I'},
                                   {kSoftCapital, 'l'}, {kHardCapital, 'l'}, {kSoftSmall, 'l'}};
  UCOD* t = buf->word_text;
  int32_t at = -1;
  for (const auto& pair : kPairs) {
    for (int32_t i = 0; t[i] && t[i + 1] && at < 0; ++i)
      if (t[i] == pair[0] && t[i + 1] == pair[1]) at = i;
    if (at >= 0) break;
  }
  if (at < 0) return 0;
  t[at] = kYeruSmall;
  int32_t k = at + 1;
  for (; t[k + 1]; ++k) t[k] = t[k + 1];
  t[k] = 0;
  wfix_convert_script(ctx, kScriptCyrillic, t + at + 1);
  if (ctx->state->learning || !neighbour_mean(ctx, rec)) {
    wa_word_text(ctx, buf);  // the cells keep their codes: so does the word text
    return 0;
  }
  bool small = false;
  for (const UCOD* p = t; *p; ++p) small = small || lower(ctx, *p);
  if (small)
    for (UCOD* p = t; *p; ++p) {
      const UCOD twin = dec_twin(ctx, *p);
      if (twin != 0 && dec_allowed(ctx, twin)) *p = lower_form(ctx, *p);
    }
  yeru_to_cells(buf);
  return 1;
}

int32_t wfix_hex_number_at(DecisionContext* ctx, const UCOD* s, int32_t at) {
  int32_t state = 0, i = at;
  auto hex_digit = [&](UCOD c) {
    return (dec_char_class(ctx, c) & kCcDigit) || (c >= 'a' && c <= 'f') || c == 'l';
  };
  for (; s[i]; ++i) {
    const UCOD c = lower_form(ctx, s[i]);
    int32_t next = 0;
    if (c == 'o') next = state == 0 ? 1 : (state >= 2 ? 3 : 0);
    else if (c == 'x') next = state == 1 ? 2 : 0;
    else if (hex_digit(c)) next = state >= 2 ? 3 : 0;
    if (next == 0) break;
    state = next;
  }
  if (state != 3 || (s[i] && (dec_char_class(ctx, s[i]) & kCcLetter))) return 0;
  return i - at;
}

int32_t wfix_hex_numbers(DecisionContext* ctx, WordBuffer* buf) {
  if (!wfix_code_lexicon_loaded(ctx) || !dec_allowed(ctx, '0') || !dec_allowed(ctx, '1')) return 0;
  UCOD* t = buf->word_text;
  int32_t found = 0;
  for (int32_t i = 0; t[i];) {
    const int32_t n = wfix_hex_number_at(ctx, t, i);
    if (n == 0) {
      ++i;
      continue;
    }
    found = 1;
    t[i] = '0';
    for (int32_t k = i + 2; k < i + n; ++k) {
      const UCOD l = lower_form(ctx, t[k]);
      if (l == 'l') t[k] = '1';
      else if (l == 'o') t[k] = '0';
    }
    i += n;
  }
  if (found) wfix_text_to_cells(buf);
  return found;
}

int32_t wfix_code_semicolon(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  if (!(rec->flags_a & word_a::kLineEnd) || !wfix_code_lexicon_loaded(ctx) || buf->length <= 0) return 0;
  WordCell& c = buf->cells[buf->length - 1];
  const int32_t n = ustr_len(c.text);
  const uint8_t* e = element_of(c);
  if (n == 0 || c.text[n - 1] != 'j' || !e || el_alt_obs_count(e, 0) != 0) return 0;
  bool semicolon = false;
  for (int32_t i = 0; i < el_alt_count(e) && !semicolon; ++i) {
    const UCOD* t = el_alt_text(ctx, e, i);
    const int32_t m = ustr_len(t);
    semicolon = m > 0 && t[m - 1] == ';';
  }
  if (!semicolon) return 0;
  c.text[n - 1] = ';';
  return 1;
}

int32_t wfix_cyrillic_prefix_to_latin(DecisionContext* ctx, WordBuffer* buf) {
  UCOD* t = buf->word_text;
  const int32_t hyphen = find(t, '-');
  if (hyphen <= 0) return 0;
  UCOD part[kWordTextSize], out[kWordTextSize];
  for (int32_t i = 0; i < hyphen; ++i) part[i] = t[i] == kSoftCapital ? 'b' : t[i];
  part[hyphen] = 0;
  if (!cs_to_latin(kScriptCyrillic, part, out)) return 0;
  for (int32_t i = 0; i < hyphen; ++i) {
    UCOD c = out[i];
    if (lower(ctx, t[i])) {
      c = lower_form(ctx, c);
    } else if (upper(ctx, t[i])) {
      const UCOD u = dec_upper(ctx, c);
      if (u && dec_allowed(ctx, u)) c = u;
    }
    t[i] = c;
  }
  wfix_text_to_cells(buf);
  return 1;
}

int32_t wfix_ghe_for_r(DecisionContext* ctx, WordBuffer* buf) {
  WordCell& c = wa_cur(buf);
  const uint8_t* e = element_of(c);
  const int32_t n = ustr_len(c.text);
  if (!e || n < 2 || !holds(c.text, 'r') || el_alt_obs_count(e, 0) != 0) return 0;
  for (int32_t i = 0; i < el_alt_count(e); ++i) {
    const UCOD* t = el_alt_text(ctx, e, i);
    if (holds(t, 'r') || !holds(t, kGhe) || ustr_len(t) != n) continue;
    UCOD converted[kCellTextSize];
    ustr_copy(converted, t);
    if (!wfix_convert_script(ctx, kScriptCyrillic, converted)) return 0;
    ustr_copy(c.text, converted);
    return 1;
  }
  return 0;
}

int32_t wfix_de_case_hint(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  if ((rec->flags_a & word_a::kNoLeft) || buf->length <= 0) return 0;
  if (!holds(buf->word_text, kDeSmall) && !holds(buf->word_text, kDeCapital)) return 0;
  PageWordRecord* words = dec_words(ctx);
  if (!words || rec <= words) return 0;
  EngineInstance* ins = wa_engine(ctx);
  int32_t top = 0;
  bool done = false;
  wa_record_items(ctx, rec - 1, [&](uint16_t w) {
    if (done || !wa_is_char(w)) return;
    UCOD text[kCharTextSize] = {};
    int16_t value = 0;
    if (res_char_text_value(ins, static_cast<int16_t>(w), text, &value) < 0) {
      dec_err(0xA279);
      top = -1;
      done = true;
      return;
    }
    bool accented = false;
    for (const UCOD* t = text; *t; ++t) accented = accented || (dec_code_flags(ctx, *t) & kAccentedShape);
    if (!text[0] || accented || !cc_all_lower(ctx, text)) return;
    int16_t box[4] = {};
    if (res_char_box(ins, static_cast<int16_t>(w), box) < 0) return;
    top = box[1];
    done = true;
  });
  return top < buf->cells[0].box[1] + 2 ? 1 : 0;
}
