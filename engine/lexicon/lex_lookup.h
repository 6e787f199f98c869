// The lexicon lookup of one word of a WordBuffer (see lex_lookup.cpp): preparing the
// positions (each cell gets a copy of its element's readings; the position at the word
// length is the end marker), the lookup over the current or every attached lexicon with
// its fall-backs, the readings the cells keep, and the line-end hyphen marks.
//
// Search flags of a lookup: 0x0007 with 0x4000 the readings tried per position; 0x0080 try
// a compound split; 0x0100 join a line-end hyphen; 0x0200 second part of a compound; 0x0400
// positions prepared; 0x0800 compound boundaries; 0x1000 exact search first; 0x2000 store
// the candidates with the word record; 0x8000 no line-end hyphen join. Result flags of the
// buffer (lookup_flags): 0x20 found, 0x10 a number-and-sign word, 0x08 found across a
// line-end hyphen, 0x02 found as a compound.
#pragma once
#include <cstdint>

#include "engine/decision/dec_page.h"

struct WordBuffer;
struct ElementChoices;

int32_t lex_lookup_all(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer, int32_t start,
                       int32_t flags, int32_t votes, int32_t extra);
int32_t lex_lookup_current(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer, int32_t start,
                           int32_t flags, int32_t votes, int32_t extra);
int32_t lex_lookup_compound(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer, int32_t start,
                            int32_t flags, int32_t store);
// 1 ready, 0 no lookup possible (the word length is then 0).
int32_t lex_prepare_lookup(DecisionContext* ctx, WordBuffer* buffer, int32_t start, int32_t flags);
int32_t lex_fill_position_choices(DecisionContext* ctx, WordBuffer* buffer, int32_t start);
void lex_limit_alternatives(DecisionContext* ctx, WordBuffer* buffer, int32_t start, int32_t flags);
// Each cell's chosen reading := the first tried reading of its element; the number of
// positions without a reading.
int32_t lex_load_readings(DecisionContext* ctx, WordBuffer* buffer);
// Keeps the readings of a last position that end in a hyphen, marked with code 27; the
// number kept.
int32_t lex_mark_line_hyphens(DecisionContext* ctx, ElementChoices* record);
// Each cell's text := the spelling of its chosen reading and variant (decision-data
// variants, and the marked letters of the lexicon type: lex_form_variant); the word length.
int32_t lex_load_variant_texts(DecisionContext* ctx, WordBuffer* buffer);
// Appends a word record's character records (with their elements) as further cells of the
// buffer; the number appended.
int32_t lex_read_word_codes(DecisionContext* ctx, const PageWordRecord* record, WordBuffer* buffer);

// Candidate-word lists of the lexicon search (line driver set-up; lex_verify.h).
int32_t lex_candidates_setup(DecisionContext* ctx);
