// Word correction rules. After a word's cells carry their readings, one fixed sequence of
// rules looks for confusions the classifier makes between look-alike shapes in a fixed
// context and rewrites the cells: brackets and degree-slash first, then the script and
// code-lexicon rules, the stroke rules (I, l, 1), short words ('II', 'n°', quotes),
// whole-word patterns of English ('lt' -> 'It', '8ut' -> 'But', 'wa8' -> 'was'), units,
// models, years, addresses, and last the pairs of signs ('' -> ", ,, -> ", >> -> », o/o
// -> %). Most rules end the sequence when they fire.
//
// Pattern tests read a working copy of the word text (WordBuffer::rule_text); a rule that
// fires rewrites the copy and copies its first n codes back into the cells, a cell of
// type 11 keeping its codes. Rules that join or remove codes work on the concatenated cell
// texts directly and remember which cell and place each code came from. A rule produces a
// code only when the run's character set allows it, except the few that write what they
// found in the element's alternatives.
#include "engine/wordcorrect/word_rules.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "engine/decision/lex_attach.h"
#include "engine/records/result_records.h"
#include "engine/decision/dec_page.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/lex_search.h"
#include "engine/wordcorrect/script_rules.h"
#include "engine/wordcorrect/stroke_rules.h"

namespace {

constexpr UCOD kStrokeCode = 1, kG9Code = 2, kSubstitute = 31, kQuote = 34, kDegree = 176, kLeftGuillemet = 171,
               kRightGuillemet = 187;
constexpr int32_t kEng = 1, kFrn = 3, kBrt = 6, kDut = 10, kGrk = 17;
// The text arrays hold one place more than this for the ending zero. A word whose cells hold more
// codes than this is not searched at all: concat_cells gives -1, which is below the shortest
// pattern length.
constexpr int32_t kCellConcatMax = 249;
// The signs the pair loop looks for, before filtering by the character set.
constexpr UCOD kSignSet[] = {'-', '\'', '<', '>', kDegree, '(', ')', ',', '?', '.', 'o', '9', 'I', '0', 0};
// The signs whose pairs are marks only (quotes, guillemets, '?').
constexpr UCOD kMarkSet[] = {'\'', '<', '>', '(', ')', ',', '?', '.', 0};

int32_t language(const DecisionContext* ctx) { return ctx->state->language_index; }
// Both kEng and kBrt count as English here. A rule that compares with kEng alone, such as the one
// for '0//', leaves kBrt out.
bool english(const DecisionContext* ctx) { return language(ctx) == kEng || language(ctx) == kBrt; }
bool allowed(const DecisionContext* ctx, UCOD c) { return dec_allowed(ctx, c) != 0; }
uint16_t cls(const DecisionContext* ctx, UCOD c) { return dec_char_class(ctx, c); }
bool is_letter(const DecisionContext* ctx, UCOD c) { return (cls(ctx, c) & kCcLetter) != 0; }
bool is_digit(const DecisionContext* ctx, UCOD c) { return (cls(ctx, c) & kCcDigit) != 0; }
bool is_lower(const DecisionContext* ctx, UCOD c) { return (cls(ctx, c) & kCcLower) != 0; }
bool is_upper(const DecisionContext* ctx, UCOD c) { return (cls(ctx, c) & kCcUpper) != 0; }
UCOD lower(const DecisionContext* ctx, UCOD c) { return dec_lower(ctx, c); }
bool any_of(UCOD c, std::initializer_list<UCOD> set) {
  for (UCOD x : set)
    if (c == x) return true;
  return false;
}
bool one_code(const UCOD* t, UCOD c) { return t[0] == c && t[1] == 0; }

// 1 when some loaded lexicon slot holds a language other than l.
bool slot_other_than(DecisionContext* ctx, int32_t l) {
  for (int32_t i = 0; i < ctx->state->lexicon_count; ++i) {
    const int32_t t = lex_slot_type(ctx, i);
    // A slot type below zero is passed over, so it does not count as another language.
    if (t >= 0 && t != l) return true;
  }
  return false;
}

// The first alternative (from the front) whose text holds c: its index, or -1.
int32_t alt_with_code(DecisionContext* ctx, const uint8_t* e, UCOD c) {
  // A code anywhere in the alternative's text counts, so an alternative 'rl' is a hit for 'l'.
  // own_reading asks for the whole text instead. The index found here is mostly used to compare
  // scores, so the two are not interchangeable for alternatives of several codes.
  for (int32_t i = 0; i < el_alt_count(e); ++i) {
    const UCOD* t = el_alt_text(ctx, e, i);
    for (; t && *t; ++t)
      if (*t == c) return i;
  }
  return -1;
}

uint8_t* element_of(const WordCell& c) { return wa_has_element(c) ? el_get(c.element) : nullptr; }

uint32_t slash_field(const WordCell& c) { return (c.mark_word & mark_word::kSlashClass) >> mark_word::kSlashClassShift; }
void set_slash_field(WordCell& c, uint32_t v) {
  // The value is shifted in without a mask, so it must fit the field; a wider one would set bits
  // of mark_word that belong to other marks.
  c.mark_word = (c.mark_word & ~mark_word::kSlashClass) | (v << mark_word::kSlashClassShift);
}
bool slash_kind(const uint8_t* e) {
  const int32_t k = el_kind(e);
  return k != 131 && k != 6 && k != 5 && k != 33;
}

// The code at place k of the concatenated cell texts, with its cell and place.
struct Place {
  int16_t cell;
  int16_t at;
};

// Joins the codes of the first count cells into one text and notes for each code where it came
// from, so that a pattern may run across cell borders. Cells 'o', '/' and 'o' give 'o/o' with the
// places (0,0), (1,0) and (2,0). When the text would pass the limit the result is -1 and the text
// has no ending zero, so the caller must test the result first.
int32_t concat_cells(WordBuffer* buf, int32_t count, UCOD* text, Place* where) {
  int32_t n = 0;
  for (int32_t p = 0; p < count && p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    // A cell without an element adds nothing, so the codes on its two sides become neighbours in
    // the joined text.
    if (!wa_has_element(c)) continue;
    for (int32_t k = 0; c.text[k] && k < kCellTextSize; ++k) {
      if (n >= kCellConcatMax) return -1;
      text[n] = c.text[k];
      where[n] = {static_cast<int16_t>(p), static_cast<int16_t>(k)};
      ++n;
    }
  }
  text[n] = 0;
  return n;
}

// Sets code k of cell p; code 0 removes it (a cell left empty becomes type 9).
void cell_set_code(WordCell& c, int32_t k, UCOD code) {
  if (code) {
    c.text[k] = code;
    return;
  }
  // Moves the rest of the text, ending zero included, one place to the left: removing place 1 of
  // 'o/o' leaves 'oo'. Places after k noted earlier for this cell are wrong from then on, which is
  // why callers remove from the back.
  for (int32_t j = k; c.text[j] && j < kCellTextSize - 1; ++j) c.text[j] = c.text[j + 1];
  if (!c.text[0]) wa_set_cell_type(c, cell_type::kRemoved);
}

// Finds the first place where the pattern stands in the joined text and changes that one alone.
// The replacement needs an entry for each pattern code, and a 0 entry removes its code. With a
// check list, a code changes only if its own element has an alternative with the matching check
// code. The result is the number of codes changed, 0 for no match.
int32_t replace_in_cells(DecisionContext* ctx, WordBuffer* buf, int32_t count, const UCOD* pattern,
                         const UCOD* replacement, const UCOD* check) {
  UCOD text[kCellConcatMax + 1];
  Place where[kCellConcatMax];
  const int32_t n = concat_cells(buf, count, text, where);
  // A pattern has two or three codes. The third entry is read in either case, so a pattern of two
  // must carry its ending zero.
  const int32_t m = pattern[2] ? 3 : 2;
  if (n < m) return 0;
  int32_t at = -1;
  for (int32_t i = 0; i + m <= n && at < 0; ++i) {
    bool same = true;
    for (int32_t j = 0; j < m; ++j) same = same && text[i + j] == pattern[j];
    if (same) at = i;
  }
  if (at < 0) return 0;
  int32_t changed = 0;
  // Goes from the last code to the first, because a removal shifts what follows it in the same
  // cell. With 'o/o' in one cell and the replacement '%', 0, 0 the text goes 'o/o', 'o/', 'o',
  // '%'; from the front, the noted places would point at the wrong codes.
  for (int32_t j = m - 1; j >= 0; --j) {
    WordCell& c = buf->cells[where[at + j].cell];
    if (check) {
      const uint8_t* e = element_of(c);
      // Each place is tested by itself, so one code of a pattern can change while another stays.
      if (!check[j] || !e || !el_find_alt_with_code(ctx, e, check[j])) continue;
    }
    cell_set_code(c, where[at + j].at, replacement[j]);
    ++changed;
  }
  return changed;
}

}  // namespace

// Copies code for code and changes no cell's length, so s must line up with the cell texts. It
// starts at the front of the word: a rule that changes place h must pass at least h + 1 as n,
// counting the signs before it.
void wfix_write_back_codes(WordCell* cells, int32_t count, const UCOD* s, int32_t n) {
  int32_t k = 0;
  for (int32_t p = 0; p < count && k < n && s[k]; ++p) {
    WordCell& c = cells[p];
    if (!wa_has_element(c)) continue;
    const bool fixed = wa_cell_type(c) == cell_type::kFixed;
    // A fixed cell still uses up its places in s though it is not written, which keeps the cells
    // after it in step.
    for (int32_t j = 0; c.text[j] && j < kCellTextSize && k < n && s[k]; ++j, ++k)
      if (!fixed) c.text[j] = s[k];
  }
}

int32_t wfix_replace_in_cells(WordBuffer* buf, int32_t count, const UCOD* pattern, const UCOD* replacement) {
  // Passing no context is possible because replace_in_cells uses it only when there is a check
  // list.
  return replace_in_cells(nullptr, buf, count, pattern, replacement, nullptr);
}

int32_t wfix_replace_in_cells_checked(DecisionContext* ctx, WordBuffer* buf, int32_t count, const UCOD* pattern,
                                      const UCOD* replacement, const UCOD* check) {
  // With a code lexicon loaded nothing is changed and the result is 0, whatever the elements
  // offer.
  if (wfix_code_lexicon_loaded(ctx)) return 0;
  return replace_in_cells(ctx, buf, count, pattern, replacement, check);
}

// Filters in place; k never runs ahead of i, so no code is overwritten before it has been read.
// The order of the codes that stay is kept.
void wfix_keep_allowed_codes(DecisionContext* ctx, UCOD* s) {
  int32_t k = 0;
  for (int32_t i = 0; s[i]; ++i)
    if (allowed(ctx, s[i])) s[k++] = s[i];
  s[k] = 0;
}

namespace {

// The element's first reading is a lone slash, scored no worse than reading `own`.
bool slash_first(DecisionContext* ctx, const uint8_t* e, int32_t own) {
  // A lower score is the better one here and in the other comparisons of alternatives, so a tie
  // goes to the slash.
  const UCOD* first = el_alt_text(ctx, e, 0);
  return first && first[0] == '/' && !first[1] && el_alt_score(e, 0) <= el_alt_score(e, own);
}

}  // namespace

// Two cases turn a code into a slash: a one-code cell between capitals, and a capital between two
// small letters. Both need the cell's present text among its element's alternatives, because the
// slash is judged against that score. The cells change but the word text does not, so the caller
// has to rebuild it, as run() does a few rules later.
int32_t wfix_capital_slash(DecisionContext* ctx, WordBuffer* buf) {
  const int32_t margin = ctx->state->param_block_b[20];
  int32_t changed = 0;
  UCOD prev = 0;  // the last code of the cell before
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    const uint8_t* e = element_of(c);
    const int32_t n = ustr_len(c.text);
    // When no alternative equals the cell's text, own stays -1 and the loop over the codes does
    // not start.
    int32_t own = -1;
    for (int32_t i = 0; e && i < el_alt_count(e) && own < 0; ++i)
      if (!ustr_differ(el_alt_text(ctx, e, i), c.text)) own = i;
    for (int32_t k = 0; own >= 0 && k < n; ++k) {
      const UCOD before = k > 0 ? c.text[k - 1] : prev;
      // The neighbours may lie in the cells beside this one. At the word's edge the code is 0,
      // which is meant to match no letter class.
      const UCOD after = k + 1 < n ? c.text[k + 1] : p + 1 < buf->length ? buf->cells[p + 1].text[0] : 0;
      // Between capitals ("GNU/Linux", "TCP/IP") a stroke or capital read where the glyph's
      // own best reading is a slash, scored no worse, is that slash: no letter stands there.
      if (n == 1 && is_upper(ctx, before) && is_upper(ctx, after) &&
          (is_upper(ctx, c.text[0]) || any_of(c.text[0], {'l', '|', '1'})) && slash_first(ctx, e, own)) {
        c.text[0] = '/';
        // Marking the cell as kept has an effect soon after: wfix_degree_slash passes over kept
        // cells.
        wa_set_cell_type(c, cell_type::kKept);
        changed = 1;
        continue;
      }
      // A capital I is a stroke, whose reading the stroke passes decide.
      if (!is_upper(ctx, c.text[k]) || c.text[k] == 'I' || !is_lower(ctx, before) || !is_lower(ctx, after)) continue;
      // The alternative must equal the whole cell text with just this one code changed, so for a
      // cell 'aVb' it has to be exactly 'a/b'. The slash may score worse than the present reading,
      // but by less than the margin: with a margin of 10 and a reading at 40, a slash at 49 is
      // taken and one at 50 is not.
      UCOD slashed[kCellTextSize];
      ustr_copy(slashed, c.text);
      slashed[k] = '/';
      for (int32_t i = 0; i < el_alt_count(e); ++i)
        if (!ustr_differ(el_alt_text(ctx, e, i), slashed) && el_alt_score(e, i) < el_alt_score(e, own) + margin) {
          c.text[k] = '/';
          wa_set_cell_type(c, cell_type::kKept);
          changed = 1;
          break;
        }
    }
    // Taken after the cell was handled, so the next cell sees a slash put in here and not the
    // letter it replaced.
    prev = n > 0 ? c.text[n - 1] : 0;
  }
  return changed;
}

namespace {

// The reading of element e that holds exactly `text`: its index, or -1.
int32_t own_reading(DecisionContext* ctx, const uint8_t* e, const UCOD* text) {
  for (int32_t i = 0; e && i < el_alt_count(e); ++i)
    if (!ustr_differ(el_alt_text(ctx, e, i), text)) return i;
  return -1;
}

// The guillemet the glyph of cell c is a half of: the cell shows one letter, and the
// element's best-scored reading is a lone bracket or angle of one side, ahead of that letter
// by margin or more. 0 when it is no half.
UCOD guillemet_half(DecisionContext* ctx, const WordCell& c, int32_t margin) {
  const uint8_t* e = element_of(c);
  if (!e || !c.text[0] || c.text[1] || !is_letter(ctx, c.text[0])) return 0;
  const int32_t own = own_reading(ctx, e, c.text);
  if (own < 0) return 0;
  // On equal scores the earlier alternative stays the best.
  int32_t best = 0;
  for (int32_t i = 1; i < el_alt_count(e); ++i)
    if (el_alt_score(e, i) < el_alt_score(e, best)) best = i;
  const UCOD* t = el_alt_text(ctx, e, best);
  // The bracket has to lead clearly: with a margin of 10 and a bracket at 20, the letter must
  // score 30 or more.
  if (!t || !t[0] || t[1] || el_alt_score(e, best) + margin > el_alt_score(e, own)) return 0;
  if (any_of(t[0], {'(', '<'})) return kLeftGuillemet;
  if (any_of(t[0], {')', '>'})) return kRightGuillemet;
  return 0;
}

}  // namespace

// One guillemet may have been cut into two cells, each read as a letter. When both cells are
// halves of the same side, the first takes the guillemet and the second is emptied. Both halves
// are judged before either is changed.
int32_t wfix_split_guillemet(DecisionContext* ctx, WordBuffer* buf) {
  const int32_t margin = ctx->state->param_block_b[20];
  int32_t changed = 0;
  for (int32_t p = 0; p + 1 < buf->length; ++p) {
    WordCell &a = buf->cells[p], &b = buf->cells[p + 1];
    const UCOD g = guillemet_half(ctx, a, margin);
    if (!g || guillemet_half(ctx, b, margin) != g || !allowed(ctx, g)) continue;
    // The pair stands alone: no letter touches it on either side.
    const WordCell* before = p > 0 ? &buf->cells[p - 1] : nullptr;
    const WordCell* after = p + 2 < buf->length ? &buf->cells[p + 2] : nullptr;
    const auto letter_at = [&](const WordCell* c, bool last) {
      const int32_t n = c ? ustr_len(c->text) : 0;
      return n > 0 && is_letter(ctx, c->text[last ? n - 1 : 0]);
    };
    // Inside a word the letters are more likely real, so a letter touching the pair blocks the
    // change; digits, signs and empty cells do not.
    if (letter_at(before, true) || letter_at(after, false)) continue;
    a.text[0] = g;
    wa_set_cell_type(a, cell_type::kKept);
    // A half holds exactly one code, so this empties the cell and gives it the removed type.
    cell_set_code(b, 0, 0);
    changed = 1;
    // Steps over the emptied cell, which cannot begin another pair.
    ++p;
  }
  if (changed) wa_word_text(ctx, buf);
  return changed;
}

namespace {

// Gives every cell for which pick(p) names a code that one code and keeps the cell; 1 when
// one changed (the word's text rebuilt).
template <typename Pick>
int32_t keep_picked_codes(DecisionContext* ctx, WordBuffer* buf, Pick pick) {
  int32_t changed = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    // The cells are asked from left to right and changed at once, so pick sees the new codes of
    // the cells to the left and the old ones to the right.
    const UCOD code = pick(p);
    if (!code) continue;
    WordCell& c = buf->cells[p];
    c.text[0] = code;
    c.text[1] = 0;
    wa_set_cell_type(c, cell_type::kKept);
    changed = 1;
  }
  if (changed) wa_word_text(ctx, buf);
  return changed;
}

}  // namespace

// A narrow round 'o' or 'O' that touches no letter becomes a zero: 'o.o' turns into '0.0' and '1o'
// into '10' when the boxes are narrow enough. In '1oo' each round letter has the other beside it,
// so both stay. A word of one cell is left alone, as it has no neighbour to judge by.
int32_t wfix_zero_among_signs(DecisionContext* ctx, WordBuffer* buf) {
  if (!allowed(ctx, '0') || buf->length < 2) return 0;
  return keep_picked_codes(ctx, buf, [&](int32_t p) -> UCOD {
    const WordCell& c = buf->cells[p];
    if (!element_of(c) || !(one_code(c.text, 'o') || one_code(c.text, 'O')) || wa_cell_type(c) == cell_type::kFixed ||
        !wfix_narrow_round(c.box[2] - c.box[0], c.box[3] - c.box[1]))
      return 0;
    const UCOD* before = p > 0 ? buf->cells[p - 1].text : nullptr;
    const UCOD* after = p + 1 < buf->length ? buf->cells[p + 1].text : nullptr;
    const int32_t nb = before ? ustr_len(before) : 0;
    if ((nb > 0 && is_letter(ctx, before[nb - 1])) || (after && after[0] && is_letter(ctx, after[0]))) return 0;
    return '0';
  });
}

int32_t wfix_wide_stroke(DecisionContext* ctx, WordBuffer* buf) {
  return keep_picked_codes(ctx, buf, [&](int32_t p) -> UCOD {
    const WordCell& c = buf->cells[p];
    const uint8_t* e = element_of(c);
    if (!e || !c.text[0] || c.text[1] || !any_of(c.text[0], {'l', 'I', '1'}) || wa_cell_type(c) == cell_type::kFixed ||
        el_alt_count(e) < 2)
      return 0;
    const UCOD* first = el_alt_text(ctx, e, 0);
    if (!first || first[1] || !any_of(first[0], {'/', 't'}) || !allowed(ctx, first[0])) return 0;
    // The present code must sit behind the first alternative and score strictly worse, and its
    // observation count must be 0; one observation is enough to keep the stroke.
    const int32_t own = alt_with_code(ctx, e, c.text[0]);
    const int32_t width = c.box[2] - c.box[0], height = c.box[3] - c.box[1];
    // The width must be at least a quarter of the height: at a height of 40, a box 10 wide passes
    // and one 9 wide does not. The height test also keeps out empty boxes, where 4 * width >=
    // height could hold at 0.
    return own > 0 && el_alt_score(e, 0) < el_alt_score(e, own) && el_alt_obs_count(e, own) == 0 && height > 0 &&
                   4 * width >= height
               ? first[0]
               : 0;
  });
}

namespace {

// A mark of box [top, bottom] lies on or under the base line base of letters up to tall
// high: its middle no higher than an eighth of tall above the line.
bool on_base_line(int32_t top, int32_t bottom, int32_t base, int32_t tall) {
  // Coordinates grow downwards. The test is (top + bottom) / 2 >= base - tall / 8 multiplied by
  // 16, which avoids rounding. With base 100 and tall 40, top and bottom must add up to 190 or
  // more, a middle at 95 or lower on the page.
  return 8 * (top + bottom) >= 16 * base - 2 * tall;
}

// The box of the first (last: the last) character of record r; false when it has none.
bool edge_char_box(DecisionContext* ctx, const PageWordRecord* r, bool last, int16_t* box) {
  // The items are visited in order: for the last character each one overwrites ch, for the first
  // one only the first is taken. A record without characters leaves ch at -1 and the result is
  // false.
  int16_t ch = -1;
  wa_record_items(ctx, r, [&](uint16_t w) {
    if (wa_is_char(w) && (last || ch < 0)) ch = static_cast<int16_t>(w);
  });
  return ch >= 0 && res_char_box(wa_engine(ctx), ch, box) >= 0;
}

}  // namespace

int32_t wfix_lone_dash(DecisionContext* ctx, WordBuffer* buf, const PageWordRecord* rec) {
  // The records before and after are read as rec - 1 and rec + 1, so rec must stand in an array of
  // records, and the two flags must be tested before those reads.
  if (!rec || buf->length != 1 || (rec->flags_a & (word_a::kNoLeft | word_a::kNoRight)) || !allowed(ctx, '-'))
    return 0;
  WordCell& c = buf->cells[0];
  int16_t before[4] = {}, after[4] = {};
  if (!element_of(c) || !one_code(c.text, '_') || wa_cell_type(c) == cell_type::kFixed ||
      !edge_char_box(ctx, rec - 1, true, before) || !edge_char_box(ctx, rec + 1, false, after))
    return 0;
  // The smaller bottom is the higher one on the page. With bottoms at 100 and 108 the base is 100,
  // so a letter that reaches below the line does not pull the base down.
  const int32_t base = std::min(before[3], after[3]);
  const int32_t tall = std::max(before[3] - before[1], after[3] - after[1]);
  // A mark low enough to be an underscore stays one; a mark above that limit becomes the dash.
  if (tall <= 0 || on_base_line(c.box[1], c.box[3], base, tall)) return 0;
  c.text[0] = '-';
  wa_set_cell_type(c, cell_type::kKept);
  wa_word_text(ctx, buf);
  return 1;
}

// The opposite of wfix_lone_dash, inside a word: a hyphen that lies as low as an underscore
// becomes one. It must stand between two letters or digits, whose boxes give the base line and the
// height.
int32_t wfix_low_hyphen(DecisionContext* ctx, WordBuffer* buf) {
  if (!allowed(ctx, '_')) return 0;
  return keep_picked_codes(ctx, buf, [&](int32_t p) -> UCOD {
    if (p == 0 || p + 1 >= buf->length) return 0;
    const WordCell &a = buf->cells[p - 1], &c = buf->cells[p], &b = buf->cells[p + 1];
    const int32_t na = ustr_len(a.text);
    if (!element_of(c) || !one_code(c.text, '-') || wa_cell_type(c) == cell_type::kFixed || na == 0 || !b.text[0] ||
        wfix_not_alnum(ctx, a.text[na - 1]) || wfix_not_alnum(ctx, b.text[0]))
      return 0;
    const int32_t base = std::min(a.box[3], b.box[3]);
    const int32_t tall = std::max(a.box[3] - a.box[1], b.box[3] - b.box[1]);
    return tall > 0 && on_base_line(c.box[1], c.box[3], base, tall) ? '_' : 0;
  });
}

// Repairs the middle sign of a percent sign read in parts: a degree sign at the end of a cell,
// then a code that should be a slash, then a round code. '°', 'I', 'o' becomes '°/o', which
// sign_pairs can join into '%'. Cells already kept are not touched.
void wfix_degree_slash(DecisionContext* ctx, WordBuffer* buf) {
  for (int32_t p = 0; p + 1 < buf->length; ++p) {
    const UCOD* t = buf->cells[p].text;
    int32_t first = -1;
    for (int32_t k = 0; t[k] && first < 0; ++k)
      if (t[k] == kDegree) first = k;
    if (first < 0 || t[first + 1] != 0) continue;
    WordCell& next = buf->cells[p + 1];
    if (next.text[0] == '/' || wa_cell_type(next) == cell_type::kKept) continue;
    const WordCell* owner = &next;
    // The round code is the second code of the next cell or, when that cell has no second code,
    // the first code of the cell after it. The element asked for a slash is that of the cell in
    // which the round code was found.
    UCOD code = next.text[0] ? next.text[1] : 0;
    if (!code) {
      if (p + 2 >= buf->length) continue;
      owner = &buf->cells[p + 2];
      code = owner->text[0];
    }
    if (!any_of(code, {'0', 'O', 'o', kDegree})) continue;
    const uint8_t* e = element_of(*owner);
    if (!e) continue;
    for (int32_t i = 0; i < el_alt_count(e); ++i) {
      const UCOD* a = el_alt_text(ctx, e, i);
      if (a && a[0] == '/') {
        if (next.text[0]) next.text[0] = '/';
        break;
      }
    }
  }
}

namespace {

bool only_signs(DecisionContext* ctx, const UCOD* t, int32_t from, int32_t to) {
  // An empty range counts as signs only, so a bracket at the very edge of the word passes.
  for (int32_t k = from; k < to; ++k)
    if (!wfix_not_alnum(ctx, t[k])) return false;
  return true;
}

// The cell holding code c (searched from the last cell when backwards), or -1.
int32_t cell_holding(const WordBuffer* buf, UCOD c, bool backwards) {
  for (int32_t i = 0; i < buf->length; ++i) {
    const int32_t p = backwards ? buf->length - 1 - i : i;
    for (const UCOD* t = buf->cells[p].text; *t; ++t)
      if (*t == c) return p;
  }
  return -1;
}

// A counted bracket: an opening code among the first three places with only signs before
// it, a closing code among the last three with only signs after it, held by some cell.
// The cell that holds it, or -1.
int32_t counted(DecisionContext* ctx, const WordBuffer* buf, UCOD c, bool closing) {
  // Reads the word text and not the cells, so the text must be up to date when brackets are
  // counted. In 'f(x' the bracket is among the first three places but a letter stands before it,
  // so it is not counted.
  const UCOD* t = buf->word_text;
  const int32_t n = ustr_len(t);
  for (int32_t i = 0; i < 3 && i < n; ++i) {
    const int32_t k = closing ? n - 1 - i : i;
    if (t[k] != c) continue;
    if (closing ? only_signs(ctx, t, k + 1, n) : only_signs(ctx, t, 0, k)) return cell_holding(buf, c, closing);
  }
  return -1;
}

// In cell p the first code f becomes g when its element offers g about as well as f.
bool swap_bracket(DecisionContext* ctx, WordBuffer* buf, UCOD f, UCOD g, int32_t p) {
  if (p < 0) return false;
  WordCell& c = buf->cells[p];
  const uint8_t* e = element_of(c);
  if (!e) return false;
  const int32_t ig = alt_with_code(ctx, e, g), jf = alt_with_code(ctx, e, f);
  if (ig < 0 || jf < 0) return false;
  // The new bracket wins when it scores better, or when it is worse by less than 48, or less than
  // 96 if the present bracket's delta is above 128. With the present one at 100, a rival at 140 is
  // taken in either case and one at 160 only with the large delta.
  const int32_t a = el_alt_score(e, ig), b = el_alt_score(e, jf), d = el_alt_delta(e, jf);
  if (!(a < b || std::abs(a - b) < (d > 128 ? 96 : 48))) return false;
  for (UCOD* x = c.text; *x; ++x)
    if (*x == f) {
      *x = g;
      break;
    }
  wa_word_text(ctx, buf);
  return true;
}

void set_bracket_flags(PageWordRecord* rec, uint32_t set, uint32_t clear) {
  rec->flags_c = (rec->flags_c & ~clear) | set;
}

}  // namespace

// First tries to make the word balance: for a ')' without '(' it looks for a '{' that may be a
// '(', and the other way round. If that fails it records in flags_c which side is open. The result
// is 1 only when a code changed, not when flags were set.
int32_t wfix_bracket_balance(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  if (!rec) return 0;
  using namespace word_c;
  const bool open = counted(ctx, buf, '(', false) >= 0, close = counted(ctx, buf, ')', true) >= 0;
  if (close && !open) {
    if (swap_bracket(ctx, buf, '{', '(', counted(ctx, buf, '{', false))) return 1;
    set_bracket_flags(rec, kCloseUnmatched | kParenthesis, kOpenUnmatched | kBracket100);
  } else if (open && !close) {
    if (swap_bracket(ctx, buf, '}', ')', counted(ctx, buf, '}', true))) return 1;
    set_bracket_flags(rec, kOpenUnmatched | kParenthesis, kCloseUnmatched | kBracket100);
  } else {
    // Reached when both parentheses are counted or neither is. If the braces balance as well, the
    // flags keep their former values.
    const bool brace_open = counted(ctx, buf, '{', false) >= 0, brace_close = counted(ctx, buf, '}', true) >= 0;
    if (brace_close && !brace_open) set_bracket_flags(rec, kCloseUnmatched | kBracket100, kOpenUnmatched | kParenthesis);
    else if (brace_open && !brace_close) set_bracket_flags(rec, kOpenUnmatched | kBracket100, kCloseUnmatched | kParenthesis);
  }
  return 0;
}

int32_t wfix_bar_brackets(DecisionContext* ctx, WordBuffer* buf) {
  // Which bracket a bar cell's element offers at least as well as the bar: '[', ']' or 0.
  auto bracket_of = [&](const WordCell& c) -> UCOD {
    if (c.text[0] != '|' || c.text[1]) return 0;
    const uint8_t* e = element_of(c);
    static const UCOD kBar[] = {'|', 0}, kOpen[] = {'[', 0}, kClose[] = {']', 0};
    const int32_t bar = e ? el_find_alt_text(ctx, e, kBar) - 1 : -1;  // alternative index + 1, 0 for none
    if (bar < 0) return 0;
    // Three things are needed: an alternative that is the bracket alone, a score no worse than the
    // bar's, and a character set that has the bracket.
    const auto as_good = [&](const UCOD* t) {
      const int32_t a = el_find_alt_text(ctx, e, t) - 1;
      return a >= 0 && el_alt_score(e, a) <= el_alt_score(e, bar) && allowed(ctx, t[0]);
    };
    const bool open = as_good(kOpen), close = as_good(kClose);
    // A bar that could be either bracket gives no hint of its side, so it stays a bar, as does one
    // that offers neither.
    return open == close ? 0 : open ? '[' : ']';
  };
  UCOD want[kWordCells] = {};
  int32_t depth = 0, changed = 0;
  // All wishes are worked out before any cell changes, so that a bar in the second loop can look
  // ahead to a bar that may close it.
  for (int32_t p = 0; p < buf->length; ++p) want[p] = bracket_of(buf->cells[p]);
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    UCOD b = c.text[0] == '[' || c.text[0] == ']' ? c.text[0] : 0;
    if (want[p] == '[') {
      bool closed = false;  // a bracket read or offered closes after it
      for (int32_t q = p + 1; q < buf->length && !closed; ++q) closed = buf->cells[q].text[0] == ']' || want[q] == ']';
      // In '|a|' with '[' offered first and ']' last, the first bar sees the wish of the last one
      // and becomes '['. That raises the depth to 1, which lets the last bar become ']'. In 'a|'
      // the depth is 0 and the bar stays.
      if (closed) b = c.text[0] = '[', changed = 1;
    } else if (want[p] == ']' && depth > 0) {
      b = c.text[0] = ']', changed = 1;
    }
    // The depth does not go below 0, so a stray ']' early in the word does not use up a bracket
    // opened later.
    depth += b == '[' ? 1 : b == ']' && depth > 0 ? -1 : 0;
  }
  if (changed) wa_word_text(ctx, buf);
  return changed;
}

// A ']' inside a word with no '[' before it has nothing to close. If the next cell begins with a
// letter or digit, the cell takes its element's first alternative, provided that is one letter or
// digit: 'he]p' becomes 'help' when 'l' is first.
int32_t wfix_inner_close_bracket(DecisionContext* ctx, WordBuffer* buf) {
  auto alnum = [&](UCOD c) { return is_letter(ctx, c) || is_digit(ctx, c); };
  int32_t changed = 0;
  bool opened = false;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    for (const UCOD* t = c.text; *t && !opened; ++t) opened = *t == '[';
    // From the first '[' on, a ']' may be a true closing bracket, so the pass ends here.
    if (opened) break;
    if (p == 0 || p + 1 >= buf->length || c.text[0] != ']' || c.text[1] || !alnum(buf->cells[p + 1].text[0])) continue;
    const uint8_t* e = element_of(c);
    const UCOD* first = e ? el_alt_text(ctx, e, 0) : nullptr;
    if (!first || !first[0] || first[1] || !alnum(first[0]) || !allowed(ctx, first[0])) continue;
    c.text[0] = first[0];
    changed = 1;
  }
  if (changed) wa_word_text(ctx, buf);
  return changed;
}

// Classifier score units the capital I may trail the '[' of a bare bar by.
constexpr int32_t kBareBarNear = 4;

// A '[' before a small letter may be a letter itself. It is left alone when a ']' follows anywhere
// later in the word, or when its element does not rate 'l' at least as well as the bracket. After
// a small letter the 'l' is taken directly; at the start of a word the lexicon must agree.
int32_t wfix_inner_open_bracket(DecisionContext* ctx, WordBuffer* buf) {
  int32_t changed = 0;
  for (int32_t p = 0; p + 1 < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!one_code(c.text, '[') || !is_lower(ctx, buf->cells[p + 1].text[0]) || !allowed(ctx, 'l')) continue;
    bool closed = false;
    for (int32_t q = p + 1; q < buf->length && !closed; ++q)
      for (const UCOD* t = buf->cells[q].text; *t && !closed; ++t) closed = *t == ']';
    const uint8_t* e = element_of(c);
    const int32_t l = e ? alt_with_code(ctx, e, 'l') : -1, open = e ? alt_with_code(ctx, e, '[') : -1;
    if (closed || l < 0 || open < 0 || el_alt_score(e, l) > el_alt_score(e, open)) continue;
    const UCOD* prev = p > 0 ? buf->cells[p - 1].text : nullptr;
    const UCOD before = prev && prev[0] ? prev[ustr_len(prev) - 1] : 0;
    if (!is_lower(ctx, before)) {
      // Starting a word, the l must make a lexicon word of the letters it opens ("[es" is
      // "les"); "[option" opens a bracket that a later word closes.
      if (before && is_letter(ctx, before)) continue;
      UCOD word[kWordTextSize];
      int32_t n = 0;
      word[n++] = 'l';
      // Collects letters from cells of one code and stops at the first other cell, so the lexicon
      // is asked about the leading run of letters only. The bound on n leaves room for the ending
      // zero.
      for (int32_t q = p + 1; q < buf->length && n + 1 < kWordTextSize; ++q) {
        const UCOD t = buf->cells[q].text[0];
        if (!is_letter(ctx, t) || buf->cells[q].text[1]) break;
        word[n++] = dec_lower(ctx, t);
      }
      word[n] = 0;
      if (!lex_known_word(ctx, word)) {
        // A bare bar, offered as the closing bracket and the capital I as well as the opening
        // one (a bracket's hooks set the other bracket far behind), opening small letters
        // is the I of a capitalised word ("[nc" for "Inc").
        const int32_t close = alt_with_code(ctx, e, ']'), cap = alt_with_code(ctx, e, 'I');
        // With '[' at 30, the ']' must be at 30 or below and the 'I' at 34 or below. A true
        // opening bracket should fail the first of these.
        if (close >= 0 && cap >= 0 && allowed(ctx, 'I') && el_alt_score(e, close) <= el_alt_score(e, open) &&
            el_alt_score(e, cap) <= el_alt_score(e, open) + kBareBarNear) {
          c.text[0] = 'I';
          changed = 1;
        }
        continue;
      }
    }
    c.text[0] = 'l';
    changed = 1;
  }
  if (changed) wa_word_text(ctx, buf);
  return changed;
}

// Compares the '1' cells of a word with each other: b becomes the largest delta among those that
// could be slashes, c the smallest among the rest. The result counts the '1' cells seen, not the
// changes, so it can be above 0 with nothing rewritten.
int32_t wfix_slash_by_height(DecisionContext* ctx, WordBuffer* buf) {
  const int32_t d_max = ctx->state->candidate_limits[0][1];
  const int32_t half = (d_max + 1) / 2;
  int32_t b = 0, c = 32767, handled = 0;
  bool marked = false;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& cell = buf->cells[p];
    const uint8_t* e = element_of(cell);
    if (!e || !one_code(cell.text, '1')) continue;
    ++handled;
    cell.delta = static_cast<uint8_t>(el_alt_delta(e, cell.reading_index));
    if (alt_with_code(ctx, e, '/') >= 0 && slash_kind(e)) {
      // A cell is marked only when its delta exceeds those marked before it. Deltas 10 then 20
      // mark both cells; 20 then 10 mark the first alone.
      if (cell.delta > b) {
        set_slash_field(cell, 2);
        b = cell.delta;
        marked = true;
      }
    } else if (cell.delta < c) {
      c = cell.delta;
    }
  }
  // If no plain '1' was found, c is still 32767, far above what an 8-bit delta can reach, and
  // nothing is rewritten. There has to be a plain '1' with a smaller delta to compare with.
  if (!marked || b <= c || c >= dec_param_a(ctx, 23) || b < half) return handled;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& cell = buf->cells[p];
    if (slash_field(cell) != 2) continue;
    wa_set_cell_type(cell, cell_type::kKept);
    if (cell.delta >= half && cell.text[0]) cell.text[0] = '/';
  }
  return handled;
}

void wfix_slash_pass(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  if (rec && (rec->flags_a & (word_a::kNoneAnew | word_a::kFormSearch))) return;
  // The classes of all cells are set before the main loop, because that loop asks whether the
  // neighbours on both sides are slash candidates too.
  for (int32_t p = 0; p < buf->length; ++p) {
    uint8_t* e = element_of(buf->cells[p]);
    set_slash_field(buf->cells[p], e ? static_cast<uint32_t>(wa_slash_class(ctx, e)) : 0);
  }
  const int32_t d_max = ctx->state->candidate_limits[0][1];
  const int16_t saved = buf->position;
  bool changed = false;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    const uint8_t* e = element_of(c);
    if (!e || slash_field(c) == 0) continue;
    // wa_cell_neighbours takes no cell index and works from the buffer's position, so the position
    // is set first and put back after the loop.
    buf->position = static_cast<int16_t>(p);
    if (!wa_cell_neighbours(buf)) continue;
    int32_t prev = c.prev_cell, next = c.next_cell;
    // In an internet word a slash may be the last sign. The left neighbour then stands in for the
    // missing right one and its delta is counted twice in the sum below.
    if (rec && (rec->flags_b & word_b::kInternet) && next == kNoCell) next = prev;
    if (prev == kNoCell || next == kNoCell) continue;
    WordCell &a = buf->cells[prev], &z = buf->cells[next];
    // Two candidates side by side give no firm neighbour to judge by, so neither is changed here.
    if (slash_field(a) || slash_field(z)) continue;
    const uint8_t *ea = element_of(a), *ez = element_of(z);
    a.delta = static_cast<uint8_t>(el_alt_delta(ea, a.reading_index));
    z.delta = static_cast<uint8_t>(el_alt_delta(ez, z.reading_index));
    // The neighbours' deltas together may not exceed the limit, and a stroke between 'r' and 's'
    // keeps its reading.
    if (a.delta + z.delta > d_max || (one_code(a.text, 'r') && one_code(z.text, 's')) || !slash_kind(e) ||
        !c.text[0] || c.text[1])
      continue;
    c.text[0] = '/';
    wa_set_cell_type(c, cell_type::kKept);
    changed = true;
  }
  buf->position = saved;
  // The comparison of heights is a fallback, used when no cell changed above and the record
  // carries the kFormOther flag.
  if (!changed && rec && (rec->flags_a & word_a::kFormOther)) wfix_slash_by_height(ctx, buf);
}

// The reverse of joining sign pairs: a sign that stands for several codes is spread over the empty
// cells after it. A cell '"' followed by an empty cell becomes two cells with one apostrophe each.
// Without an empty next cell the sign stays whole.
void wfix_split_signs(DecisionContext* ctx, WordBuffer* buf) {
  for (int32_t p = 0; p + 1 < buf->length; ++p) {
    WordCell &c = buf->cells[p], &next = buf->cells[p + 1];
    const int32_t n = ustr_len(c.text);
    if (n == 0 || next.text[0]) continue;
    UCOD& last = c.text[n - 1];
    // Gives the target cell the type of the cell it was split from as well as the codes, so a cell
    // emptied and marked as removed by a join counts again.
    const auto give = [&](WordCell& to, std::initializer_list<UCOD> codes) {
      int32_t k = 0;
      for (UCOD x : codes) to.text[k++] = x;
      to.text[k] = 0;
      wa_set_cell_type(to, wa_cell_type(c));
    };
    if (last == kQuote) {
      last = '\'';
      give(next, {'\''});
    } else if (last == '%') {
      const uint8_t* e = element_of(c);
      if (p + 2 < buf->length - 1 && !buf->cells[p + 2].text[0]) {
        last = kDegree;
        give(next, {'/'});
        give(buf->cells[p + 2], {'o'});
      } else if (e && ustr_len(el_cur_text(ctx, const_cast<uint8_t*>(e))) >= 2 && n + 1 < kCellTextSize) {
        // Here the cell receives two codes and an ending zero at places n and n + 1, hence the
        // test of n + 1 against the cell's text size.
        last = kDegree;
        c.text[n] = '/';
        c.text[n + 1] = 0;
        give(next, {'o'});
      } else {
        last = kDegree;
        give(next, {'/', 'o'});
      }
    } else if (last == kLeftGuillemet) {
      last = '<';
      give(next, {'<'});
    } else if (last == kRightGuillemet) {
      last = '>';
      give(next, {'>'});
    }
  }
}

namespace {

// One run of the rules on a word.
class WordRules {
 public:
  // w_ is the buffer's own rule_text and not a copy. A helper that writes buf->rule_text, as
  // wfix_ukrainian_yi does, therefore changes what the rules here see.
  WordRules(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec)
      : ctx_(ctx), buf_(buf), rec_(rec), w_(buf->rule_text) {}
  int32_t run();
  // The sign pairs of marks alone (kMarkSet).
  int32_t pair_marks();

 private:
  // Copies the word text into the working copy; its length.
  int32_t copy_text() {
    // Must run again after a rule has changed cells and rebuilt the word text; until then the
    // patterns test old codes. n_ is the limit used by at().
    ustr_copy(w_, buf_->word_text);
    return n_ = ustr_len(w_);
  }
  void write_back(int32_t n) { wfix_write_back_codes(buf_->cells, buf_->length, w_, n); }
  // Places outside the word read as 0, so a pattern may ask for a code past the end without
  // testing the length first.
  UCOD at(int32_t i) const { return i >= 0 && i < n_ ? w_[i] : 0; }
  // The end of the word, or a code that is neither letter nor digit, at place i.
  bool word_end(int32_t i) const { return at(i) == 0 || wfix_not_alnum(ctx_, at(i)); }
  uint32_t flags_a() const { return rec_ ? rec_->flags_a : 0; }
  // Without a record the flags read as 0, so this is true. Rules that need a real record have to
  // test rec_ themselves.
  bool none_of_a(uint32_t bits) const { return (flags_a() & bits) == 0; }
  WordCell& cell(int32_t p) { return buf_->cells[p]; }
  bool one_code_cell(int32_t p, std::initializer_list<UCOD> codes) {
    if (p >= buf_->length) return false;
    const UCOD* t = cell(p).text;
    return t[0] && !t[1] && any_of(t[0], codes);
  }
  // The cell at p is empty (or past the word) or starts with neither letter nor digit.
  bool empty_or_sign(int32_t p) {
    if (p >= buf_->length) return true;
    const UCOD* t = cell(p).text;
    return !t[0] || wfix_not_alnum(ctx_, t[0]);
  }
  uint32_t evidence(int32_t p) { return p < buf_->length ? cell(p).mark_word & mark_word::kEvidence : 0; }
  // Gives nothing for the first record of the page's array, where rec_ - 1 would lie before the
  // array.
  const PageWordRecord* previous_record() const {
    PageWordRecord* words = dec_words(ctx_);
    return rec_ && words && rec_ > words ? rec_ - 1 : nullptr;
  }

  bool first_code_rules();
  void single_letter_i();
  bool stroke_rules();
  bool by_length();
  bool dutch_al();
  bool pattern_table();
  bool small_words();
  bool article_the();
  bool greek_and_ibm();
  bool addresses();
  bool ca_codes();
  void units_and_models();
  bool stroke_pairs();
  bool section_number();
  void years();
  void sign_pairs();

  DecisionContext* ctx_;
  WordBuffer* buf_;
  PageWordRecord* rec_;
  UCOD* w_;
  int32_t n_ = 0;
  // Exactly large enough for kSignSet with its ending zero: 14 signs and the 0. Adding a sign to
  // that set means enlarging this array.
  UCOD signs_[15] = {};
};

// Runs the whole sequence once. The result does not say whether something changed: 1 comes only
// from wfix_code_semicolon, while a rule that fires and ends the sequence gives 0 like a word left
// untouched.
int32_t WordRules::run() {
  // Writes the cell just past the word, so that code looking one cell ahead finds an empty text.
  // The length may be as large as kWordCells, so the cell array needs an entry beyond that.
  cell(buf_->length).text[0] = 0;
  ustr_copy(signs_, kSignSet);
  wfix_keep_allowed_codes(ctx_, signs_);
  copy_text();
  // Degree-slash, brackets, script and code-lexicon rules.
  if (wfix_split_guillemet(ctx_, buf_)) copy_text();
  wfix_capital_slash(ctx_, buf_);
  wfix_degree_slash(ctx_, buf_);
  wfix_low_hyphen(ctx_, buf_);
  wfix_lone_dash(ctx_, buf_, rec_);
  wfix_zero_among_signs(ctx_, buf_);
  wfix_wide_stroke(ctx_, buf_);
  // The slash rules above change cells without rebuilding the word text. wfix_bracket_balance
  // reads that text, so it has to be made new before the bracket rules.
  wa_word_text(ctx_, buf_);
  wfix_bar_brackets(ctx_, buf_);
  wfix_stroke_signs(ctx_, buf_);
  wfix_bar_letters(ctx_, buf_);
  wfix_lone_bar(ctx_, buf_);
  wfix_inner_close_bracket(ctx_, buf_);
  wfix_inner_open_bracket(ctx_, buf_);
  wfix_bracket_balance(ctx_, buf_, rec_);
  wfix_paired_i_marks(ctx_, buf_);
  wfix_firm_word(ctx_, buf_);
  if (wfix_ze_to_three(ctx_, buf_)) return 0;
  if (wfix_square_bracket_j(ctx_, buf_)) wfix_bracket_digits(ctx_, buf_);
  wfix_bracket_ones(ctx_, buf_);
  wfix_level_commas(ctx_, buf_);
  wfix_decimal_commas(ctx_, buf_);
  wfix_capital_be(ctx_, buf_);
  if (rec_) wfix_yeru(ctx_, buf_, rec_);
  wfix_hex_numbers(ctx_, buf_);
  if (rec_ && wfix_code_semicolon(ctx_, buf_, rec_)) return 1;
  // The rules up to here work on the cells; those from here on test patterns in the working copy,
  // which is brought up to date now.
  copy_text();
  if (wfix_brand_word(buf_)) return 0;
  if (first_code_rules()) copy_text();
  single_letter_i();
  // The order counts, since the first rule that fires stops all later ones. The section number
  // comes first because 'l.' at the start of a line would otherwise go to the stroke rules as a
  // short word of strokes.
  if (section_number() || stroke_rules() || by_length() || dutch_al()) return 0;
  if (rec_ && none_of_a(word_a::kNoneAnew) && pattern_table()) return 0;
  if (small_words() || article_the() || greek_and_ibm() || addresses() || ca_codes()) return 0;
  // OS/2 read with a zero or a five.
  if (any_of(at(0), {'0', 'O'}) && any_of(at(1), {'5', 'S'}) && at(2) == '/' && any_of(at(3), {'2', 'Z'}) &&
      allowed(ctx_, 'O') && allowed(ctx_, 'S')) {
    // The sequence goes on after this change, as it does after 'lOg' below, so units, years and
    // sign pairs still see the word.
    w_[0] = 'O';
    w_[1] = 'S';
    write_back(2);
    n_ = ustr_len(w_);
  }
  units_and_models();
  if (stroke_pairs()) return 0;
  if (english(ctx_) && at(0) == 'l' && at(1) == 'O' && at(2) == 'g' && word_end(3) && allowed(ctx_, '1') &&
      allowed(ctx_, '0') && allowed(ctx_, '9')) {
    w_[0] = '1';
    w_[1] = '0';
    w_[2] = '9';
    write_back(3);
    n_ = ustr_len(w_);
  }
  years();
  // Comes after the pattern rules because it overwrites the working copy as it goes.
  // wfix_slash_pass can still follow, as it works from the cells.
  sign_pairs();
  if (rec_) wfix_slash_pass(ctx_, buf_, rec_);
  return 0;
}

// A shorter run for the marks. As the set lacks 'o', '9', 'I', '0', '-' and the degree sign, the
// parts of sign_pairs that begin with one of these cannot fire. The result is 0 in every case.
int32_t WordRules::pair_marks() {
  cell(buf_->length).text[0] = 0;
  wfix_bracketed_stroke_one(ctx_, buf_);
  ustr_copy(signs_, kMarkSet);
  wfix_keep_allowed_codes(ctx_, signs_);
  copy_text();
  sign_pairs();
  return 0;
}

// A leading '8' that reads as 'B', and a lone 'g' that reads as '9'.
bool WordRules::first_code_rules() {
  // The rule touches the first cell only if its type is one of these three, and it needs a record
  // free of all the blocking flags.
  const uint32_t t = wa_cell_type(cell(0));
  if (!rec_ || buf_->length < 1 || (t != cell_type::kKept && t != cell_type::kAnew1 && t != cell_type::kAnew2))
    return false;
  const uint32_t blocking = word_a::kSignRule | word_a::kFormOther | word_a::kFormSearch | word_a::kNoneAnew;
  if (!none_of_a(blocking)) return false;
  UCOD code = 0;
  if (n_ >= 3 && at(0) == '8' && is_letter(ctx_, at(2)) && allowed(ctx_, 'B')) {
    // With a vowel second, '8ob' becomes 'Bob'. In French a word with 'm' third or 'e' fourth
    // keeps its figure, so '8eme' stays. The other way in is h, r, w or y as the second code:
    // '8ritish' becomes 'British'.
    if ((cls(ctx_, at(1)) & kCcVowel) && is_letter(ctx_, at(1)) && ctx_->state->language_number != 0) {
      if (!(language(ctx_) == kFrn && (at(2) == 'm' || at(3) == 'e'))) code = 'B';
    } else if (any_of(lower(ctx_, at(1)), {'h', 'r', 'w', 'y'})) {
      code = 'B';
    }
  } else if (n_ == 1 && at(0) == 'g' && allowed(ctx_, '9')) {
    const uint8_t* e = element_of(cell(0));
    static const UCOD kNine[] = {'9', 0}, kG9[] = {kG9Code, 0};
    // A lone 'g' changes only when its element itself offers the nine or kG9Code; el_find_alt_text
    // gives 0 for not found.
    if (e && (el_find_alt_text(ctx_, e, kNine) || el_find_alt_text(ctx_, e, kG9))) code = '9';
  }
  if (!code || !cell(0).text[0]) return false;
  cell(0).text[0] = code;
  wa_word_text(ctx_, buf_);
  return true;
}

// A short word that trims to the single letter 'I' is counted as strokes throughout.
void WordRules::single_letter_i() {
  if (!rec_) return;
  if (none_of_a(word_a::kFormSearch) && buf_->stroke_count_copy != 0 && buf_->length < 5 &&
      !(rec_->flags_b & word_b::kSingleI)) {
    // The trimming is done in the buffer's word text itself, while the working copy keeps the
    // signs. Whoever reads word_text after this sees the trimmed form until it is built anew.
    UCOD* t = buf_->word_text;
    int32_t n = ustr_len(t);
    // More than 63 codes, or a substitute code anywhere, leaves the text untrimmed and the flag
    // unset.
    bool refused = n > 63;
    for (int32_t i = 0; i < n && !refused; ++i) refused = t[i] == kSubstitute;
    if (!refused) {
      int32_t s = 0;
      while (s < n - 1 && wfix_is_leading_punct(ctx_, t[s])) ++s;
      while (n > s && (wfix_is_trailing_punct(ctx_, t[n - 1]) || t[n - 1] == '-')) --n;
      // Moves the remaining codes to the front. 'I-' is cut to 'I' and sets the flag.
      for (int32_t i = 0; i < n - s; ++i) t[i] = t[s + i];
      t[n > s ? n - s : 0] = 0;
      if (one_code(t, 'I')) rec_->flags_b |= word_b::kSingleI;
    }
  }
  // Also applies when the flag was already set before this call, in which case the trimming above
  // was skipped.
  if (rec_->flags_b & word_b::kSingleI) buf_->stroke_count = buf_->length;
}

bool WordRules::stroke_rules() {
  // Each helper rewrites the working copy and returns how many codes to copy back, 0 when it did
  // not fire. An elision mark alone does not end the sequence; the others do.
  if (const int32_t k = wfix_elision_mark(ctx_, buf_, w_)) write_back(k);
  if (const int32_t k = wfix_elision_l(ctx_, w_)) return write_back(k), true;
  if (const int32_t k = wfix_two_strokes(ctx_, buf_, w_)) return write_back(k), true;
  if (const int32_t k = wfix_french_strokes(ctx_, rec_, buf_, w_)) return write_back(k), true;
  if (wfix_stroke_word(ctx_, w_, rec_, buf_)) {
    // The text is rebuilt before wfix_paired_i_marks so that this helper meets the word as the
    // stroke rule left it.
    wa_word_text(ctx_, buf_);
    wfix_paired_i_marks(ctx_, buf_);
    if (rec_) rec_->flags_a |= word_a::kStrokeWordRule;
    return true;
  }
  return false;
}

bool WordRules::by_length() {
  if (n_ == 1) return wfix_one_stroke_word(ctx_, buf_, rec_) != 0;
  if (n_ == 2) {
    // 'lI' and 'll' become 'II'. 'Il' does not match, because the first code must be a small l.
    if (at(0) == 'l' && (at(1) == 'I' || at(1) == 'l') && allowed(ctx_, 'I')) {
      w_[0] = w_[1] = 'I';
      write_back(2);
      return true;
    }
    // 'n0' or 'No' becomes 'n°' or 'N°' only with high evidence on the second cell and a loaded
    // lexicon of some language other than kEng, since 'No' is also a plain English word.
    if (ctx_->state->field_mode == 0 && evidence(1) == mark_word::kEvidenceHigh && any_of(at(0), {'n', 'N'}) &&
        any_of(at(1), {'0', 'O', 'o', kDegree}) && allowed(ctx_, kDegree) && slot_other_than(ctx_, kEng)) {
      w_[1] = kDegree;
      write_back(2);
      return true;
    }
    if (any_of(at(0), {',', '\''}) && any_of(at(1), {',', '\''}) && allowed(ctx_, kQuote)) {
      WordCell& c = cell(0);
      // The two marks may share one cell or lie in two. In a shared cell the second code is
      // removed; otherwise the next cell is emptied. This has to be known before the quote is
      // written.
      const bool alone = c.text[1] == 0;
      c.text[0] = kQuote;
      if (!alone) {
        cell_set_code(c, 1, 0);
      } else if (buf_->length > 1) {
        cell(1).text[0] = 0;
        wa_set_cell_type(cell(1), cell_type::kRemoved);
      }
      return true;
    }
    // '1' followed by an apostrophe is the start of an elided word and becomes "l'". Only the cell
    // is changed.
    if (at(0) == '1' && at(1) == '\'' && allowed(ctx_, 'l')) {
      cell(0).text[0] = 'l';
      return true;
    }
  }
  // Any mix of three strokes, such as 'lIl', becomes 'III'.
  if (n_ == 3 && any_of(at(0), {'l', 'I'}) && any_of(at(1), {'l', 'I'}) && any_of(at(2), {'l', 'I'}) &&
      allowed(ctx_, 'I')) {
    w_[0] = w_[1] = w_[2] = 'I';
    write_back(3);
    return true;
  }
  return false;
}

// In a Dutch text a word that is just 'An', with signs around it or not, becomes 'Al'. The h signs
// before it are counted in the write-back because copying starts at the front of the word.
bool WordRules::dutch_al() {
  if (language(ctx_) != kDut || !allowed(ctx_, 'l')) return false;
  int32_t h = 0;
  while (h < n_ && wfix_not_alnum(ctx_, at(h))) ++h;
  if (at(h) != 'A' || at(h + 1) != 'n' || !word_end(h + 2)) return false;
  w_[h + 1] = 'l';
  write_back(h + 2);
  return true;
}

// Whole-word patterns, each at the word's first letter or digit.
bool WordRules::pattern_table() {
  const bool eng = english(ctx_);
  int32_t h = 0;
  while (h < n_ && wfix_not_alnum(ctx_, at(h))) ++h;
  // Writes code at place h + k and back up to it; fired.
  const auto fix = [&](int32_t k, UCOD code) {
    // The count covers the signs before the word too: for '(lt' h is 1, so place 1 gets the 'I'
    // and two codes are copied back.
    w_[h + k] = code;
    write_back(h + k + 1);
    return true;
  };
  const UCOD a = at(h), b = at(h + 1), c = at(h + 2);
  if (eng && a == 'l' && any_of(b, {'f', 'F'}) && word_end(h + 2) && allowed(ctx_, 'I')) return fix(0, 'I');
  // Stands outside the English tests and runs for every language. The helper has already changed
  // the shared working copy, so one code is copied back here.
  if (wfix_ukrainian_yi(ctx_, buf_)) {
    write_back(1);
    return true;
  }
  if (eng && a == 'l' && any_of(b, {'n', 'N'}) && word_end(h + 2) && allowed(ctx_, 'I')) return fix(0, 'I');
  if (language(ctx_) == kEng && h == 0 && a == '0' && b == '/' && c == '/' && word_end(3) && allowed(ctx_, 'l')) {
    w_[0] = 'a';
    w_[1] = w_[2] = 'l';
    write_back(3);
    return true;
  }
  if (eng && n_ == 4 && w_[0] == '1' && w_[1] == '\'' && w_[2] == '1' && w_[3] == '1' && allowed(ctx_, 'l') &&
      allowed(ctx_, 'I')) {
    bool stroke = false;
    for (int32_t p = 0; p < 4 && p < buf_->length; ++p) stroke = stroke || (cell(p).mark_word & mark_word::kStrokeCode);
    if (stroke) {
      w_[0] = 'I';
      w_[2] = w_[3] = 'l';
      write_back(4);
      return true;
    }
  }
  if (eng && a == 'l' && any_of(b, {'t', 'T'}) && word_end(h + 2) && allowed(ctx_, 'I')) return fix(0, 'I');
  // This one and the 'tO' rule below write their change without ending the table, unlike the rules
  // that return fix().
  if (eng && a == 'a' && b == 'S' && word_end(h + 2) && allowed(ctx_, 's')) {
    w_[h + 1] = 's';
    write_back(h + 2);
  }
  if (eng && a == 'i' && b == 'S' && word_end(h + 2) && allowed(ctx_, 's')) return fix(1, 's');
  if (eng && a == 't' && any_of(b, {'O', '0'}) && word_end(h + 2) && allowed(ctx_, 'o')) {
    w_[h + 1] = 'o';
    write_back(h + 2);
  }
  if (eng && buf_->length == 2 && n_ == 2 && w_[0] == 'A' && w_[1] == 'I' && allowed(ctx_, 'l')) {
    const uint8_t* e = element_of(cell(1));
    for (int32_t i = 0; e && i < el_alt_count(e); ++i) {
      const UCOD* t = el_alt_text(ctx_, e, i);
      // The first single alternative that is a stroke code, 'I' or 'l' decides. If it is 'l', the
      // word 'AI' becomes 'Al'; if it is one of the other two, the search stops and 'AI' stays.
      if (!t || !t[0] || t[1] || !any_of(t[0], {kStrokeCode, 'I', 'l'})) continue;
      if (t[0] == 'l') {
        w_[1] = 'l';
        write_back(2);
        return true;
      }
      break;
    }
  }
  if (eng && a == 'O' && b == 'j' && word_end(h + 2) && allowed(ctx_, 'J')) return fix(1, 'J');
  if (eng && a == 'J' && any_of(b, {'n', 'N'}) && word_end(h + 2) && allowed(ctx_, 'I')) return fix(0, 'I');
  // The two letters after the B are made small where the character set has them, so '8UT' gives
  // 'But' as well.
  if (eng && a == '8' && any_of(b, {'u', 'U'}) && any_of(c, {'t', 'T'}) && word_end(h + 3) && allowed(ctx_, 'B')) {
    w_[h] = 'B';
    if (allowed(ctx_, lower(ctx_, b))) w_[h + 1] = lower(ctx_, b);
    if (allowed(ctx_, lower(ctx_, c))) w_[h + 2] = lower(ctx_, c);
    write_back(h + 3);
    return true;
  }
  if (eng && a == 'a' && b == 'I' && c == 'l' && word_end(h + 3)) return fix(1, 'l');
  // The case of the middle letter chooses the case of the ending: 'it8' gives 'its' and 'IT8'
  // gives 'ITS'. The next rule does the same for 'wa8' and 'HA8'.
  if (eng && any_of(a, {'i', 'I'}) && c == '8' && word_end(h + 3)) {
    if (b == 't' && allowed(ctx_, 's')) return fix(2, 's');
    if (b == 'T' && allowed(ctx_, 'S')) return fix(2, 'S');
  }
  if (eng && any_of(a, {'w', 'W', 'h', 'H'}) && c == '8' && word_end(h + 3)) {
    if (b == 'a' && allowed(ctx_, 's')) return fix(2, 's');
    if (b == 'A' && allowed(ctx_, 'S')) return fix(2, 'S');
  }
  return false;
}

// Degree sign, CO2, 'of' and O2.
bool WordRules::small_words() {
  if (n_ == 1 && any_of(at(0), {'0', 'O', 'o'}) && allowed(ctx_, kDegree)) {
    uint8_t* e = element_of(cell(0));
    // More than half of the element's uses must show the degree sign. The half is rounded down, so
    // with 5 uses it takes 3. Without that, a lone round code stays a zero or letter.
    if (e && el_sign_count(ctx_, e, kDegree) > el_use_count(e) / 2) {
      w_[0] = kDegree;
      wa_set_cell_type(cell(0), cell_type::kKept);
      write_back(1);
      return true;
    }
  }
  // Tests the cells and not the working copy, as each sign must fill a cell of its own. 'C02'
  // becomes 'CO2' only with low evidence on the '2', which also guards the 'O2' rule below from
  // changing a plain '02'.
  if (one_code_cell(0, {'c', 'C'}) && one_code_cell(1, {'0'}) && one_code_cell(2, {'2'}) && empty_or_sign(3) &&
      allowed(ctx_, 'O') && evidence(2) == mark_word::kEvidenceLow) {
    w_[1] = 'O';
    write_back(2);
    return true;
  }
  if (english(ctx_) && one_code_cell(0, {'o'}) && one_code_cell(1, {'F'}) && empty_or_sign(2) && allowed(ctx_, 'f')) {
    w_[0] = 'o';
    w_[1] = 'f';
    write_back(2);
    return true;
  }
  if (one_code_cell(0, {'0'}) && one_code_cell(1, {'2'}) && empty_or_sign(2) && allowed(ctx_, 'O') &&
      evidence(1) == mark_word::kEvidenceLow) {
    w_[0] = 'O';
    write_back(1);
    return true;
  }
  return false;
}

bool WordRules::article_the() {
  if (!english(ctx_) || n_ != 3 || !rec_ || !none_of_a(word_a::kNoneAnew) ||
      wa_cell_type(cell(0)) == cell_type::kDecided)
    return false;
  const UCOD f = at(0);
  // 'lhe' is taken when the first cell's score is 1 or less. A capital 'I' counts as such a stroke
  // only where the character set has no small i. A '7' goes by the record's confidence instead of
  // the score.
  const bool stroke = lower(ctx_, f) == 'l' || f == kStrokeCode || (f == 'I' && !allowed(ctx_, 'i'));
  const bool seven = f == '7' && (flags_a() & word_a::kConfidence) == word_a::kConfidentAbove;
  if (!(seven || (cell(0).score <= 1 && stroke)) || lower(ctx_, at(1)) != 'h' || lower(ctx_, at(2)) != 'e')
    return false;
  const bool small = is_lower(ctx_, at(1)) && is_lower(ctx_, at(2));
  const bool capitals = is_upper(ctx_, at(1)) && is_upper(ctx_, at(2));
  const PageWordRecord* prev = previous_record();
  // A capital T is preferred in the first word of a zone and after a word that ends with a period.
  // If the set lacks 'T', a word in small letters can still get the small t.
  const bool starts = (flags_a() & word_a::kZoneFirst) || (prev && (prev->flags_b & word_b::kEndsPeriod));
  UCOD code = 0;
  if (starts && small && allowed(ctx_, 'T')) {
    code = 'T';
    buf_->word_text[0] = w_[0] = 'T';
  } else if (small && allowed(ctx_, 't')) {
    code = 't';
  } else if (capitals && allowed(ctx_, 'T')) {
    code = 'T';
  }
  // A mixed ending such as 'hE' is neither small nor capital and leaves the word as it is.
  if (!code) return false;
  if (cell(0).text[0]) cell(0).text[0] = code;
  return true;
}

bool WordRules::greek_and_ibm() {
  if (language(ctx_) == kGrk && n_ == 2 && at(0) == '0' && at(1) == '1' && allowed(ctx_, 927) && allowed(ctx_, 921)) {
    w_[0] = 927;
    w_[1] = 921;
    write_back(2);
    return true;
  }
  // Applies to a three-code word ending in a capital M, such as 'l8M', outside Greek. Two codes
  // are copied back, as the third already matches.
  if (language(ctx_) != kGrk && n_ == 3 && any_of(at(0), {'1', 'l'}) && any_of(at(1), {'B', '8'}) && at(2) == 'M' &&
      allowed(ctx_, 'I') && allowed(ctx_, 'B')) {
    w_[0] = 'I';
    w_[1] = 'B';
    write_back(2);
    return true;
  }
  return false;
}

bool WordRules::addresses() {
  int32_t h = 0;
  while (h < 3 && h < n_ && wfix_not_alnum(ctx_, at(h))) ++h;
  if (!allowed(ctx_, '/')) return false;
  // Both places after the colon must hold a code of the set; the result is the same for any mix of
  // strokes.
  const auto slashes = [&](int32_t k, std::initializer_list<UCOD> set) {
    return any_of(at(h + k), set) && any_of(at(h + k + 1), set) && at(h + k) && at(h + k + 1);
  };
  if (n_ > 6 && at(h) == 'h' && at(h + 1) == 't' && at(h + 2) == 't' && any_of(at(h + 3), {'P', 'p'}) &&
      at(h + 4) == ':' && slashes(5, {'l', 'I', '1', 'J', 'j', '/'})) {
    w_[h + 5] = w_[h + 6] = '/';
    write_back(h + 7);
    // Returning true ends the sequence before the slash pass at the end of run(), so it is run
    // here. The same holds for the 'ftp:' case.
    wfix_slash_pass(ctx_, buf_, rec_);
    // Later cells of the slashes' elements are slashes too.
    for (int32_t p = 1; p + 2 < buf_->length; ++p) {
      if (!one_code(cell(p).text, '/') || !one_code(cell(p + 1).text, '/')) continue;
      const uint16_t e1 = cell(p).element, e2 = cell(p + 1).element;
      for (int32_t q = p + 2; q < buf_->length; ++q) {
        WordCell& c = cell(q);
        // An empty cell of the same element is filled with a slash too; a cell of two or more
        // codes keeps its text.
        if ((c.element == e1 || c.element == e2) && ustr_len(c.text) <= 1) {
          c.text[0] = '/';
          c.text[1] = 0;
        }
      }
      break;
    }
    return true;
  }
  if (n_ > 5 && at(h) == 'f' && at(h + 1) == 't' && any_of(at(h + 2), {'p', 'P'}) && at(h + 3) == ':' &&
      slashes(4, {'l', 'I', '1'})) {
    w_[h + 4] = w_[h + 5] = '/';
    write_back(h + 6);
    wfix_slash_pass(ctx_, buf_, rec_);
    return true;
  }
  return false;
}

bool WordRules::ca_codes() {
  if (n_ <= 6 || !any_of(at(0), {'c', 'C'}) || at(1) != 'a') return false;
  // Two letters and a figure are expected in the three strokes: 'Calll23' becomes 'Call123'. When
  // the fifth code is a figure other than one, the next test applies and 'CaI1234' becomes
  // 'Call234'.
  if (any_of(at(2), {'l', '1', 'I'}) && any_of(at(3), {'l', '1'}) && any_of(at(4), {'l', '1'}) && allowed(ctx_, '1') &&
      allowed(ctx_, 'l')) {
    w_[2] = w_[3] = 'l';
    w_[4] = '1';
    write_back(5);
    return true;
  }
  if (any_of(at(2), {'l', 'I'}) && any_of(at(3), {'l', '1'}) && is_digit(ctx_, at(4)) && allowed(ctx_, 'l')) {
    w_[2] = w_[3] = 'l';
    write_back(5);
    return true;
  }
  return false;
}

void WordRules::units_and_models() {
  // Z, l and S before a unit 'mb' are 2, 1 and 5.
  const auto digit_of = [&](UCOD c) -> UCOD {
    const UCOD d = c == 'Z' ? '2' : c == 'l' ? '1' : c == 'S' ? '5' : 0;
    return d && allowed(ctx_, d) ? d : 0;
  };
  // The unit must end the word and may be in either case. 'Smb' becomes '5mb' and 'ZSMB' becomes
  // '25MB'. In the word of four codes both leading codes must be convertible, so 'l6MB' is left as
  // it is.
  const bool mb = n_ >= 3 && n_ <= 5 && lower(ctx_, at(n_ - 2)) == 'm' && lower(ctx_, at(n_ - 1)) == 'b';
  if (mb && n_ == 3 && digit_of(at(0))) {
    w_[0] = digit_of(at(0));
    write_back(2);
  } else if (mb && n_ == 4 && digit_of(at(0)) && digit_of(at(1))) {
    w_[0] = digit_of(at(0));
    w_[1] = digit_of(at(1));
    write_back(2);
  } else if (mb && n_ == 5 && digit_of(at(0)) && digit_of(at(1)) && digit_of(at(2))) {
    w_[2] = digit_of(at(2));
    write_back(3);
  }
  // Terminal models.
  if (lower(ctx_, at(0)) == 'v' && lower(ctx_, at(1)) == 't') {
    // 'vtlOO' becomes 'vt100' and 'vtZZO' becomes 'vt220'. Nothing is asked about what follows the
    // fifth code.
    if (any_of(at(2), {'l', 'I'}) && any_of(at(3), {'O', '0'}) && any_of(at(4), {'O', '0'}) && allowed(ctx_, '0') &&
        allowed(ctx_, '1')) {
      w_[2] = '1';
      w_[3] = w_[4] = '0';
      write_back(5);
    } else if (any_of(at(2), {'Z', '2'}) && any_of(at(3), {'Z', '2'}) && any_of(at(4), {'O', '0'}) &&
               allowed(ctx_, '0') && allowed(ctx_, '2')) {
      w_[2] = w_[3] = '2';
      w_[4] = '0';
      write_back(5);
    }
  }
  // The slash was read as a stroke, as in 'osl2'. Since such a word could be something else, the
  // record must be marked as confidently above and the word must end after the fourth code.
  if ((flags_a() & word_a::kConfidence) == word_a::kConfidentAbove && any_of(lower(ctx_, at(0)), {'o', '0'}) &&
      any_of(lower(ctx_, at(1)), {'s', '5'}) && any_of(lower(ctx_, at(2)), {'i', 'l', '1'}) &&
      any_of(lower(ctx_, at(3)), {'2', 'z'}) && word_end(4) && allowed(ctx_, 'O') && allowed(ctx_, 'S')) {
    w_[0] = 'O';
    w_[1] = 'S';
    w_[2] = '/';
    w_[3] = '2';
    write_back(4);
  }
  if (at(0) == 'P' && any_of(at(1), {'S', '5'}) && at(2) == '/' && at(3) == 'Z' && allowed(ctx_, '2')) {
    w_[3] = '2';
    write_back(4);
    n_ = ustr_len(w_);
  }
}

bool WordRules::stroke_pairs() {
  const auto lI = [](UCOD c) { return c == 'l' || c == 'I'; };
  const auto fix = [&](int32_t k) {
    for (int32_t i = 0; i < k; ++i) w_[i] = 'I';
    write_back(k);
    return true;
  };
  if (!allowed(ctx_, 'I')) return false;
  if (at(0) == 'l' && at(1) == 'I' && lower(ctx_, at(2)) == 's' && lower(ctx_, at(3)) == 'p' && word_end(4))
    return fix(2);
  if (lI(at(0)) && lI(at(1)) && lI(at(2)) && lower(ctx_, at(3)) == 'c' && lower(ctx_, at(4)) == 'x') return fix(3);
  if (lI(at(0)) && lI(at(1)) && at(2) == 'p' && word_end(3)) return fix(2);
  // In French a three-code word of two strokes and an 's' is the pronoun: 'lls' becomes 'Ils', not
  // 'IIs'.
  if (language(ctx_) == kFrn && n_ == 3 && lI(at(0)) && lI(at(1)) && lower(ctx_, at(2)) == 's' && allowed(ctx_, 'l') &&
      allowed(ctx_, 's')) {
    w_[0] = 'I';
    w_[1] = 'l';
    w_[2] = 's';
    write_back(3);
    return true;
  }
  return false;
}

// The number of a section or list item at a line's start ("1.", "1.8.", "1.8.1."): figures
// each followed by a period, the last period perhaps left off. A stroke or round letter, or a
// B, read for a figure there ("I.B.I." for "1.8.1.", "l." for "1.") becomes the digit when its
// element scores that digit no worse than the letter: a letter's own shape scores better. A
// bare stroke (l, ] or |) whose element offers no digit at all is the one.
bool WordRules::section_number() {
  const int32_t count = buf_->length;
  if (!rec_ || !(rec_->flags_a & word_a::kLineStart) || count < 2 || count > 8) return false;
  // The figures are gathered here and written only after the whole word has passed, so a refusal
  // at any cell leaves every cell as it was.
  UCOD digits[kWordCells] = {};
  bool letters = false;
  for (int32_t p = 0; p < count; ++p) {
    const UCOD* t = cell(p).text;
    if (!t[0] || t[1]) return false;
    // Even places hold the figures and odd places the periods, each in a cell of its own with a
    // single code.
    if (p % 2 == 1) {
      if (t[0] != '.') return false;
      continue;
    }
    if (is_digit(ctx_, t[0])) {
      digits[p] = t[0];
      continue;
    }
    const uint8_t* e = element_of(cell(p));
    if (!e || wa_cell_type(cell(p)) == cell_type::kFixed) return false;
    int32_t own = -1, best = -1;
    for (int32_t i = 0; i < el_alt_count(e); ++i) {
      const UCOD* a = el_alt_text(ctx_, e, i);
      if (!a || !a[0] || a[1]) continue;
      if (a[0] == t[0] && own < 0) own = i;
      if (is_digit(ctx_, a[0]) && allowed(ctx_, a[0]) && (best < 0 || el_alt_score(e, i) < el_alt_score(e, best)))
        best = i;
    }
    if (own < 0) return false;
    if (best < 0) {
      // A bare stroke no digit is offered for: a one whose flag the print lost.
      if (!any_of(t[0], {'l', ']', '|'}) || !allowed(ctx_, '1')) return false;
      digits[p] = '1';
    } else {
      // On a tie the digit wins. With the letter at 30, a digit at 30 is taken and one at 31
      // refuses the whole word.
      if (el_alt_score(e, best) > el_alt_score(e, own)) return false;
      digits[p] = el_alt_text(ctx_, e, best)[0];
    }
    letters = true;
  }
  // A number already read as figures needs no repair, so it goes on to the other rules instead of
  // ending the sequence.
  if (!letters) return false;
  // The true figures are kept along with the repaired ones, while the cells of the periods keep
  // their type.
  for (int32_t p = 0; p < count; p += 2) {
    cell(p).text[0] = digits[p];
    wa_set_cell_type(cell(p), cell_type::kKept);
  }
  wa_word_text(ctx_, buf_);
  return true;
}

void WordRules::years() {
  // Matches any word that begins with a one and a nine in one of these readings, whatever follows.
  // 'lgg5' becomes '1995' and 'l99S' becomes '1995'; a third or fourth code outside the listed
  // ones is not changed.
  if (!any_of(at(0), {'1', 'l'}) || !any_of(at(1), {'g', '9'}) || !allowed(ctx_, '1') || !allowed(ctx_, '9') ||
      !allowed(ctx_, '5'))
    return;
  w_[0] = '1';
  w_[1] = '9';
  int32_t last = 2;
  if (at(2) == 'g') {
    w_[2] = '9';
    last = 3;
  }
  if (any_of(at(3), {'l', 'g', 'S'})) {
    w_[3] = at(3) == 'l' ? '1' : at(3) == 'g' ? '9' : '5';
    last = 4;
  }
  write_back(last);
  n_ = ustr_len(w_);
}

// A guillemet read as two angle brackets pairs them; a bracket beside it stays a bracket
// ("(<<" is "(«", not "«<").
void WordRules::sign_pairs() {
  int32_t removed = 0;  // codes the word text lost so far
  UCOD* text = buf_->word_text;
  // Puts code at the word text's place i and removes the next k codes.
  const auto join = [&](int32_t i, UCOD code, int32_t k) {
    // i counts places of the working copy, which keeps its length, while the word text gets
    // shorter. In ''',' the text would drift; for "''a,," the first join removes one code, so the
    // commas at place 3 are found at place 2 of the text.
    const int32_t at_text = i - removed;
    const int32_t n = ustr_len(text);
    if (at_text < 0 || at_text >= n) return;
    text[at_text] = code;
    // Runs up to n so that the ending zero moves along. With k = 0 each code is copied onto itself
    // and only the code at i changes.
    for (int32_t j = at_text + 1; j + k <= n; ++j) text[j] = text[j + k];
    removed += k;
  };
  const int32_t count = buf_->length;
  for (;;) {
    int32_t i = 0;
    while (w_[i] && !ustr_find_code(signs_, w_[i])) ++i;
    if (!w_[i]) break;
    const UCOD c = w_[i], d = w_[i + 1], e = d ? w_[i + 2] : 0;
    // Each sign looked at is replaced by 'a', which is in neither sign set. That makes the search
    // from the front move on and the loop end, and it also means the working copy no longer holds
    // the word afterwards.
    w_[i] = 'a';
    // The codes a fired pair consumed are not looked at again.
    const auto consume = [&](int32_t k) {
      // Keeps pairs from overlapping: in "''''" the first pair uses places 0 and 1, so the next
      // one starts at place 2 and two quotes result.
      for (int32_t j = 1; j <= k && w_[i + j]; ++j) w_[i + j] = 'a';
    };
    const auto pair = [&](UCOD x, UCOD y, UCOD to) {
      const UCOD pattern[] = {x, y, 0}, repl[] = {to, 0, 0};
      wfix_replace_in_cells(buf_, count, pattern, repl);
      join(i, to, 1);
      consume(1);
    };
    if (c == '9' && d == 'e') {
      static const UCOD kP[] = {'9', 'e', 0}, kR[] = {'g', 'e', 0};
      wfix_replace_in_cells(buf_, count, kP, kR);
      join(i, 'g', 0);
    } else if (c == ',' && d == ',' && (e == 0 || is_letter(ctx_, e) || e == '.' || e == ',') && allowed(ctx_, kQuote)) {
      // Two commas become a quote only at the word's end or before a letter, a period or a further
      // comma, so ',,5' stays.
      pair(',', ',', kQuote);
    } else if (c == '-' && d == 'I' && e == 'i' && none_of_a(word_a::kFormSearch | word_a::kFormOther) &&
               allowed(ctx_, 'l')) {
      static const UCOD kP[] = {'-', 'I', 0}, kR[] = {'-', 'l', 0};
      wfix_replace_in_cells(buf_, count, kP, kR);
      join(i + 1, 'l', 0);
    } else if (c == '\'' && d == '\'' && allowed(ctx_, kQuote)) {
      if (e == '\'' && w_[i + 3] == 0) {
        static const UCOD kP[] = {'\'', '\'', '\'', 0}, kR[] = {'\'', kQuote, 0};
        wfix_replace_in_cells(buf_, count, kP, kR);
        join(i, kQuote, 2);
        consume(2);
      } else {
        pair('\'', '\'', kQuote);
      }
    } else if (any_of(c, {'>', ')'}) && any_of(d, {'>', ')'}) && !(c == ')' && d == '>' && e == '>') &&
               allowed(ctx_, kRightGuillemet)) {
      const UCOD pattern[] = {c, d, 0}, repl[] = {kRightGuillemet, 0, 0}, check[] = {'>', '>', 0};
      // One true angle is enough to take the pair as a guillemet, as in '>)'. For two parentheses
      // each element must also offer the angle, and no cell is changed while a code lexicon is
      // loaded. The left side works the same way.
      if (c == '>' || d == '>') wfix_replace_in_cells(buf_, count, pattern, repl);
      else wfix_replace_in_cells_checked(ctx_, buf_, count, pattern, repl, check);
      join(i, kRightGuillemet, 1);
      consume(1);
    } else if (any_of(c, {'<', '('}) && any_of(d, {'<', '('}) && !(c == '(' && d == '<' && e == '<') &&
               allowed(ctx_, kLeftGuillemet)) {
      const UCOD pattern[] = {c, d, 0}, repl[] = {kLeftGuillemet, 0, 0}, check[] = {'<', '<', 0};
      if (c == '<' || d == '<') wfix_replace_in_cells(buf_, count, pattern, repl);
      else wfix_replace_in_cells_checked(ctx_, buf_, count, pattern, repl, check);
      join(i, kLeftGuillemet, 1);
      consume(1);
    } else if (((c == '?' && d == '.') || (c == '.' && d == '?')) && allowed(ctx_, '?')) {
      // A question mark beside a period, in either order, becomes one question mark.
      pair(c, d, '?');
    } else if (allowed(ctx_, '%') &&
               ((c == 'o' && d == '/' && any_of(e, {'o', kDegree})) ||
                (c == kDegree && d == '/' && any_of(e, {'0', 'O', 'o', kDegree})) ||
                (c == kDegree && d == 'I' && e == 'o') ||
                (c == '0' && d == '/' && e == '0' && n_ == 3 && previous_record() &&
                 previous_record()->code_count > 0))) {
      // 'o/o', '°/0' and '°Io' are joined wherever they stand. '0/0' could be a real fraction, so
      // it must be the whole word and the previous record must have codes.
      const UCOD pattern[] = {c, d, e, 0}, repl[] = {'%', 0, 0};
      wfix_replace_in_cells(buf_, count, pattern, repl);
      join(i, '%', 2);
      consume(2);
    }
    else if (c == 'U' && d == '5' && allowed(ctx_, 'S')) {
      // 'U' is not in the sign set: this rule never runs.
      static const UCOD kP[] = {'U', '5', 0}, kR[] = {'U', 'S', 0};
      wfix_replace_in_cells(buf_, count, kP, kR);
    }
  }
}

}  // namespace

int32_t wfix_ukrainian_yi(DecisionContext*, WordBuffer* buf) {
  constexpr UCOD kYiCapital = 1031, kShortI = 1081, kYiSmall = 1111;
  UCOD* w = buf->rule_text;
  // Only the working copy is changed, not the cell; the caller copies the first code back when the
  // result is 1.
  if (buf->length != 2 || w[0] != kYiCapital || w[1] != kShortI || w[2] != 0) return 0;
  // The first cell does not reach more than 2 units above the second.
  if (buf->cells[0].box[1] - buf->cells[1].box[1] < -2) return 0;
  // With tops at 10 and 12 the difference is -2 and the letter becomes small; with tops at 9 and
  // 12 it is -3 and the capital stays.
  w[0] = kYiSmall;
  return 1;
}

int32_t wfix_apply_word_rules(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  // The upper limit matters beyond this check: several rules keep arrays of kWordCells entries
  // indexed by cell. The record may be missing, in which case the rules that depend on it are
  // skipped.
  if (!ctx || !buf || buf->length <= 0 || buf->length > kWordCells) return 0;
  return WordRules(ctx, buf, rec).run();
}

int32_t wfix_pair_marks(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec) {
  if (!ctx || !buf || buf->length <= 0 || buf->length > kWordCells) return 0;
  // The record is used for its flags and for finding the previous one.
  return WordRules(ctx, buf, rec).pair_marks();
}
