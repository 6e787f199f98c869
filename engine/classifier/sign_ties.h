// Equals signs and tildes settled by the shape of their bars.
//
// Worn print breaks an equals sign's bars into grey with specks of ink beside them: scaled
// to the grid, what is left reads as a colon or a degree sign, or as nothing at all. A glyph
// whose ink is two wide flat bars, one over the other with a blank row between them, is an
// equals sign whatever the references say.
//
// A guillemet pair is two chevrons side by side: rows of two runs of ink, both runs moving
// out and back together down the glyph (left for "<<", right for ">>"). Worn or small, the
// pair reads as a period, an asterisk or a quote.
//
// A worn question mark whose hook's foot wore away keeps a slanted stroke and its dot: it reads
// as a slash. A slash has no dot under it, nor a hook parting its top rows.
//
// An inverted question mark is a dot over a hook turned over: its dot reads as a letter's
// mark, so the glyph reads as a small letter with a mark (z with a dot, c with a caron, e with
// a circumflex), an i or a semicolon.
//
// A worn caret or angle bracket keeps specks of its strokes: scaled to the grid they read as a
// degree sign. Where the specks lie tells them apart: a caret's top in the middle and its feet
// at both sides, a chevron's ends on one side and its point on the other.
//
// A slash or a backslash broken by wear: its top piece reads as the dot or accent of an i, or
// its foot as an exclamation mark's dot.
//
// A caret reads as the Cyrillic el, whose legs spread alike; but the el's top is a bar or a
// joint, not a point.
//
// A pound sign that no reference matches well is told by its parts: an arc over a crossbar and
// a base.
//
// A small tilde is a short thick bar whose wave is a row's shift: the pieces of a flat glyph
// read it as an underscore or a hyphen. Its top row of ink leans left and its bottom row leans
// right (the wave's crest and trough); a flat bar's end rows span it evenly.
#pragma once
#include <cstdint>

#include "engine/classifier/glyph_request.h"

// A glyph at least 6 wide and 3 high read as nothing, or first as a colon, semicolon,
// period, hyphen, underscore or degree sign, whose ink is two bars: the rows holding ink
// fall into exactly two runs apart from specks (runs of rows none of which holds over 2
// pixels), each run has a row inked across at least 4/5 of the width, spans at least 5/2 of
// its rows of over 2 pixels from its first to its last inked column and holds at most two
// rows more than those. Then the equals
// sign goes first: listed, it moves up (the scores keep their places); else it is put in
// first at the first answer's score (at kClsGoodScore when there was no answer). Only when
// the character filter takes it. Off with the mark ties (the generator's probes).
void cls_settle_equals_sign(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// An underscore or hyphen read first with the tilde listed, on a glyph at least 6 wide and
// 2 high, at most 5 times as wide as high, whose top and bottom rows of over 2 pixels each
// hold under 4/5 of the width, the top row's ink centred left of 9/20 of the width and the
// bottom row's right of 11/20 (an underscore read first: the top row holding more pixels left
// of the middle column than right of it and the bottom row the other way): the tilde goes
// first (the scores keep their places). Off with the mark ties.
void cls_settle_tilde(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// A glyph at least 4 by 4, three quarters of whose inked rows (4 at least) hold exactly two
// runs of ink, the first answer no letter: where both runs start, on the mean over those
// rows, at least a pixel further left in the middle rows than in the top quarter and in the
// bottom quarter of them, "<<" goes first when listed; a pixel further right, ">>" (the scores
// keep their places). Off with the mark ties.
void cls_settle_guillemets(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// How far behind a slash read first the question mark may read and still be settled.
constexpr int32_t kQuestionTie = 16;

// A slash read first, the question mark within kQuestionTie behind it, on a glyph at least 8
// high whose lowest inked rows (a quarter of the height at most) stand apart from the ink
// above them by a blank row (the dot) and a row of whose top quarter holds two runs of ink
// (the hook): the question mark goes first (the scores keep their places). Off with the mark
// ties.
void cls_settle_question_mark(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// Whether the character filter takes `code` as itself.
bool cls_filter_takes(UCOD code);

// A first answer this good keeps its place before an inverted question mark (a letter read
// near exactly); a semicolon read first gives way whatever its score.
constexpr int32_t kInvertedQuestionSure = 4;

// A semicolon, an i, or one of z with a dot or caron, c with a caron or acute, e with a
// circumflex or grave and the ordinal o read first (a letter at kInvertedQuestionSure or worse;
// a z with a dot or caron at any score when the dot's middle lies within a pixel and a half of
// the stem's),
// on a glyph at least 8 high whose top rows (a quarter of the height at most, no wider than half
// the glyph) stand apart over a body of half the height or more, one blank row in it at most,
// which starts in one run no wider than a third of the glyph (2 pixels at least), holds one run
// a row in its upper half, parts in two runs somewhere in its lower half (three nowhere) with
// the row over the first such row one run lying over the left run and wholly left of the right
// one, and ends in one run: the inverted question mark goes first (listed, it moves up and the
// scores keep their places; else it is put in at the first answer's score). Only when the
// character filter takes it. Off with the mark ties.
void cls_settle_inverted_question(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// How far down the answers a pointed sign may be listed and still be settled.
constexpr int32_t kPointedSignPlaces = 3;

// The degree sign read first, on a glyph at least 5 by 5 of 4 inked rows or more, with '^', '<'
// or '>' listed within kPointedSignPlaces behind it: the first of them listed whose shape the
// quarters of the inked rows show goes first (the scores keep their places). A caret: the top
// quarter's ink within the middle half of the width, the bottom quarter's in both outer
// quarters and not between. '<': the middle rows' ink reaching the left quarter, the top and
// bottom quarters' in the right half, or in the right quarter and not the left, both starting
// right of where the middle rows' starts ('>' the mirror image). Off with the mark ties.
void cls_settle_pointed_sign(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// A semicolon, an exclamation mark, an i, or one of i with diaeresis, Greek iota with tonos or dialytika and
// Cyrillic i or yi read first, on a glyph at least 8 high and 3 wide that is a slash with one
// break (one blank row between its first and last inked rows, each inked row's ink no wider than
// half the glyph and its middle at most a pixel right of the row above's, the foot's middle half
// the width or more left of the top's): the slash goes first (listed, it moves up and the scores
// keep their places; else it is put in at the first answer's score). A backslash broken once or
// more (the mirror image: each middle at most a pixel left of the row above's, the foot's half
// the width or more right of the top's) puts the backslash first the same way. An exclamation
// mark read first needs the foot a quarter of the inked height or more aside. Only when the
// character filter takes the sign. Off with the mark ties.
void cls_settle_broken_slash(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// How far behind an el the caret may read and still be settled.
constexpr int32_t kCaretTie = 16;

// The Cyrillic el (either case) read first, the caret within kCaretTie behind it, on a glyph at
// least 8 high and 7 wide of 8 inked rows or more whose top inked row is one run no wider than
// a fifth of the glyph, its middle within the middle third, and whose two lowest inked rows
// together reach into both outer quarters (one foot may wear shorter): the caret goes first
// (the scores keep their places). Off with the mark ties.
void cls_settle_caret(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// A first answer worse than this reads nothing well.
constexpr int32_t kPoundPoorScore = 160;

// No answer, or a first answer worse than kPoundPoorScore, on a glyph at least 10 high and 6
// wide drawn as a pound sign: the foot row one run across two thirds of the width or more, a
// row within the middle half of the inked rows one run across half the width or more with
// rows a third of the width wide at most (or blank) right above it and after its run of such
// rows, a row of two runs above it, and the top row one run starting right of the left quarter.
// Then the pound sign goes first (listed, it moves up and the scores keep their places; else it
// is put in at the first answer's score, at kClsGoodScore when there was none). Only when the
// character filter takes it. Off with the mark ties.
void cls_settle_pound_sign(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
