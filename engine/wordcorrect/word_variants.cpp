// Variant readings of words: stroke codes resolved from the neighbouring cells, the word's
// class and variant totals, and the word's reading built cell by cell.
#include <algorithm>
#include <cstring>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/wordcorrect/alphabet_choice.h"
#include "engine/wordcorrect/candidates.h"
#include "engine/wordcorrect/variant_readings.h"
#include "engine/decision/dec_state.h"
#include "engine/lexicon/ng_stats.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/script_rules.h"
#include "engine/wordcorrect/stroke_rules.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

constexpr UCOD kStroke = 1, kGNine = 2, kSubstituteNone = 31;
constexpr UCOD kPeSmall = 1087, kPeCapital = 1055, kGhe = 1075;
constexpr int32_t kReadingCut = 256;
constexpr int32_t kBadCell = 0xA204, kReadingTooLong = 0xA20E;

int32_t len(const UCOD* t) { return ustr_len(t); }

bool holds(const UCOD* t, UCOD c) {
  for (; t && *t; ++t)
    if (*t == c) return true;
  return false;
}

bool one_code(const UCOD* t, UCOD c) { return t && t[0] == c && t[1] == 0; }

}  // namespace

namespace {

bool undecided(uint32_t type) { return type == 1 || type == 2 || type == 7 || type == 8; }

// The first of the code's variants with the class flag; 0 when none (position in *pos).
UCOD pick_variant(DecisionContext* ctx, UCOD code, uint16_t flag, int32_t* pos) {
  UCOD v[kVariantMax];
  const int32_t n = alt_code_variants(ctx, code, v, true);
  for (int32_t i = 0; i < n; ++i)
    if (dec_char_class(ctx, v[i]) & flag) {
      if (pos) *pos = i;
      return v[i];
    }
  return 0;
}

UCOD last_code(const UCOD* t) {
  const int32_t n = len(t);
  return n > 0 ? t[n - 1] : 0;
}

void replace_strokes(UCOD* t, UCOD c) {
  for (; *t; ++t)
    if (*t == kStroke) *t = c;
}

uint16_t cls(DecisionContext* ctx, UCOD c) { return dec_char_class(ctx, c); }

constexpr int32_t kClassKnown = 1;

}  // namespace

int32_t word_stroke_variant(DecisionContext* ctx, WordBuffer* buf, uint8_t* e, int32_t* variant, int32_t mode) {
  WordCell& cell = wa_cur(buf);
  if (cell.mark_word & mark_word::kStrokeVote) return 0;
  UCOD v[kVariantMax];
  // The stored text of the current alternative: el_cur_text has its stroke codes read.
  const UCOD* cur = el_cur_alt_text(ctx, e);
  if (!cell.text[0]) ustr_copy_n(cell.text, cur, std::min<int32_t>(len(cur) + 1, kCellTextSize));
  cell.text[kCellTextSize - 1] = 0;
  int32_t pos = -1;
  UCOD choice = 0;
  if (holds(cur, kStroke) && alt_code_variants(ctx, kStroke, v, true) > 0) {
    if (!wa_cell_neighbours(buf)) {
      cell.cell_flags |= cell_flag::kStrokeMark1;
      return 0;
    }
    const WordCell* prev = buf->prev_cell != kNoCell ? &buf->cells[buf->prev_cell] : nullptr;
    const WordCell* next = buf->next_cell != kNoCell ? &buf->cells[buf->next_cell] : nullptr;
    if (ctx->state->language_index == 3 && next) {
      if (len(next->text) >= 2 && next->text[1] == '\'') choice = pick_variant(ctx, kStroke, kCcLower, &pos);
    } else if (!prev) {
      cell.cell_flags |= cell_flag::kStrokeMark1;
      return 0;
    } else {
      const UCOD l = last_code(prev->text);
      if (cls(ctx, l) & kCcLower) {
        choice = pick_variant(ctx, kStroke, kCcLower, &pos);
      } else if (cls(ctx, l) & kCcUpper) {
        choice = pick_variant(ctx, kStroke, kCcUpper, &pos);
        if (mode == 8 && next && len(next->text) >= 2 && (cls(ctx, next->text[1]) & kCcLower)) {
          int32_t p2 = -1;
          const UCOD lower = pick_variant(ctx, kStroke, kCcLower, &p2);
          if (lower) {
            choice = lower;
            pos = p2;
          }
        }
      } else if (cls(ctx, l) & kCcDigit) {
        choice = pick_variant(ctx, kStroke, kCcDigit, &pos);
        cell.stroke_choice = choice;
        if (choice) replace_strokes(cell.text, choice);
        cell.cell_flags |= cell_flag::kStrokeMark;
        if (variant) *variant = pos;
        return choice ? 1 : 0;
      }
    }
    cell.stroke_choice = choice;
    if (choice) {
      replace_strokes(cell.text, choice);
      cell.cell_flags |= cell_flag::kStrokeMark1;
    }
  } else if (one_code(cur, kGNine) && alt_code_variants(ctx, kGNine, v, true) > 0 && wa_cell_neighbours(buf)) {
    if (buf->prev_cell != kNoCell) {
      const UCOD l = last_code(buf->cells[buf->prev_cell].text);
      if (cls(ctx, l) & kCcLower)
        choice = pick_variant(ctx, kGNine, kCcLower, &pos);
      else if (cls(ctx, l) & kCcDigit)
        choice = pick_variant(ctx, kGNine, kCcDigit, &pos);
    }
    cell.stroke_choice = choice;
    if (choice) {
      cell.text[0] = choice;
      cell.text[1] = 0;
    }
  }
  if (variant) *variant = pos;
  return choice ? 1 : 0;
}

int32_t word_stroke_cell(DecisionContext* ctx, WordBuffer* buf, int32_t* variant) {
  if (buf->length < 2) return 0;
  WordCell& cell = buf->cells[0];
  const WordCell& next = buf->cells[1];
  if (!(cell.cell_flags & cell_flag::kStrokeMark1) || (cell.mark_word & mark_word::kStrokeVote) ||
      !wa_has_element(cell) || !wa_has_element(next))
    return 0;
  uint8_t* e = el_get(cell.element);
  UCOD v[kVariantMax];
  if (!e || !one_code(el_cur_alt_text(ctx, e), kStroke) || alt_code_variants(ctx, kStroke, v, true) == 0) return 0;
  int32_t pos = -1;
  UCOD choice = 0;
  bool letter = true;
  if (len(next.text) >= 2 && (cls(ctx, next.text[1]) & kCcConsonant)) {
    choice = pick_variant(ctx, kStroke, kCcUpper, &pos);
  } else {
    const UCOD l = last_code(next.text);
    if (cls(ctx, l) & kCcLower) {
      choice = pick_variant(ctx, kStroke, kCcLower, &pos);
    } else if (cls(ctx, l) & kCcUpper) {
      choice = pick_variant(ctx, kStroke, kCcUpper, &pos);
    } else if (cls(ctx, l) & kCcDigit) {
      choice = pick_variant(ctx, kStroke, kCcDigit, &pos);
      cell.cell_flags |= cell_flag::kStrokeMark2;
      letter = false;
    }
  }
  cell.stroke_choice = choice;
  if (choice) {
    cell.text[0] = choice;
    cell.text[1] = 0;
    if (letter) cell.cell_flags |= cell_flag::kStrokeMark1;
  }
  if (variant) *variant = pos;
  return choice ? 1 : 0;
}

int32_t word_variant_total(DecisionContext* ctx, WordBuffer* buf, int32_t* counted, int32_t filter, int32_t) {
  int32_t product = 1, cells = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    if (!wa_has_element(c) || !undecided(wa_cell_type(c))) continue;
    uint8_t* e = el_get(c.element);
    if (!e) continue;
    int32_t total = 1, has = 0;
    alt_shortlist_variant_count(ctx, e, &total, &has, 0, filter);
    product *= std::max(total, 1);
    ++cells;
    if (product > kWordVariantLimit) break;
  }
  if (counted) *counted = cells;
  return product;
}

int32_t word_class_of(const PageWordRecord* rec) { return rec->word_bytes[0]; }
int32_t word_letter_total(const PageWordRecord* rec) { return rec->word_value & 0xFFFF; }
int32_t word_digit_total(const PageWordRecord* rec) { return (rec->word_value >> 16) & 0xFFFF; }

namespace {

void set_totals(PageWordRecord* rec, int32_t letters, int32_t digits) {
  letters = std::clamp(letters, 0, 0xFFFF);
  digits = std::clamp(digits, 0, 0xFFFF);
  rec->word_value = static_cast<int32_t>(static_cast<uint32_t>(letters) | (static_cast<uint32_t>(digits) << 16));
}

}  // namespace

int32_t word_variant_class(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec, int32_t mode, int32_t) {
  int32_t cls_word = word_class_of(rec), n = 1;
  if (!(rec->word_bytes[1] & kClassKnown)) {
    int32_t f = 0, counted = 0, open = 0;
    for (int32_t p = 0; p < buf->length; ++p) {
      const WordCell& c = buf->cells[p];
      if (!wa_has_element(c)) continue;
      uint8_t* e = el_get(c.element);
      if (!e) continue;
      int32_t cell_class = 0, count = 0;
      bool short_words = false;
      for (int32_t s = 0; s < el_shortlist_len(e); ++s) {
        const UCOD* t = el_alt_text(ctx, e, el_shortlist_item(e, s));
        if (cc_all_letters(ctx, t) || cc_all_digits(ctx, t)) short_words = true;
      }
      if (short_words) {
        count = 1;
      } else {
        bool letters = false, digits = false;
        UCOD v[kVariantMax];
        for (const UCOD* t = el_cur_alt_text(ctx, e); *t; ++t) {
          if (alt_code_variants(ctx, *t, v, true) == 0) continue;
          ++count;
          if (*t == 176 || (cls(ctx, *t) & kCcDigit)) digits = true;
          else if (cls(ctx, *t) & kCcLetter) letters = true;
        }
        cell_class = letters && digits ? 0 : letters ? kFilterLetters : digits ? kFilterDigits : 0;
      }
      f |= cell_class;
      counted += count;
      if (cell_class == 0 && count != 0) ++open;
    }
    const bool no_own = (ctx->state->options & kDecOptNoOwnLexicon) != 0;
    if (f == 0)
      cls_word = no_own && dec_allowed(ctx, '0') && dec_allowed(ctx, '1') && dec_allowed(ctx, '5') &&
                         dec_allowed(ctx, '9')
                     ? kFilterDigits
                     : 0;
    else if (open > 0 && counted != 0 && mode == 1 && !no_own)
      cls_word = 0;
    else if (f == (kFilterLetters | kFilterDigits))
      cls_word = 0;
    else
      cls_word = f;
    n = counted;
  }
  switch (cls_word) {
    case 0:
      if (n != 0) {
        const int32_t t = word_variant_total(ctx, buf, nullptr, 0, 0);
        set_totals(rec, t, t);
      }
      break;
    case kFilterLetters:
      if (n == 0)
        cls_word = 0;
      else
        set_totals(rec, word_variant_total(ctx, buf, nullptr, kFilterLetters, 0), word_digit_total(rec));
      break;
    case kFilterDigits:
      if (n != 0) set_totals(rec, word_letter_total(rec), word_variant_total(ctx, buf, nullptr, kFilterDigits, 0));
      break;
    default:
      cls_word = n == 0 ? 0 : kFilterDigits;
  }
  rec->word_bytes[0] = static_cast<uint8_t>(cls_word);
  rec->word_bytes[1] |= kClassKnown;
  return cls_word;
}

void word_mark_sign_cells(PageWordRecord* rec, WordBuffer* buf) {
  for (int32_t p = 0; p < buf->length; ++p) {
    const uint32_t t = wa_cell_type(buf->cells[p]);
    if (t >= 1 && t <= 8 && (t < 3 || t > 6)) return;
  }
  rec->flags_a |= word_a::kSettled;
}

namespace {

// The script conversion of a fixed or chosen reading to the word's script value s.
void to_word_script(DecisionContext* ctx, WordBuffer* buf, int32_t s, UCOD* reading, uint8_t* e) {
  static const UCOD kN[] = {'n', 0}, kPe[] = {kPeSmall, 0}, kGheText[] = {kGhe, 0};
  if (s == 1) {
    if ((one_code(reading, kPeSmall) || one_code(reading, kPeCapital)) && e && el_find_alt_text(ctx, e, kN))
      ustr_copy(reading, kN);
  } else if (s == 2 || s == 3) {
    wfix_convert_script(ctx, 2, reading);
  } else if (s == 4 || s == 5) {
    if (one_code(reading, 'n') && e && el_find_alt_text(ctx, e, kPe))
      ustr_copy(reading, kPe);
    else if (one_code(reading, 'r') && e && el_find_alt_text(ctx, e, kGheText))
      ustr_copy(reading, kGheText);
    else if (!wfix_ghe_for_r(ctx, buf))
      wfix_convert_script(ctx, 3, reading);
  }
}

bool stroke_like(UCOD c) { return c == '1' || c == 'I' || c == 'l'; }

// No observations on any alternative and lexicon votes on at most one.
bool unobserved(DecisionContext* ctx, uint8_t* e) {
  int32_t voted = 0;
  for (int32_t i = 0; i < el_alt_count(e); ++i) {
    if (el_alt_obs_count(e, i) > 0) return false;
    voted += el_alt_lex_votes(ctx, e, i) > 0;
  }
  return voted <= 1;
}

constexpr uint32_t kCellUpper = 0x400000, kCellLower = 0x800000;  // case bits of the cell flags

bool is_quote_reading(const UCOD* t) {
  const int32_t n = len(t);
  if (n == 1) return t[0] == '"' || t[0] == '\'' || t[0] == ',';
  return n == 2 && ((t[0] == '\'' && t[1] == '\'') || (t[0] == ',' && t[1] == ','));
}

}  // namespace

int32_t word_build_reading(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t c, int32_t vote) {
  UCOD* out = buf->word_text;
  out[0] = 0;
  int32_t total = 0;
  const int32_t s = static_cast<int32_t>((rec->flags_b & word_b::kScript) >> word_b::kScriptShift);
  const int32_t word_class = word_class_of(rec);
  const uint32_t options = ctx->state->options;
  const bool enumerate = c >= 0;
  if (!enumerate && (rec->flags_b & 0x1800000) && (s == 2 || s == 3)) {
    for (int32_t p = 0; p < buf->length; ++p) {
      WordCell& cell = buf->cells[p];
      const uint32_t t = wa_cell_type(cell);
      if (t != 1 && t != 7) continue;
      if (cell.stroke_choice == 'I') cell.stroke_choice = 921;
      if (cell.stroke_choice == 'l') cell.stroke_choice = 953;
    }
  }
  auto append = [&](const UCOD* reading) {
    for (const UCOD* p = reading; *p; ++p) {
      if (total >= kWordTextMax) {
        ++total;
        return;
      }
      out[total++] = *p;
    }
    out[total] = 0;
  };
  for (buf->position = 0; buf->position < buf->length; ++buf->position) {
    WordCell& cell = wa_cur(buf);
    if (!wa_has_element(cell)) continue;
    if (total > kWordTextMax) break;
    uint8_t* e = el_get(cell.element);
    const uint32_t type = wa_cell_type(cell);
    if (type == 0 || type == 10 || type >= 13) {
      dec_err(kBadCell);
      return -1;
    }
    if (type == cell_type::kRemoved || type == cell_type::kRemoved2) continue;
    UCOD reading[192] = {};
    if (!undecided(type) || is_quote_reading(cell.text)) {
      ustr_copy(reading, cell.text);
      if (!undecided(type)) to_word_script(ctx, buf, s, reading, s == 1 ? e : nullptr);
      append(reading);
      continue;
    }
    int32_t pick_index = -1;
    const UCOD* pick = e ? el_shortlist_pick_text(ctx, e, &pick_index) : nullptr;
    if (word_class == kFilterLetters && enumerate && (options & kDecOptNoOwnLexicon) && cell.stroke_choice == 0 &&
        pick && one_code(pick, '1') && buf->position > 0 &&
        last_code(buf->cells[buf->position - 1].text) == 'o' && el_find_alt_with_code(ctx, e, 'l'))
      cell.stroke_choice = 'l';
    bool chosen = false;
    if (enumerate && cell.stroke_choice != 0) {
      const bool hint_letter =
          (cls(ctx, cell.stroke_choice) & kCcLetter) && el_find_alt_with_code(ctx, e, cell.stroke_choice);
      if (!pick || ((options & kDecOptNoOwnLexicon) && cc_all_digits(ctx, pick) && hint_letter)) {
        ustr_copy(reading, el_cur_alt_text(ctx, e));
        if (len(reading) == 1 && (cell.mark_word & mark_word::kEvidence) && el_cur_confirm_a(e) == 0 &&
            el_cur_confirm_c(e) == 0 && dec_allowed(ctx, '1') && stroke_like(reading[0]) &&
            stroke_like(cell.stroke_choice)) {
          reading[0] = '1';
          cell.stroke_choice = '1';
        }
        replace_strokes(reading, cell.stroke_choice);
      } else {
        ustr_copy(reading, pick);
      }
      chosen = true;
    } else if (enumerate && pick) {
      ustr_copy(reading, pick);
      chosen = true;
    }
    if (chosen) {
      if (pick) cell.reading_index = static_cast<int16_t>(pick_index);
    } else {
      int32_t count = 1, has = 0;
      alt_shortlist_variant_count(ctx, e, &count, &has, 0, word_class);
      count = std::max(count, 1);
      const int32_t digit = enumerate ? c % count : 0;
      c = enumerate ? c / count : c;
      cell.class_word = (cell.class_word & ~class_word::kVariantDigit) |
                        ((static_cast<uint32_t>(digit) << class_word::kVariantDigitShift) & class_word::kVariantDigit);
      if (vote) el_upd_cur_mark(ctx, e, kElSet, digit);
      VariantRequest req = {reading, digit, kSubstituteNone, word_class, -1, 0};
      const int32_t from_shortlist = alt_shortlist_reading(ctx, e, &req);
      cell.alt_number = static_cast<int16_t>(req.alt_used + 1);
      if (req.alt_used >= 0) cell.reading_index = static_cast<int16_t>(req.alt_used);
      cell.variant_number = static_cast<int16_t>(from_shortlist);
      // Case of twin-shaped readings: from the cell's case bits, else from the votes.
      if (case_all_twin_convertible(ctx, reading)) {
        if (cell.cell_flags & kCellUpper) {
          case_string_to_upper(ctx, reading);
        } else if (cell.cell_flags & kCellLower) {
          case_string_to_lower(ctx, reading);
        } else {
          const int32_t up = el_cur_vote_b(ctx, e), low = el_cur_vote_a(ctx, e);
          if (up > low && ((options & kDecOptNoOwnLexicon) || (low == 0 && up > el_use_count(e) / 2)))
            case_string_to_upper(ctx, reading);
        }
      }
      if (enumerate && cell.stroke_choice != 0 && holds(el_cur_alt_text(ctx, e), kStroke)) {
        const bool keep_one = word_class == kFilterDigits && cell.stroke_choice == 'I' && one_code(reading, '1') &&
                              unobserved(ctx, e) && wfix_stroke_reading(ctx, buf) == '1';
        if (!keep_one) replace_strokes(reading, cell.stroke_choice);
      }
    }
    to_word_script(ctx, buf, s, reading, s == 1 ? e : nullptr);
    append(reading);
  }
  if (total > kWordTextMax) {
    out[kWordTextMax] = 0;
    dec_warn(kReadingTooLong);
    return kReadingCut;
  }
  if (options & kDecOptNgrams) ng_word_mean(ctx, buf);
  if (options & kDecOptPairTable) ng_confirm_word(ctx, buf);
  return total;
}
