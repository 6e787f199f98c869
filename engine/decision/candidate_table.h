// The candidate table of the per-element candidate decision (engine/wordcorrect/
// candidates.h): one row a candidate with its statistics as 0-255 cost columns, and the
// steps that work on a ranked table alone: the shortlist choice and write-back, the
// relation of two alternatives, and the second run's re-weighting of the columns.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"
#include "engine/decision/el_access.h"

// Shape bits of CandidateEntry::shape.
enum CandidateShape : uint32_t {
  CA_MIXED_CASE = 1u << 1, CA_OPENING = 1u << 2, CA_CLOSING = 1u << 3, CA_ALL_DIGITS = 1u << 4,
  CA_SIGNS_ONLY = 1u << 5, CA_SLASH = 1u << 6, CA_OTHER_SIGN = 1u << 7, CA_HAS_SLASH = 1u << 8,
  CA_EXCLAMATION = 1u << 9, CA_HAS_UPPER = 1u << 10, CA_MONEY = 1u << 11, CA_ENDS_HYPHEN = 1u << 12,
  CA_PERIOD = 1u << 13, CA_COMMA = 1u << 14, CA_APOSTROPHE = 1u << 15, CA_DOUBLE_COMMA = 1u << 16,
  CA_DOUBLE_QUOTE = 1u << 17, CA_DOUBLE_ANGLE = 1u << 18, CA_STROKE_LIKE = 1u << 20, CA_RAW_STROKE = 1u << 21,
  CA_I = 1u << 22, CA_RAW_ONE = 1u << 23, CA_ALL_LETTERS = 1u << 24, CA_B_OR_VE = 1u << 25, CA_ZE = 1u << 26,
  CA_GREATER = 1u << 27, CA_LESS = 1u << 28, CA_LEFT_PAREN = 1u << 29, CA_RIGHT_PAREN = 1u << 30,
  CA_RIGHT_BRACE = 1u << 31,
};
// Shape bits of CandidateEntry::shape2.
enum CandidateShape2 : uint32_t {
  CB_LEFT_BRACE = 1u << 0, CB_LEFT_BRACKET = 1u << 1, CB_RIGHT_BRACKET = 1u << 2, CB_GUILLEMETS = 1u << 3,
  CB_SMALL_O = 1u << 4, CB_CAP_D = 1u << 5, CB_SMALL_N = 1u << 6, CB_SMALL_S = 1u << 7, CB_ALPHA = 1u << 8,
  CB_SMALL_A = 1u << 9, CB_BETA = 1u << 10, CB_OMICRON_TONOS = 1u << 11, CB_SMALL_M = 1u << 12,
  CB_SMALL_E = 1u << 13, CB_DOTLESS_I = 1u << 15, CB_NON_LATIN = 1u << 16, CB_ALL_UPPER = 1u << 17,
  CB_ALL_LOWER = 1u << 18, CB_ALL_TWINS = 1u << 19,
};

// Element flag bits that keep a column.
constexpr int32_t kColPair = 0x02, kColWeight = 0x04, kColObs = 0x08, kColAdjust = 0x10;

struct CandidateEntry {
  int32_t alt;
  int32_t ctx_votes;
  int32_t score;
  int32_t obs;
  int32_t adjust;
  int32_t recheck;
  int32_t pair;
  int32_t weight;
  int32_t cost;
  int32_t obs_score;
  int32_t rank2;
  int32_t has_variants;
  int32_t text_class;
  int32_t score_copy;
  int16_t vote_b, vote_a;
  int16_t type_votes, spare_votes;
  uint32_t shape;
  uint32_t shape2;
  int32_t text_len;
  int32_t seen;
  int16_t solo_votes_1, solo_votes_2;
  int16_t solo_votes_0, lex_votes;
  int16_t adjust_ratio;
};

constexpr int32_t kCandidates = 8;
struct CandidateTable {
  CandidateEntry e[kCandidates];
};

// Shortlist choice and write-back.
constexpr int32_t kShortlistPositions = 7;
int32_t alt_select_shortlist(DecisionContext* ctx, uint8_t* e, CandidateTable* table, int32_t* list, int32_t n);
int32_t alt_confirm_single(DecisionContext* ctx, uint8_t* e, CandidateTable* table, int32_t n);
void alt_write_choice(DecisionContext* ctx, uint8_t* e, CandidateTable* table, const int32_t* list, int32_t k);
int32_t alt_count_observed(DecisionContext* ctx, uint8_t* e);
int32_t alt_digit_like(DecisionContext* ctx, const UCOD* t);
int32_t alt_mark_variants(DecisionContext* ctx, uint8_t* e);

// Relation of two one-code alternatives of the element from the second variant table
// (0x100, 0x200, 0x400 ...); 0 when unrelated.
int32_t alt_relation(DecisionContext* ctx, uint8_t* e, int32_t a, int32_t b);

// The second run.
int32_t alt_run_confirmed(DecisionContext* ctx, uint8_t* e, CandidateTable* table, int32_t n);
int32_t alt_second_adjust_weight(DecisionContext* ctx, CandidateTable* table, uint8_t* e, int32_t n, int32_t w);
int32_t alt_second_obs_weight(DecisionContext* ctx, CandidateTable* table, uint8_t* e, int32_t n, int32_t* mark,
                              int32_t w);
int32_t alt_halve_score_weight(DecisionContext* ctx, CandidateTable* table, uint8_t* e, int32_t n, int32_t mark);
int32_t alt_cut_score_weight(DecisionContext* ctx, CandidateTable* table, uint8_t* e, int32_t n, int32_t mark);
int32_t alt_keep_pair_weight(DecisionContext* ctx, CandidateTable* table, uint8_t* e, int32_t n, int32_t mark);
