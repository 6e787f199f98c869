// Case of the elements whose small and capital forms share one shape (c o p s u v w x y z):
// the classifier scores the two forms of such a glyph all but equally, so the element's
// first reading would follow bitmap noise and flip a whole page's letters at once. Each
// occurrence is judged instead by where its top stands against the x-height letters
// nearest it on its line (a small form stands at their top, a capital well above it), or
// in a line of capitals against the capitals beside it, and the element takes the case
// most of its occurrences show.
#pragma once
#include <cstdint>

#include "engine/decision/dec_page.h"

// One glyph of a line in reading order: its box (pixels, y growing downwards) and its role.
enum TwinRole : int8_t {
  kTwinOther = 0,
  kTwinRefX = 1,             // x-height letter without a mark
  kTwinCandidate = 2,        // twin-shaped letter in question
  kTwinRefCap = 3,           // flat-topped capital
  kTwinRefMark = 4,          // small letter with a mark above
  kTwinMarkedCandidate = 5,  // twin-shaped letter with a mark above, in question
};
struct TwinGlyph {
  int16_t x0, y0, x1, y1;
  int8_t role;
};

// Case vote of glyph i against the x-height letters nearest it on its line (at most three
// on each side, at least two in all), or on a line without them against its nearest
// flat-topped capitals; a twin with a mark above against the marks of the small letters
// near it: 1 capital, -1 small, 0 when the line does not tell.
int32_t el_twin_case_vote(const TwinGlyph* line, int32_t n, int32_t i);

// Sets the current reading of every twin-shaped element whose first reading and its case
// twin score within a small margin to the case its occurrences in the page stream
// [p, end) vote for by two to one. Called once the page's elements are set up.
void el_settle_twin_case(DecisionContext* ctx, const uint16_t* p, const uint16_t* end);
