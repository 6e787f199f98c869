// Case and script decisions of a word, and the small geometric case tests other passes use.
//
// Many letters have one shape in both cases (c C, o O, s S, v V, w W, x X, z Z, their
// accented forms, Greek and Cyrillic look-alikes) and a few signs share a shape (period
// and apostrophe, comma and apostrophe, degree sign and o). The classifier cannot tell
// them apart; the word's geometry can. Every code has an expected top class and bottom
// class (how high it reaches and how low it goes on the line; top classes grow downwards,
// bottom classes upwards), read from the decision data's pair classes or from one of the
// classifier's script tables. The measured tops and bottom gaps of neighbouring cells (in
// 1/128 of the run's extent, divided by the measure unit into class steps) are compared
// with the expected differences; a cell whose case is certain (an evident cell) anchors
// the decision of its ambiguous neighbours, which keep their reading or switch to their
// twin form by whichever deviates less. Without an anchor the elements' case votes, and
// failing those the smaller mismatch sum of all-lower against all-upper, decide. The same
// mismatch sum chooses the script table that fits a word best. Results go into the cells
// (readings, class fields, flags) and, as case votes, into the elements.
//
// Everything works in place in the word buffer: no allocation, integer arithmetic only.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"

// ---- classes of codes and readings ----

// Top (kind 0) or bottom (kind 1) class of a code in script table s; s equal to the
// state's count of classifier language groups selects the decision data's own pair
// classes. 255: the code does not exist in that table.
int32_t case_code_class(const DecisionContext* ctx, UCOD code, int32_t kind, int32_t script);
// 1 when the code's twin is non-zero and allowed by the run's character set.
int32_t case_twin_counts(const DecisionContext* ctx, UCOD code);
// Smallest class of the reading's codes (kind 0 top, 1 bottom, other kinds give 0); 255
// for an empty reading. The _min_ forms measure the reading's twin form.
int32_t case_text_class(const DecisionContext* ctx, const UCOD* reading, int32_t kind, int32_t script);
int32_t case_text_min_top(const DecisionContext* ctx, const UCOD* reading, int32_t script);
int32_t case_text_min_bottom(const DecisionContext* ctx, const UCOD* reading, int32_t script);
// Writes the twin form of the reading (codes without a counting twin copied; at most 63
// codes).
void case_text_to_twins(const DecisionContext* ctx, UCOD* dst, const UCOD* reading);
// Each code whose twin counts becomes its upper-case (lower-case) map entry when allowed.
void case_text_to_upper(DecisionContext* ctx, UCOD* reading);
void case_text_to_lower(DecisionContext* ctx, UCOD* reading);
// 1 when a code of the reading shows its case by its shape: a letter or digit that is not a
// pure twin shape, '$', or '+' with option 0x2000 and the '+' mark.
int32_t case_code_shows_case(DecisionContext* ctx, UCOD code, int32_t plus_mark);

// ---- cells and pairs ----

inline int32_t case_cell_top(const WordCell& c) {
  return static_cast<int32_t>((c.class_word & class_word::kTopClass) >> class_word::kTopClassShift);
}
inline int32_t case_cell_bottom(const WordCell& c) {
  return static_cast<int32_t>((c.class_word & class_word::kBottomClass) >> class_word::kBottomClassShift);
}
void case_set_cell_classes(WordCell& c, int32_t top, int32_t bottom);
inline bool case_ambiguous(const WordCell& c) { return (c.class_word & class_word::kCaseAmbiguous) != 0; }
inline bool case_evident(const WordCell& c) { return (c.class_word & class_word::kCaseEvident) != 0; }
// Indexes of WordCell::case_diffs.
enum CaseDiff : int32_t { kExpTop = 0, kMeasTop = 1, kExpBottom = 2, kMeasBottom = 3 };

// Expected differences of cell i to cell i+1.
void case_pair_expected(DecisionContext* ctx, WordBuffer* buf, int32_t i);
// Measured differences of every cell to the next.
void case_measured_diffs(DecisionContext* ctx, WordBuffer* buf);
// Measured differences of the current cell to the next; the bottom one.
int32_t case_measured_diffs_at(DecisionContext* ctx, WordBuffer* buf);
// Switches the cell's reading to its twin form and re-derives its reading class and flags.
void case_swap_to_twin(DecisionContext* ctx, WordCell* cell);
// 1 when the bottom classes of the two readings agree code by code.
int32_t case_same_bottoms(DecisionContext* ctx, const UCOD* a, const UCOD* b, int32_t script);
// Sign of (a - b) / 15.
int32_t case_coarse_sign(int32_t a, int32_t b);
// Twin variant k (0 as read, 1 current cell twinned, 2 next cell twinned, 3 both) of the
// current cell and the next, written into the buffer's scratch readings; the sign of the
// class difference of kind `kind` (the difference in *diff).
int32_t case_pair_variant_classes(DecisionContext* ctx, WordBuffer* buf, int32_t variant, int32_t kind,
                                  int32_t script, int32_t* diff);
// Applies to the current cell and the next the twin variant whose class signs match the
// measured ones. *memory -1: fresh. 1 when a variant was applied; *count the accepted ones.
int32_t case_pair_variant(DecisionContext* ctx, WordBuffer* buf, int32_t script, int32_t evidence, int32_t* count,
                          int32_t* memory);
// Applies the twin variant nearest to the measured differences; *tie 1 when several are.
int32_t case_pair_variant_by_distance(DecisionContext* ctx, WordBuffer* buf, int32_t script, int32_t* tie);
// Deviation of the current cell's pair with the next (previous) cell; -1 without it.
int32_t case_next_pair_deviation(const WordBuffer* buf);
int32_t case_prev_pair_deviation(const WordBuffer* buf);

// One alternative's geometric cost, for the alternative choice of the word re-check.
struct CaseAltCost {
  int32_t cost;
  int16_t alt_index;
  int32_t spare[2];
};
// Costs of every alternative of the current cell's element against its next (previous)
// neighbour, in alternative order into entries (room for 8). The number of entries, or -1
// without that neighbour (entries untouched).
int32_t case_alt_costs_next(DecisionContext* ctx, const PageWordRecord* rec, WordBuffer* buf, CaseAltCost* entries);
int32_t case_alt_costs_prev(DecisionContext* ctx, const PageWordRecord* rec, WordBuffer* buf, CaseAltCost* entries);

// Comparisons with 'a' and 'A' in the record's script table.
int32_t case_bottom_like_a(DecisionContext* ctx, const PageWordRecord* rec, const WordCell* cell);
int32_t case_top_like_cap_a(DecisionContext* ctx, const PageWordRecord* rec, const WordCell* cell);
int32_t case_not_below_a(DecisionContext* ctx, const PageWordRecord* rec, const UCOD* reading);

// Twin convertibility of a cell's reading, variants of its element's codes counted.
int32_t case_all_convertible_or_variant(DecisionContext* ctx, const WordCell* cell);
// 1 when the code at position k of the element's current text has a variant that is
// dotless i or has a counting twin (never for a '0' in the cell's reading).
int32_t case_variant_has_twin(DecisionContext* ctx, const WordCell* cell, int32_t k);

// Reference heights of a word record: capital and x-height in pixels from its first
// fitting characters (the record the page loop's height votes read).
struct HeightVote {
  int32_t cap_height;
  int32_t x_height;
  int32_t bottom_y;   // bottom of the last measured character
  int32_t x_top;      // top y of the x-height letter
  int32_t cap_top;    // top y of the capital
  UCOD reading[kCellTextSize];
};
// mode 1 also skips one-code readings with descenders (p, y and Cyrillic look-alikes).
// 1 when a capital or an x-height letter was measured.
int32_t case_reference_heights(DecisionContext* ctx, const PageWordRecord* rec, int32_t mode, HeightVote* out);
// The same with looser tests; fills the heights, the bottom y and the reading only.
int32_t case_reference_heights_b(DecisionContext* ctx, const PageWordRecord* rec, int32_t ignored, HeightVote* out);

// Heights in pixels of the capitals and of the ascender letters near a word record: the
// medians over flat-topped capitals (B D E F H K L M N P R T X Z) and the ascenders b d h k of
// its line, the zone and then the page around it taken in while either kind has fewer than
// three. With an x-height x (0: any), records whose small letters stand at another height
// (a heading of another size) are passed over. 0 for a kind not found.
struct TallHeights {
  int32_t capital;
  int32_t ascender;
};
void case_tall_heights(DecisionContext* ctx, const PageWordRecord* rec, int32_t x, TallHeights* out);
// 'l' when a stroke of height h stands as tall as the ascenders near the record and they
// overtop the capitals; 'I' when it stands as tall as the capitals and below the ascenders;
// 0 when the heights do not tell (faces whose capitals and ascenders are one height).
UCOD case_stroke_by_height(DecisionContext* ctx, const PageWordRecord* rec, int32_t h, int32_t x);

// ---- the case step ----

// The script table that fits the word best (its mismatch sum kept in the buffer).
int32_t case_choose_script(DecisionContext* ctx, WordBuffer* buf);
// Word type 0, 1, 3, 4, 5 or 6 from evidence and agreement of the pairs.
int32_t case_word_type(DecisionContext* ctx, WordBuffer* buf);
// Settles the ambiguous cells from an anchor; 0 or 7.
int32_t case_fix_from_anchor(DecisionContext* ctx, WordBuffer* buf, int32_t script, int32_t direction);
// Anchor of the range from the evidence result (3 or 4); -1 none. *pair_variant 1 when it
// came from an applied pair variant.
int32_t case_find_anchor(DecisionContext* ctx, WordBuffer* buf, int32_t evidence, int32_t script, int32_t direction,
                         int32_t* pair_variant);
// The cell at the current position against the anchor cell; 1 settled.
int32_t case_compare_with_anchor(DecisionContext* ctx, WordBuffer* buf, int32_t script);
// Case without an anchor: second capital, one-cell votes, word votes.
void case_fix_by_evidence(DecisionContext* ctx, WordBuffer* buf, int32_t script, int32_t* result);
void case_fix_by_votes(DecisionContext* ctx, WordBuffer* buf, int32_t script);
int32_t case_vote_elements(DecisionContext* ctx, WordBuffer* buf);
void case_vote_cell(DecisionContext* ctx, WordBuffer* buf, WordCell* cell);
void case_fix_two_alphabets(DecisionContext* ctx, WordBuffer* buf);
// Re-runs the case and script decision after a word's readings changed.
int32_t case_rerun_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t reanalyse);
void case_rerun_word_plain(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);

// Case and script decisions.
void case_cell_classes(DecisionContext* ctx, WordBuffer* buf, int32_t script, int32_t period_flag);
int32_t case_word_classes(DecisionContext* ctx, WordBuffer* buf, int32_t script);
int32_t case_decide_word(DecisionContext* ctx, WordBuffer* buf, int32_t script, int32_t* result, int32_t retry,
                         int32_t direction);
// One-code accented capitals no taller than the capitals plus half the gap down to the
// x-height become the small letter their element offers; run before the word's case decision.
void case_short_accented_to_small(DecisionContext* ctx, WordBuffer* buf);
// Twin letters of a word without a letter of sure case, by their box heights against the
// heights carried from the words before; run after the word's case decision.
void case_twins_by_line_heights(DecisionContext* ctx, WordBuffer* buf);
int32_t case_mismatch_sum(DecisionContext* ctx, WordBuffer* buf);
int32_t case_word_all_ambiguous(DecisionContext* ctx, WordBuffer* buf);
int32_t case_word_all_caps(DecisionContext* ctx, WordBuffer* buf);
// 1 when every code of the reading has a twin of the other case that counts.
int32_t case_all_twin_convertible(DecisionContext* ctx, const UCOD* reading);
