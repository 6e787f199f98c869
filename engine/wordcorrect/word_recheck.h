// The word re-check of the line pass: every word the lexicon did not accept is read again
// through the classifier's size tables. For a cell whose element offers two or more
// alternatives each alternative is tried in turn, and the agreement of its expected top and
// bottom classes (from the reading's class word for the word's table) with the measured
// positions of the neighbouring cells is scored; a pair whose twin-case variant fits better
// counts at the variant's distance. The scores accumulate page-wide in the element's
// per-alternative adjustments (lower fits better), which the candidate ranking weighs, so
// that an alternative of the wrong size or case ('Ö' inside "könnte") loses against the
// one that fits its neighbours. A split word is re-checked part by part.
//
// The helpers of the same geometry (class fields of the cells from their readings' class
// words, the tops and group geometry refreshed after a change, the degree sign after digits)
// serve the case step and word analysis as well.
#pragma once
#include <cstdint>

#include "engine/wordcorrect/word_ops.h"

// One alternative's score in the re-check.
struct RecheckEntry {
  int32_t score;          // kRecheckNotScored when the alternative was not tried
  int16_t alt;
  uint16_t marks;         // bit 0: the reading is an apostrophe or a comma
  int32_t case_changes;   // pairs whose twin variant changed the cell's case
  int32_t case_total;     // the distances those pairs had before the variant
};
constexpr int32_t kRecheckNotScored = 0x7FFF;

// The script of a record's alphabet field: 2 Greek (values 2, 3), 3 Cyrillic (4, 5), else 1.
int32_t wchk_record_script(const PageWordRecord* rec);
// The table (0 .. the count of classifier language groups, the last one the decision data's
// own) whose classes fit the word's current readings best.
int32_t wchk_choose_script(DecisionContext* ctx, WordBuffer* buf);
// The cell's class fields from a reading's class word.
void wchk_apply_class_word(WordCell& cell, uint32_t class_word, uint32_t reading_flags);
// The chosen reading of every cell with an element, in the script, its case by votes and its
// class fields from table `group`.
void wchk_set_cell_classes(DecisionContext* ctx, WordBuffer* buf, int32_t group, int32_t script);
// Clears the re-check fields of every cell.
void wchk_clear_recheck(WordBuffer* buf);
// Scores every alternative of cell i's element and updates its adjustments.
void wchk_score_cell(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t i, int32_t group,
                     int32_t script);
// Distance of the readings of cells j and j+1 from their measured differences (table group);
// entry (may be null) collects case changes of the cell at `scored`.
int32_t wchk_pair_fit(DecisionContext* ctx, WordBuffer* buf, int32_t j, int32_t group, int32_t scored,
                      RecheckEntry* entry);
// Applies the scores of entries 0 .. count-1 to alternatives 0 .. count-1 of the element.
void wchk_update_adjustments(DecisionContext* ctx, uint8_t* element, RecheckEntry* entries, WordBuffer* buf,
                             int32_t count);
// The degree sign after '1', '3' or '9' (words with flags A 0x400 only).
int32_t wchk_degree_after_digits(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// Class fields from the readings' class words, tops, element geometry, group geometry and
// normalised heights of the word again; the _tops form keeps the class fields and does not
// normalise.
void wchk_refresh_classes(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
void wchk_refresh_tops(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// Gaps, tops relative to the run's smallest top and run extents of every run of cells; the
// word's mean height stays as it was.
void wchk_group_geometry(WordBuffer* buf);
// A glyph of height h stands clearly below the ascenders of its word: it is no tall letter.
bool wchk_below_ascenders(DecisionContext* ctx, const PageWordRecord* rec, int32_t h);
// Reading `to` of the cell is a taller letter (in the word's size group) put in place of its
// reading `from`, a 't', on a glyph of height h that stands clearly below the ascenders: the page's
// geometry speaks against the swap.
bool wchk_tall_reading_on_short_t(DecisionContext* ctx, const PageWordRecord* rec, int32_t h,
                                  const ChoiceReading& from, const ChoiceReading& to);

int32_t wfix_word_recheck(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer);
