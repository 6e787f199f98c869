// The page word loop: the last pass of the line driver, which takes every word record of a
// page through the per-word steps in a fixed order (progress to the host, re-reads after
// joins and splits, compound and line-end hyphen lookups, correction by stored lexicon
// forms, the word build, the word checks and the single-character decisions) and writes
// each word's result back into the character records; and the second word loop, which
// re-reads every word after an earlier pass changed the records. Both work on the page
// loop's word buffer, cleared once per loop and unpacked again for every word.
#pragma once
#include <cstdint>

#include "engine/wordcorrect/word_ops.h"

// The loop over `count` records (report: progress to the host every 20th record number);
// `learn` is the learning record of the page (null: no learner). The result of the last step,
// or a negative code (-2 stopped by the host, -4 the learner failed, -7 learning abandoned).
int32_t pw_run_records(DecisionContext* ctx, void* learn, PageWordRecord* records, int32_t count, WordBuffer* buf,
                       int32_t* stop, int32_t report);
// The page's loop with interactive learning opened for it (when it is on) and closed after:
// the loop's result, or -1 when learning cannot open.
int32_t pw_run_page(DecisionContext* ctx, PageWordRecord* records, int32_t count, WordBuffer* buf);
int32_t pw_second_records(DecisionContext* ctx, PageWordRecord* records, int32_t count, WordBuffer* buf);
// The record's sub-word list: the second loop over its parts, then the loop without
// progress reports.
int32_t pw_run_subwords(DecisionContext* ctx, void* learn, PageWordRecord* rec, WordBuffer* buf, int32_t* stop);
// 1 when the word (unpacked into buf) starts with a small letter right after a line-end
// hyphen that the lexicon did not join it to: the rest of a divided word, which the
// lexicon's forms would take for a word of its own ("executa-" "bles," read "hies,").
int32_t pw_after_line_hyphen(DecisionContext* ctx, PageWordRecord* rec, const WordBuffer* buf);
// One word: 1 done, 0 nothing further, -1 error; *retry := 1 when the record must be
// processed again.
int32_t pw_word_pass(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t* retry);
// 0 nothing changed, positive the word changed, negative error.
int32_t pw_reread_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
int32_t pw_relookup_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// The word corrected by its stored forms (not the rest of a word divided at a line end):
// positive when it changed, 0 not, negative on failure.
int32_t pw_apply_stored_forms(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t mode);
int32_t pw_correct_with_forms(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t mode);
int32_t pw_redo_word_steps(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
int32_t pw_try_restructure(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
int32_t pw_word_checks(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
int32_t pw_word_steps(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// 1 when ftp, http or www (any case) begins at one of the first three of the word's first
// seven cells.
int32_t pw_internet_word(const WordBuffer* buf);
void pw_clear_cell_marks(WordBuffer* buf);
// Boxes, element widths (added to the record's summed width), run geometry and normalised
// heights of the buffer's cells.
void pw_fill_geometry(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);

// Single-character and case decisions of the loop: 1 decided or changed, 0 not.
// A one-letter round shape: capital or small by its tallies or the neighbours' heights,
// the digit zero on a tie; capital-sized between two numbers, the zero when the classifier
// scores it as well as the letter.
int32_t pw_o_or_zero(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// A word of three round shapes (and perhaps a closing stop) after a number of one to three
// digits on its line, each shape as tall as the digits, is a thousands group of zeros
// ("150 000"), whatever a lexicon abbreviation or the letter rule of a word without digits
// made of it: its characters' texts become zeros. 1 changed, 0 not, -1 on a failure.
int32_t pw_zero_group(DecisionContext* ctx, PageWordRecord* rec);
// 1 for a one-letter o or O between two numbers of its line ("3 o 2" in a list of
// numbers): a lexicon's word o is no reason to keep it from the o-or-zero decision.
int32_t pw_round_among_digits(DecisionContext* ctx, const PageWordRecord* rec);
// 1 for a one-letter o or O (or zero) whose box stands a third taller than wide or more: the
// oval of a digit zero, which a lexicon's word o or O must not keep from the o-or-zero
// decision ("0 až 9" was read "o až 9").
int32_t pw_narrow_round(DecisionContext* ctx, const PageWordRecord* rec);
// A lone round shape counted as a degree sign becomes one when the neighbours' heights call
// it small.
int32_t pw_degree_sign(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// The case of a one-letter word with a size twin from its tallies or the neighbours'
// heights; of a word of size twins of one element, or of case-ambiguous letters the case
// decision could not anchor, likewise as a whole.
int32_t pw_case_by_heights(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// The first letter of a word of several cells read small whose element offers the capital:
// a size twin takes the capital when its height against the neighbouring words' capital and
// x-heights, or else the element's tallies, say so ("Stil" read "stil" after a tie); a
// capital of its own shape when the classifier scores it better ("Jedes" read "jedes").
// 1 when changed.
int32_t pw_first_twin_case(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// A word with a bad case mix or a run of three equal letters: each ambiguous cell's reading
// chosen by the letter-triple scores of the word it makes.
int32_t pw_case_by_triples(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// Proposed codes that the cell's element does not offer are dropped (or replaced by the
// cell's own observed code).
int32_t pw_check_proposals(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// A lone l among capitals becomes 1 when its element offers 1 but not I.
int32_t pw_l_to_one(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// A lone mark after a word: comma when its bottom is near the word's, else apostrophe.
int32_t pw_quote_or_comma(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// Reference heights from the neighbouring records' mean heights.
void pw_neighbour_heights(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// The record's mean tall and x-heights from its cells' current readings.
void pw_mean_heights(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);

int32_t page_second_word_loop(DecisionContext* ctx, int32_t count);
int32_t page_word_loop(DecisionContext* ctx, int32_t count);
