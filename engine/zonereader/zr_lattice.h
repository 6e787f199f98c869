// The candidate lattice of a word segment and its best path.
//
// Every PieceCandidate leads from its left boundary to its right boundary of the segment's
// chain. Paths are enumerated generation by generation from the first boundary: each path
// is extended by every candidate of the boundary where it ends (its readings joined with the
// candidate's, scored with the word distance), complete paths are carried over, and after
// each generation only the 12 best paths survive. The best path may be rescored with the
// lexicon, and is marked on the boundaries through their chosen-next field, which the glyph
// pass follows. Two repair steps then merge into each chosen candidate the readings of
// other segmentations of its span, and let longer candidates replace runs of chosen pieces
// when they read well enough. The reading the lexicon chose for each chosen candidate is put
// first after them, where they left the path spelling no lexicon word.
#pragma once
#include <cstdint>

#include "engine/zonereader/zr_cut.h"

struct ClassifierData;
struct DecisionContext;

constexpr int32_t kZrErrStringPool = 1539;
constexpr int32_t kZrErrEnumerate = 1605;
constexpr int32_t kZrErrCompare = 1609;
constexpr int32_t kZrErrPrune = 1619;
constexpr int32_t kZrErrJoin = 1633;
constexpr int32_t kZrErrTakeReadings = 1634;
constexpr int32_t kZrErrJoinGeometry = 1635;
constexpr int32_t kZrErrCopyTexts = 1636;
constexpr int32_t kZrErrDecision = 1637;
constexpr int32_t kZrErrLexicon = 1638;
constexpr int32_t kZrErrRescore = 1639;

constexpr int32_t kZrMaxPaths = 12;

// The lexicon calls of the decision stage that the lattice makes (the decision stage's
// lex_match_weight and lex_longest_match; tests point them at doubles).
struct ZrLexiconCalls {
  // 1: decision data present and lexicon checking on; 0 no data; other: skip.
  int32_t (*match_weight)(DecisionContext* ctx);
  // Leading codes of `text` covered by the longest lexicon match, its weight (255 when
  // none); -1 without decision data.
  int32_t (*longest_match)(DecisionContext* ctx, const UCOD* text, uint8_t* weight);
};
ZrLexiconCalls& zr_lexicon_calls();
void zr_lexicon_calls_reset();

// Enumerates the paths from `first`, writes the best score to *out_score, rescored with the
// lexicon when the decision context asks for it, reads specks after a word as periods and
// marks the best path; the lexicon's choice of readings on it goes to *picks. 0, or -1 after
// its report (1605, 1637, 1639, 1619).
int32_t zr_choose_path(const AllocatorTable* at, ClassifierData* data, DecisionContext* decision,
                       RecordPool* boundaries, int16_t first, RecordPool* candidates, int32_t* out_score,
                       ZrLexiconPicks* picks);
int32_t zr_best_path_score(const AllocatorTable* at, ClassifierData* data, RecordPool* boundaries, int16_t first,
                           RecordPool* candidates, int32_t* out_score);
// Puts first, in each candidate still on the chosen path, the letters the lexicon chose for
// it in the zr_choose_path that filled *picks (the others keep their order and scores),
// unless the path already spells a lexicon word; *picks is emptied. 0, or -1 after 1638.
int32_t zr_apply_lexicon_picks(DecisionContext* decision, RecordPool* boundaries, RecordPool* candidates,
                               ZrLexiconPicks* picks);
// Repair steps over the chosen path; 0, or -1 after 1609.
int32_t zr_merge_path_readings(const AllocatorTable* at, ClassifierData* data, RecordPool* boundaries,
                               RecordPool* candidates);
int32_t zr_prefer_longer_candidates(const AllocatorTable* at, ClassifierData* data, RecordPool* boundaries,
                                    RecordPool* candidates);
// 1 when candidate `cand` reads within `margin` of the best other segmentation of its span
// and took that segmentation's readings, 0 when not, -1 on failure.
int32_t zr_compare_with_alternatives(const AllocatorTable* at, ClassifierData* data, int32_t merge_limit,
                                     int32_t margin, RecordPool* boundaries, RecordPool* candidates, int16_t cand);
