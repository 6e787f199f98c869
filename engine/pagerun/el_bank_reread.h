// Glyph classes read again by the page's own sure glyphs (see el_bank_reread.cpp).
#pragma once
#include <cstdint>

#include "engine/decision/dec_page.h"

// Over the page's stream [p, end), after the joined classes are respelt: a class read well as
// one small letter (not a stroke, i or l, nor a letter with a mark) whose reading makes fewer
// than half of its words lexicon words, and whose glyph looks like the glyph of the class the
// page reads surely as another such letter in the most words (its reading makes most of its
// words, two or more, lexicon words), takes that letter when it makes most of the class's
// words lexicon words, three at least and more than twice as many as its own reading, and no
// other such letter comes near: a letter the classifier reads the same wrong way throughout
// the page ("staffina") is read as the page's own glyphs of that shape read it.
void el_reread_by_page_glyphs(DecisionContext* ctx, const uint16_t* p, const uint16_t* end);

// A glyph image: rows of (width + 31) / 32 32-bit little-endian words, the leftmost pixel in
// the top bit, as a glyph bank entry holds it.
struct GlyphImage {
  const uint8_t* rows = nullptr;
  int32_t height = 0, width = 0;
};

// How far apart two glyph images are: 0 the same ink, 1000 none in common, each laid on a
// coarse grid of its own size. -1 when either is empty or their heights or widths differ by
// more than a quarter.
int32_t el_glyph_distance(const GlyphImage& a, const GlyphImage& b);
