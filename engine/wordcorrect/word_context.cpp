// Fixes inside a word that decide single confusable codes from their neighbours: the
// cells' texts, alternatives and choice records refreshed from their elements (in field
// mode a comma or an apostrophe chosen by the element's sign counts), case by the
// element's tallies, the degree sign against o and O and the apostrophe against the comma
// by the case-class cost against a neighbour, the context test that reads the neighbours
// of a confusable code as digit-like or letter-like, and the vote that quotes and
// guillemets earn when the letter-pair statistics accept them between their neighbours.
#include <cstdlib>
#include <cstring>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/ng_stats.h"
#include "engine/wordcorrect/ambiguity.h"
#include "engine/wordcorrect/word_context.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/lex_attach.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

constexpr UCOD kGuillemetOpen = 171, kGuillemetClose = 187;
// Ratings of a punctuation pair. wfix_pair_plausible only asks for a value above 0, so a half
// rating passes there just as a full one does.
constexpr int32_t kAccept = 255, kHalf = 128;
constexpr int32_t kLanguageFrench = 3;

uint16_t cls(DecisionContext* ctx, UCOD c) { return dec_char_class(ctx, c); }
bool letter(DecisionContext* ctx, UCOD c) { return (cls(ctx, c) & kCcLetter) != 0; }
bool digit(DecisionContext* ctx, UCOD c) { return (cls(ctx, c) & kCcDigit) != 0; }
bool alnum(DecisionContext* ctx, UCOD c) { return letter(ctx, c) || digit(ctx, c); }
bool vowel(DecisionContext* ctx, UCOD c) { return (cls(ctx, c) & kCcVowel) != 0; }

uint32_t evidence(const WordCell& c) { return c.mark_word & mark_word::kEvidence; }

// Case-class cost of the current cell against its next (or previous) cell.
int32_t class_cost(const WordBuffer* buf, int32_t a, int32_t b) {
  // The left cell must come first, because only its case_diffs enter the sum. A term is 0 when the
  // measured difference cancels the class difference: top classes 1 and 3 with case_diffs[1] of -2
  // give |3 - 1 - 2| = 0. Swapping the arguments would flip the sign of the class step but not of
  // the measured one.
  const WordCell& x = buf->cells[a];
  const WordCell& y = buf->cells[b];
  const int32_t tx = static_cast<int32_t>((x.class_word & class_word::kTopClass) >> class_word::kTopClassShift);
  const int32_t ty = static_cast<int32_t>((y.class_word & class_word::kTopClass) >> class_word::kTopClassShift);
  const int32_t bx = static_cast<int32_t>((x.class_word & class_word::kBottomClass) >> class_word::kBottomClassShift);
  const int32_t by = static_cast<int32_t>((y.class_word & class_word::kBottomClass) >> class_word::kBottomClassShift);
  return std::abs(ty - tx + x.case_diffs[1]) + std::abs(by - bx + x.case_diffs[3]);
}

// What a trial reading may disturb in a cell. The class word is not kept here, so after a restore
// the classes have to be computed again from the old text.
struct CellSave {
  UCOD text[kCellTextSize];
  int16_t geometry[4];
};

void save(const WordCell& c, CellSave* s) {
  std::memcpy(s->text, c.text, sizeof s->text);
  s->geometry[0] = c.top;
  s->geometry[1] = c.height;
  s->geometry[2] = c.bottom_gap;
  s->geometry[3] = c.run_extent;
}
void restore(WordCell& c, const CellSave& s) {
  std::memcpy(c.text, s.text, sizeof c.text);
  c.top = s.geometry[0];
  c.height = s.geometry[1];
  c.bottom_gap = s.geometry[2];
  c.run_extent = s.geometry[3];
}

// Puts o, the degree sign and O into the current cell in turn and measures how well each fits the
// neighbour on the chosen side. Returns 1 only when the degree sign is strictly cheapest. The
// cell's text is left as it was, so acting on the answer is up to the caller.
int32_t degree_vs_o(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t count, bool prev) {
  WordCell& c = wa_cur(buf);
  const int32_t p = buf->position;
  const int32_t other = prev ? p - 1 : p + 1;
  // Without a neighbour that has an element there is nothing to measure against, and the answer is
  // no.
  if (other < 0 || other >= buf->length || !wa_has_element(buf->cells[other])) return 0;
  if (!(amb_is(c, 'o') || amb_is(c, 'O') || amb_is(c, '0'))) return 0;
  CellSave s;
  save(c, &s);
  int32_t cost[3];
  const UCOD tries[3] = {'o', kDegree, 'O'};
  for (int32_t i = 0; i < 3; ++i) {
    c.text[0] = tries[i];
    c.text[1] = 0;
    case_cell_classes(ctx, buf, rec->group_count, 0);
    // The neighbour on the left goes first when looking back, the current cell first when looking
    // ahead, as class_cost needs the left cell as its first argument.
    cost[i] = prev ? class_cost(buf, other, p) : class_cost(buf, p, other);
  }
  restore(c, s);
  // The class word still belongs to the last trial, O, until it is computed again from the
  // restored text.
  case_cell_classes(ctx, buf, rec->group_count, 0);
  // A tie goes against the degree sign: costs of 2, 1, 3 for o, degree, O accept it, 1, 1, 3 do
  // not.
  if (!(cost[1] < cost[0] && cost[1] < cost[2])) return 0;
  // With a nonzero count the decision is also recorded as one more degree sign in the element's
  // sign tally, so repeating the call counts it again.
  if (count)
    if (uint8_t* e = el_get(c.element)) el_add_sign_count(ctx, e, kElAdd, kDegree, 1);
  return 1;
}

}  // namespace

// ---- cells and elements ----

void wfix_cells_from_elements(DecisionContext* ctx, WordBuffer* buf) {
  // Cells without an element keep the text they have. Longer element texts are cut so that the
  // last place in the cell can hold the terminator.
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
    if (!e) continue;
    ustr_copy_n(c.text, el_cur_text(ctx, e), kCellTextSize - 1);
    c.text[kCellTextSize - 1] = 0;
  }
}

// Returns 1 and the alternative's index when the element's sign tally favours one of the two marks
// and the element offers that mark at a close enough score. On 0 the index is left untouched,
// which lets callers preset it with a default.
int32_t wfix_comma_or_apostrophe_alt(DecisionContext* ctx, uint8_t* e, int32_t* index) {
  const int32_t commas = el_sign_count(ctx, e, ','), apostrophes = el_sign_count(ctx, e, '\'');
  if (commas == apostrophes) return 0;
  const UCOD t[2] = {static_cast<UCOD>(commas > apostrophes ? ',' : '\''), 0};
  // The position found counts from 1, with 0 for not found, hence the at - 1 below.
  const int32_t at = el_find_alt_text(ctx, e, t);
  // The mark must score less than the first alternative's score plus the parameter: with 10 and a
  // parameter of 5, a mark at 14 is taken and one at 15 refused.
  if (!at || el_alt_score(e, at - 1) >= el_alt_score(e, 0) + dec_param_b(ctx, 20)) return 0;
  if (index) *index = at - 1;
  return 1;
}

void wfix_cells_choose_alt(DecisionContext* ctx, WordBuffer* buf) {
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
    if (!e) continue;
    int32_t i = el_cur_alt(e);
    // The result can be ignored, since i keeps the element's current alternative unless the tally
    // picks another.
    if (ctx->state->field_mode) wfix_comma_or_apostrophe_alt(ctx, e, &i);
    c.reading_index = static_cast<int16_t>(i);
  }
}

void wfix_copy_choices(DecisionContext* ctx, WordBuffer* buf) {
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    const ElementChoices* r = wa_has_element(c) ? el_choices_at(ctx, c.element) : nullptr;
    // The cell gets its own copy, so later changes to the element's choices do not show in it
    // until this runs again. The guillemet test reads this copy through reading_index.
    if (r) c.choices = *r;
  }
}

// Compares the two vote tallies of the cell's chosen alternative: more B votes turn the whole text
// to upper case, more A votes to lower case, and equal votes leave it alone. reading_index must be
// set before the call. A text is only touched when all of it can change case.
void wfix_case_by_votes(DecisionContext* ctx, WordBuffer* buf) {
  WordCell& c = wa_cur(buf);
  uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
  if (!e || !c.text[0] || !case_all_twin_convertible(ctx, c.text)) return;
  const int32_t A = el_alt_vote_a(ctx, e, c.reading_index), B = el_alt_vote_b(ctx, e, c.reading_index);
  if (B > A) case_string_to_upper(ctx, c.text);
  if (B < A) case_string_to_lower(ctx, c.text);
}

// Counts the readings of a text in which each occurrence of the code can be read two ways: "1a1"
// with code '1' gives 2 * 2 = 4. A null or empty text gives 1. The result fits its type up to 30
// occurrences.
int32_t wfix_combination_count(const UCOD* s, UCOD code) {
  int32_t n = 1;
  for (; s && *s; ++s)
    if (*s == code) n *= 2;
  return n;
}

// ---- degree sign, apostrophe and comma ----

int32_t wfix_degree_vs_o_prev(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t count) {
  return degree_vs_o(ctx, rec, buf, count, true);
}

int32_t wfix_degree_vs_o_next(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t count) {
  return degree_vs_o(ctx, rec, buf, count, false);
}

// Tries the other mark as the last code of the current cell and keeps whichever fits the previous
// cell at the lower class cost. The first two cells of a word are not examined.
void wfix_apostrophe_vs_comma(DecisionContext* ctx, WordBuffer* buf) {
  const int32_t p = buf->position;
  if (p <= 1) return;
  WordCell& c = buf->cells[p];
  const int32_t n = ustr_len(c.text);
  if (n == 0 || (c.text[n - 1] != '\'' && c.text[n - 1] != ',') || !wa_has_element(buf->cells[p - 1])) return;
  const int32_t script = ctx->state->size_group_count;
  // The order matters: the run geometry is worked out from the tops and heights that the refresh
  // has just read from the character boxes.
  wa_word_refresh_geometry(ctx, buf);
  wfix_run_geometry(buf);
  wa_normalise_heights(buf);
  // The class functions work on the cell at buf->position, so the position is moved to the left
  // cell for its measured differences and classes, then back to the mark. Both cells must be done
  // before class_cost can compare them.
  auto classes = [&] {
    buf->position = static_cast<int16_t>(p - 1);
    case_measured_diffs_at(ctx, buf);
    case_cell_classes(ctx, buf, script, 0);
    buf->position = static_cast<int16_t>(p);
    case_cell_classes(ctx, buf, script, 0);
  };
  classes();
  const int32_t cost1 = class_cost(buf, p - 1, p);
  const UCOD first = c.text[n - 1];
  c.text[n - 1] = first == '\'' ? ',' : '\'';
  classes();
  const int32_t cost2 = class_cost(buf, p - 1, p);
  // Equal costs keep the mark as it was read. The classes are then computed again, as those in the
  // buffer belong to the rejected mark.
  if (cost1 <= cost2) {
    c.text[n - 1] = first;
    classes();
  }
  buf->position = static_cast<int16_t>(p);
}

// ---- context test ----

int32_t wfix_context_test(DecisionContext* ctx, WordBuffer* buf, int32_t ni, int32_t direction) {
  const WordCell& c = wa_cur(buf);
  const WordCell& n = buf->cells[ni];
  // A neighbour with the same element is just as uncertain as the cell itself, so it gives no
  // evidence.
  if (n.element == c.element) return 2;
  UCOD c0 = c.text[0];
  const UCOD kEmpty[1] = {0};
  const UCOD* s;
  const UCOD* look = kEmpty;
  const int32_t clen = ustr_len(c.text);
  // A single code is judged by the neighbour's text. A cell with several codes is judged by its
  // own text first, and the neighbour then only serves as the look-ahead.
  if (clen < 2) {
    s = n.text;
    if (direction && ni + 1 < buf->length) look = buf->cells[ni + 1].text;
  } else {
    s = c.text;
    if (direction) look = n.text;
    const int32_t inner = buf->inner_positions[direction ? 1 : 0];
    // An inner position names the code in question within a longer text. Looking ahead from the
    // last code, nothing of the cell's own text remains, so the neighbour takes over: for a
    // two-code text, inner position 1 moves on to the next cell.
    if (inner > 0 && inner < clen) {
      if (direction && inner == clen - 1) {
        s = n.text;
        look = ni + 1 < buf->length ? buf->cells[ni + 1].text : kEmpty;
      } else {
        c0 = c.text[inner];
      }
    }
  }
  const int32_t len = ustr_len(s);
  // A sign code set on the neighbour outranks the code scanned in its text: it is stored as the
  // deciding code and its own class gives the answer.
  auto by_sign = [&](int16_t* field) -> int32_t {
    *field = static_cast<int16_t>(n.sign_code);
    return letter(ctx, n.sign_code) ? 8 : 1;
  };
  if (direction == 0) {
    for (int32_t i = len - 1; i >= 0; --i) {
      const UCOD u = s[i];
      buf->decide_back = static_cast<int16_t>(u);
      // A repeat of the code in question is as doubtful as the code itself and is passed over.
      if (u == c0 && alnum(ctx, u)) continue;
      if (digit(ctx, u)) {
        if (n.sign_code == 0) {
          if (evidence(n) && c0 == '0') buf->suggested_copy = buf->suggested_code;
          return 1;
        }
        return by_sign(&buf->decide_back);
      }
      static const UCOD kNeutral[] = {'+', '-', '.', '/', ':', 'O', 'S', 'Z', 'g', 'l', 'o', 's', 'z', 0};
      // Signs found in numbers and letters that resemble digits favour neither side. With '0' in
      // question, a neighbour "o" yields 2 and the search goes on, "5" yields 1 and "n" yields 8.
      if (amb_holds(kNeutral, u)) continue;
      if (!letter(ctx, u)) return 4;
      if (n.sign_code == 0) {
        buf->decide_back = static_cast<int16_t>(u);
        return 8;
      }
      return by_sign(&buf->decide_back);
    }
    return 2;
  }
  for (int32_t i = 0; i < len; ++i) {
    const UCOD k = s[i];
    if (k == c0 && alnum(ctx, k)) continue;
    if (digit(ctx, k)) {
      if (n.sign_code == 0) {
        if (evidence(n) && c0 == '0') {
          buf->suggested_copy = buf->suggested_code;
          return 8;
        }
        buf->decide_forward = static_cast<int16_t>(k);
        return 1;
      }
      return by_sign(&buf->decide_forward);
    }
    // A hyphen gives no evidence, but it still counts as the preceding code for the one after it.
    if (k == '-') continue;
    const UCOD before = i == 0 ? c0 : s[i - 1];
    const bool last = i == len - 1;
    // A French elision: in "l'a" the apostrophe follows l or I, ends the scanned text, and the
    // next text begins with a vowel, so the stroke is suggested as l.
    const bool case_i = k == '\'' && (before == 'I' || before == 'l') && ctx->state->language_index == kLanguageFrench &&
                        last && look[0] && vowel(ctx, look[0]);
    // Any code that reached this point and is followed by a different vowel than the one before it
    // also speaks for a letter: scanning "ne" stops at n, because e follows.
    const bool case_ii = !last && s[i + 1] != before && vowel(ctx, s[i + 1]);
    if (case_i || case_ii) {
      const UCOD v = case_i ? look[0] : s[i + 1];
      buf->suggested_code = 'l';
      buf->decide_forward = static_cast<int16_t>(dec_fold(ctx, v));
      buf->decide_back = static_cast<int16_t>(case_i ? dec_fold(ctx, v) : v);
      return 8;
    }
    if (!letter(ctx, k)) return 4;
    // A neighbour already decided is believed at once. Otherwise the tests below first sort out o,
    // s, l and g, which are themselves easily confused.
    if (wa_cell_type(n) == cell_type::kDecided) {
      if (n.sign_code == 0) {
        buf->decide_forward = static_cast<int16_t>(k);
        return 8;
      }
      return by_sign(&buf->decide_forward);
    }
    const UCOD x = dec_fold(ctx, k);
    if (x == 'o') {
      if (ctx->state->language_number == 0 && k == 'o' && wa_cell_type(c) != cell_type::kKept) {
        buf->decide_forward = 'o';
        return 8;
      }
      buf->decide_forward = static_cast<int16_t>(k);
      return 4;
    }
    if (c0 == 'I' && buf->position > 0 && letter(ctx, buf->cells[buf->position - 1].text[0]) && x == 's') {
      buf->suggested_code = 'I';
      return 8;
    }
    if (x == 's' || k == 'l' || k == 'g') return 4;
    buf->decide_forward = static_cast<int16_t>(k);
    return 8;
  }
  return 2;
}

// Walks left until a cell gives a clear answer, and leaves that cell's index in prev_cell. The
// test reads the code in question from the current cell, so buf->position must be p. The caller
// never sees 2: reaching the start of the word without evidence gives 4.
int32_t wfix_context_left(DecisionContext* ctx, WordBuffer* buf, int32_t p) {
  for (int32_t q = p - 1; q >= 0; --q) {
    if (!wa_has_element(buf->cells[q])) {
      // In field mode a cell without an element is stepped over; elsewhere it ends the search
      // undecided.
      if (ctx->state->field_mode) continue;
      return 4;
    }
    const int32_t r = wfix_context_test(ctx, buf, q, 0);
    if (r == 1 || r == 8) {
      buf->prev_cell = static_cast<int16_t>(q);
      return r;
    }
    if (r == 4) return 4;
  }
  return 4;
}

// The counterpart to the right, with the same results, but it does not record which cell decided.
int32_t wfix_context_right(DecisionContext* ctx, WordBuffer* buf, int32_t p) {
  for (int32_t q = p + 1; q < buf->length; ++q) {
    if (!wa_has_element(buf->cells[q])) {
      if (ctx->state->field_mode) continue;
      return 4;
    }
    const int32_t r = wfix_context_test(ctx, buf, q, 1);
    if (r == 1 || r == 8) return r;
    if (r == 4) return 4;
  }
  return 4;
}

// ---- quote and guillemet pairs ----

int32_t wfix_punct_pair_plausible(DecisionContext* ctx, UCOD a, UCOD b) {
  // Rates two adjacent codes of which at least one is meant to be no letter or digit. "n," and
  // "(1" get the full rating, ",," half, and "1." gets 0.
  const UCOD bs[2] = {b, 0};
  if (a == '/' || b == '/' || (ng_is_opening(a) && letter(ctx, b)) || (digit(ctx, a) && cc_is_money_sign(bs)))
    return kAccept;
  // Quotes and digits in brackets are ordinary text: a quoted word "(''word'')", a manual
  // section "name(8)", a list number "(1)". A quote mark or a digit next to the bracket is
  // as plausible as a letter there, or a letter reading of its element would get the votes.
  const bool inner_a = a == '\'' || a == '"' || digit(ctx, a), inner_b = b == '\'' || b == '"' || digit(ctx, b);
  if ((inner_a && (b == ')' || b == ']' || b == '}')) || (inner_b && (a == '(' || a == '[' || a == '{')))
    return kAccept;
  switch (a) {
    case '\'': {
      const int32_t language = lex_slot_type(ctx, ctx->state->current_lexicon);
      // The attached lexicon's type decides whether an apostrophe before s, as in "name's", is
      // ordinary.
      if ((language == 1 || language == 6) && dec_lower(ctx, b) == 's') return kAccept;
      if (b == '\'') return kHalf;
      break;
    }
    case '(':
    case '[':
      if (letter(ctx, b)) return kAccept;
      break;
    case ',':
      if (b == ',') return kHalf;
      break;
    case '.':
      if (b == '.') return kHalf;
      break;
    default:
      if (letter(ctx, a)) {
        static const UCOD kAfter[] = {'"', '\'', ')', ',', '-', '.', '/', ']', '}', 0};
        if (amb_holds(kAfter, b)) return kAccept;
      }
      break;
  }
  // This is reached only when no case above has answered, so a doubled comma keeps its half rating
  // while a comma beside another code gets the full one.
  return a == ',' || b == ',' ? kAccept : 0;
}

// Returns the number of adjacent pairs when all of them pass, and 0 as soon as one fails or when
// there are fewer than two codes. The two early exits return 1 without looking at the pairs.
int32_t wfix_pair_plausible(DecisionContext* ctx, WordBuffer* buf, const UCOD* s, int32_t n) {
  if (n == 2 && !alnum(ctx, s[1])) return 1;
  const WordCell& c = wa_cur(buf);
  if (buf->position == buf->length - 1 && ustr_len(c.text) == 2 && ctx->state->cyrillic_lexicon && n >= 3 &&
      !alnum(ctx, s[1]) && !alnum(ctx, s[2]))
    return 1;
  int32_t passed = 0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const UCOD a = s[i], b = s[i + 1];
    bool ok;
    if ((!alnum(ctx, a) || !alnum(ctx, b)) && wfix_punct_pair_plausible(ctx, a, b) > 0) {
      ok = true;
    } else if (letter(ctx, a) && letter(ctx, b)) {
      int32_t miss = 0;
      if (a == 1 || b == 1) {
        ng_pair_lookup(ctx, a == 1 ? 'I' : a, b == 1 ? 'I' : b, &miss);
        if (miss) {
          miss = 0;
          ng_pair_lookup(ctx, a == 1 ? 'l' : a, b == 1 ? 'l' : b, &miss);
        }
      } else {
        ng_pair_lookup(ctx, a, b, &miss);
      }
      ok = miss == 0;
    } else if (digit(ctx, a) && digit(ctx, b)) {
      ok = true;
    } else {
      const UCOD bs[2] = {b, 0};
      // These pairs count only from the third pair on, so they can help only a string of at least
      // four codes.
      ok = i >= 2 && ((digit(ctx, a) && cc_is_money_sign(bs)) || ((cls(ctx, a) & kCcPunct) && (cls(ctx, b) & kCcPunct)));
    }
    if (!ok) return 0;
    ++passed;
  }
  return passed;
}

// Builds a short string from the last code of the previous cell, the chosen reading of the current
// one and the first code of the next, and asks whether its pairs are plausible. reading_index and
// the copied choices of these cells must be filled beforehand. Neighbours without an element or
// text add nothing.
int32_t wfix_guillemet_pair_passes(DecisionContext* ctx, WordBuffer* buf) {
  if (!(ctx->state->options & kDecOptPairTable) || buf->length <= 1) return 0;
  const int32_t p = buf->position;
  WordCell& c = buf->cells[p];
  if (!wa_has_element(c) || !el_get(c.element)) return 0;
  auto chosen = [](const WordCell& x) -> const UCOD* {
    // A reading index outside the alternatives falls back to the first reading.
    const int32_t i = x.reading_index >= 0 && x.reading_index < kElAlts ? x.reading_index : 0;
    return x.choices.readings[i].text;
  };
  // Room for one code before, a full reading, one code after and the terminator. The limit in the
  // copy loop below keeps the last two places free.
  UCOD s[kElReadingCodes + 3] = {};
  int32_t n = 0;
  if (p > 0 && wa_has_element(buf->cells[p - 1])) {
    const UCOD* t = chosen(buf->cells[p - 1]);
    const int32_t len = ustr_len(t);
    if (len) s[n++] = t[len - 1];
  }
  const int32_t start = n;
  for (const UCOD* t = chosen(c); *t && n < kElReadingCodes + 1; ++t) s[n++] = *t;
  // A doubled angle bracket is judged as the single guillemet it stands for: between n and e, "<<"
  // leaves three codes and two pairs instead of four codes and three pairs.
  if (n - start == 2 && s[start] == '<' && s[start + 1] == '<') {
    s[start] = kGuillemetOpen;
    n = start + 1;
  } else if (n - start == 2 && s[start] == '>' && s[start + 1] == '>') {
    s[start] = kGuillemetClose;
    n = start + 1;
  }
  if (p + 1 < buf->length && wa_has_element(buf->cells[p + 1])) {
    const UCOD* t = chosen(buf->cells[p + 1]);
    if (t[0]) s[n++] = t[0];
  }
  s[n] = 0;
  return n >= 2 && wfix_pair_plausible(ctx, buf, s, n) ? 1 : 0;
}

void wfix_guillemet_pair_vote(DecisionContext* ctx, WordBuffer* buf) {
  if (!wfix_guillemet_pair_passes(ctx, buf)) return;
  // The element is known to exist, as the test above fails without one. The vote is stored with
  // the element, not with the cell, and each call adds another.
  el_upd_cur_pair_votes(ctx, el_get(wa_cur(buf).element), kElAdd, 1);
}
