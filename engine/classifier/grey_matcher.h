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
