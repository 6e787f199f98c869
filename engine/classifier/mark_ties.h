// Near ties between a letter and its own marked form (T and Ţ, d and đ, a and ª) settled
// after the search by the ink in the mark's zone of the glyph.
//
// The matchers leave out the pixels next to the reference's edges, so a mark that touches
// the body (cedilla, ogonek, stroke, ordinal bar) costs next to nothing: a plain letter with
// a speck or a serif meets its marked form's references as well as its own. The glyph
// itself says whether the mark is there: ink below the body for a cedilla, a bar wider than
// the stem across it for a stroke, a bar under a blank row for an ordinal.
#pragma once
#include <cstdint>

#include "engine/classifier/classdata.h"
#include "engine/classifier/glyph_request.h"

// Where a marked letter's mark lies relative to its plain letter's body.
enum class MarkZone : uint8_t { kNone, kBelow, kStroke, kOrdinal, kBeside };

// The zone of `marked`'s mark when `plain` is the letter under it, kNone for other pairs.
MarkZone cls_mark_zone(UCOD plain, UCOD marked);

// Whether the packed glyph (H x W) has the ink of a mark of `zone` in rows [from, to): for
// kBelow, under the body's foot (rows from `from` to the bottom), ink apart from the body,
// turning off the stem or narrower than the foot; for kStroke, rows wider than the stem;
// for kOrdinal (rows not used), a bar under a blank row at the foot; for kBeside (the
// caron drawn as an apostrophe by an ascender: Ľ ď ľ ť), ink right of the stem and apart
// from it in two rows or more.
bool cls_mark_ink(MarkZone zone, const uint32_t* bits, int32_t h, int32_t w, int32_t from, int32_t to);

// Marked first, its plain letter tied within `kMarkTie` behind it, and no ink of the mark:
// the plain letter goes first (the scores keep their places). The apostrophe caron (Ľ ď ľ
// ť) works the other way only: the plain letter first, its marked form within
// `kApostropheTie` of it and the apostrophe's ink beside the stem puts the marked form
// first. `d` gives the extents that place the zone (null: fixed shares of the height).
constexpr int32_t kMarkTie = 16;
constexpr int32_t kApostropheTie = 8;
void cls_settle_mark_ties(const ClassifierData* d, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// Near ties between two marked forms of one base letter whose marks stand apart above the
// body (Ā and Ã, Ň and Ñ): on the grids of the main tables that take the glyph, its mark is
// laid on each code's references' marks (rows, width and profile), and the code whose
// nearest reference differs from it by `kMarkMargin` pixels fewer goes first (the scores
// keep their places). GH x GW is the grid of the reading.
constexpr int32_t kMarkMargin = 4;
void cls_settle_mark_pairs(const ClassifierData* d, int32_t gh, int32_t gw, const uint32_t* bits, int32_t h, int32_t w,
                           GlyphResult* result);

// A plain letter read first with a good score whose glyph has a tail under its body (ink
// apart from it, turning off the stem or hanging narrower than its foot), or a q whose
// short tail curls back to the right as an ogonek does, is offered its letter with the
// mark below among the first three answers: the comma form when a blank row parts the
// mark, else the cedilla or ogonek, as the character filter allows, scoring the body's
// reading and `kBelowOfferCost`. The matchers scarcely charge a touching mark, so such a
// glyph otherwise meets the plain letter's references best and its own not at all.
// When the marked letter is listed within `kMarkLevel` of the plain one (a thickened print
// joined the mark to the body and neither reading paid for it), it goes first instead.
constexpr int32_t kMarkLevel = 0;
void cls_offer_marks_below(const ClassifierData* d, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// A t or T read first (with a good score) whose tail under the stem turns back under it
// (a cedilla's hook), or a q whose short tail curls back to the right and ends reaching
// right of the rows above it (an ogonek): the letter with the mark below goes first with
// the body's score, the plain letter after it; the comma form when a blank row parts the
// mark, as the character filter allows. A foot's hook runs on to the right and a
// descender runs straight, so the tail's turn is the mark's own; the references of a face
// whose plain letter ends in a straight stem meet such a glyph better than those of the
// marked letter do. Runs after the grey tie is settled by the packed twin, whose raw
// reading knows nothing of the tail.
void cls_settle_turned_tails(const ClassifierData* d, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// The settling is on unless turned off. The data generator's probe rounds turn it off: they
// ask which names the references confuse, to add references where they do, and the
// settling mends none of the references.
void cls_set_mark_ties(bool on);
bool cls_mark_ties_on();

// The code of answer i of `r` when it is one code, else 0.
UCOD cls_single_code(const GlyphResult* r, int32_t i);
// The first answer that reads `code` alone; -1 when none does.
int32_t cls_listed_at(const GlyphResult* r, UCOD code);

// Puts the one-code answer `code` at index `at` of `r` with `score` and the styles and extent
// given, leaving out the answer at `drop` (-1: none); the answers from `at` on move down one,
// and the last one falls off a full result.
void cls_insert_answer(GlyphResult* r, int32_t at, int32_t drop, UCOD code, int32_t score, int32_t style_a,
                       int32_t style_b, int32_t extent);
