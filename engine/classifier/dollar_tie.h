// A dollar sign read as an S settled by the stubs of its bar.
//
// Scaled to the grid, a dollar sign is an S with a bar through it. Where the bar is thin, or
// drawn only above and below the S, the matchers read S, s or the Cyrillic dze as well or a
// little better. The bar leaves both ends of the glyph a narrow upright stub, one run of ink
// over two rows or more; an S ends in the crowns of its arcs, whose narrow tip is one row deep
// over a row well wider, and a noise speck on an S is a single row. At small sizes the bar's
// tip at one end is a single pixel over the arc, like an S's crown: it counts only where the
// other end holds a whole stub.
#pragma once
#include <cstdint>

#include "engine/classifier/glyph_request.h"

// How far behind the first answer the dollar sign may read and still be settled.
constexpr int32_t kDollarTie = 16;
// Rows each stub of the bar needs at least.
constexpr int32_t kDollarStubRows = 2;

// A first answer other than the dollar sign, the dollar sign within `kDollarTie` behind it,
// on a glyph at least 4 wide, 8 high and taller than wide whose top and foot each end in a
// stub of the bar (the end row's ink, blank rows within a quarter of the height skipped, one
// run no wider than a fifth of the width and centred in its middle half, the next rows one
// run over it and at most a pixel wider, `kDollarStubRows` rows in all; one end may instead
// hold the bar's tip, a single pixel over a wider row): the dollar sign goes first (the
// scores keep their places). Only when the character filter takes the dollar
// sign. Off with the mark ties (the generator's probes).
void cls_settle_dollar_tie(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
