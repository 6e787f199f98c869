// The shape of a mark above the body, read on the glyph's own rows at full resolution:
// the height of its ink down each column (weighted by the ink's strength on a grey glyph)
// fitted by a cubic across its width. Blur and a threshold wear a small mark into the
// shape of its neighbours on a reduced grid (a breve's bowl into a macron's bar, a tilde's
// turns into a slanted bar), but the course of its ink keeps its bend: a bowl sags in the
// middle, a roof rises there, a tilde rises, falls and rises, a bar runs flat.
#pragma once
#include <cstdint>

#include "engine/classifier/glyph_request.h"

struct MarkShape {
  int32_t rows = 0, cols = 0;  // the mark's extent
  // The fitted course of its middle row (in rows, positive downwards) over its width mapped
  // to [-1, 1]: slope (b u), sag (k u^2: positive when the middle hangs lower than the
  // ends) and twist (t u^3 less the slope it adds), and the mean thickness of its columns.
  double slope = 0, sag = 0, twist = 0, thick = 0;
  int32_t pieces = 0;  // runs of inked columns
  bool fitted = false;  // four columns or more carried the fit
};

// The shape of the mark above the body of an H x W glyph (`grey` 0 black .. 255 white, may
// be null; then `bits`): false when no blank band parts a mark from the body.
bool cls_mark_shape(const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, MarkShape* out);

// Close readings of Latin letters of one base letter whose marks bend differently (macron,
// breve, caron, circumflex, tilde, acute, grave: Ā Ă Ã, ñ ň, Ŕ Ř): the first answer gives
// way to the one whose mark's usual course fits the glyph's better by `kBendMargin` and
// `kBendPerScore` for each point it scores behind (log-likelihood under each mark's spread
// of slope, sag and twist on worn print). The answers within `kBendTie` of the first take
// part; the scores keep their places. A worn mark costs the packed matchers a few points
// more than a blur costs the grey one, so the reach is wider than a tie's.
constexpr double kBendMargin = 4.0;
constexpr double kBendPerScore = 0.125;
constexpr int32_t kBendTie = 48;
// On the packed entry a thickened mark can cost its own references more: answers up to
// `kBendFarTie` behind take part too when the first answer's mark misfits the glyph's by
// `kFarMisfit` or more and theirs fits it at least as well as a usual mark of its kind.
constexpr int32_t kBendFarTie = 96;
constexpr double kFarMisfit = 10.0;
void cls_settle_mark_bends(const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// An r read as an l with a caron (its arm apart from the stem on a packed glyph, as the
// caron's apostrophe stands apart): when r is within `kArmTie` of the first answer and the
// glyph's ink makes one piece (on a grey glyph, with the grey that a blur leaves between
// an arm and its stem), the r goes first. The caron's apostrophe never joins its stem.
constexpr int32_t kArmTie = 16;
void cls_settle_joined_arm(const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// Close readings of one base letter, the first with a mark of one stroke above (circumflex,
// caron, tilde, macron ...), a later one with the diaeresis (Ê and Ë, ê and ë): the
// diaeresis goes first when the glyph's mark is two dots side by side, each upright. A
// thickened print joins the dots to a capital's top, so no gap parts a mark to read apart,
// and the whole glyph meets a roof's references nearly as well as the dots'. Ink above the
// body that stays in two apart columns from its top row to the body has no roof's apex,
// no caron's point and no bar across; legs that lean together are a worn roof's or caron's.
// The answers within `kDotsTie` of the first take part; the scores keep their places.
// Runs after a grey tie is settled by the packed twin, which reads the joined dots as the
// roof's references do.
constexpr int32_t kDotsTie = 48;
void cls_settle_mark_dots(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
// Whether the packed glyph's mark above its body is two upright dots side by side.
bool cls_two_dots_above(const uint32_t* bits, int32_t h, int32_t w);

// A Greek letter read with the tonos (ύ ί) and its form with the dialytika and the tonos
// (ΰ ΐ) within `kTonosDotsTie`: the latter goes first when the mark above the body keeps
// ink beside the tonos (a dot apart from it, or dots joined to it that widen the mark).
// The split reads the whole mark as a tonos nearly as well, and the packed twin knows no
// reference of ΰ or ΐ.
constexpr int32_t kTonosDotsTie = 8;
void cls_settle_tonos_dots(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
// Whether the packed glyph's mark above its body keeps dots beside a tonos.
bool cls_dots_beside_tonos(const uint32_t* bits, int32_t h, int32_t w);

// A letter read first with a mark of two legs (circumflex, caron) whose form with the
// acute or the grave is within `kStrokeTie`: the latter goes first when the mark joined
// to the body's top is one stroke, a narrow run in each row moving one way down the rows
// by two pixels or more (left for the acute, right for the grave). A thickened print
// joins such a mark to a capital's top, where the bends find no mark apart to measure.
constexpr int32_t kStrokeTie = 16;
void cls_settle_joined_stroke(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
// Whether the packed glyph's mark joined to its body is one slanting stroke; `shift` gets
// the doubled middle's move from its first row to its last.
bool cls_one_stroke_above(const uint32_t* bits, int32_t h, int32_t w, int32_t* shift);

// An O with a mark above read first, the eth (ð) within `kEthTie`: the eth goes first when
// the ink above the body has no blank row under it and comes down right of the glyph's
// middle, as the eth's stroke runs into its bowl's right shoulder. A mark above an O stands
// over its middle (a roof's legs either side); joined to the body by a thickened print, it
// meets the whole glyph's references as well as the eth's do. A joined tilde comes down
// right of the middle too: the tilde forms keep their place.
constexpr int32_t kEthTie = 16;
void cls_settle_eth(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
// Whether the packed glyph's ink above its body is one stroke joined to it right of the middle.
bool cls_eth_stroke_above(const uint32_t* bits, int32_t h, int32_t w);

// A B read first, the sharp s (ß) within `kSharpSTie`: ß goes first when the glyph's top is
// an arch, its top row starting right of where the rows under it reach left. Thinned print
// wears away a B's bars and leaves a stem and two bowls, as ß has; its arch remains.
constexpr int32_t kSharpSTie = 16;
void cls_settle_sharp_s(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
// Whether the packed glyph's top row bends down into its stem on the left.
bool cls_arched_top(const uint32_t* bits, int32_t h, int32_t w);

// A letter read first with a mark of one stroke above (acute, grave, circumflex, tilde,
// macron, breve, caron), its form with the ring (Å å Ů ů) within `kRingTie`: the ring goes
// first when the mark apart above the body is closed round a hole. Thickened print fills a
// small ring's references' edges, so a roof or a blob meets the glyph nearly as well.
constexpr int32_t kRingTie = 64;
void cls_settle_ring(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
// Whether the packed glyph's mark apart above its body holds a hole.
bool cls_ring_above(const uint32_t* bits, int32_t h, int32_t w);

// A d read first, the d with stroke (đ) within `kBarTie`: đ goes first when a bar crosses
// the ascender, a row two pixels wider than the stem between rows of the stem's width. The
// matchers scarcely charge a thin bar that touches the stem, so the plain d meets such a
// glyph as well as đ does.
constexpr int32_t kBarTie = 8;
void cls_settle_barred_d(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
// Whether a bar crosses the stem in the upper part of the packed glyph.
bool cls_bar_across_ascender(const uint32_t* bits, int32_t h, int32_t w);

// A letter read first with the circumflex, its caron form within `kStrokeTie`: the caron goes
// first when the mark joined to the body's top is a vee, two legs apart in its top row that
// meet in one run above the body. Joined to a capital's top by a thickened print, a caron
// leaves no mark apart for the bends to measure.
void cls_settle_joined_caron(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
// Whether the packed glyph's mark joined to its body is a vee.
bool cls_vee_above(const uint32_t* bits, int32_t h, int32_t w);

// A u with a mark above read first, an n with a mark above within `kArchTie`: the n's form
// goes first when the body under the mark apart starts with an arch, two rows of one run
// across three fifths of the glyph (a u's stems stand apart up to its top).
constexpr int32_t kArchTie = 16;
void cls_settle_arched_body(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
// Whether the body under the packed glyph's mark apart starts with an arch.
bool cls_arch_under_mark(const uint32_t* bits, int32_t h, int32_t w);
