// Entry points of the word passes that the word build and the word writers call across
// pass boundaries: variant readings, word analysis votes, joins and height marks, case and
// script decisions, ambiguity classes, the alphabet choice, the stroke and word rules, the
// confidence statistics (the last two declared with the decision stage's hooks). Each is
// defined once: by its own pass where that is built, else
// in word_steps_pending.cpp, where it changes nothing (0, or "nothing decided").
#pragma once
#include <cstdint>

#include "engine/lexicon/dec_hooks.h"
#include "engine/wordcorrect/word_buffer.h"

// Variant readings.
// Twin class of an element's current reading: 8, 16, 28, 32 or 0.
int32_t alt_twin_class(DecisionContext* ctx, uint8_t* element);
// Stroke code of the current cell; 1 when a choice was made (variant position out).
int32_t word_stroke_variant(DecisionContext* ctx, WordBuffer* buf, uint8_t* element, int32_t* variant,
                            int32_t mode);
// Stroke code of the first cell from its next cell; 1 when a choice was made.
int32_t word_stroke_cell(DecisionContext* ctx, WordBuffer* buf, int32_t* variant);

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
// Cell categories and the category sequence of the word and, for internet words (record
// flags B bit 31), the word rules.
void wa_rule_step(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
// Word analysis again after the readings of a word changed; 0, or -1.
int32_t wa_word_reanalyse(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);

// Joins and height marks.
int32_t wjoin_starts_with_toggle(DecisionContext* ctx, const PageWordRecord* rec);
void wh_height_marks(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);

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


// Ambiguity classes: 1 when every cell has class 0, else 0; negative on failure.
int32_t amb_word_pass(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t* stats, int32_t full);


// 1 when the current cell's reading with 'r' was replaced by a Cyrillic reading with ghe.
int32_t wfix_ghe_for_r(DecisionContext* ctx, WordBuffer* buf);
// 1 when every code of the reading has a twin of the other case that counts.
int32_t case_all_twin_convertible(DecisionContext* ctx, const UCOD* reading);
// The reading (a code) of the stroke at the buffer's current position.
UCOD wfix_stroke_reading(DecisionContext* ctx, WordBuffer* buf);
// Letter statistics of a word: the n-gram mean stored, the pair statistics' confirmation.
int32_t ng_word_mean(DecisionContext* ctx, WordBuffer* buf);
int32_t ng_confirm_word(DecisionContext* ctx, WordBuffer* buf);

// Refills the element's reading choices after its decision.
void lex_position_from_element(DecisionContext* ctx, uint8_t* element, ElementChoices* record);
// 1 when the attached lexicon reads umlauts as vowel variants.
int32_t lex_umlaut_variants(DecisionContext* ctx);

// Stored-form rule of the candidate choice: a period or comma leader beats the next
// candidate on its size votes.
struct CandidateTable;
int32_t cand_punct_beats_next(DecisionContext* ctx, uint8_t* element, CandidateTable* table, int32_t n);

// Word and stroke rules: 1 when the code-lexicon semicolon rule fired, else 0.
int32_t wfix_apply_word_rules(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
// Only the sign pairs of the rules that join two marks into one (two apostrophes or commas
// a double quote, two angle brackets or brackets a guillemet, '?.' a question mark), for a
// word whose letters are settled; 0.
int32_t wfix_pair_marks(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
void wfix_danish_five(DecisionContext* ctx, WordBuffer* buf);
void wfix_one_cell_rules(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
