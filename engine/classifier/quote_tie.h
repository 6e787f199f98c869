// A double quote read as a letter, settled by the glyph's two bars.
//
// A lone double quote has no base line to stand on: scaled to the grid, the two short strokes
// of a sans face meet the stems of n, u, H or their Greek and Cyrillic kin (п, н, μ, θ) as
// well as the quote's own references, and the letters have more of them. Those letters are
// one piece of ink across their width; a double quote is two strokes apart, a blank column
// between them, each a single run of ink in every row it inks.
#pragma once
#include <cstdint>

#include "engine/classifier/glyph_request.h"

// A first answer other than the double quote, on a glyph at least 3 by 3 and no taller than
// twice its width whose ink is two upright bars side by side (columns inked in exactly two
// runs once the specks between them are left out: lone pixels, each alone in a column inside
// the glyph and not diagonal to another; each bar one run of ink in every row it inks,
// spanning the height but for a tapered end, the runs' ends each within a pixel of one
// column; neither bar more than twice as wide as the other and a pixel; the gap no wider than
// the wider bar and a pixel): the quote goes first. Listed, it moves up (the scores keep
// their places); else it is put in first at the first answer's score, as the eight answers a
// lone quote's grid gives are often all letters. Only when the character filter takes the
// quote. Off with the mark ties (the generator's probes).
void cls_settle_quote_tie(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
