// Word analysis: neighbour families and the votes they give, case repair and consistency,
// ambiguous cells, pattern votes and reading predicates.
#include "engine/wordcorrect/word_analysis.h"

#include <algorithm>
#include <cstdlib>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

// Unit of the fixed-point ratios: 128 stands for 1.0. The tolerance from dec_param_a is added to
// and subtracted from values in this unit.
constexpr int32_t kScale = 128;

// A code passes with one bit of the mask, so a mask of two classes accepts text that mixes them.
// Null and empty text fail, which keeps cells without text out of the families.
bool every_code(DecisionContext* ctx, const UCOD* t, uint16_t mask) {
  if (!t || !*t) return false;
  for (; *t; ++t)
    if (!(wa_code_class(ctx, *t) & mask)) return false;
  return true;
}

// The check of the terminating zero makes this an exact comparison, not a prefix test. Null text
// gives false.
bool one(const UCOD* t, UCOD c) { return t && t[0] == c && t[1] == 0; }
bool two(const UCOD* t, UCOD a, UCOD b) { return t && t[0] == a && t[1] == b && t[2] == 0; }
uint16_t cls(DecisionContext* ctx, UCOD c) { return dec_char_class(ctx, c); }

// Shape families a neighbour can belong to. For one family, find() stores the neighbours in the
// buffer, verdict() compares the current cell with them through fails(), and family_votes() adds
// up the results of all four.
enum Family { kX, kTwin, kDesc, kTall };

bool member(DecisionContext* ctx, Family f, const WordCell& n) {
  switch (f) {
    case kX: return every_code(ctx, n.text, reading_class::kXHeight);
    case kTwin: return n.text[0] && case_all_twin_convertible(ctx, n.text);
    case kDesc: return every_code(ctx, n.text, reading_class::kDescender);
    case kTall: return every_code(ctx, n.text, reading_class::kFullHeight | reading_class::kAscender);
  }
  return false;
}

// Searches the current run, run_end excluded, and leaves the result in prev_cell and next_cell.
// These are the outermost members, not the nearest: with the current cell at 3 and members at 1,
// 2, 5 and 6 they become 1 and 6. Every call overwrites both, so a verdict must be taken before
// the next search.
int32_t find(DecisionContext* ctx, WordBuffer* buf, Family f) {
  const int32_t p = buf->position;
  const WordCell& c = buf->cells[p];
  buf->prev_cell = buf->next_cell = kNoCell;
  for (int32_t i = buf->run_start; i < buf->run_end; ++i) {
    const WordCell& n = buf->cells[i];
    // A cell that shares the element of the current one is passed over, since comparing an element
    // with itself would tell nothing about its height.
    if (i == p || !wa_has_element(n) || n.element == c.element || !member(ctx, f, n)) continue;
    if (i < p && buf->prev_cell == kNoCell) buf->prev_cell = static_cast<int16_t>(i);
    if (i > p) buf->next_cell = static_cast<int16_t>(i);
  }
  return buf->prev_cell != kNoCell || buf->next_cell != kNoCell ? 1 : 0;
}

// Top in 128ths of the run extent, rounded to nearest: top 10 of extent 30 gives (1280 + 15) / 30
// = 43. A zero extent gives 0 instead of a division by zero.
int32_t norm_top(const WordCell& c) { return c.run_extent ? (c.top * kScale + c.run_extent / 2) / c.run_extent : 0; }

// The test of the current cell against neighbour n; true means n "fails" the verdict.
bool fails(const WordCell& c, const WordCell& n, Family f, int32_t t) {
  switch (f) {
    // Fails when the cell is taller than the neighbour by more than t. With t = 16, heights 24 and
    // 20 give 153 > 144 and fail. A neighbour of zero height fails too, unlike in the other
    // families, where missing measures count as a pass.
    case kX: return n.height == 0 || c.height * kScale / n.height > kScale + t;
    case kTwin:
    // A smaller top lies higher, so this fails when the cell starts more than t above the
    // neighbour. Both tops are scaled by their own run extent first.
    case kDesc: return n.run_extent != 0 && norm_top(c) + t < norm_top(n);
    // Here the cell has to be clearly lower than the tall neighbour. With t = 16 the ratio may
    // reach 112: heights 17 and 20 give 108 and pass, 18 and 20 give 115 and fail.
    case kTall: return !(n.height == 0 || c.height * kScale / n.height <= kScale - t);
  }
  return false;
}

// Reads the neighbours left by the last find(), which must have been for the same family. One
// failing neighbour is enough for 0. With no neighbours the result is 1, so callers that need real
// support check the result of find() first.
int32_t verdict(DecisionContext* ctx, WordBuffer* buf, Family f) {
  const int32_t t = dec_param_a(ctx, 1);
  const WordCell& c = buf->cells[buf->position];
  for (int16_t n : {buf->prev_cell, buf->next_cell})
    if (n != kNoCell && fails(c, buf->cells[n], f, t)) return 0;
  return 1;
}

// The four family votes of the current cell; sign +1 for a small-letter stroke vote.
int32_t family_votes(DecisionContext* ctx, WordBuffer* buf, int32_t sign) {
  // A family without neighbours adds nothing. With sign 1 the sum runs from -4 to 3: passing the
  // small-letter and tall tests while failing the twin test gives 1 + 1 - 1 = 1.
  int32_t v = 0;
  if (find(ctx, buf, kX)) v = verdict(ctx, buf, kX) ? sign : -sign;
  if (find(ctx, buf, kTall)) v += verdict(ctx, buf, kTall) ? sign : -sign;
  if (find(ctx, buf, kDesc)) v += verdict(ctx, buf, kDesc) ? sign : -sign;
  // The twin family can only vote against. A twin letter has the same shape in both cases, so
  // agreeing with one does not show that the cell is small.
  if (find(ctx, buf, kTwin) && !verdict(ctx, buf, kTwin)) v -= sign;
  return v;
}

uint32_t evidence(const WordCell& c) { return (c.mark_word & mark_word::kEvidence) >> mark_word::kEvidenceShift; }

bool has_alt(DecisionContext* ctx, uint8_t* e, const UCOD* t) { return e && el_find_alt_text(ctx, e, t) != 0; }

// A stroke read I after a small letter (and not before a capital, stroke or digit) is a small
// l when it reaches the top of the word's tallest full ascender letter (b d f h k l; not t,
// which stands lower): a capital stands at the capital height, below them. In a word without
// such a letter it is an l when it stands a quarter taller than the word's plain small letters
// ("controI", "utiIs" on thin print): an i that lost its dot is no taller than they are.
bool stroke_reads_small_l(DecisionContext* ctx, const WordBuffer* buf, int32_t p) {
  if (p <= 0 || p >= buf->length) return false;
  const UCOD* before = buf->cells[p - 1].text;
  const int32_t n = ustr_len(before);
  // The last code of the cell before decides, as that cell may hold several codes.
  if (n == 0 || !(cls(ctx, before[n - 1]) & kCcLower)) return false;
  if (p + 1 < buf->length && (cls(ctx, buf->cells[p + 1].text[0]) & (kCcUpper | kCcStroke | kCcDigit))) return false;
  int32_t top = -1;
  for (int32_t q = 0; q < buf->length; ++q) {
    const WordCell& r = buf->cells[q];
    const UCOD code = r.text[0];
    const bool ascender = code == 'b' || code == 'd' || code == 'h' || code == 'k' || code == 'l';
    // Cells of several codes are left out because their box does not give the top of one letter.
    if (q == p || !ascender || r.text[1]) continue;
    if (top < 0 || r.box[1] < top) top = r.box[1];
  }
  // Coordinates grow downwards, so the smallest box[1] is the highest top. One unit of slack is
  // allowed: with the top at 10, a stroke starting at 11 passes and one at 12 does not.
  if (top >= 0) return buf->cells[p].box[1] <= top + 1;
  const int32_t x_height = wa_word_x_height(ctx, buf);
  // Height of at least 5/4 of the small letters, in integers: for an x-height of 20, a height of
  // 25 passes (100 >= 100) and 24 does not (96). Without a usable x-height the stroke is left as
  // it is.
  return x_height > 0 && 4 * (buf->cells[p].box[3] - buf->cells[p].box[1]) >= 5 * x_height;
}

// Counts codes, not cells, and leaves out the cell at position so that its own doubtful reading
// does not support itself.
int32_t count_lower_other(DecisionContext* ctx, const WordBuffer* buf) {
  int32_t k = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    if (p == buf->position) continue;
    for (const UCOD* t = buf->cells[p].text; *t; ++t) k += (cls(ctx, *t) & kCcLower) != 0;
  }
  return k;
}

}  // namespace

// These four searches return 1 when a neighbour was found and store it in prev_cell and next_cell
// for the matching test below.
int32_t wa_find_x_neighbours(DecisionContext* ctx, WordBuffer* buf) { return find(ctx, buf, kX); }
int32_t wa_find_twin_neighbours(DecisionContext* ctx, WordBuffer* buf) { return find(ctx, buf, kTwin); }
int32_t wa_find_desc_neighbours(DecisionContext* ctx, WordBuffer* buf) { return find(ctx, buf, kDesc); }
int32_t wa_find_tall_neighbours(DecisionContext* ctx, WordBuffer* buf) { return find(ctx, buf, kTall); }
// These four tests use the neighbours of the latest search, so each belongs directly after the
// search of its own family. After a search that found nothing they return 1.
int32_t wa_not_taller(DecisionContext* ctx, WordBuffer* buf) { return verdict(ctx, buf, kX); }
int32_t wa_top_not_above_twins(DecisionContext* ctx, WordBuffer* buf) { return verdict(ctx, buf, kTwin); }
int32_t wa_top_not_above_desc(DecisionContext* ctx, WordBuffer* buf) { return verdict(ctx, buf, kDesc); }
int32_t wa_shorter_than_tall(DecisionContext* ctx, WordBuffer* buf) { return verdict(ctx, buf, kTall); }

void wa_case_votes(DecisionContext* ctx, WordBuffer* buf) {
  if (!(buf->flags & buffer_flag::kStrokeCode)) return;
  buf->flags &= ~buffer_flag::kStrokeCode;
  // The searches take the current cell and the run from the buffer, so the loop has to move these
  // fields. They are put back at the end for the caller.
  const int16_t saved_pos = buf->position, saved_start = buf->run_start, saved_end = buf->run_end;
  // run_end is exclusive, and the next run starts one past it, which steps over the cell that
  // ended this one.
  for (buf->run_start = 0; wa_next_run(buf); buf->run_start = static_cast<int16_t>(buf->run_end + 1)) {
    for (int32_t p = buf->run_start; p < buf->run_end; ++p) {
      WordCell& c = buf->cells[p];
      bool up = false;
      if (c.mark_word & mark_word::kStrokeCode) {
        buf->position = static_cast<int16_t>(p);
        // A tie is not enough: the votes for a small letter must outnumber those against. The
        // neighbour fields of the buffer are left changed by this call.
        up = family_votes(ctx, buf, 1) > 0;
      }
      if (up) {
        c.mark_word |= mark_word::kStrokeVote;
        buf->flags |= buffer_flag::kStrokeCode;
      } else {
        c.mark_word &= ~mark_word::kStrokeVote;
        buf->flags &= ~buffer_flag::kStrokeCode;
      }
    }
  }
  buf->position = saved_pos;
  buf->run_start = saved_start;
  buf->run_end = saved_end;
}

// Marks the first cell in two independent ways: by its toggle flag alone, or by geometry when it
// is a single code of the upper-descender class. The mark is set here and not cleared.
void wa_first_cell_vote(DecisionContext* ctx, WordBuffer* buf) {
  if (buf->length <= 0) return;
  WordCell& c = buf->cells[0];
  if (c.cell_flags & cell_flag::kToggleStart) c.mark_word |= mark_word::kFirstCellVote;
  if (c.text[0] == 0 || c.text[1] != 0 || !(c.reading_class & reading_class::kUpperDescender)) return;
  const int16_t saved_pos = buf->position, saved_start = buf->run_start, saved_end = buf->run_end;
  buf->position = 0;
  buf->run_start = 0;
  wa_next_run(buf);
  // With sign -1 a failed test counts +1, so this asks for a surplus of at least two votes that
  // the cell stands too tall for a small letter. For example, failing against both a small and a
  // tall neighbour gives 2.
  if (family_votes(ctx, buf, -1) > 1) c.mark_word |= mark_word::kFirstCellVote;
  buf->position = saved_pos;
  buf->run_start = saved_start;
  buf->run_end = saved_end;
}

// For cells whose evidence is neither 1 nor 2, replaces references to cells whose evidence is. The
// substitute is borrowed from the same slot of cells on either side of the referenced one. Updates
// are made in place, so later cells can borrow references already replaced.
void wa_evidence_refs(DecisionContext*, WordBuffer* buf) {
  const int16_t saved_start = buf->run_start, saved_end = buf->run_end;
  for (buf->run_start = 0; wa_next_run(buf); buf->run_start = static_cast<int16_t>(buf->run_end + 1)) {
    for (int32_t p = buf->run_start; p < buf->run_end; ++p) {
      WordCell& c = buf->cells[p];
      if (evidence(c) == 1 || evidence(c) == 2) continue;
      for (int32_t l = 0; l < 3; ++l) {
        const uint8_t ref = c.nearest_refs[l];
        if (ref == kNoRef || ref >= buf->length || (evidence(buf->cells[ref]) != 1 && evidence(buf->cells[ref]) != 2))
          continue;
        uint8_t back = kNoRef, fwd = kNoRef;
        // Goes outwards from the referenced cell until a usable reference turns up. One that
        // points to p or back to ref is refused, and an empty one lets the search go on.
        for (int32_t q = ref - 1; q >= buf->run_start && back == kNoRef; --q) {
          const uint8_t b = buf->cells[q].nearest_refs[l];
          if (b != p && b != ref) back = b;
        }
        for (int32_t q = ref + 1; q < buf->run_end && fwd == kNoRef; ++q) {
          const uint8_t b = buf->cells[q].nearest_refs[l];
          if (b != p && b != ref) fwd = b;
        }
        // If one side found nothing the other is taken, and if both did the slot becomes empty.
        // Otherwise the reference nearer to p wins, the backward one on a tie: for p = 5, 2 and 8
        // are both 3 away and 2 is kept.
        if (back == kNoRef)
          c.nearest_refs[l] = fwd;
        else if (fwd == kNoRef)
          c.nearest_refs[l] = back;
        else
          c.nearest_refs[l] = std::abs(back - p) <= std::abs(fwd - p) ? back : fwd;
      }
    }
  }
  buf->run_start = saved_start;
  buf->run_end = saved_end;
}

// Repairs in two steps: a text s of several codes may be turned to small letters as a whole, then
// a cell of one code may change its case by itself. A repair is made when the element offers a
// matching alternative, so no reading is invented.
void wa_case_repair_cell(DecisionContext* ctx, WordBuffer* buf, const UCOD* s, int32_t) {
  if (!buf->case_repair) return;
  WordCell& c = wa_cur(buf);
  uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
  if (!e || !s) return;
  const int32_t n = ustr_len(s);
  if (n >= 2) {
    bool lower_early = false;
    // One small letter among the first three codes is taken as a sign that the whole text should
    // be small: "rI" becomes "ri" if the element supports it.
    for (int32_t i = 0; i < 3 && i < n; ++i) lower_early = lower_early || (cls(ctx, s[i]) & kCcLower);
    if (lower_early) {
      UCOD low[kCellTextSize], alt_low[kCellTextSize];
      ustr_copy_n(low, s, std::min(n + 1, kCellTextSize));
      // A text that fills the buffer is copied without its terminator, so the last place is always
      // closed.
      low[kCellTextSize - 1] = 0;
      case_string_to_lower(ctx, low);
      const UCOD* alt = el_alt_text(ctx, e, c.reading_index);
      // The cell's own alternative can also justify the small form, if it is not empty and all its
      // codes have a character class. The text written is still the small form of s.
      bool classed = *alt != 0;
      for (const UCOD* t = alt; *t; ++t) classed = classed && cls(ctx, *t) != 0;
      ustr_copy_n(alt_low, alt, std::min(ustr_len(alt) + 1, kCellTextSize));
      alt_low[kCellTextSize - 1] = 0;
      case_string_to_lower(ctx, alt_low);
      if (has_alt(ctx, e, low) || (classed && has_alt(ctx, e, alt_low))) ustr_copy(c.text, low);
    }
  }
  // Tests the cell text as it stands after the first step. Fixed cells are kept out of the
  // single-code repairs below, though not out of the step above.
  if (wa_cell_type(c) == cell_type::kFixed || ustr_len(c.text) != 1) return;
  static const struct {
    UCOD from, to;
  } kPairs[] = {{'I', 'i'}, {'Q', 'q'}, {205, 237}, {206, 238}, {207, 239}, {1031, 1111}};
  const UCOD cur = c.text[0];
  static const UCOD kSmallL[] = {'l', 0};
  const bool stroke = cur == 'I' || (cur == 'l' && (c.mark_word & mark_word::kStrokeCode));
  // Must come before the pair table, where 'I' would turn into 'i' whenever the element has that
  // alternative, before the height could speak for 'l'.
  if (stroke && has_alt(ctx, e, kSmallL) && stroke_reads_small_l(ctx, buf, buf->position)) {
    c.text[0] = 'l';
    return;
  }
  for (const auto& pr : kPairs) {
    // An 'l' shares the first pair when it came from a stroke code, so it can become 'i' as well.
    const bool match = cur == pr.from || (pr.from == 'I' && cur == 'l' && (c.mark_word & mark_word::kStrokeCode));
    const UCOD to[2] = {pr.to, 0};
    if (!match || !has_alt(ctx, e, to)) continue;
    c.text[0] = pr.to;
    // The keep bit survives when wa_reading_class_of_cell later recomputes the class.
    if (pr.from == 1031) c.reading_class |= reading_class::kKeep;
    return;
  }
  static const UCOD kJ[] = {'j', 0};
  // 'J' needs more support than the pairs: the element's current alternative must be exactly "j",
  // and the other cells must hold at least two small letters.
  if (cur == 'J' && one(el_cur_alt_text(ctx, e), 'j') && has_alt(ctx, e, kJ) && count_lower_other(ctx, buf) > 1)
    c.text[0] = 'j';
}

namespace {

// True for text made of letters whose last code has the given case. Empty text gives false,
// whatever cc_all_letters says of it.
bool letters_ending(DecisionContext* ctx, const UCOD* t, uint16_t bit) {
  const int32_t n = ustr_len(t);
  return n > 0 && cc_all_letters(ctx, t) && (cls(ctx, t[n - 1]) & bit);
}

// Pair rules of the case consistency; true when one applied.
bool pair_rules(DecisionContext* ctx, WordBuffer* buf) {
  WordCell& c = wa_cur(buf);
  uint8_t* e = el_get(c.element);
  if (!e) return false;
  int32_t upper = 0, lower = 0;
  // The counts leave out the current cell. A pair is changed when one case outnumbers the other in
  // the rest of the word, and a tie changes nothing.
  wa_count_case_letters(ctx, buf, &upper, &lower);
  UCOD to[3] = {0, 0, 0};
  const UCOD* t = c.text;
  if (two(t, 'l', 'I')) {
    // The stroke code followed by 'I' also counts as support for "LI", as the stroke may stand for
    // the first letter.
    static const UCOD kStrokeI[] = {1, 'I', 0};
    const UCOD big[] = {'L', 'I', 0}, small[] = {'l', 'i', 0};
    if (lower < upper && (has_alt(ctx, e, big) || has_alt(ctx, e, kStrokeI))) ustr_copy(to, big);
    else if (upper < lower && has_alt(ctx, e, small)) ustr_copy(to, small);
  } else if (two(t, 'I', 'l')) {
    const UCOD big[] = {'I', 'L', 0}, small[] = {'i', 'l', 0};
    if (lower < upper && has_alt(ctx, e, big)) ustr_copy(to, big);
    else if (upper < lower && has_alt(ctx, e, small)) ustr_copy(to, small);
  } else if (two(t, 'I', 'J')) {
    const UCOD small[] = {'i', 'j', 0};
    if (upper < lower && has_alt(ctx, e, small)) ustr_copy(to, small);
  }
  if (!to[0]) return false;
  ustr_copy(c.text, to);
  return true;
}

}  // namespace

// Goes from left to right and lets the neighbours' case decide which cells are repaired. p_low and
// p_up describe the previous cell after its repair, so a correction carries on to the next cell.
void wa_word_case_consistency(DecisionContext* ctx, WordBuffer* buf, PageWordRecord*) {
  bool p_low = false, p_up = false;
  const int16_t saved = buf->position;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    // A cell without an element is skipped before the two flags are updated, so the next cell
    // still sees the case of the last cell that had one.
    if (!wa_has_element(c)) continue;
    buf->position = static_cast<int16_t>(p);
    const bool last = p == buf->length - 1;
    const bool n_low = p_up && !last && letters_ending(ctx, buf->cells[p + 1].text, kCcLower);
    if (p_low || (p_up && n_low) || ustr_len(c.text) >= 2) {
      // The repair takes its source text as a separate copy because it writes to the cell text.
      UCOD s[kCellTextSize];
      ustr_copy(s, c.text);
      // Pair rules come first for texts of several codes, and the general repair follows when none
      // applied. A single code goes straight to the general repair.
      if (ustr_len(c.text) == 1 || !pair_rules(ctx, buf)) wa_case_repair_cell(ctx, buf, s, 0);
    } else if (p_up && (last || (!n_low && (cls(ctx, c.text[0]) & kCcLower)))) {
      uint8_t* e = el_get(c.element);
      static const UCOD kBigL[] = {'L', 0};
      // After a capital, an 'l' that ends the word or is not followed by small letters is read as
      // 'L', if the element offers it. In cells "A", "l", "T" the middle one becomes "L".
      if (one(c.text, 'l') && wa_cell_type(c) != cell_type::kFixed && e && has_alt(ctx, e, kBigL)) {
        c.text[0] = 'L';
        c.reading_class |= reading_class::kKeep;
      }
    }
    p_low = letters_ending(ctx, c.text, kCcLower);
    p_up = letters_ending(ctx, c.text, kCcUpper);
  }
  buf->position = saved;
}

namespace {

// Code value 1 is the stroke code and is distinct from the digit character '1'.
bool stroke_like_code(UCOD c) { return c == 1 || c == '1' || c == 'I' || c == 'l'; }

// Judges whether the text around p looks unlikely: three consonants in a row, or letters mixed
// with digits. It joins up to two cells before p, p itself and one after, so a consonant run may
// cross cell borders.
bool neighbourhood(DecisionContext* ctx, const WordBuffer* buf, int32_t p) {
  UCOD joined[4 * kCellTextSize];
  int32_t k = 0;
  for (int32_t q = std::max(0, p - 2); q <= std::min(buf->length - 1, p + 1); ++q)
    for (const UCOD* t = buf->cells[q].text; *t && k < 4 * kCellTextSize - 1; ++t) joined[k++] = *t;
  joined[k] = 0;
  int32_t run = 0;
  bool three = false, letter = false, digit = false;
  for (int32_t i = 0; i < k; ++i) {
    const uint16_t f = cls(ctx, joined[i]);
    run = (f & kCcConsonant) ? run + 1 : 0;
    three = three || run >= 3;
    letter = letter || (f & kCcLetter);
    digit = digit || (f & kCcDigit);
  }
  return three || (letter && digit);
}

}  // namespace

// Two alternatives that are single stroke-like codes make the element ambiguous. Null gives 0.
int32_t wa_element_ambiguous(DecisionContext* ctx, uint8_t* e) {
  if (!e) return 0;
  int32_t counted = 0;
  for (int32_t i = 0; i < el_alt_count(e); ++i) {
    const UCOD* t = el_alt_text(ctx, e, i);
    if (ustr_len(t) == 1 && stroke_like_code(t[0])) ++counted;
  }
  return counted >= 2 ? 1 : 0;
}

void wa_word_mark_ambiguous_cells(DecisionContext* ctx, WordBuffer* buf) {
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    bool has_l = false;
    for (const UCOD* t = c.text; *t; ++t) has_l = has_l || *t == 'l';
    if (!wa_has_element(c) || wa_cell_type(c) != cell_type::kUndecided1 || !has_l) continue;
    uint8_t* e = el_get(c.element);
    if (!e) continue;
    const int32_t short_len = el_shortlist_len(e);
    // A shortlist of two or more replaces the full list of alternatives. The index must then go
    // through el_shortlist_item to reach the alternative.
    const int32_t n = short_len >= 2 ? short_len : el_alt_count(e);
    int32_t counted = 0;
    bool mark = false;
    for (int32_t i = 0; i < n && !mark; ++i) {
      const UCOD* t = el_alt_text(ctx, e, short_len >= 2 ? el_shortlist_item(e, i) : i);
      if (ustr_len(t) >= 2) {
        // A shortlisted alternative of several codes marks the cell at once. Outside a shortlist
        // it needs an unlikely neighbourhood, and if that is missing the scan goes on.
        mark = short_len >= 2 || neighbourhood(ctx, buf, p);
        continue;
      }
      bool stroke = false;
      for (const UCOD* x = t; *x; ++x) stroke = stroke || stroke_like_code(*x);
      counted += stroke;
    }
    // For two stroke-like readings the condition is the other way round: a shortlist needs the
    // neighbourhood as well, the full list does not.
    if (!mark && counted >= 2) mark = short_len < 2 || neighbourhood(ctx, buf, p);
    if (mark) wa_set_cell_type(c, cell_type::kAnew2);
  }
}

// Votes for the alternative at the cell's reading_index, so callers set position and, where
// needed, reading_index beforehand.
void wa_type_vote(DecisionContext* ctx, WordBuffer* buf) {
  WordCell& c = wa_cur(buf);
  uint8_t* e = wa_has_element(c) ? el_get(c.element) : nullptr;
  if (!e) return;
  const UCOD* t = el_alt_text(ctx, e, c.reading_index);
  if (ustr_len(t) == 1) {
    const uint16_t* v = dec_variant_entry(ctx, t[0]);
    // No vote for a single code whose variant entry has its top bit set and a non-zero value in
    // the low four bits: such a code has variants of its own.
    if (v && (v[0] & 0x8000) && (v[0] & 0x0F)) return;
  }
  el_add_alt_type_votes(ctx, e, 1, c.reading_index);
}

// Lets an exclamation cell vote when letters follow it. An a without a following cell is ignored,
// and an empty next cell is refused explicitly.
void wa_pair_vote(DecisionContext* ctx, WordBuffer* buf, int32_t a) {
  if (a < 0 || a + 1 >= buf->length) return;
  if (!cc_is_exclamation(buf->cells[a].text) || !cc_all_letters(ctx, buf->cells[a + 1].text) ||
      !buf->cells[a + 1].text[0])
    return;
  const int16_t saved = buf->position;
  buf->position = static_cast<int16_t>(a);
  wa_type_vote(ctx, buf);
  buf->position = saved;
}

void wa_pattern_votes(DecisionContext* ctx, WordBuffer* buf, int32_t element, int32_t value) {
  // Categories: 1 and 3 are digit cells, 4 and 2 letter cells, the first of each pair being the
  // given element's own. 7 has a letter at its start, 8 at its end, and 0 is anything else or a
  // cell without an element.
  uint8_t category[kWordCells + 1] = {};
  bool digits_only = ctx->state->language_index == 30 || ctx->state->language_index == 68;
  digits_only = digits_only && buf->word_text[0] && cc_all_digits(ctx, buf->word_text);
  bool c1 = false, c3 = false, letters = false, c4 = false;
  for (int32_t p = 0; p < buf->length; ++p) {
    const WordCell& c = buf->cells[p];
    if (!wa_has_element(c)) continue;
    const bool mine = c.element == element;
    const UCOD* t = c.text;
    const int32_t n = ustr_len(t);
    uint8_t k = 0;
    if (digits_only) {
      k = mine ? 1 : 3;
    } else if (cc_has_digit(ctx, t) || [&] {
                 for (const UCOD* x = t; *x; ++x)
                   if (*x == 165) return true;
                 return false;
               }()) {
      k = mine ? 1 : 3;
    } else if (n > 0 && cc_all_letters(ctx, t)) {
      k = mine ? 4 : 2;
    } else if (n >= 2) {
      const bool first_letter = (cls(ctx, t[0]) & kCcLetter) != 0, last_letter = (cls(ctx, t[n - 1]) & kCcLetter) != 0;
      if (first_letter) k = 7;
      if (last_letter) k = first_letter ? 2 : 8;
      // A stroke code at the other end counts as a letter, so the cell shows a letter on both
      // sides and joins category 2.
      if (first_letter && t[n - 1] == 1) k = 2;
      if (t[0] == 1 && k == 8) k = 2;
    }
    category[p] = k;
    c1 = c1 || k == 1;
    c3 = c3 || k == 3;
    c4 = c4 || k == 4;
    letters = letters || k == 2 || k == 4;
  }
  auto vote = [&](int32_t p) {
    // The cell keeps this reading_index after the vote. It is set first because wa_type_vote takes
    // the alternative from it.
    buf->cells[p].reading_index = static_cast<int16_t>(value);
    const int16_t saved = buf->position;
    buf->position = static_cast<int16_t>(p);
    wa_type_vote(ctx, buf);
    buf->position = saved;
  };
  const int32_t last = buf->length - 1;
  // Positions outside the word match nothing, so the tests below may ask for p - 1 and p + 1 at
  // the edges.
  auto is = [&](int32_t p, std::initializer_list<int32_t> ks) {
    if (p < 0 || p > last) return false;
    for (int32_t k : ks)
      if (category[p] == k) return true;
    return false;
  };
  // The element's digit cells vote when they touch letters: "a5b" with the element at '5' gives 2,
  // 1, 2 and one vote. In field mode the right neighbour of an inner cell may also be of category
  // 0.
  if (c1 && letters) {
    for (int32_t p = 0; p <= last; ++p) {
      if (category[p] != 1) continue;
      const bool first = p == 0 && is(p + 1, {2, 7});
      const bool inner = p > 0 && p < last && is(p - 1, {2, 8}) &&
                         (is(p + 1, {2, 7}) || (ctx->state->field_mode && is(p + 1, {0})));
      const bool end = p == last && p > 0 && is(p - 1, {2, 8});
      if (first || inner || end) vote(p);
    }
  } else if (c4 && (c1 || c3)) {
    // The reverse case, a letter of the element beside digits of others: "3x5" gives 3, 4, 3 and
    // one vote. An inner cell needs digits on both sides.
    for (int32_t p = 0; p <= last; ++p) {
      if (category[p] != 4) continue;
      const bool first = p == 0 && is(p + 1, {3});
      const bool inner = p > 0 && p < last && is(p - 1, {3}) && is(p + 1, {3});
      const bool end = p == last && p > 0 && is(p - 1, {3});
      if (first || inner || end) vote(p);
    }
  }
}

// Votes once if the current cell breaks the case pattern: a small letter after two or more
// capitals, or a capital after a small letter. In "ABc" the 'c' breaks it, in "Ab" nothing does.
void wa_case_pattern_vote(DecisionContext* ctx, WordBuffer* buf) {
  int32_t upper = 0;
  bool lower_seen = false;
  for (int32_t p = 0; p < buf->length; ++p) {
    for (const UCOD* t = buf->cells[p].text; *t; ++t) {
      const uint16_t f = cls(ctx, *t);
      if (!(f & (kCcLower | kCcUpper))) continue;
      const UCOD base = dec_base_letter(ctx, *t);
      // Letters whose base letter is allowed are left out, both from the test and from the counts.
      const bool counted = !(base != 0 && dec_allowed(ctx, base));
      if (!counted) continue;
      if (((f & kCcLower) && upper >= 2) || ((f & kCcUpper) && lower_seen)) {
        // A break in another cell casts no vote, and its letters are still counted for the cells
        // that follow.
        if (p == buf->position) {
          wa_type_vote(ctx, buf);
          return;
        }
      }
      if (f & kCcUpper) ++upper;
      if (f & kCcLower) lower_seen = true;
    }
  }
}

void wa_clear_case_marks(DecisionContext* ctx, WordBuffer* buf) {
  int32_t upper = 0, lower = 0;
  for (int32_t p = 0; p < buf->length; ++p) {
    WordCell& c = buf->cells[p];
    if (!wa_has_element(c)) continue;
    bool clear = false;
    for (const UCOD* t = c.text; *t; ++t) {
      const uint16_t f = cls(ctx, *t);
      // The tests come before the counts, so a code is judged by those ahead of it, including
      // earlier codes of its own cell: "aB" in one cell clears its mark.
      if ((f & kCcLower) && upper >= 2) clear = true;
      if ((f & kCcUpper) && lower > 0) clear = true;
      upper += (f & kCcUpper) != 0;
      lower += (f & kCcLower) != 0;
    }
    if (clear && c.case_mark != 0) c.case_mark = 0;
  }
}

void wa_cap_height(WordBuffer* buf, int32_t position) {
  WordCell& c = buf->cells[position];
  const int32_t e = c.run_extent;
  if (e == 0) return;
  uint8_t* el = wa_has_element(c) ? el_get(c.element) : nullptr;
  if (!el) return;
  // The alternative's extent in 128ths of the run extent, rounded. The zero check above guards the
  // division.
  const int32_t x = (el_alt_extent(el, c.reading_index) * kScale + e / 2) / e;
  if (x < c.height) {
    // The top moves down by as much as the height shrinks, so the bottom edge stays: top 10 and
    // height 110 with x = 96 become 24 and 96, both ending at 120. The top must be changed first,
    // as it uses the old height.
    c.top = static_cast<int16_t>(c.top + c.height - x);
    c.height = static_cast<int16_t>(x);
  }
}

void wa_reading_class_of_cell(DecisionContext* ctx, WordCell* cell) {
  uint16_t d = wa_reading_class(ctx, cell->text);
  const int32_t n = ustr_len(cell->text);
  // class_bits keeps the full class of the text, before the reduction below.
  cell->class_bits = d;
  // For several codes that have the twin bit and nothing outside 0x78, the tallest shape stands
  // for the whole cell: ascender before full height. If neither is present the bits stay as they
  // are.
  if (n >= 2 && (d & ~0x78) == 0 && (d & reading_class::kTwinShape))
    d = (d & reading_class::kAscender) ? reading_class::kAscender
        : (d & reading_class::kFullHeight) ? reading_class::kFullHeight : d;
  cell->cell_flags &= ~cell_flag::kMixedTwins;
  if ((d & reading_class::kTwinShape) && n >= 2) {
    bool lower = false, other = false;
    for (int32_t i = 0; i < n; ++i) {
      // Codes that carry other shape bits besides the twin one say nothing here. The flag needs a
      // small twin and another twin that is not small in the same cell.
      if (wa_code_class(ctx, cell->text[i]) != reading_class::kTwinShape) continue;
      if (cls(ctx, cell->text[i]) & kCcLower)
        lower = true;
      else
        other = true;
    }
    if (lower && other) cell->cell_flags |= cell_flag::kMixedTwins;
  }
  // The keep bit set by the case repairs is carried over, and the rest of the old class is
  // replaced.
  cell->reading_class = static_cast<uint16_t>((cell->reading_class & reading_class::kKeep) | d);
}

int32_t wa_ends_lower(DecisionContext* ctx, const UCOD* t) { return letters_ending(ctx, t, kCcLower) ? 1 : 0; }
int32_t wa_ends_upper(DecisionContext* ctx, const UCOD* t) { return letters_ending(ctx, t, kCcUpper) ? 1 : 0; }
int32_t wa_is_lower_letter(DecisionContext* ctx, UCOD c) { return (cls(ctx, c) & kCcLower) ? 1 : 0; }

// Codes before the first letter are passed over, and that letter alone decides. Text without
// letters gives 0.
int32_t wa_first_letter_upper(DecisionContext* ctx, const UCOD* t) {
  for (; t && *t; ++t)
    if (cls(ctx, *t) & kCcLetter) return (cls(ctx, *t) & kCcUpper) ? 1 : 0;
  return 0;
}

void wa_count_case_letters(DecisionContext* ctx, const WordBuffer* buf, int32_t* upper, int32_t* lower) {
  *upper = *lower = 0;
  // The cell at position is left out, so set it to the cell being judged before the call.
  for (int32_t p = 0; p < buf->length; ++p) {
    if (p == buf->position) continue;
    for (const UCOD* t = buf->cells[p].text; *t; ++t) {
      *upper += (cls(ctx, *t) & kCcUpper) != 0;
      *lower += (cls(ctx, *t) & kCcLower) != 0;
    }
  }
}

int32_t wa_has_accent(DecisionContext* ctx, const UCOD* t) {
  for (; t && *t; ++t)
    if (dec_code_flags(ctx, *t) & reading_class::kAccented) return 1;
  return 0;
}

uint16_t wa_code_class(DecisionContext* ctx, UCOD c) {
  uint16_t f = static_cast<uint16_t>(dec_code_flags(ctx, c) & ~reading_class::kAccented);
  // The twin bit is trusted for Latin and Cyrillic codes, and dropped for others even when the
  // tables set it.
  if (!case_is_latin_or_cyrillic(c)) f = static_cast<uint16_t>(f & ~reading_class::kTwinShape);
  return f;
}

// Null and empty text give 1, so a caller that needs real letters must test for them itself.
int32_t wa_all_latin_cyrillic(const UCOD* t) {
  for (; t && *t; ++t)
    if (!case_is_latin_or_cyrillic(*t)) return 0;
  return 1;
}

// One code with the bit is enough for 1, and the other codes do not matter. dec_code_ok comes
// first because the code is used as a table index.
int32_t wa_pure_twin_text(DecisionContext* ctx, const UCOD* t) {
  for (; t && *t; ++t)
    if (dec_code_ok(*t) && (ctx->state->tables->pair_test[*t] & 0x04)) return 1;
  return 0;
}

int32_t wa_no_pair_flag(DecisionContext* ctx, const UCOD* t) {
  for (; t && *t; ++t)
    if (dec_pair_test_flag(ctx, *t)) return 0;
  return 1;
}

// The stroke code, 'I' and 'l' do not count as plain letters, since each may be a misread stroke.
int32_t wa_has_plain_letter(DecisionContext* ctx, const UCOD* t) {
  for (; t && *t; ++t)
    if ((cls(ctx, *t) & kCcLetter) && *t != 1 && *t != 'I' && *t != 'l') return 1;
  return 0;
}

int32_t wa_stroke_count_codes(const UCOD* t) {
  int32_t k = 0;
  for (; t && *t; ++t) k += stroke_like_code(*t);
  return k;
}

// Counts codes of the current alternative whose variant entry has the top bit set and exactly 1 in
// its low four bits.
int32_t wa_single_variant_count(DecisionContext* ctx, uint8_t* element) {
  int32_t k = 0;
  for (const UCOD* t = el_cur_alt_text(ctx, element); *t; ++t) {
    const uint16_t* v = dec_variant_entry(ctx, *t);
    k += v && (v[0] & 0x8000) && (v[0] & 0x0F) == 1;
  }
  return k;
}

// Cuts what lies before the first and after the last letter or digit and keeps what is between:
// "(ab-c)" becomes "ab-c", length 4.
void wa_trim_to_alnum(DecisionContext* ctx, UCOD* text, int32_t* length) {
  const int32_t n = ustr_len(text);
  int32_t first = -1, last = -1;
  for (int32_t i = 0; i < n; ++i)
    if (cls(ctx, text[i]) & (kCcLetter | kCcDigit)) {
      if (first < 0) first = i;
      last = i;
    }
  // With no letter or digit, or just one, the text stays whole and its full length is returned:
  // "(a)" keeps length 3.
  if (first < 0 || first == last) {
    if (length) *length = n;
    return;
  }
  const int32_t k = last - first + 1;
  // Copying upwards from the start is right for this overlap, as the target never lies beyond the
  // source.
  for (int32_t i = 0; i < k; ++i) text[i] = text[first + i];
  text[k] = 0;
  if (length) *length = k;
}
