// Word analysis on a built word: geometric votes from neighbouring letters of known height
// (four neighbour families: x-height letters, case twins, descender letters, tall
// letters, each searched in the current run and tested against the current cell with the
// height tolerance), case repair and consistency of readings, the marking of cells that
// need a closer look, votes from letter-digit patterns, and the small reading predicates
// the candidate choice and the word rules use.
#pragma once
#include <cstdint>

#include "engine/wordcorrect/word_ops.h"

// Neighbour families: search (sets prev_cell / next_cell of the buffer to the farthest
// matches before and after the current cell in its run; 1 when either exists) and verdict.
int32_t wa_find_x_neighbours(DecisionContext* ctx, WordBuffer* buf);
int32_t wa_find_twin_neighbours(DecisionContext* ctx, WordBuffer* buf);
int32_t wa_find_desc_neighbours(DecisionContext* ctx, WordBuffer* buf);
int32_t wa_find_tall_neighbours(DecisionContext* ctx, WordBuffer* buf);
int32_t wa_not_taller(DecisionContext* ctx, WordBuffer* buf);
int32_t wa_top_not_above_twins(DecisionContext* ctx, WordBuffer* buf);
int32_t wa_top_not_above_desc(DecisionContext* ctx, WordBuffer* buf);
int32_t wa_shorter_than_tall(DecisionContext* ctx, WordBuffer* buf);

void wa_word_case_consistency(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
void wa_word_mark_ambiguous_cells(DecisionContext* ctx, WordBuffer* buf);
void wa_pattern_votes(DecisionContext* ctx, WordBuffer* buf, int32_t element, int32_t value);
void wa_type_vote(DecisionContext* ctx, WordBuffer* buf);
void wa_pair_vote(DecisionContext* ctx, WordBuffer* buf, int32_t position);
void wa_case_pattern_vote(DecisionContext* ctx, WordBuffer* buf);
void wa_clear_case_marks(DecisionContext* ctx, WordBuffer* buf);
void wa_cap_height(WordBuffer* buf, int32_t position);
void wa_reading_class_of_cell(DecisionContext* ctx, WordCell* cell);

// Twin size check for a given classifier group; a reading without twin codes passes when
// all its codes are of one size class.
int32_t wa_twin_size_check_b(DecisionContext* ctx, const UCOD* reading, int32_t group);
// The element geometry of the current cell as the word rules take it.
void wa_cell_geometry_b(DecisionContext* ctx, WordBuffer* buf, uint8_t* element, PageWordRecord* rec);
// A word whose characters were rewritten: case repair against the characters' texts, the
// comma/apostrophe and case-only differences written back, then the word finished. 0 or -1.
int32_t wa_word_reload_repair(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
// Learning: 1 when the word must be shown (a fixed or unsettled element, or no stored form).
int32_t wa_learn_precheck(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// Learning: re-types and re-measures the cells; 1, or the count of cells that are not all
// letters (fixed cells included); *count the cells followed by an empty one. -1 on failure.
int32_t wa_learn_recheck_cells(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec, int32_t* count);
// Learning: the cells' boxes and geometry again. 0 or -1.
int32_t wa_learn_refresh(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);

// Reading predicates (1 when).
int32_t wa_ends_lower(DecisionContext* ctx, const UCOD* t);
int32_t wa_ends_upper(DecisionContext* ctx, const UCOD* t);
int32_t wa_is_lower_letter(DecisionContext* ctx, UCOD c);
int32_t wa_first_letter_upper(DecisionContext* ctx, const UCOD* t);
void wa_count_case_letters(DecisionContext* ctx, const WordBuffer* buf, int32_t* upper, int32_t* lower);
int32_t wa_has_accent(DecisionContext* ctx, const UCOD* t);
int32_t wa_all_latin_cyrillic(const UCOD* t);
// The code's reading class with the accent bit cleared, and the twin-shape bit too outside
// the Latin and Cyrillic ranges.
uint16_t wa_code_class(DecisionContext* ctx, UCOD c);
int32_t wa_no_pair_flag(DecisionContext* ctx, const UCOD* t);
int32_t wa_has_plain_letter(DecisionContext* ctx, const UCOD* t);
int32_t wa_stroke_count_codes(const UCOD* t);
int32_t wa_single_variant_count(DecisionContext* ctx, uint8_t* element);
void wa_trim_to_alnum(DecisionContext* ctx, UCOD* text, int32_t* length);

// Word analysis.
void wa_case_votes(DecisionContext* ctx, WordBuffer* buf);
void wa_first_cell_vote(DecisionContext* ctx, WordBuffer* buf);
void wa_evidence_refs(DecisionContext* ctx, WordBuffer* buf);
// 1 when the reading has twin codes and they agree in size with its other codes (an empty
// reading passes).
int32_t wa_twin_size_check(DecisionContext* ctx, const PageWordRecord* rec, const UCOD* reading);
// 1 when some code of the reading has pair-test flag 0x04.
int32_t wa_pure_twin_text(DecisionContext* ctx, const UCOD* reading);
// 1 when two or more of the element's alternatives are a single stroke-like code (the stroke
// code 1, '1', 'I', 'l'): the cell is worth a closer look.
int32_t wa_element_ambiguous(DecisionContext* ctx, uint8_t* element);
// Case repair of the current cell with the text s (only while the buffer's switch is on).
void wa_case_repair_cell(DecisionContext* ctx, WordBuffer* buf, const UCOD* s, int32_t mode);
// Word analysis again after the readings of a word changed; 0, or -1.
int32_t wa_word_reanalyse(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
void wh_height_marks(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
