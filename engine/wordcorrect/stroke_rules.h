// Stroke rules for I, l and 1: the word-level decisions between the capital I, the small
// l, the digit 1 and the stroke code 1 (see stroke_rules.cpp). wfix_one_cell_rules,
// wfix_danish_five and wfix_stroke_reading are declared with the other word steps.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"

// 1 + the alternative index of the first shortlist entry whose text is exactly code, else 0.
int32_t wfix_shortlist_has_code(DecisionContext* ctx, const uint8_t* element, UCOD code);
// Recounts and stores the word's stroke count: 0 unless every cell's element reads one to
// three stroke codes (an element of kind 5 or 33 also gives 0).
int32_t wfix_count_strokes(DecisionContext* ctx, WordBuffer* buf);
// 1 when the built-in brand word was restored from its stroke-like misreading.
int32_t wfix_brand_word(WordBuffer* buf);
// French-family elision I' -> l' in the working copy: codes to write back, 0 not applied.
int32_t wfix_elision_l(DecisionContext* ctx, UCOD* copy);
// French, Italian, Catalan, Corsican: the code between an elided letter (c d j l m n s t,
// qu) that starts the word and a letter is the elision's apostrophe where it reads a comma
// or semicolon, or its glyph matched one of those best ("d;exécuter", "déexécuter"): the
// codes to write back, else 0.
int32_t wfix_elision_mark(DecisionContext* ctx, WordBuffer* buf, UCOD* copy);
// Two leading strokes in French or Italian: 2 when decided (copy rewritten), else 0.
int32_t wfix_two_strokes(DecisionContext* ctx, WordBuffer* buf, UCOD* copy);
// French strokes of one or two cells: 1 or 2 codes to write back when decided, else 0.
int32_t wfix_french_strokes(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, UCOD* copy);
// A word of strokes only: non-zero when the rule fired (cells and copy rewritten).
int32_t wfix_stroke_word(DecisionContext* ctx, UCOD* copy, PageWordRecord* rec, WordBuffer* buf);
// Bars read inside or at the start of a word whose ink sits on the line as the letters'
// (a printed bar reaches below the line): 'l' between small letters, 'I' among capitals,
// 'I' starting a word before a consonant where no word starts with l and a consonant, and
// a bar lower than the stroke after it starting "Il". Non-zero when a cell changed (the
// word text is rebuilt).
int32_t wfix_bar_letters(DecisionContext* ctx, WordBuffer* buf);
// A stroke between two small letters whose glyph reads best as a bar or slash, where no
// lexicon word of the page confirms its element as a letter and the letters around it
// joined by an l make no word, is that sign ("archive|directory", "debian/control"). The
// number of cells changed (the word text is rebuilt).
int32_t wfix_stroke_signs(DecisionContext* ctx, WordBuffer* buf);
// A word of one bar no taller than the tall letters of the words around it (a printed bar
// reaches from above the capitals to below the line) is the capital I in languages with
// the one-letter word i. 1 when changed.
int32_t wfix_lone_bar(DecisionContext* ctx, WordBuffer* buf);
// A one-cell one-code stroke word: 1 when decided.
int32_t wfix_one_stroke_word(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
// 1 when the next word record of the zone begins with an element whose current text
// starts with code.
int32_t wfix_next_word_starts_with(DecisionContext* ctx, const PageWordRecord* rec, UCOD code);

// The reading (a code) of the stroke at the buffer's current position.
UCOD wfix_stroke_reading(DecisionContext* ctx, WordBuffer* buf);
void wfix_danish_five(DecisionContext* ctx, WordBuffer* buf);
void wfix_one_cell_rules(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
