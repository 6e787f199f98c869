// Shape facts of glyphs drawn as one stroke: the lean of a straight stroke against its line's
// slant, and a dot joined to a stem by a neck.
//
// A slash and the upright strokes (one, l, I, bar) differ mainly in how their one stroke
// stands: the slash leans clearly to the right, the others stand upright in the line's own
// slant (an italic l leans only as much as its words do). Read small, the classifier's grid
// blurs that difference and a thin slash comes out "1" (or "Z"). The measure follows the
// centre of the ink row by row: a glyph whose every ink row holds one short run, whose
// centres lie on a straight line, and whose line leans right of the segment's slant by a
// clear margin is a slash whatever the candidates say. An i whose dot the binarisation joined
// to its stem reads as l, I or 1 on the grid too; the narrow neck between dot and stem, which
// those strokes lack, tells it.
#pragma once
#include <cstdint>

struct StrokeShape {
  int32_t lean40;  // 1/40 column per row, positive when the top lies to the right
  int32_t stroke;  // median run width, pixels
  int32_t height;  // ink rows
};

// The shape of the ink of a glyph image (rows of (width + 31) / 32 words, leftmost pixel in
// the top bit) when it is one straight thin stroke: every ink row but an eighth holds one
// run, no run is over twice the stroke's width (no bar, flag or foot), and the row centres
// stray from their fitted line by little. Otherwise (or under 8 ink rows, or an image over
// 128 rows) false.
bool zr_straight_stroke(const uint32_t* bits, int32_t rows, int32_t width, StrokeShape* out);

// Whether a glyph is a slash by its shape: one straight thin stroke that leans right of the
// segment's slant by at least a quarter column per row and shifts by more than its own
// width over its height.
bool zr_slash_shaped(const uint32_t* bits, int32_t rows, int32_t width, int32_t slant);

// Whether a glyph's top is a dot joined to the stem below it by a neck: within its top third,
// below at least two ink rows, a row holding at most half the ink of the widest row above it
// and of the widest of the three rows below it (an i whose dot the binarisation joined to
// its stem; an l, I or 1 narrows nowhere like that).
bool zr_dot_on_neck(const uint32_t* bits, int32_t rows, int32_t width);
