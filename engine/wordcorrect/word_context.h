// Fixes inside a word that decide single confusable codes from their neighbours: cells
// refreshed from their elements, the degree sign against o and O and the apostrophe
// against the comma by case-class costs, the context test (digit-like or letter-like
// neighbours), and the pair vote of quotes and guillemets from the letter-pair statistics.
#pragma once
#include <cstdint>

#include "engine/wordcorrect/word_ops.h"

// Every cell's text from its element's current text.
void wfix_cells_from_elements(DecisionContext* ctx, WordBuffer* buf);
// Every cell's alternative index from its element (in field mode the comma or apostrophe
// the element's sign counts prefer).
void wfix_cells_choose_alt(DecisionContext* ctx, WordBuffer* buf);
// Field mode: the alternative ',' or '\'' that the element's sign counts prefer, when its
// score is within entry 20 of parameter block B of the first's; 1 with *index, else 0.
int32_t wfix_comma_or_apostrophe_alt(DecisionContext* ctx, uint8_t* element, int32_t* index);
// Every cell's copy of its element's reading choices.
void wfix_copy_choices(DecisionContext* ctx, WordBuffer* buf);
// The current cell's all-twin reading in the case its alternative's tallies say.
void wfix_case_by_votes(DecisionContext* ctx, WordBuffer* buf);
// 2 to the power of the number of times code occurs in s.
int32_t wfix_combination_count(const UCOD* s, UCOD code);
// 1 when the degree sign fits the current cell (reading o, O or 0) better than o and O
// against the previous (next) cell; with count the element's degree count is raised.
int32_t wfix_degree_vs_o_prev(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t count);
int32_t wfix_degree_vs_o_next(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t count);
// Swaps the current cell's last apostrophe or comma when the other fits the previous cell better.
void wfix_apostrophe_vs_comma(DecisionContext* ctx, WordBuffer* buf);
// Context of the current cell seen in neighbour cell ni, looking back (direction 0) or
// forward (1): 1 digit-like, 8 letter-like, 4 no decision, 2 neutral (look further).
int32_t wfix_context_test(DecisionContext* ctx, WordBuffer* buf, int32_t ni, int32_t direction);
// The context test over the cells before (after) position p: 1, 8 or 4.
int32_t wfix_context_left(DecisionContext* ctx, WordBuffer* buf, int32_t p);
int32_t wfix_context_right(DecisionContext* ctx, WordBuffer* buf, int32_t p);
// 255, 128 or 0 for two neighbouring codes of which one is a sign.
int32_t wfix_punct_pair_plausible(DecisionContext* ctx, UCOD a, UCOD b);
// The number of the n codes' neighbouring pairs that pass (0: refused).
int32_t wfix_pair_plausible(DecisionContext* ctx, WordBuffer* buf, const UCOD* s, int32_t n);
// 1 when the current cell's chosen reading between its neighbours' passes the pair test
// (the test of the pair vote).
int32_t wfix_guillemet_pair_passes(DecisionContext* ctx, WordBuffer* buf);
// One pair vote for the current element when its reading between its neighbours passes.
void wfix_guillemet_pair_vote(DecisionContext* ctx, WordBuffer* buf);
