// Lexicon votes and the services around them: the confidence class of a candidate word,
// the fixed rules that accept words made only of digits and signs (no lexicon holds them),
// and the lexicon match of the zone reader's segmentation: how many leading codes of a
// cut path's text follow the current lexicon and the weight of that match, a byte that
// falls from the high weight for short matches to the low weight at a parameter length.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"

// Confidence class of a candidate's n compact codes: isqrt(sum of squared reading
// indexes (bits 0-2) div n) mod 64; 0 for n = 0.
int32_t lex_candidate_class(const uint8_t* codes, int32_t n);

// The sign-word test of a word text: 1 accepted, 0 not, -1 (field form only) a text with
// the any-code placeholder 31. `record_codes` is the word record's code count. The field
// form runs when the state's field_mode is set.
int32_t lex_sign_text_test(DecisionContext* ctx, const UCOD* text, int32_t record_codes);

// Weight byte of a lexicon match of `length` codes (state locked with its tables).
int32_t lex_length_weight(DecisionContext* ctx, int32_t length);
// Leading codes of `s` covered by the longest match in the current lexicon (0 when the
// string begins with a digit and is not matched whole, or with lexicon checking off), its
// weight in *weight (255 when none); -1 when the context holds no language.
int32_t lex_longest_match(DecisionContext* ctx, const UCOD* s, uint8_t* weight);
// 0 when the context holds no language; `weight` with lexicon checking off; else 1.
int32_t lex_match_weight(DecisionContext* ctx, int32_t weight);

struct PageWordRecord;
struct WordBuffer;

// Votes of the candidate list for the element alternatives that spell its words (runs
// when the lookup asked for votes): lexicon votes for lexicon words whose letter span is
// long enough, sign votes for accepted number-and-sign words, weighted by how far the
// candidate's confidence class lies below the best.
void lex_candidate_votes(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer);
// Accepts a word made only of digits and signs from `start` (each position's designated
// reading and its sign variants): 1 when a candidate was added, 0, negative (no memory).
int32_t lex_accept_signs(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer, int32_t start);
// The same without the candidate limit; sets the buffer's result flag 0x10 when accepted.
int32_t lex_accept_signs_unlimited(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer,
                                   int32_t start);
// The sign-word test of a text for the word (a one-code text votes for its sign readings).
int32_t lex_sign_word_test(DecisionContext* ctx, const UCOD* text, PageWordRecord* record, WordBuffer* buffer);
// One-code positions I J L Q i j l q (and 1031/1111) take their other case from their
// neighbours when the element offers it; the number of positions changed.
int32_t lex_fix_case_pairs(DecisionContext* ctx, WordBuffer* buffer);
