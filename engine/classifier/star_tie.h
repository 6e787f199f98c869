// A near tie between a period or a plus sign and an asterisk settled by the glyph's arms.
//
// Scaled to the grid, a small asterisk is a blob much like a period's, and the matchers read
// the period as well or a little better. A period is a round dot: every row of it is one run
// of ink. The asterisk's arms leave rows of two runs where they part near its top and foot,
// or, where an arm stands upright, a lone spike over the arms across. A worn asterisk whose
// arms across fill in reads as a plus sign; its legs still part below, astride the middle
// where the plus sign's stem runs.
#pragma once
#include <cstdint>

#include "engine/classifier/glyph_request.h"

// Runs of ink in columns [x0, x1) of one packed row.
int32_t cls_row_runs(const uint32_t* row, int32_t x0, int32_t x1);

// How far behind a period an asterisk may read and still be settled.
constexpr int32_t kStarTie = 16;

// Blank pixels between two arms' tips in the top row at least.
constexpr int32_t kStarArmsApart = 2;

// A period read first, an asterisk within `kStarTie` behind it, and a glyph at least 5 by 5
// whose top quarter and bottom quarter each show arms: a row of two runs of ink, or an end
// row of one run narrower than a quarter of the glyph's width with a row of that quarter at
// least three times as wide, or (at the foot) an end row of one run wider than the row over it
// (then the glyph may enclose no blank: a worn degree sign's ring with a speck); or whose top inked row holds two runs `kStarArmsApart` pixels apart or more:
// the asterisk goes first (the scores keep their places). So too for a plus sign read first
// when a row of the bottom quarter holds two runs, one wholly left of the middle column(s),
// the other wholly right. Off with the mark ties (the generator's probes).
void cls_settle_star_tie(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
