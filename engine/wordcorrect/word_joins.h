// Word boundaries the zone reader set wrongly: at each word of the page word loop the
// boundary after it is judged, and a false one is removed by merging the word with the next
// one (or the next two) in the page code stream and the word records. The judgement reads
// a window of the two or three words in the word buffer and the text around the boundary:
// English contractions (don 't), Romance elisions (l' Etat), a mark standing apart from its
// word, digits and punctuation of one number, internet addresses (http : //), and a gap
// that is small against the spaces around it; a join is then confirmed by the lexicon or by
// the gap measures of the words. Merged records are emptied (code count 0) and the
// surviving one waits for its re-read.
#pragma once
#include <cstdint>

#include "engine/wordcorrect/word_ops.h"

// Judges the boundary after rec (an element of the page's or a sub-word list's record
// array). 1 when records were merged or the word needs no further steps, else 0.
int32_t wjoin_word_step(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);

// Pixel gaps of a word record against its neighbours in its record array: left (to the
// previous word's last character, 0 at a line start), right (to the next word's first
// character, 0 at a line end or before an empty word), inner (largest gap between two of
// its characters) and the widest character's width per code (characters of two or more
// codes only).
struct WordGaps {
  int32_t left, right, inner, code_width, widest;
};
WordGaps wjoin_word_gaps(DecisionContext* ctx, const PageWordRecord* rec);

// The first character record of a word record's codes (-1 none).
int32_t wjoin_first_char(DecisionContext* ctx, const PageWordRecord* rec);

// Joins and height marks.
int32_t wjoin_starts_with_toggle(DecisionContext* ctx, const PageWordRecord* rec);
