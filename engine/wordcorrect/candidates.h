// The per-element candidate decision. Once per page every element's alternatives are
// ranked against what the page gathered for it: recognition score, observations,
// adjustments, pair statistics, weights, how often it was seen. Each kept statistic is a
// column of the CandidateTable, normalised to a 0-255 cost; the columns are merged as
// independent chances (255 - (255 - a)(255 - b)/255) and the table is sorted by the merged
// cost. Then special rules may settle the element, or a shortlist of two to seven
// candidates is kept (kind 10), or one reading is fixed (kind 3, or 4 when it has variant
// readings), or the element stays undecided. An element whose first run is not confirmed
// gets a second run with re-weighted columns; the weights are always restored.
//
// All arithmetic is integer except two steps of the merged cost, which are computed in
// double precision with SSE on every build so the 32-bit and 64-bit results agree.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"
#include "engine/decision/el_access.h"

#include "engine/decision/candidate_table.h"

// Page pass: decides every element of the glyph bank; the number of elements without
// alternatives, or -1 when the class list cannot be read. *changed: runs made.
int32_t alt_page_pass(DecisionContext* ctx, int16_t* changed, int32_t mode);
// The same without the count (the line driver's call).
int32_t alt_page_pass(DecisionContext* ctx, int32_t mode);
int32_t alt_decide_element(DecisionContext* ctx, uint8_t* e, int16_t* changed, int32_t mode);
int32_t alt_decide_once(DecisionContext* ctx, uint8_t* e, int32_t mode, CandidateTable* table);
int32_t alt_candidate_features(DecisionContext* ctx, uint8_t* e, CandidateTable* table, int32_t mode);
void alt_candidate_maxima(DecisionContext* ctx, uint8_t* e, CandidateTable* table);
int32_t alt_rank_candidates(DecisionContext* ctx, uint8_t* e, CandidateTable* table);
int32_t alt_observed_score(DecisionContext* ctx, uint8_t* e, int32_t i, int32_t* out);
int32_t alt_adjust_ratio(DecisionContext* ctx, uint8_t* e);
int32_t alt_merge_costs(DecisionContext* ctx, int32_t score, int32_t obs, int32_t adjust, int32_t pair, int32_t h);
int32_t alt_decision_enabled(DecisionContext* ctx);
int32_t alt_fold_vowels(DecisionContext* ctx, uint8_t* e);
int32_t vowel_fold(UCOD* text);

// Special rules.
int32_t alt_special_rules(DecisionContext* ctx, uint8_t* e, CandidateTable* table, int32_t n, int32_t* chosen);
