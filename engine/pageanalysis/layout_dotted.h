// Dotted and broken rules among a region's components.
//
// A rule printed as a row (or column) of dots labels as hundreds of specks. Left in the
// component list they are taken out of the non-text mask with the text, so the ruling
// finder never sees the rule, and as specks they stand between the text lines of a ruled
// table or form and break its blocks apart. This step finds them and takes them out of the
// list and paints the rule's box into the non-text mask, where the ruling finder finds it
// as it finds a solid rule.
//
// Method: for each direction, the pieces of a rule along it are the components at most
// kDottedRuleThickness pixels across it and kDottedRulePiece along it: dots, dots touching
// at a corner, the dashes of a broken line; and those at most kDottedRuleCrossing either
// way (two dots touching where two rules cross). They are walked in order along the
// direction and chained: a piece joins the chain that ends on its line (centres within a
// pixel and a half across) when the white gap to the chain's last piece is narrower than
// the gap a ruling bridges and at most twice the longer piece and 3 pixels, or, beside a
// piece longer than a dot, at most kDottedRuleDashGap. A chain spanning at least
// kDottedRuleSpan pixels, of at least kDottedRuleDots pieces or of a few that cover three
// quarters of it (a broken line), whose gaps are even (their standard deviation at most a
// pixel and a half) is a rule; stray pieces on its line up to kDottedRuleSpan past its
// ends go with it. Letters are thicker than a dot, thin letters
// stacked in a column stand farther apart than the pieces of a broken line, the dots of
// text (periods, i-dots, hyphens) lie too far apart or too few on one line, and the
// fragments of a broken text line at random gaps. Rules stacked closer than the gap, at
// least three, are a field of dots: the dither of a shaded band or cell. Its dots are not
// text either, but the field is ground, not ink: only its outline counts as a rule.
#pragma once
#include <cstdint>

#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// The sizes below are pixels at kDottedRuleResolution: they stand for the sizes of printed
// dots and gaps and grow with the page's resolution above it, so that a page scanned or
// enlarged to a finer resolution is searched for the same rules. Below it they stay: a
// coarser page's dots are a pixel or two whatever their printed size. They stop growing at
// kDottedRuleMostResolution: a larger figure is no page scan's (some files write their
// size or a screen's in the resolution field), and letters must not pass for dots.
constexpr int32_t kDottedRuleResolution = 300;
constexpr int32_t kDottedRuleMostResolution = 1200;
constexpr int32_t kDottedRuleThickness = 5;  // greatest extent of a dot across the rule, pixels
constexpr int32_t kDottedRulePiece = 128;    // greatest extent of a piece along the rule
constexpr int32_t kDottedRuleCrossing = 6;   // greatest extent of two dots where rules cross
constexpr int32_t kDottedRuleGap = 8;        // the white gap between dots is below this
constexpr int32_t kDottedRuleDashGap = 2;    // greatest gap beside a piece longer than a dot
constexpr int32_t kDottedRuleDots = 8;       // least dots of a rule
constexpr int32_t kDottedRuleSpan = 96;      // least length of a rule, pixels

// The sizes in pixels at one resolution; the number of dots of a rule does not change.
struct DottedRuleSizes {
  int32_t thickness, piece, crossing, gap, dash_gap, span;
  int32_t drift;    // twice the largest offset across between the centres of two dots of one
                    // rule: dots of one or two pixels alternate by a pixel where the rule
                    // falls between pixel rows
  int32_t spread;   // twice the greatest standard deviation of the gaps between a rule's dots
  int32_t dot_gap;  // greatest gap between dots past twice the longer one
  int32_t stray;    // how far across a rule's line a stray dot may lie
};
DottedRuleSizes lay_dotted_rule_sizes(int32_t resolution);

// Removes from `components` (of a page at `resolution` dpi) the dots of the horizontal and
// vertical dotted rules and, when `rules` is given, appends there one box a rule (page
// coordinates, kind kCompRulingPiece, pixel count the number of its dots) and one box a
// field of dots (kind kCompNotText).
// The number of dots removed, or -1 after error 145 or 34 (the component list unchanged).
int32_t lay_drop_dotted_rules(const LayoutContext* ctx, int32_t resolution, RecordPool* components,
                              RecordPool* rules);

// Paints the rule boxes into an image reduced by `factor` (the non-text mask), so that a
// dotted rule is as solid there as a printed one; a field of dots is cleared there and
// only its outline painted, the edge of a shaded band or cell.
void lay_paint_dotted_rules(int32_t factor, RecordPool* rules, BitImage* reduced);
