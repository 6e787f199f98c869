// Stroke and g/9 decisions for one character: a vertical stroke read with the stroke code
// (I, l or 1), the g/9 placeholder, and the look-alike pairs l/1, Z/2, S/5 and o/O/0 are
// decided from the element's alternatives, from an alphabetic run around the character
// (g h · j k reads I, j k · m n reads l), from the context classes of the neighbouring
// cells (digit-like or letter-like) and from the case of the neighbouring letters. The
// decision either sets the character's code at once (as the cell's sign code) or leaves a
// suggested code in the cell for the later steps.
#include <cstdlib>
#include <initializer_list>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/wordcorrect/ambiguity.h"
#include "engine/wordcorrect/word_context.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/lex_attach.h"
#include "engine/lexicon/lex_longest.h"
#include "engine/wordcorrect/variant_readings.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

constexpr int32_t kStroke = 1, kGNine = 2;
constexpr int32_t kRunI = 32, kRunL = 16, kRunNone = 64;
constexpr int32_t kDigit = 1, kLetter = 8, kUndecided = 128;
constexpr int32_t kRunMinPosition = 3;  // the alphabet run is read from the fourth cell on
constexpr int32_t kRunCells = 4;
constexpr int32_t kStrokeScoreMax = 10;
constexpr UCOD kGreekIota = 921, kCyrillicI = 1030;

bool allowed(DecisionContext* ctx, int32_t c) { return c > 0 && dec_allowed(ctx, c); }
bool upper(DecisionContext* ctx, int32_t c) { return c > 0 && (dec_char_class(ctx, c) & kCcUpper); }
bool lower(DecisionContext* ctx, int32_t c) { return c > 0 && (dec_char_class(ctx, c) & kCcLower); }
bool letter(DecisionContext* ctx, int32_t c) { return c > 0 && (dec_char_class(ctx, c) & kCcLetter); }

// The alternative index + 1 of a one-code text, 0 when the element has none.
int32_t alt_of(DecisionContext* ctx, uint8_t* e, UCOD c) {
  const UCOD t[2] = {c, 0};
  return el_find_alt_text(ctx, e, t);
}
bool in_shortlist(DecisionContext* ctx, uint8_t* e, UCOD c) {
  const int32_t a = alt_of(ctx, e, c);
  return a && el_alt_in_shortlist(e, a - 1);
}
// Has both one-code alternatives a and b (either case).
bool offers_pair(DecisionContext* ctx, uint8_t* e, UCOD a, UCOD b) {
  return (alt_of(ctx, e, a) || alt_of(ctx, e, dec_lower(ctx, a))) && (alt_of(ctx, e, b) || alt_of(ctx, e, dec_lower(ctx, b)));
}

void set_code(DecisionContext* ctx, WordBuffer* buf, uint8_t* e, int32_t c, int32_t flag) {
  amb_set_sign(ctx, buf, e, static_cast<UCOD>(c), flag);
}
void suggest(WordBuffer* buf, int32_t c) {
  wa_cur(buf).proposed_code = static_cast<UCOD>(c);
  buf->suggestion_flag = 1;
}

// A 1 closing a run of letters ("option1", "value1=", "[component1]"): the cell is the
// run's last (the word ends or a sign follows) and at least three letters stand before it
// back to the word start or a sign. The current lexicon judges the run: it follows the
// letters and an l (the letter), the letters but not with an l (the l would leave the
// lexicon: the digit), or neither (a word it does not know).
enum class Closing { kNone, kDigit, kLetter, kUnknown };

Closing closing_run(DecisionContext* ctx, WordBuffer* buf) {
  const int32_t p = buf->position;
  if (p + 1 < buf->length) {
    const UCOD* next = buf->cells[p + 1].text;
    if (letter(ctx, next[0]) || (dec_char_class(ctx, next[0]) & kCcDigit)) return Closing::kNone;
  }
  UCOD run[kWordCells + 2] = {};
  int32_t start = p;
  // A 1 inside the run (the cells are decided from the right) counts as the l it will be.
  const auto run_code = [&](int32_t i) -> UCOD {
    const UCOD* t = buf->cells[i].text;
    if (!t[0] || t[1]) return 0;
    if (letter(ctx, t[0])) return dec_lower(ctx, t[0]);
    return t[0] == '1' && i > 0 && letter(ctx, buf->cells[i - 1].text[0]) ? 'l' : 0;
  };
  while (start > 0 && run_code(start - 1)) --start;
  const int32_t n = p - start;
  if (n < 3) return Closing::kNone;
  if (start > 0 && letter(ctx, buf->cells[start - 1].text[0])) return Closing::kNone;
  if (lex_slot_type(ctx, ctx->state->current_lexicon) < 0) return Closing::kNone;
  for (int32_t i = 0; i < n; ++i) run[i] = run_code(start + i);
  const int32_t plain = lex_prefix_count(ctx, run, 0);
  run[n] = 'l';
  const int32_t with_l = lex_prefix_count(ctx, run, 0);
  if (with_l > n) return Closing::kLetter;
  return plain == n ? Closing::kDigit : Closing::kUnknown;
}

// Whether the 1 closing a run of letters is the digit: the lexicon says so, and the page
// votes for the shape. Each judgement of the lexicon votes for the element's shape; a run
// the lexicon does not know ("[component1]" beside "option1") takes the digit when the
// page kept the shape as the digit only, never as l.
bool digit_closes_letters(DecisionContext* ctx, WordBuffer* buf, uint8_t* e) {
  const Closing c = closing_run(ctx, buf);
  if (c == Closing::kDigit || c == Closing::kLetter) el_add_closing_vote(ctx, e, c == Closing::kDigit ? 0 : 1);
  if (c == Closing::kDigit) return true;
  return c == Closing::kUnknown && el_closing_votes(ctx, e, 0) > 0 && el_closing_votes(ctx, e, 1) == 0;
}

// A run of two or more strokes read 1 closing a word part that follows one consonant at the
// word's start, after opening signs or after a hyphen ("x11,", "«X11-text", "groff-x11"): a
// consonant and "ll" make no word part, the digits stay.
bool digits_after_hyphen_letter(DecisionContext* ctx, WordBuffer* buf) {
  const auto stroke = [&](int32_t i) {
    const UCOD* t = buf->cells[i].text;
    return (t[0] == '1' || t[0] == 'l') && !t[1];
  };
  int32_t start = buf->position, end = buf->position;
  while (start > 0 && stroke(start - 1)) --start;
  while (end + 1 < buf->length && stroke(end + 1)) ++end;
  if (end - start < 1 || start < 1) return false;
  if (end + 1 < buf->length) {
    const UCOD next = buf->cells[end + 1].text[0];
    if (letter(ctx, next) || (dec_char_class(ctx, next) & kCcDigit)) return false;
  }
  const UCOD* x = buf->cells[start - 1].text;
  static const UCOD kVowels[] = {'a', 'e', 'i', 'o', 'u', 'y', 0};
  if (!letter(ctx, x[0]) || x[1] || x[0] > 'z' || amb_holds(kVowels, dec_lower(ctx, x[0]))) return false;
  for (int32_t p = start - 2; p >= 0; --p) {
    const UCOD c = buf->cells[p].text[0];
    if (letter(ctx, c) || (dec_char_class(ctx, c) & kCcDigit)) return false;
    if (c == '-' && !buf->cells[p].text[1] && p == start - 2) return true;
  }
  return true;
}

int32_t last_code(const UCOD* t) {
  const int32_t n = ustr_len(t);
  return n ? t[n - 1] : 0;
}

// A stroke alone between brackets right after a word's letters is a manual section number
// ("nroff(1)", "man(1)"): a letter there would be a one-letter word glued to the word.
bool section_number(DecisionContext* ctx, const WordBuffer* buf) {
  const int32_t p = buf->position;
  if (p < 2 || p + 1 >= buf->length) return false;
  const UCOD* open = buf->cells[p - 1].text;
  const UCOD* close = buf->cells[p + 1].text;
  return open[0] == '(' && !open[1] && close[0] == ')' && !close[1] && letter(ctx, last_code(buf->cells[p - 2].text));
}

// The observation mean of the shortlisted alternative reading exactly c, -1 when none.
int32_t shortlisted_mean(DecisionContext* ctx, uint8_t* e, int32_t c) {
  if (c <= 0) return -1;
  const int32_t a = alt_of(ctx, e, static_cast<UCOD>(c));
  return a && el_alt_in_shortlist(e, a - 1) ? el_alt_obs_mean(e, a - 1) : -1;
}

bool hyphen_left(DecisionContext* ctx, WordBuffer* buf, uint8_t* e) {
  if (buf->prev_cell == kNoCell || buf->next_cell == kNoCell) return false;
  const UCOD* pt = buf->cells[buf->prev_cell].text;
  const UCOD* nt = buf->cells[buf->next_cell].text;
  if (last_code(pt) != '-' || nt[0] == 'O' || nt[0] == 'l' || nt[0] == 'o' || !cc_all_letters(ctx, nt)) return false;
  if (buf->stroke_class == kStroke &&
      (el_cur_confirm_b(e) < el_cur_confirm_a(e) || el_cur_confirm_b(e) < el_cur_confirm_c(e)))
    return true;
  const int32_t mp = shortlisted_mean(ctx, e, buf->letter_code), mq = shortlisted_mean(ctx, e, buf->digit_code);
  return mp >= 0 && mq >= 0 && mq < mp;
}

bool hyphen_right(DecisionContext* ctx, WordBuffer* buf, uint8_t* e) {
  if (buf->prev_cell != kNoCell || buf->next_cell == kNoCell) return false;
  const int32_t n = buf->next_cell;
  if (!(amb_is(buf->cells[n], '-') && n + 1 < buf->length && cc_all_letters(ctx, buf->cells[n + 1].text))) return false;
  if (buf->stroke_class == kStroke && el_cur_confirm_a(e) < el_cur_confirm_b(e)) return true;
  const int32_t mp = shortlisted_mean(ctx, e, buf->letter_code), mq = shortlisted_mean(ctx, e, buf->digit_code);
  return mp >= 0 && mq >= 0 && mp < mq;
}

int32_t alphabet_run(WordBuffer* buf) {
  const int32_t p = buf->position;
  if (p < kRunMinPosition) return kRunNone;
  UCOD before[kRunCells * kCellTextSize + 1], after[kRunCells * kCellTextSize + 1];
  int32_t nb = 0, na = 0;
  for (int32_t q = p - 1; q >= 0 && q >= p - kRunCells; --q)
    for (int32_t i = ustr_len(buf->cells[q].text) - 1; i >= 0; --i) before[nb++] = buf->cells[q].text[i];
  before[nb] = 0;
  for (int32_t q = p + 1; q < buf->length && q <= p + kRunCells; ++q)
    for (const UCOD* t = buf->cells[q].text; *t; ++t) after[na++] = *t;
  after[na] = 0;
  const int32_t b = wstk_alphabet_state(before, 1), a = wstk_alphabet_state(after, 0);
  return b == a && (a == kRunL || a == kRunI) ? a : kRunNone;
}

// After a letter answer for the stroke: I or l from the case of the deciding letters.
bool stroke_in_letters(DecisionContext* ctx, WordBuffer* buf, uint8_t* e) {
  WordCell& c = wa_cur(buf);
  const UCOD saved = c.proposed_code;
  const int16_t saved_flag = buf->suggestion_flag;
  c.proposed_code = 0;
  buf->suggestion_flag = 0;
  auto restore = [&] {
    c.proposed_code = saved;
    buf->suggestion_flag = saved_flag;
    return false;
  };
  auto set = [&](int32_t code, int32_t flag) {
    set_code(ctx, buf, e, code, flag);
    return true;
  };
  const int32_t B = buf->decide_back, F = buf->decide_forward;
  const bool own = (ctx->state->options & kDecOptNoOwnLexicon) != 0;
  const bool prev_hyphen = buf->prev_cell != kNoCell && last_code(buf->cells[buf->prev_cell].text) == '-';
  if (!F) {
    // No forward letter decided, but a small letter follows (a neutral g, l, s): the capital
    // before the stroke only starts the word ("Allgemeinen"), so it says nothing of the case.
    const int32_t n = buf->next_cell;
    const bool small_next = n != kNoCell && lower(ctx, buf->cells[n].text[0]);
    if (upper(ctx, B) && !small_next && allowed(ctx, 'I')) return set('I', 1);
    if (!own) return false;
    if (lower(ctx, B) && allowed(ctx, 'l')) return set('l', 1);
    return restore();
  }
  if (B && (buf->position == 0 || !prev_hyphen)) {
    if (upper(ctx, B) && upper(ctx, F) && allowed(ctx, 'I')) return set('I', 0);
    if (letter(ctx, B) && lower(ctx, F) && allowed(ctx, 'l')) {
      const int32_t n = buf->next_cell;
      const UCOD first = n != kNoCell ? buf->cells[n].text[0] : 0;
      return first && (dec_char_class(ctx, first) & (kCcLetter | kCcDigit)) ? set('l', 0) : false;
    }
    return own ? restore() : false;
  }
  if (upper(ctx, F) && allowed(ctx, 'I')) return set('I', 0);
  return own || prev_hyphen ? restore() : false;
}

// A '1' followed by a decimal point or comma and a digit is the start of a number ("1.23"):
// the letter on its left is no reason to read it as 'l'.
bool decimal_point_follows(DecisionContext* ctx, const WordBuffer* buf) {
  const int32_t n = buf->position + 1;
  if (n + 1 >= buf->length) return false;
  const UCOD* t = buf->cells[n].text;
  return (t[0] == '.' || t[0] == ',') && !t[1] && (dec_char_class(ctx, buf->cells[n + 1].text[0]) & kCcDigit);
}

int32_t decide_class(DecisionContext* ctx, WordBuffer* buf, uint8_t* e, int32_t a) {
  DecisionState* s = ctx->state;
  if (a == 'I') {
    const int32_t l = alt_of(ctx, e, 'l');
    if (l && el_alt_in_shortlist(e, l - 1) && el_alt_score(e, l - 1) < kStrokeScoreMax) a = kStroke;
  } else if (a == 'l') {
    const int32_t st = alt_of(ctx, e, 1);
    if (!in_shortlist(ctx, e, '1') &&
        ((st && el_alt_in_shortlist(e, st - 1) && el_alt_confirm_b(e, st - 1) == 0) || in_shortlist(ctx, e, 'I')))
      a = kStroke;
  }
  buf->stroke_class = static_cast<int16_t>(a);
  if ((a == kStroke || a == '1' || a == 'l' || a == 'I') && allowed(ctx, '1') && alt_of(ctx, e, '1') &&
      section_number(ctx, buf))
    return set_code(ctx, buf, e, '1', 0), 0;
  int32_t dummy = 0, has = 0;
  // The context decision between the letter P and the digit Q.
  auto context = [&](UCOD P, UCOD Q, int32_t right_first) {
    buf->letter_code = P;
    buf->digit_code = Q;
    return wstk_context_decide(ctx, buf, right_first);
  };
  switch (a) {
    case kStroke: {
      const int32_t run = alphabet_run(buf);
      if (run == kRunL && buf->next_cell != kNoCell && allowed(ctx, 'l')) return set_code(ctx, buf, e, 'l', 0), 0;
      if (run == kRunI && allowed(ctx, 'I')) return set_code(ctx, buf, e, 'I', 0), 0;
      // The context's letter answer sets 'I' only to say "a letter"; the case of the
      // neighbouring letters then picks I or l, and when it picks neither the stroke keeps
      // no sign code (a lone 'I' would turn "utils" into "utiIs").
      WordCell& c = wa_cur(buf);
      const UCOD sign = c.sign_code;
      const uint8_t kind = c.sign_kind;
      const int16_t changed = buf->word_changed;
      const int32_t r = context('I', allowed(ctx, '1') ? '1' : 0, 1);
      if (r == kDigit && allowed(ctx, '1')) set_code(ctx, buf, e, '1', 0);
      if (r == kLetter && !stroke_in_letters(ctx, buf, e)) {
        c.sign_code = sign;
        c.sign_kind = kind;
        buf->word_changed = changed;
      }
      return 0;
    }
    case kGNine:
      context('g', '9', 1);
      return 0;
    case '1':
    case 'l': {
      if (!alt_variant_count(ctx, e, &dummy, &has, 0, 0)) return 0;
      if (a == '1' && decimal_point_follows(ctx, buf)) return 0;
      if (a == '1' && allowed(ctx, '1') && (digit_closes_letters(ctx, buf, e) || digits_after_hyphen_letter(ctx, buf)))
        return set_code(ctx, buf, e, '1', 0), 0;
      const int32_t run = alphabet_run(buf);
      if (run == kRunL && buf->next_cell != kNoCell && allowed(ctx, 'l')) return set_code(ctx, buf, e, 'l', 0), 0;
      if (run == kRunI && allowed(ctx, 'I')) return set_code(ctx, buf, e, 'I', 0), 0;
      if (context('l', '1', 0) != kLetter) return 0;
      const int32_t B = buf->decide_back, F = buf->decide_forward;
      if (upper(ctx, B) && upper(ctx, F) &&
          (allowed(ctx, 'I') || allowed(ctx, kGreekIota) || allowed(ctx, kCyrillicI))) {
        for (UCOD k : {static_cast<UCOD>('I'), kGreekIota, kCyrillicI})
          if (allowed(ctx, k)) set_code(ctx, buf, e, k, 0);
        return 0;
      }
      if (B && F && s->language_number == 0) {
        set_code(ctx, buf, e, buf->letter_code, 0);
        return 0;
      }
      if (buf->prev_cell != kNoCell && B) return 0;
      if (hyphen_right(ctx, buf, e)) {
        if ((dec_char_class(ctx, buf->stroke_class) & kCcDigit) && allowed(ctx, buf->digit_code))
          suggest(buf, buf->digit_code);
        return 0;
      }
      const int32_t language = s->language_index;
      static const UCOD kBefore[] = {'b', 'd', 'f', 'g', 'h', 'j', 'm', 'n', 'p', 's', 't', 'v', 0};
      if ((language == 1 || language == 2 || language == 3 || language == 6) && F &&
          amb_holds(kBefore, dec_fold(ctx, F)) && allowed(ctx, 'I'))
        set_code(ctx, buf, e, 'I', 1);
      return 0;
    }
    case '2':
    case 'Z':
      if (el_kind(e) != 2 || !offers_pair(ctx, e, 'Z', '2')) return 0;
      context('Z', '2', 1);
      return 0;
    case '5':
    case 'S': {
      const int32_t kind = el_kind(e);
      if (kind == 3 || kind == 5 || kind == 6 || kind == 131 || !offers_pair(ctx, e, 'S', '5')) return 0;
      context('S', '5', 1);
      return 0;
    }
    case 'o': {
      const int32_t i = wa_cur(buf).reading_index;
      if (el_alt_vote_a(ctx, e, i) >= el_alt_vote_b(ctx, e, i)) {
        context('o', '0', 0);
        return 0;
      }
      [[fallthrough]];
    }
    case '0':
    case 'O':
      context('O', '0', 0);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

int32_t wstk_alphabet_state(const UCOD* text, int32_t) {
  int32_t state = 0;
  for (; text && *text; ++text) {
    UCOD k = *text;
    if (k >= 'A' && k <= 'Z') k = static_cast<UCOD>(k - 'A' + 'a');
    if (k == '"' || k == '\'' || k == ',' || k == '-' || k == '.') continue;
    if (k == 'h' && state == 0) state = 1;
    else if (k == 'g' && state == 1) return kRunI;
    else if (k == 'k' && state == 0) state = 2;
    else if (k == 'j' && state == 2) return kRunL;
    else if (k == 'j' && state == 0) state = 4;
    else if (k == 'k' && state == 4) return kRunI;
    else if (k == 'm' && state == 0) state = 3;
    else if (k == 'n' && state == 3) return kRunL;
    else return kRunNone;
  }
  return kRunNone;
}

int32_t wstk_context_decide(DecisionContext* ctx, WordBuffer* buf, int32_t right_first) {
  WordCell& c = wa_cur(buf);
  uint8_t* e = el_get(c.element);
  const int32_t P = buf->letter_code, Q = buf->digit_code, p = buf->position;
  const bool has_next = buf->next_cell != kNoCell;
  auto set_p = [&]() -> int32_t {
    if (!allowed(ctx, P) || !e) return kUndecided;
    set_code(ctx, buf, e, P, 0);
    return kLetter;
  };
  auto suggest_q = [&]() -> int32_t {
    if (!allowed(ctx, Q)) return kUndecided;
    suggest(buf, Q);
    return kDigit;
  };
  if (buf->prev_cell != kNoCell) {
    buf->flags &= ~(buffer_flag::kContextBack | buffer_flag::kContextForward);
    const int32_t left = wfix_context_left(ctx, buf, p);
    if (left == kDigit) {
      if (right_first && has_next) {
        buf->flags |= buffer_flag::kContextBack;
        const int32_t right = wfix_context_right(ctx, buf, p);
        if (right != kDigit) return kUndecided;
        if (allowed(ctx, Q)) return suggest_q();
      } else {
        const WordCell& prev = buf->cells[buf->prev_cell];
        if ((prev.mark_word & mark_word::kEvidence) && amb_is(c, 'O')) {
          suggest(buf, 'O');
          return kUndecided;
        }
        if (e && hyphen_left(ctx, buf, e) && allowed(ctx, P)) {
          suggest(buf, P);
          return kUndecided;
        }
        return allowed(ctx, Q) ? suggest_q() : kUndecided;
      }
    } else if (left != kLetter) {
      return kUndecided;
    }
    // A letter-like left context, or a digit-like one whose digit is not allowed.
    if (!has_next) return set_p();
    const int32_t right = wfix_context_right(ctx, buf, p);
    return right == 4 || right == kLetter ? set_p() : kUndecided;
  }
  if (!has_next) return kUndecided;
  const int32_t right = wfix_context_right(ctx, buf, p);
  if (right == kDigit) return suggest_q();
  if (right == kLetter) return set_p();
  return kUndecided;
}

int32_t wstk_decide_char(DecisionContext* ctx, uint8_t* e, WordBuffer* buf, int32_t* cls) {
  WordCell& c = wa_cur(buf);
  c.proposed_code = 0;
  buf->decide_back = buf->decide_forward = 0;
  buf->inner_positions[0] = buf->inner_positions[1] = 0;
  if (cls) *cls = 0;
  const UCOD* cur = el_cur_alt_text(ctx, e);
  if (buf->prev_cell == kNoCell && buf->next_cell == kNoCell) return 0;
  const int32_t tol = amb_unit(ctx);
  if (buf->prev_cell != kNoCell && tol > 0) {
    const WordCell& prev = buf->cells[buf->prev_cell];
    if (prev.text[0]) {
      c.case_values[0] = static_cast<int16_t>((c.top - prev.top) / tol);
      c.case_values[1] = static_cast<int16_t>((c.bottom_gap - prev.bottom_gap) / tol);
      c.case_values[2] = static_cast<int16_t>((c.height - prev.height) / tol);
    }
  }
  int32_t a = 0;
  const int32_t n = ustr_len(cur);
  if (n >= 2) {
    int32_t count = 0, has = 0;
    if (!alt_variant_count(ctx, e, &count, &has, 0, 0)) return 0;
    bool first = true;
    for (int32_t i = 0; i < n && i < 16; ++i) {
      const UCOD k = cur[i];
      const int32_t cl = k == 1 ? kStroke : k == '1' ? '1' : (k == 'O' || k == 'o') ? 'O' : k == 'l' ? 'l' : 0;
      if (!cl) continue;
      if (a && cl != a) return 0;
      a = cl;
      c.accepted_masks[0] = static_cast<uint16_t>(c.accepted_masks[0] | (1u << i));
      buf->inner_positions[first ? 0 : 1] = static_cast<int16_t>(i);
      first = false;
    }
    if (!a) return 0;
  } else if (n == 1) {
    a = cur[0];
    if (el_shortlist_len(e) >= 2 && a != kStroke) {
      const UCOD* s0 = el_alt_text(ctx, e, el_shortlist_item(e, 0));
      const UCOD* s1 = el_alt_text(ctx, e, el_shortlist_item(e, 1));
      const bool i0 = s0[0] == 'I' && !s0[1], l0 = s0[0] == 'l' && !s0[1];
      const bool i1 = s1[0] == 'I' && !s1[1], l1 = s1[0] == 'l' && !s1[1];
      if ((i0 && l1) || (l0 && i1)) a = kStroke;
    }
    c.accepted_masks[0] = static_cast<uint16_t>(c.accepted_masks[0] | 1u);
  } else {
    return 0;
  }
  if (cls) *cls = a;
  decide_class(ctx, buf, e, a);
  buf->stroke_class = 0;
  return 0;
}
