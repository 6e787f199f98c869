// The page's words as runs of glyph classes, for the page passes that settle a class's
// reading by the lexicon words its words make (el_page_letter.cpp, el_bank_reread.cpp): the
// words of the page's stream, the letter run around one cell read with a class's cells put to
// a trial text, how many of a class's words a text makes lexicon words, and the settling of a
// class to one reading.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/decision/dec_page.h"

constexpr int32_t kPageWordCells = 48;   // cells of a word looked at
constexpr int32_t kPageTokenCodes = 63;  // codes of a letter run
constexpr int32_t kPageWordText = kPageWordCells * 4 + 1;  // codes of a word's text, at most

struct PageWord {
  std::vector<int16_t> ids;  // element of each cell
};

// The words of the stream [p, end) as runs of elements between tags; where[id] lists the words
// holding class id, each once, in page order.
std::vector<PageWord> el_page_words(DecisionContext* ctx, const uint16_t* p, const uint16_t* end, int32_t top_id,
                                    std::vector<std::vector<int32_t>>* where);
// The word's text (up to four codes a cell) into `text` (kPageWordText units), with the cells
// of class `id` read as `x` (null: as their own reading); the count of codes, and the codes of
// cell `at` in [from, to) (-1 when the word has no such cell).
int32_t el_word_text(DecisionContext* ctx, const PageWord& w, int32_t at, int16_t id, const UCOD* x, UCOD* text,
                     int32_t* from, int32_t* to);
// The letter run holding cell `at` of the word, with the cells of class `id` read as `x`
// (null: as their own reading), in small letters into `out` (kPageTokenCodes + 1 units);
// false when it holds a non-letter next to `at`, is shorter than three letters, or (with x)
// has fewer than `others` letters of other classes.
bool el_token_with(DecisionContext* ctx, const PageWord& w, int32_t at, int16_t id, const UCOD* x, UCOD* out,
                   int32_t others = 2);
// Whether cell `at` of the word, with the cells of class `id` read as `x` (null: as their own
// reading), is digits in a number: with no letter beside its run of digits, and digits of other
// cells in that run or no letter in the word at all.
bool el_number_with(DecisionContext* ctx, const PageWord& w, int32_t at, int16_t id, const UCOD* x);
// How many of the class's words (`where`) the reading `x` makes lexicon words (with `numbers`,
// or numbers); `others` as for el_token_with.
int32_t el_words_made(DecisionContext* ctx, const std::vector<PageWord>& words, const std::vector<int32_t>& where,
                      int16_t id, const UCOD* x, bool numbers = false, int32_t others = 2);
// Gives the class `text` as its only reading, as a user's text would.
void el_settle_class(DecisionContext* ctx, uint8_t* e, const UCOD* text);
