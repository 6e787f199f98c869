// Marks and letter pairs of the ambiguity pass: apostrophe against comma (by the top
// against the word's tall and x-height references, by points against neighbours that sit
// on the base line, or by the middle line), hyphen against underscore (by the bottom gap
// against references and base-line neighbours), and the letter pairs P/p, Ç/ç, Ø/ø and
// Ş/ş (by neighbour comparisons, references and, failing those, the element's tallies).
// Each writes the chosen member into the cell's reading and adds votes to the element.
#include <cstdlib>
#include <initializer_list>

#include "engine/records/result_records.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/wordcorrect/ambiguity.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"

namespace {

constexpr int32_t kRefReach = 6;
constexpr uint32_t kLoneSkip = 0x1000000 | 0x4000000;  // line end, first in zone

const UCOD kComma[] = {',', 0}, kApostrophe[] = {'\'', 0}, kPeriod[] = {'.', 0};

// The element test comes first, so case_bottom_like_a is asked only about cells that have an
// element. A cell without one never counts as sitting on the base line.
bool on_base_line(DecisionContext* ctx, PageWordRecord* rec, const WordCell& n) {
  return wa_has_element(n) && case_bottom_like_a(ctx, rec, &n) != 0;
}

// The class of a reference's reading without the keep bit.
uint16_t ref_class(const WordCell& o) { return static_cast<uint16_t>(o.reading_class & ~reading_class::kKeep); }

// Points and decisions of the letter pair.
struct PairTally {
  // The counts weigh every comparison that spoke. They settle the member whenever they differ,
  // even against decision.
  int32_t lower = 0, upper = 0;
  // Holds the code of the latest decide call, or of the repeated neighbour test. It stops the
  // weaker references from being asked and breaks a tie of the counts.
  int32_t decision = 0;  // the code decided, 0 none
};

}  // namespace

// ---- neighbour comparisons ----

void amb_shift_neighbours(WordBuffer* buf, int32_t shift) {
  // The two neighbours move in opposite directions, and within a cell top and bottom gap move
  // oppositely too, so its height is kept. A second call with the negated shift restores the
  // cells.
  if (shift == 0) return;
  const int32_t p = buf->position;
  if (p > 0) {
    WordCell& P = buf->cells[p - 1];
    P.bottom_gap = static_cast<int16_t>(P.bottom_gap - shift);
    P.top = static_cast<int16_t>(P.top + shift);
  }
  if (p + 1 < buf->length) {
    WordCell& N = buf->cells[p + 1];
    N.bottom_gap = static_cast<int16_t>(N.bottom_gap + shift);
    N.top = static_cast<int16_t>(N.top - shift);
  }
}

namespace {

// The test is one-sided: a neighbour whose bottom lies lower than the cell's always passes, and
// only a cell reaching well below its neighbour fails. With a unit of 6 the limit is 6, or 3 for a
// Q; in field mode it is 3, or 2 for a Q.
bool bottom_close(DecisionContext* ctx, const WordCell& c, const WordCell& n) {
  const int32_t cu = amb_unit(ctx);
  const bool q = amb_holds(c.text, 'Q');
  const int32_t limit = ctx->state->field_mode ? (q ? (cu + 2) / 3 : (cu + 1) / 2) : (q ? (cu + 1) / 2 : cu);
  return n.bottom_gap - c.bottom_gap <= limit;
}

// Mode 1 against one neighbour; -1 when it says nothing.
int32_t top_case(DecisionContext* ctx, PageWordRecord* rec, const WordCell& c, const WordCell& n) {
  const int32_t cu = amb_unit(ctx);
  // Tops grow downwards, so a cell starting less than one unit below a capital-high neighbour is
  // upper case. With a unit of 4, tops 12 and 10 give 1, while 15 and 10 give 0.
  if (case_top_like_cap_a(ctx, rec, &n)) return c.top - n.top < cu ? 1 : 0;
  if (amb_holds(c.text, 'Q')) {
    // Starting from the first code keeps an empty reading from passing as small letters.
    bool small = n.text[0] != 0;
    for (const UCOD* t = n.text; *t; ++t) {
      const uint16_t f = dec_code_flags(ctx, *t) & ~reading_class::kAccented;
      small = small && (f == reading_class::kXHeight || f == reading_class::kBelowLine || f == reading_class::kTwinShape);
    }
    // A tie returns 4, not -1. The caller takes any value from 0 up as final, so a tie here also
    // keeps the next neighbour from being asked.
    if (small) return c.top - n.top > cu ? 0 : c.top - n.top < -cu ? 1 : 4;
  }
  return -1;
}

}  // namespace

// Returns 0 for lower, 1 for upper and 4 for no verdict. Mode 0 compares bottoms and may leave the
// neighbours shifted in the buffer, so the caller must undo that with the negated *shift. Mode 1
// compares tops and shifts nothing.
int32_t amb_neighbour_case(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t mode, int32_t* shift) {
  if (mode == 0 && shift) *shift = 0;
  if (buf->prev_cell == kNoCell && buf->next_cell == kNoCell) return 4;
  WordCell& c = wa_cur(buf);
  int32_t result = 4;
  if (buf->prev_cell != kNoCell) {
    WordCell& P = buf->cells[buf->prev_cell];
    if (wa_has_element(P) && !cc_all_punct(ctx, P.text)) {
      if (mode == 1) {
        const int32_t r = top_case(ctx, rec, c, P);
        if (r >= 0) return r;
      } else if (on_base_line(ctx, rec, P) &&
                 !(P.element == c.element && (amb_is(c, 'p') || amb_is(c, 'P')))) {
        if (buf->next_cell != kNoCell && on_base_line(ctx, rec, buf->cells[buf->next_cell])) {
          // Half the difference of the two gaps levels the neighbours before the cell is measured,
          // which takes out a sloping base line. Gaps of 10 and 4 give a shift of 3, and both
          // become 7.
          const int32_t s = (P.bottom_gap - buf->cells[buf->next_cell].bottom_gap) / 2;
          if (shift) *shift = s;
          amb_shift_neighbours(buf, s);
        }
        result = bottom_close(ctx, c, P) ? 1 : 0;
      }
    }
  }
  if (buf->next_cell != kNoCell) {
    const WordCell& N = buf->cells[buf->next_cell];
    if (wa_has_element(N)) {
      if (mode == 0) {
        if (on_base_line(ctx, rec, N)) {
          // The next neighbour decides only when the previous one gave no verdict. If they
          // disagree, neither branch returns and the previous neighbour's result stands.
          if (bottom_close(ctx, c, N)) {
            if (result != 0) return 1;
          } else if (result != 1) {
            return 0;
          }
        }
      } else {
        const int32_t r = top_case(ctx, rec, c, N);
        if (r >= 0) return r;
      }
    }
  }
  return result;
}

// ---- apostrophe and comma ----

int32_t amb_quote_lone(PageWordRecord* rec, DecisionContext* ctx, WordBuffer* buf, UCOD apostrophe, UCOD comma) {
  WordCell& c = wa_cur(buf);
  const PageWordRecord* words = dec_words(ctx);
  // Only a one-code reading qualifies. The number is checked against both ends of the word table
  // because number - 1 indexes it below.
  if (c.text[0] == 0 || c.text[1] != 0 || (rec->flags_a & kLoneSkip) || !words || rec->number == 0 ||
      rec->number > ctx->state->word_count)
    return 0;
  const PageWordRecord* prev = words + rec->number - 1;
  EngineInstance* ins = wa_engine(ctx);
  const int16_t last = static_cast<int16_t>(prev->last_char);
  const int32_t handle = res_char_element(ins, last);
  uint8_t* e = handle >= 0 ? el_get(handle) : nullptr;
  // The last character must not reach below the line, since its lower edge serves as the base line
  // for the mark.
  if (!e || !case_not_below_a(ctx, rec, el_cur_text(ctx, e))) return 0;
  int16_t box[4] = {};
  if (res_char_box(ins, last, box) < 0) return 0;
  // The mark is an apostrophe only if its edge lies above the last character's by at least half
  // the run extent. With an extent of 30, a distance of 14 gives a comma and 15 an apostrophe.
  const int32_t d = box[3] - c.box[3];
  const int32_t run = c.run_extent;
  c.text[0] = d <= 0 || 2 * d < run ? comma : apostrophe;
  return c.text[0];
}

int32_t amb_quote(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, UCOD apostrophe, UCOD comma) {
  WordCell& c = wa_cur(buf);
  uint8_t* e = el_get(c.element);
  static const UCOD kCommaApostrophe[] = {',', '\'', 0};
  if (!e || ustr_differ(el_cur_text(ctx, e), kCommaApostrophe) == 0) return 0;
  // The lone test has already written the reading. Returning 0 makes amb_marks skip its update of
  // the alternative indexes.
  if (buf->length == 1 && amb_quote_lone(rec, ctx, buf, apostrophe, comma)) return 0;
  UCOD a[2] = {apostrophe, 0}, b[2] = {comma, 0};
  if (cc_reconcile_allowed(ctx, a, b) == 0) return 0;
  const int32_t cu = amb_unit(ctx), T = c.top, G = c.bottom_gap, H = c.height;
  UCOD tall = 0, x = 0;
  const int32_t ri = amb_ref_cell(buf, kAmbRefTall, kRefReach), xi = amb_ref_cell(buf, kAmbRefX, kRefReach);
  // An apostrophe must start within the upper third of the reference. For a reference with top 10
  // and height 30, a mark at 19 is an apostrophe and one at 20 a comma.
  if (ri >= 0) tall = T < buf->cells[ri].top + buf->cells[ri].height / 3 ? apostrophe : comma;
  if (xi >= 0) x = T < buf->cells[xi].top + buf->cells[xi].height / 3 ? apostrophe : comma;
  // Last resort without usable letters: the mark's bottom edge, top plus height, must pass the
  // middle line to make a comma. Exactly on the line it is an apostrophe.
  auto middle = [&] { return T + H > kAmbMiddleLine ? comma : apostrophe; };
  UCOD chosen;
  if (!tall && !x) {
    if (buf->prev_cell == kNoCell && buf->next_cell == kNoCell) {
      chosen = middle();
    } else {
      int32_t commas = 0, apostrophes = 0;
      // One neighbour can speak twice, by its bottom and by its top. The top counts double for a
      // previous neighbour that also sits on the base line, so that cell can give three points and
      // the next one at most two.
      auto points = [&](const WordCell& n, bool prev) {
        if (!wa_has_element(n)) return;
        bool bottom = false;
        if (case_bottom_like_a(ctx, rec, &n)) {
          (G > n.bottom_gap + cu ? apostrophes : commas) += 1;
          bottom = true;
        }
        if (case_top_like_cap_a(ctx, rec, &n)) (T > n.top + cu ? commas : apostrophes) += prev && bottom ? 2 : 1;
      };
      if (buf->prev_cell != kNoCell) points(buf->cells[buf->prev_cell], true);
      if (buf->next_cell != kNoCell) points(buf->cells[buf->next_cell], false);
      // Equal points, including none at all, fall back to the middle line.
      chosen = commas > apostrophes ? comma : apostrophes > commas ? apostrophe : middle();
    }
  } else if (tall && x && tall != x) {
    // When the two references disagree, the one fewer cells away wins; at equal distance the tall
    // one does.
    chosen = std::abs(xi - buf->position) < std::abs(ri - buf->position) ? x : tall;
  } else {
    chosen = tall ? tall : x;
  }
  // Both codes of a two-mark reading are set to the same member, so a comma followed by an
  // apostrophe becomes two of the chosen mark.
  for (UCOD* t = c.text; *t; ++t)
    if (*t == apostrophe || *t == comma) *t = chosen;
  return chosen;
}

// ---- hyphen and underscore ----

int32_t amb_hyphen(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, UCOD hyphen, UCOD underscore) {
  WordCell& c = wa_cur(buf);
  if (ustr_len(c.text) >= 2) return 0;
  // With neither member allowed the cell counts as handled and its reading stays as it is.
  if (!dec_allowed(ctx, hyphen) && !dec_allowed(ctx, underscore)) return 1;
  const int32_t cu = amb_unit(ctx);
  const bool has_next = buf->next_cell != kNoCell;
  const int32_t reach = has_next ? 6 : 8;
  int32_t hyphens = 0, underscores = 0;
  auto classify = [&](const WordCell& r) {
    const int32_t d = c.bottom_gap - r.bottom_gap;
    // Kinds 4 and 2 both count as underscore: the mark is level with or below the reference, or
    // less than a third of a unit above it. With a unit of 9, a distance of 2 is still an
    // underscore and 3 is a hyphen.
    const int32_t k = c.bottom_gap <= r.bottom_gap ? 4 : 3 * d < cu ? 2 : 1;
    if (k == 1) {
      ++hyphens;
      amb_vote(ctx, buf, true, 1);
    } else {
      ++underscores;
      amb_vote(ctx, buf, false, 1);
    }
  };
  // References and neighbours are counted separately, so a cell that serves as both weighs twice.
  for (int32_t kind : {kAmbRefTall, kAmbRefX}) {
    const int32_t r = amb_ref_cell(buf, kind, reach);
    if (r >= 0) classify(buf->cells[r]);
  }
  if (buf->prev_cell != kNoCell && on_base_line(ctx, rec, buf->cells[buf->prev_cell])) classify(buf->cells[buf->prev_cell]);
  if (has_next && on_base_line(ctx, rec, buf->cells[buf->next_cell])) classify(buf->cells[buf->next_cell]);
  // No letter to measure by ("(_)"): the other glyphs of the word (brackets) span the run,
  // and a mark much lower than they are lies at its bottom as an underscore or about its
  // middle as a hyphen.
  if (hyphens == underscores && buf->length > 1 && 2 * c.height < kAmbMiddleLine) {
    // A gap between an eighth and a quarter of the middle line leaves the tie. If that line were
    // 80, a gap under 10 would be an underscore and one over 20 a hyphen.
    if (8 * c.bottom_gap < kAmbMiddleLine) ++underscores;
    else if (4 * c.bottom_gap > kAmbMiddleLine) ++hyphens;
  }
  amb_settle(c);
  if (hyphens > underscores) {
    c.text[0] = hyphen;
    c.reading_class = 0x2004;
    return 1;
  }
  // An underscore is written only when a next cell exists. Otherwise the function returns 0 and
  // leaves the text, although the votes cast by classify remain.
  if (underscores > hyphens && has_next) {
    c.text[0] = underscore;
    c.reading_class = 0x2800;
    return 1;
  }
  return 0;
}

// ---- letter pairs ----

namespace {

// Counts, votes and decides in one step, so the element's votes keep pace with the local counts. A
// later call replaces the decision but adds to the counts.
void decide(DecisionContext* ctx, WordBuffer* buf, PairTally& t, bool upper, UCOD l, UCOD u, bool mark) {
  WordCell& c = wa_cur(buf);
  if (mark) c.reading_class |= upper ? kAmbUpperMark : kAmbLowerMark;
  (upper ? t.upper : t.lower) += 1;
  amb_vote(ctx, buf, upper, 1);
  t.decision = upper ? u : l;
}

// P/p from the expected classes of the neighbours: 2 lower, 3 upper, 4 tie.
int32_t pp_neighbours(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  if (buf->prev_cell == kNoCell && buf->next_cell == kNoCell) return 4;
  const int32_t cu = amb_unit(ctx);
  const WordCell& c = wa_cur(buf);
  const int32_t script = rec->group_count;
  static const UCOD kA[] = {'A', 0}, ka[] = {'a', 0}, ky[] = {'y', 0};
  // The classes of 'A', 'a' and 'y' serve as patterns: capital top, small top, base-line bottom
  // and descending bottom. Neighbours are matched by class, not by their letters.
  const int32_t top_A = case_text_class(ctx, kA, 0, script), top_a = case_text_class(ctx, ka, 0, script);
  const int32_t bottom_A = case_text_class(ctx, kA, 1, script), bottom_y = case_text_class(ctx, ky, 1, script);
  int32_t lower = 0, upper = 0;
  for (int16_t i : {buf->prev_cell, buf->next_cell}) {
    if (i == kNoCell) continue;
    const WordCell& n = buf->cells[i];
    // A neighbour whose own case is open would only pass on its doubt, so it is left out.
    if ((n.class_word & class_word::kCaseAmbiguous) || !cc_all_letters(ctx, n.text)) continue;
    const int32_t top = static_cast<int32_t>((n.class_word & class_word::kTopClass) >> class_word::kTopClassShift);
    const int32_t bottom = static_cast<int32_t>((n.class_word & class_word::kBottomClass) >> class_word::kBottomClassShift);
    if (top == top_A) (c.top - n.top > cu ? lower : upper) += 1;
    if (top == top_a) (n.top - c.top <= cu ? lower : upper) += 1;
    // Only a cell reaching clearly below a base-line neighbour scores here; level bottoms say
    // nothing. With a unit of 4, a neighbour of small top 20 and gap 10 gives a cell of top 19 and
    // gap 3 two points for lower.
    if (bottom == bottom_A && n.bottom_gap - c.bottom_gap > cu) ++lower;
    if (bottom == bottom_y) (c.bottom_gap - n.bottom_gap > cu ? upper : lower) += 1;
  }
  return lower > upper ? 2 : upper > lower ? 3 : 4;
}

// Rewrites the pair's codes of the reading to the member m (for P/p the twins follow).
void write_member(DecisionContext* ctx, WordCell& c, UCOD l, UCOD u, UCOD m) {
  for (UCOD* t = c.text; *t; ++t) {
    if (*t == l || *t == u) {
      *t = m;
    } else if (l == 'p') {
      // Other codes of a P/p reading take the same case, but only if both their twin and the
      // resulting code are allowed.
      const UCOD tw = dec_twin(ctx, *t);
      if (tw && dec_allowed(ctx, tw)) {
        const UCOD to = m == 'p' ? dec_lower(ctx, *t) : dec_upper(ctx, *t);
        if (dec_allowed(ctx, to)) *t = to;
      }
    }
  }
}

}  // namespace

int32_t amb_pair_decision(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, UCOD l, UCOD u) {
  if (!dec_allowed(ctx, l) && !dec_allowed(ctx, u)) return 1;
  WordCell& c = wa_cur(buf);
  uint8_t* e = el_get(c.element);
  if (!e) return 0;
  const int32_t cu = amb_unit(ctx), T = c.top, G = c.bottom_gap, H = c.height;
  PairTally t;
  int32_t shift = 0, ignored = 0;
  // These verdicts add to the counts without setting a decision, so the references are still
  // asked. The shift made by mode 0 stays in the buffer for mode 1 and the reference comparisons;
  // a return added before it is undone would leave the neighbours displaced.
  for (int32_t mode : {0, 1}) {
    const int32_t r = amb_neighbour_case(ctx, rec, buf, mode, mode == 0 ? &shift : &ignored);
    if (r == 0 || r == 1) {
      amb_vote(ctx, buf, r == 1, 2);
      (r == 1 ? t.upper : t.lower) += 1;
    }
  }
  const int32_t xi = amb_ref_cell(buf, kAmbRefX, kRefReach);
  if (xi >= 0) {
    const WordCell& X = buf->cells[xi];
    // Lower if the cell rises less than a unit above the x-height letter or descends at least a
    // unit below it. With a unit of 4 and a reference of top 20 and gap 10, top 18 is lower, as is
    // top 12 with gap 5, while top 12 with gap 10 can be upper.
    if (X.top - T < cu || X.bottom_gap - G >= cu) {
      decide(ctx, buf, t, false, l, u, true);
    } else if ((amb_ref_cell(buf, kAmbRefTall, -1) < 0 && amb_ref_cell(buf, kAmbRefOther, -1) < 0) ||
               (T < X.top && std::abs(G - X.bottom_gap) <= cu)) {
      decide(ctx, buf, t, true, l, u, false);
    }
  }
  const int32_t ri = amb_ref_cell(buf, kAmbRefTall, kRefReach);
  // The references are asked in turn, and each later one only while no decision stands.
  if (!t.decision && ri >= 0) {
    const WordCell& R = buf->cells[ri];
    if (T - R.top > cu)
      decide(ctx, buf, t, false, l, u, true);
    else if (T - R.top < -cu || amb_same_place(c, R, cu))
      decide(ctx, buf, t, true, l, u, true);
  }
  const int32_t oi = amb_ref_cell(buf, kAmbRefOther, kRefReach);
  if (!t.decision && oi >= 0) {
    const WordCell& O = buf->cells[oi];
    // The cases compare the whole class value, so a class combining several bits falls to the
    // default and decides nothing.
    switch (ref_class(O)) {
      case 2:
      case 1024:
        decide(ctx, buf, t, std::abs(T - O.top) <= cu, l, u, true);
        break;
      case 32:
      case 128:
      case 2048:
        // A Q can only confirm upper case by a level top. The other letters of these classes
        // decide either way, by their bottoms.
        if (amb_is(O, 'Q')) {
          if (std::abs(T - O.top) <= cu) decide(ctx, buf, t, true, l, u, true);
        } else {
          decide(ctx, buf, t, std::abs(G - O.bottom_gap) <= cu, l, u, true);
        }
        break;
      case 256: {
        if (c.text[0] == 'j') decide(ctx, buf, t, std::abs(G - O.bottom_gap) > cu, l, u, false);
        if (O.text[0] != 'j') {
          // With a unit of 4, bottoms 6 apart mean upper. Bottoms 2 apart mean lower if top and
          // height also agree within 4, and nothing if the heights differ by 9.
          const int32_t k = std::abs(G - O.bottom_gap) > cu ? 3
                            : (std::abs(T - O.top) > cu || std::abs(H - O.height) > cu) ? 4 : 2;
          if (k == 2) decide(ctx, buf, t, false, l, u, true);
          if (k == 3) decide(ctx, buf, t, true, l, u, true);
        }
        break;
      }
      default:
        break;
    }
  }
  // Restores the neighbours before the comparisons below, which expect the measured positions and
  // may shift them anew.
  amb_shift_neighbours(buf, -shift);
  if (l == 'p' && c.text[0] && !c.text[1]) {
    const int32_t r = pp_neighbours(ctx, rec, buf);
    if (r == 2) t.lower += 2;
    if (r == 3) t.upper += 2;
  }
  // Without a decision from a reference the neighbours are asked again, now with the tops
  // unshifted. The verdict goes into the decision and not into the counts, so it matters only if
  // those are equal.
  if (!t.decision) {
    int32_t s2 = 0;
    int32_t r = amb_neighbour_case(ctx, rec, buf, 0, &s2);
    amb_shift_neighbours(buf, -s2);
    if (r != 0 && r != 1) r = amb_neighbour_case(ctx, rec, buf, 1, &ignored);
    if (r == 0 || r == 1) {
      amb_vote(ctx, buf, r == 1, 1);
      t.decision = r == 1 ? u : l;
    }
  }
  // The majority beats the decision: two neighbour verdicts for lower outweigh a single reference
  // for upper. Only equal counts let the decision through.
  UCOD member = t.lower > t.upper ? l : t.upper > t.lower ? u : static_cast<UCOD>(t.decision);
  if (!member) {
    // Here the element's tallies choose the member. The result stays 0 even though the reading may
    // be rewritten, and equal tallies leave it untouched.
    const int32_t A = el_cur_vote_a(ctx, e), B = el_cur_vote_b(ctx, e);
    if (A == B) return 0;
    const UCOD m = B > A ? u : l;
    for (UCOD* x = c.text; *x; ++x)
      if (*x == l || *x == u) *x = m;
    return 0;
  }
  write_member(ctx, c, l, u, member);
  return 1;
}

int32_t amb_accent_pair(DecisionContext* ctx, WordBuffer* buf, UCOD l, UCOD u) {
  WordCell& c = wa_cur(buf);
  uint8_t* e = el_get(c.element);
  // A reading that has the period among its alternatives is reported as handled and left alone.
  if (!e || el_find_alt_text(ctx, e, kPeriod)) return 1;
  if (!dec_allowed(ctx, l) && !dec_allowed(ctx, u)) return 1;
  const int32_t cu = amb_unit(ctx), T = c.top;
  int32_t member = 0;
  auto lower = [&] {
    // The class is replaced as a whole here, while decide only adds its mark to the bits already
    // there.
    c.reading_class = kAmbLowerMark;
    amb_vote(ctx, buf, false, 1);
    member = l;
  };
  auto upper = [&] {
    c.reading_class = kAmbUpperMark;
    amb_vote(ctx, buf, true, 1);
    member = u;
  };
  const int32_t xi = amb_ref_cell(buf, kAmbRefX, kRefReach);
  if (xi >= 0 && std::abs(T - buf->cells[xi].top) <= cu) {
    lower();
  } else if (xi >= 0 && amb_ref_cell(buf, kAmbRefTall, -1) < 0 && amb_ref_cell(buf, kAmbRefOther, -1) < 0) {
    // With only an x-height reference at hand, a different top is weaker evidence: it gives the
    // vote and the member but leaves the reading class alone.
    amb_vote(ctx, buf, true, 1);
    member = u;
  } else {
    bool have_v = false;
    int32_t v = 0;
    const int32_t ri = amb_ref_cell(buf, kAmbRefTall, kRefReach);
    const int32_t oi = amb_ref_cell(buf, kAmbRefOther, -1);
    if (ri >= 0) {
      v = T - buf->cells[ri].top;
      have_v = true;
    } else if (oi >= 0) {
      const WordCell& O = buf->cells[oi];
      switch (ref_class(O)) {
        case 24: case 40: case 72: case 80:
          v = T - O.top;
          have_v = true;
          break;
        case 2: case 1024:
          std::abs(T - O.top) > cu ? lower() : upper();
          break;
        case 32: case 128: case 2048:
          if (amb_is(O, 'Q') && std::abs(T - O.top) <= cu) upper();
          break;
        default:
          break;
      }
    }
    // A top up to one unit below the reference, or any distance above it, is upper. With a unit of
    // 4, differences of 3 and -9 give upper and 5 gives lower.
    if (have_v) (std::abs(v) <= cu || v < 1) ? upper() : lower();
  }
  const bool found = member != 0;
  // Equal tallies go to the lower member. The reading is still written below, and the return value
  // 0 tells that no comparison decided it.
  if (!found) member = el_cur_vote_a(ctx, e) >= el_cur_vote_b(ctx, e) ? l : u;
  for (UCOD* t = c.text; *t; ++t)
    if (*t == l || *t == u) *t = static_cast<UCOD>(member);
  return found ? 1 : 0;
}

// ---- dispatch ----

int32_t amb_marks(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf) {
  WordCell& c = wa_cur(buf);
  const UCOD first = c.text[0];
  switch (first) {
    case '\'':
    case ',': {
      const UCOD second = c.text[1];
      // Longer readings, or a mark followed by some other code, are not a plain quote-or-comma
      // doubt and stay unchanged.
      if (!(second == 0 || ((second == '\'' || second == ',') && c.text[2] == 0))) return 0;
      const int32_t r = amb_quote(ctx, rec, buf, '\'', ',');
      uint8_t* e = el_get(c.element);
      if (r && e && el_find_alt_text(ctx, e, kComma) && el_find_alt_text(ctx, e, kApostrophe)) {
        const UCOD t[2] = {static_cast<UCOD>(r), 0};
        // The cell's index must follow the chosen mark, so that the next alternative tried is the
        // one after it.
        c.reading_index = static_cast<int16_t>(el_find_alt_text_index(ctx, e, t));
        c.next_alt_index = static_cast<int16_t>(c.reading_index + 1);
        if (buf->length == 1) {
          if (dec_allowed(ctx, ','))
            ustr_copy(c.text, kComma);
          else if (dec_allowed(ctx, '\''))
            ustr_copy(c.text, kApostrophe);
          return 0;
        }
      }
      return r;
    }
    case '-':
    case '_':
      return amb_hyphen(ctx, rec, buf, '-', '_') ? 1 : 0;
    case 'P':
    case 'p':
      return amb_pair_decision(ctx, rec, buf, 'p', 'P');
    // The lower member goes first in each call, whichever of the two was read; swapping them would
    // invert every verdict.
    case 199: case 231: return amb_accent_pair(ctx, buf, 231, 199);
    case 216: case 248: return amb_accent_pair(ctx, buf, 248, 216);
    case 350: case 351: return amb_accent_pair(ctx, buf, 351, 350);
    default:
      return 0;
  }
}
