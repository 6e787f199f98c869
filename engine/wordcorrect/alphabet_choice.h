// Alphabet choice for pages in the Greek or the Cyrillic alphabet: many capitals and some
// small letters of those alphabets look like Latin letters (A B E H K M O P T X ...), and the
// classifier reads them as whichever script its glyph bank holds. Each word is decided as
// Latin or as the page's other alphabet: a word that reads wholly in one script converts to
// its look-alikes; a mixed word tries, cell by cell, the element's alternatives of the other
// script that fit the cell's neighbours in height; every trial re-runs the case step and the
// reading with the lower case-class mismatch sum is kept.
//
// Script numbers are those of the classifier's script test: 1 Latin, 2 Greek, 3 Cyrillic,
// 0 mixed. A script mask is a bit set: 1 Latin, 2 Greek, 4 Cyrillic; 3 is Latin that also
// reads as Greek, 5 Latin that also reads as Cyrillic.
#pragma once
#include <cstdint>

#include "engine/wordcorrect/word_ops.h"

constexpr int32_t kNoAlphabetCost = 32767;

// The string's script mask (0 when neither script reading holds).
int32_t wfix_script_mask(DecisionContext* ctx, const UCOD* s);
// As wfix_script_mask, but a Latin string that converts to neither script gives 1.
int32_t wfix_candidate_script_mask(DecisionContext* ctx, const UCOD* s);
// 1 when the string holds a Cyrillic letter without a Latin look-alike.
int32_t wfix_has_cyrillic_only(const UCOD* s);
// Sets every cell's script byte; the union of the cells' pure-script bits.
int32_t wfix_script_of_cells(DecisionContext* ctx, WordBuffer* buf);
// Converts the reading in place to script 2 (Greek) or 3 (Cyrillic) when every code has a
// look-alike there; 1 converted, 0 unchanged.
int32_t wfix_convert_script(DecisionContext* ctx, int32_t script, UCOD* reading);
// Converts the word text and each cell's text to the script; the number of cells converted.
int32_t wfix_word_to_script(DecisionContext* ctx, int32_t script, WordBuffer* buf);
// True when the word (its text rebuilt) is wholly Greek or Cyrillic, or wholly Latin and
// convertible to neither active script.
int32_t wfix_word_script_fixed(DecisionContext* ctx, WordBuffer* buf);
// Page word loop (option 0x2000): 1 when the word was converted to the alphabet its record names.
int32_t wfix_reapply_alphabet(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// Tries the alternatives of the current cell that read in the script mask `wanted` and keeps
// the one that fits the cell's neighbours best; 1 when one was taken.
int32_t wfix_try_cell_script(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t wanted);
// The case-class cost of the word converted to the record's alphabet (force: convert even a
// word whose field is already that alphabet); kNoAlphabetCost for a Latin-only field.
int32_t wfix_convert_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t force);
// One context vote for every marked letter cell's alternative (not on Cyrillic pages).
void wfix_script_votes(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);

int32_t wfix_choose_alphabet(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer, int32_t force);
