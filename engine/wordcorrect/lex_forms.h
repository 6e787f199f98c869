// Pieces of the word correction with stored forms that judge a form by its text: the case
// mix of a spelling (letter runs that start small and hold a capital, or start capital and
// hold both cases), the century ordinals that keep their capitals, the choice among the
// collected forms (word score first when the word asks for it, else the smallest sum of
// reading indexes) and the word-score tables of the lexicons (sorted 20-byte records of a
// zero-padded key of at most 9 codes and a score, searched by the key's bytes in memory).
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"

// One collected form (the DecisionState's form list).
struct CollectedForm {
  uint16_t offset;        // of the form's length byte in the record's block
  uint16_t lexicon_byte;
  uint16_t accepted;      // 1: applied, it shows no case mix
  uint16_t index_sum;     // sum of its reading indexes
  uint16_t word_score;    // 0: not computed
};

// 1 when a letter run of the text mixes cases; *run_count (may be null) gets the larger of
// the last run's small and capital counts. In languages 1 and 6 an apostrophe does not end
// a run.
int32_t lex_text_case_mix(DecisionContext* ctx, const UCOD* text, int32_t* run_count);
// 1 for century ordinals: 'X', then 'I' or 'V', ..., 'e', at most six codes.
int32_t lex_text_is_roman_ordinal(const UCOD* text);
// Index of the chosen form among n (flags C of the word record: 0x200 or 0x400 consult the
// word scores).
int32_t lex_choose_form(const CollectedForm* forms, int32_t n, uint32_t flags_c);
// The word-score key of a text: its span from the first to the last letter or digit, lower
// case, zero-padded to 10 codes. 0 (no key) for a text of more than 8 codes.
int32_t lex_score_key(DecisionContext* ctx, const UCOD* text, UCOD* key);
// Score of the key in a table of `count` records of 10 codes (the tenth is the score);
// 0 when absent.
int32_t lex_score_lookup(const uint16_t* table, int32_t count, const UCOD* key);

struct PageWordRecord;
struct WordBuffer;

// ---- correction of a word by its stored forms ----
// The case re-run after a form is applied (the case decision of word correction); the
// default changes nothing.
using LexFormRerun = int32_t (*)(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer, int32_t reanalyse);
LexFormRerun& lex_form_rerun();

// Collects the stored forms that fit the word (forms of another length only with flags B
// 0x100000; those are counted in *other_length); the number collected.
int32_t lex_collect_forms(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer, int32_t* other_length,
                          int32_t no_mark);
// Applies the first collected form longer than the word and hands its rest to the next
// word record: 1 done, 0 none or it did not fit, -1 no memory.
int32_t lex_apply_longer_form(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer);
// Chooses and applies one collected form; 1 when it shows no case mix.
int32_t lex_pick_form(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer);
int32_t lex_collect_forms_exact(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer);
// Among forms spelled like the current one up to case, the first without case mix; 1 found.
int32_t lex_pick_best_form(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer);
int32_t lex_is_roman_ordinal(const WordBuffer* buffer);
// The correction of a word by its stored forms (not for excluded words: periods inside,
// a final hyphen, more capitals than small letters, digits, a capital initial ...).
int32_t lex_correct_with_forms(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer, int32_t no_mark);
// Applies the form whose length byte stands at `offset` of the record's stored forms.
void lex_apply_form(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer, int32_t offset);
void lex_apply_form_text(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer, int32_t offset);
// 1 when a letter run of the cells' readings mixes cases (run count out, may be null).
int32_t lex_has_case_mix(DecisionContext* ctx, const WordBuffer* buffer, int32_t* run_count);
// Word score of the buffer's word in the lexicon of the lexicon byte, or the best of all
// attached lexicons; leaves the buffer's word text as the trimmed, lower-case key.
int32_t lex_word_score(DecisionContext* ctx, WordBuffer* buffer, int32_t lexicon_byte);

struct CandidateTable;
int32_t cand_punct_beats_next(DecisionContext* ctx, uint8_t* element, CandidateTable* table, int32_t n);
