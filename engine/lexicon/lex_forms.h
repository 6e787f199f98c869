// Pieces of the word correction with stored forms that judge a form by its text: the case
// mix of a spelling (letter runs that start small and hold a capital, or start capital and
// hold both cases), the century ordinals that keep their capitals, the choice among the
// collected forms (word score first when the word asks for it, else the smallest sum of
// reading indexes) and the word-score tables of the lexicons (sorted 20-byte records of a
// zero-padded key of at most 9 codes and a score, searched by the key's bytes in memory).
#pragma once
#include <cstdint>

#include "engine/lexicon/dec_state.h"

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
