// A bracket read as a bar or a slash settled by its arms.
//
// Worn, a square bracket's arms shrink to a pixel or two at its ends, and the matchers read
// the stem alone: a bar or a slash, tied with the bracket. The arms that are left still stand
// out of the stem on one side only, the right for an opening bracket and the left for a
// closing one, at the top and at the foot alike; a bar's or a slash's ends stay within the
// stem or swell to both sides. The stem may slant (an italic face): its edges are the straight
// lines fitted through its middle rows.
#pragma once
#include <cstdint>

#include "engine/classifier/glyph_request.h"

// How far behind a bar or a slash the bracket may read and still be settled.
constexpr int32_t kBracketTie = 8;
// Grey levels below this count as ink where the grey entry looks for the arms (0 black).
constexpr uint8_t kBracketArmGrey = 192;

// A bar or a slash read first and a square bracket within `kBracketTie` behind it, on a glyph
// at least 3 wide, 12 high and twice as high as wide whose arms stand out: the edges of
// the stem (its middle half's rows of one run, at least a quarter of the height and three
// rows) fitted as straight lines, the runs touching the stem in the top and in the bottom
// sixth (two rows at least) reach a pixel or more past one edge at both ends (or, read as a
// slash and unbroken from top to foot, 2.5 pixels at one end), and no more than half a pixel
// past the other edge at either end. The bracket of that side goes first (the
// scores keep their places). With a grey image (the grey entry) its pixels darker than
// `kBracketArmGrey` count as ink too. Where those arms do not settle it, or a capital I (Latin,
// Greek, Cyrillic) was read first, the packed ink alone settles it when both arms reach 1.5
// pixels or more past one edge, the top one no more than a pixel past the other edge and the foot
// one half a pixel: an I's serifs stand to both sides. Only when the character filter takes
// the bracket. Off with the mark ties (the generator's probes).
void cls_settle_bracket_tie(const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// How far behind the third answer a square bracket may read and still be put third.
constexpr int32_t kSquareThirdTie = 16;

// A round or curly bracket read first, a bar or a slash third, and the square bracket of the
// same side listed later within `kSquareThirdTie` of the third answer: the square bracket
// goes third (the scores keep their places). Some sans faces draw square brackets with
// rounded corners, and worn ones lose their corners: the matchers read them as parentheses
// and braces, and the square bracket, tied with them, fell behind the bare stem. A letter
// read third keeps its place (a J or a j read as a parenthesis). Off with the mark ties (the
// generator's probes).
void cls_offer_square_bracket(GlyphResult* result);

// How far behind a curly bracket the round one of its side may read and still be settled.
constexpr int32_t kRoundBracketTie = 16;

// A curly bracket read first, the round bracket of its side listed within `kRoundBracketTie`,
// on a glyph at least 10 high and twice as high as wide with thin ends (its two top rows and
// its two foot rows hold 4 pixels of ink at most, the wider row of each pair counted): when
// both edges bend all along, the round bracket goes first (the scores keep their places). A
// small worn parenthesis picks up a speck at mid-height that the matchers take for a brace's
// point; a brace's edges run straight between its hooks and its point. The bend is how far
// each edge moves in, at the top and at the foot, from the end rows (8 to 20 % of the height)
// to the rows next to the middle (30 to 42 %), the four summed: 18 % of the height at least.
// Off with the mark ties (the generator's probes).
void cls_settle_round_bracket(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// How far behind a round bracket the square one of its side may read and still be settled.
constexpr int32_t kFlatBracketTie = 8;

// A round or curly bracket read first and the square bracket of its side listed within
// `kFlatBracketTie`, on a glyph at least 16 high and twice as high as wide whose outer edge
// (the left for an opening bracket; lone pixels of ink left out) stands in one column over 70 %
// of its height, one run of rows: the square bracket goes first (the scores keep their places).
// Some sans faces round a square bracket's corners until the matchers read a parenthesis, and
// worn specks beside its stem make a brace's point, but its stem stays straight; a
// parenthesis's outer edge curves, and a brace's breaks at its point: each stands in its
// outermost column over a shorter run. Off with the mark ties (the generator's probes).
void cls_settle_flat_bracket(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// A glyph read first as a letter with a mark, at least 12 high and 3.5 times as high as wide,
// whose ink is broken in two by one gap of one or two blank rows: when the two pieces join
// across the gap (their rows next to it overlap or touch), each holds a fifth of the inked
// height and four rows at least, both ends lie more than a pixel to one side of the middle
// row, and the glyph matches its own image turned upside down over 70 % of its ink (the
// pixels both share against those either holds), the round bracket that opens away from
// that side goes first, put in at the first answer's score when it was not listed. A worn
// parenthesis broken at a quarter of its height reads as a letter under an accent (ί); a
// letter's mark and body are no mirror of each other. Only when the character filter takes
// the bracket. Off with the mark ties (the generator's probes).
void cls_settle_split_bracket(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// How far behind a bar the opening square bracket may read and still be settled by its top arm.
constexpr int32_t kTopArmTie = 16;

// A bar or a capital I (Latin, Greek, Cyrillic) read first and the opening square bracket within
// `kTopArmTie` behind it, on a glyph at
// least 3 wide, 12 high and three times as high as wide: when the ink of the top band (as the
// bar-or-slash step measures it) reaches 2.5 pixels or more past the stem's right edge, no more
// than half a pixel past its left edge at the top and at the foot, and the top row starts at the
// stem's left edge (a square corner), the bracket goes first (the scores keep their places).
// Small serif square brackets lose their thin foot arm in the packed image (and worn larger
// ones in the grey entry's image, read as an I); an I's serifs stand to both sides; a letter's mark
// joined to a stem (a worn Í) leaves the stem's corner bare. Packed ink only. Only when the
// character filter takes the bracket. Off with the mark ties (the generator's probes).
void cls_settle_top_arm(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// How far behind a stem read first the round bracket may read and still be settled.
constexpr int32_t kBulgeTie = 16;

// An l, I, 1 or l with stroke read first, the glyph's middle half of inked rows reaching past
// the ink of its outer quarters on one side and not on the other: a parenthesis bulging to
// that side, where a stem is straight, its serifs stand out at its ends and the l's stroke
// crosses to both sides. The round bracket bulging so, listed within `kBulgeTie`, goes first
// (the scores keep their places). Off with the mark ties (the generator's probes).
void cls_settle_bulging_stem(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
