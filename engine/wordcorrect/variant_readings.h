// Variant readings of words: a word's class and variant totals, stroke codes inside words
// resolved from their neighbours, and a word's reading built cell by cell from the variant
// readings of its elements (engine/decision/element_variants.h).
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"
#include "engine/decision/element_variants.h"
#include "engine/decision/word_buffer.h"

// The word's variant total over its undecided cells (stops above 10,000).
int32_t word_variant_total(DecisionContext* ctx, WordBuffer* buf, int32_t* counted, int32_t filter, int32_t spare);
// Class of the word and its variant totals into the record.
int32_t word_variant_class(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec, int32_t mode, int32_t spare);
// The record fields that keep them: class in word byte 0 (byte 1 set once it is known),
// the letter total in the low and the digit total in the high half of word_value.
int32_t word_class_of(const PageWordRecord* rec);
int32_t word_letter_total(const PageWordRecord* rec);
int32_t word_digit_total(const PageWordRecord* rec);
// Flag A 0x20 when every undecided-or-decided cell of the word is decided (types 3-6).
void word_mark_sign_cells(PageWordRecord* rec, WordBuffer* buf);
// The word's reading (into word_text) for combination c (< 0: no enumeration); its
// length, 256 when cut at 255 codes (warning 0xA20E), -1 for a cell of a bad type (0xA204).
int32_t word_build_reading(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t c, int32_t vote);

// Stroke code of the current cell; 1 when a choice was made (variant position out).
int32_t word_stroke_variant(DecisionContext* ctx, WordBuffer* buf, uint8_t* element, int32_t* variant,
                            int32_t mode);
// Stroke code of the first cell from its next cell; 1 when a choice was made.
int32_t word_stroke_cell(DecisionContext* ctx, WordBuffer* buf, int32_t* variant);
