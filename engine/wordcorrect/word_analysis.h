// Word analysis on a built word: geometric votes from neighbouring letters of known height
// (four neighbour families: x-height letters, case twins, descender letters, tall
// letters, each searched in the current run and tested against the current cell with the
// height tolerance), case repair and consistency of readings, the marking of cells that
// need a closer look, votes from letter-digit patterns, and the small reading predicates
// the candidate choice and the word rules use.
#pragma once
#include <cstdint>

#include "engine/wordcorrect/word_buffer.h"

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

// Reading predicates (1 when).
int32_t wa_ends_lower(DecisionContext* ctx, const UCOD* t);
int32_t wa_ends_upper(DecisionContext* ctx, const UCOD* t);
int32_t wa_is_lower_letter(DecisionContext* ctx, UCOD c);
int32_t wa_first_letter_upper(DecisionContext* ctx, const UCOD* t);
void wa_count_case_letters(DecisionContext* ctx, const WordBuffer* buf, int32_t* upper, int32_t* lower);
int32_t wa_has_accent(DecisionContext* ctx, const UCOD* t);
int32_t wa_all_latin_cyrillic(const UCOD* t);
int32_t wa_no_pair_flag(DecisionContext* ctx, const UCOD* t);
int32_t wa_has_plain_letter(DecisionContext* ctx, const UCOD* t);
int32_t wa_stroke_count_codes(const UCOD* t);
int32_t wa_single_variant_count(DecisionContext* ctx, uint8_t* element);
int32_t alt_has_letter_candidate(DecisionContext* ctx, int32_t element, int32_t n);
void wa_trim_to_alnum(DecisionContext* ctx, UCOD* text, int32_t* length);
