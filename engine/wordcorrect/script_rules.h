// Word rules for look-alike letters of two scripts and for the code lexicon (program text,
// where brackets, hexadecimal numbers and semicolons matter). Cyrillic pages: the Cyrillic
// look-alikes of the firm word, ze read for '3', be before a capital, yeru read as a soft or
// hard sign with I or l, the Ukrainian yi, ghe read as 'r', the de whose case its height
// tells. Code lexicon: paired 'II' read for quotes or slashes, 'J' read for ']', O, o and l
// inside square brackets and hexadecimal numbers, a final 'j' read for ';'.
//
// The rules work on the word text (WordBuffer::word_text) and write it back into the cells
// code for code (wfix_text_to_cells), or change single cells from their elements'
// alternatives; each leaves the word alone when a condition fails.
#pragma once
#include <cstdint>

#include "engine/wordcorrect/word_ops.h"

// The firm word (two Latin capitals with Cyrillic capital look-alikes) and its look-alikes.
constexpr UCOD kFirmWord[2] = {'P', 'C'};
constexpr UCOD kFirmCyrillic[2] = {1056, 1057};
constexpr UCOD kFirmCyrillicSmall[2] = {1088, 1089};

// The word text back into the cells: each cell takes as many codes as it held, in order.
void wfix_text_to_cells(WordBuffer* buf);
// 1 when some lexicon slot holds the code lexicon.
int32_t wfix_code_lexicon_loaded(DecisionContext* ctx);
// 1 when the current lexicon slot carries the Cyrillic flag.
int32_t wfix_cyrillic_lexicon_current(DecisionContext* ctx);

// Each rule: 1 when it fired (see the interfaces of the word rules), else 0.
int32_t wfix_paired_i_marks(DecisionContext* ctx, WordBuffer* buf);
int32_t wfix_firm_word(DecisionContext* ctx, WordBuffer* buf);
int32_t wfix_ze_to_three(DecisionContext* ctx, WordBuffer* buf);
// 1 when the word text holds a '[' (with a code lexicon loaded).
int32_t wfix_square_bracket_j(DecisionContext* ctx, WordBuffer* buf);
int32_t wfix_bracket_digits(DecisionContext* ctx, WordBuffer* buf);
// A ']' that no bracket can be (first before a digit, between digits) is a one, and then so
// is every ']' beside a digit in the word (no '[' in it).
int32_t wfix_bracket_ones(DecisionContext* ctx, WordBuffer* buf);
// Only the list number "(1)" of a stroke between brackets, for a word the lexicon settled:
// 1 when it changed the word.
int32_t wfix_bracketed_stroke_one(DecisionContext* ctx, WordBuffer* buf);
// A ',' after a digit or a letter, at the word's end or before a digit or a closing sign,
// that does not reach below the word's base line and whose element reads '.' no worse is
// the period (the geometric sans faces print a period that reads as a comma: "2,1", "GPL,").
int32_t wfix_level_commas(DecisionContext* ctx, WordBuffer* buf);
// In English, where a number's comma groups thousands, a ',' after a digit followed by one or
// two digits that end the number is the decimal point ("1,408,6" is "1,408.6", "33,1%" is
// "33.1%"): a thousands group has three digits. Only a comma whose element also offers the
// point changes ("1,2" read as a comma alone is the page's); a list ("1,2,3"), whose earlier
// groups are not thousands or whose number goes on after another comma, and a number with a
// decimal point before the comma keep their commas.
int32_t wfix_decimal_commas(DecisionContext* ctx, WordBuffer* buf);
int32_t wfix_capital_be(DecisionContext* ctx, WordBuffer* buf);
int32_t wfix_yeru(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
int32_t wfix_hex_numbers(DecisionContext* ctx, WordBuffer* buf);
int32_t wfix_code_semicolon(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
// The two-cell working copy (rule text) 'Ї' 'й' with level tops becomes 'їй'.
int32_t wfix_ukrainian_yi(DecisionContext* ctx, WordBuffer* buf);
// The part of the word before its first '-' converted to its Latin look-alikes.
int32_t wfix_cyrillic_prefix_to_latin(DecisionContext* ctx, WordBuffer* buf);
// True when the word's de sits lower than the previous word's small letters allow.
int32_t wfix_de_case_hint(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
// Length of the hexadecimal number the scanner finds at place `at` of s (0: none).
int32_t wfix_hex_number_at(DecisionContext* ctx, const UCOD* s, int32_t at);

// 1 when the current cell's reading with 'r' was replaced by a Cyrillic reading with ghe.
int32_t wfix_ghe_for_r(DecisionContext* ctx, WordBuffer* buf);
