// Near ties between a worn letter and a sign or another letter, settled by a stroke the
// matchers scarcely charge.
//
// Thinned print loses hairlines (an arch, a bowl's foot, a crossbar's join) and the matchers
// leave out the pixels next to a reference's edges, so the worn letter meets a sign's or
// another letter's references as well as its own, and the votes order them. The glyph often
// still shows the part that tells them apart: the shoulder an n's arch leaves on its right
// stem, the open foot of an h's leg, the hook of a J's foot, a t's stem running through its
// bar where a caron would stand apart.
#pragma once
#include <cstdint>

#include "engine/classifier/glyph_request.h"

// How far behind the first answer the letter may read and still be settled.
constexpr int32_t kLetterTie = 16;
// The same for a backslash before N and an E before F: a stroke alone matches the N's
// diagonal far better than the N's worn stems and feet do, and an E's references cover an
// F's arms and stem whole.
constexpr int32_t kLetterTieWide = 48;

// Shape tests on a packed glyph (H x W, rows of ceil(W / 32) words), exposed for tests.
// The right one of two bars carries an arch's shoulder: in its top rows ink reaches left of
// the bar's body (its columns over the middle rows), never right of it, and its lowest row
// is as wide as the body's widest row (a quote's stroke tapers to its foot). At least 8 rows.
bool cls_has_shoulder(const uint32_t* bits, int32_t h, int32_t w);
// The foot is open at the right edge: the two lowest inked rows each hold two runs of ink
// or more, the last reaching the right edge (an h's leg; a b's bowl turns in to its stem).
bool cls_has_open_foot(const uint32_t* bits, int32_t h, int32_t w);
// The foot hooks left: the stem is the rightmost run of the middle row; in the bottom
// quarter ink reaches two pixels or more left of it and none beyond its right side, and in
// the top quarter every row is one run no wider than the stem and two pixels (a bracket's
// bar is wider).
bool cls_has_hook_left(const uint32_t* bits, int32_t h, int32_t w);
// The foot's tail alone (no test of the head): a g's descender turning left under its
// bowl, where a q's foot runs straight or is serifed on both sides.
bool cls_has_tail_left(const uint32_t* bits, int32_t h, int32_t w);
// The foot turns right: the middle row is one run (the stem); in the bottom quarter no ink
// lies left of it and some lies right of it, the lowest row starts right of the stem's left
// side, and in the top quarter no ink lies more than a pixel right of it (a t's curled foot;
// a 1's serif spreads both ways, or stands on the stem where only its right half is left; a
// bracket's head runs right too).
bool cls_has_foot_right(const uint32_t* bits, int32_t h, int32_t w);
// A tail hangs at the right: no blank row, and the bottom quarter's ink lies in the right
// half (a q's stem under its bowl; an ordinal's bar stands under a blank row, a bare ring
// has ink across its foot).
bool cls_has_tail_right(const uint32_t* bits, int32_t h, int32_t w);
// A stem runs up through the bar: no blank row, and every row above the widest one is a
// single run no wider than the row next to it (plus a pixel): no caron stands above.
bool cls_has_stem_through(const uint32_t* bits, int32_t h, int32_t w);
// A bowl's foot turning in: the right stroke's lowest two rows (the last with two runs of
// ink, in the lower half) reach two pixels or more less far from the row's first ink than
// its widest row there, and it steps back out going up (a b whose bowl lost its base; an
// h's leg runs straight down, a slant moves the stem and the leg alike).
bool cls_has_bowl_foot(const uint32_t* bits, int32_t h, int32_t w);
// Two bars of the full height whose feet spread: each bar's wider lowest row is wider than
// its narrowest row over the middle third (an H whose crossbar wore away keeps its foot
// serifs; a quote's strokes keep their width or taper to their feet).
bool cls_has_serif_feet(const uint32_t* bits, int32_t h, int32_t w);
// Stems' ends in the corners a diagonal leaves empty: in the top quarter a row of two runs
// or more whose last reaches the right edge, in the bottom quarter one whose first starts
// within a pixel of the left edge; and the glyph is at least half as wide as it is tall (an
// N whose stems wore to their ends; a backslash is a lone, narrow stroke).
bool cls_has_corner_stems(const uint32_t* bits, int32_t h, int32_t w);
// A waist between two bowls: how far each row's ink reaches from its first pixel falls two
// pixels or more over the middle quarter of the rows below its most in the quarter above
// and in the quarter below (a B whose bowls' joins wore away; an H's stems run straight).
bool cls_has_waist(const uint32_t* bits, int32_t h, int32_t w);
// A base left open: the top row reaches the right quarter of the width, the two lowest
// rows end short of the middle (an F's foot serif; an E's lower arm runs out as far as its
// top arm).
bool cls_has_open_base(const uint32_t* bits, int32_t h, int32_t w);
// Two bars, the left one straight: its first and last inked rows, at least half the
// height apart, start within a pixel of its leftmost column (an n whose arch wore away; a
// zero's sides curve in towards its top and foot).
bool cls_has_straight_stem(const uint32_t* bits, int32_t h, int32_t w);

// The pairs settled: a double quote read before n with a shoulder; b before h with an open
// foot; a bracket or bar before J with a foot hooking left; q before g with a tail turning
// left; 1 or [ before t with a foot turning right; º before q with a tail at the right; Ť
// before t with a stem through its bar; h before b with a bowl's foot turning in; a double
// quote before H with serifed feet; a backslash before N with its stems' ends in the
// corners (within `kLetterTieWide`); H before B with a waist; E before F with an open
// base (within `kLetterTieWide`); 0 before n with a straight stem. The letter, listed within
// `kLetterTie` of the first answer, goes first (the scores keep their places). Off with the mark ties (the generator's probes).
void cls_settle_letter_ties(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
