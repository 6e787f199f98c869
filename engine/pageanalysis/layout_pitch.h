// Fixed pitch of text lines: the pitch of the character grid of typewritten and
// dot-matrix lines, how well a line's characters fit it, and whether it is kept.
//
// Method: a line's components are joined into character cells (components closer than a
// joining distance t merge); the mean cell width gives a first width a. The grid fit
// balances the gaps around narrow cells, takes a first pitch from the cell widths and the
// centre distances between neighbouring cells, then scores every pitch in a window around
// it by the mean squared misfit of the widths and of the centre distances against whole
// multiples of the pitch; the middle of the best-scoring run of pitches wins and its
// misfit (times 1024) is the fit error. A line is fitted with t = 0, and when the error is
// large also with t = 3 (re-cutting cells wider than the pitch at smaller distances) and
// t = 2, the fit with the smaller error per squared pitch kept. The line decision keeps a
// pitch with a small error on a line at least 16 pitches wide (any width for dot-matrix
// print); the page decision keeps every estimate when most of the page's text fits one
// common pitch well, and otherwise falls back to the line decision.
//
// The steering values come from the run's recognition parameters: the preset pitch
// (pixels, 0 for none), the pitch mode (the spacing mode; 0 keeps every estimate) and the
// document kind (1 dot-matrix print). Without recognition parameters there is no preset,
// the pitch mode is automatic and the kind 0.
//
// Errors go to err_report with module 0x1AA0: 308 a fit failed, 33 the temporary cell list
// cannot be made, 34 a cell cannot be added.
#pragma once
#include <cstdint>

#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// The fit error of a line without a usable fit.
constexpr int32_t kPitchNoFit = 2147483647;

// Fits a list of character boxes (records with a ComponentBox's leading box fields, left
// to right) to a grid; a is the typical box width. With `whole_characters` a box may hold
// several characters (its width decides how many). Narrow boxes are widened in place.
// Pitch 0 and error kPitchNoFit for fewer than two boxes or a pitch below 16. Returns 0.
int32_t blk_line_pitch(int32_t whole_characters, RecordPool* boxes, int32_t a, int32_t* pitch, int32_t* error);

// Estimates the pitch of one line (its components chained from `first` through
// next_member) and applies the line decision. 0 or -1 after a report.
int32_t blk_block_pitch(const LayoutContext* ctx, LineRecord* line, RecordPool* components);

// Estimates the pitch of every line of every block (a block whose kind has bit 2 holds
// cells, whose lines are reached through them) and applies the page decision over the
// line list. 0 or -1 after a report.
int32_t blk_page_pitch(const LayoutContext* ctx, RecordPool* blocks, RecordPool* cells, RecordPool* lines,
                       RecordPool* components);
