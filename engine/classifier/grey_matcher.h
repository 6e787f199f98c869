// Matching of a grey glyph at a font table's grid against the table's classes: ink planes,
// a grey cost map for the class tree, detailed grey comparisons with shifts, votes.
#pragma once
#include <cstdint>

#include "engine/classifier/class_store.h"
#include "engine/classifier/glyph_request.h"

// Score of a vote: the inverse look-up of an evidence table.
int32_t cls_score_of_vote(uint32_t vote, const uint32_t* table);

// The glyph (H = the table's rows, W its columns, bytes below 128 ink) against every class
// of the store. The result's count on entry is the largest number of alternatives wanted.
// Answers 0, or -1 (failed work area without a report; a missing class reports 20).
int32_t cls_match_table_grey(ClassStore* store, GlyphClassRequest* request, const uint8_t* grey, int32_t h,
                             int32_t w, GlyphResult* result);

// cls_match_table_grey against the classes of the `count` names given alone (a name the
// store lacks adds none): their tree costs come from their own roads, not from a search of
// the whole tree.
int32_t cls_match_named_grey(ClassStore* store, GlyphClassRequest* request, const uint8_t* grey, int32_t h,
                             int32_t w, const UCOD* const* names, int32_t count, GlyphResult* result);
// The classes the grey searches offered while a glyph was read (store and class), kept
// for settling a tie of its answers on their references alone. Full when more were offered
// than it holds: what it lacks is then unknown.
struct ClsSeenClasses {
  static constexpr int32_t kMax = 4096;
  const ClassStore* store[kMax];
  int16_t cls[kMax];
  int32_t count;
  bool full;
};
// Makes the grey matcher add its candidates to `seen` (cleared here); null stops it.
void cls_grey_watch(ClsSeenClasses* seen);

// True when `seen` holds a class of `store`: cls_match_named_bits finds nothing in another.
bool cls_seen_in_store(const ClsSeenClasses* seen, const ClassStore* store);

// The packed glyph at a table's grid (H rows, W columns) matched as cls_match_table_bits
// does, but only against those classes of `seen` in this store whose names are among the
// `count` names given: their tree costs come from their own roads, not from a search of
// the whole tree (`charged` false: at no tree cost). The result's count on entry is the
// largest number of alternatives.
int32_t cls_match_named_bits(ClassStore* store, GlyphClassRequest* request, const uint32_t* grid, int32_t h,
                             int32_t w, const ClsSeenClasses* seen, const UCOD* const* names, int32_t count,
                             GlyphResult* result, bool charged = true);
