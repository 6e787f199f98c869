// Slope and pitch of a field's match list. The slope is found by projecting the centre
// columns of the tall matches along 129 candidate slopes and keeping the one whose row
// profile is most peaked (largest sum of squares); boxes are then sheared so that the text
// row is level, and sheared back. The pitch search places cuts where the coverage profile
// is lowest by dynamic programming, each cut 1 column either side of a pitch from the
// previous one, for the pitches 24, 25, 28 and 29, and keeps the cheapest.
//
// Slopes are in units of 1/512; divisions truncate toward zero. Errors go to
// err_report(0x1AB0, 0xC0, 1).
#pragma once
#include <cstdint>

#include "engine/base/record_pool.h"

// The slope of the matches in `pool` over a field of rows x cols. 0 or -1.
int32_t fld_match_skew(const AllocatorTable* at, int32_t rows, int32_t cols, RecordPool* pool, int32_t* slope);

// Moves every box of the pool into (out of) the frame in which slope s is level; `bpr` is
// the field image's bytes per row. A slope of 0 changes nothing.
void fld_shear_matches(int32_t s, int32_t rows, int32_t bpr, RecordPool* pool);
void fld_unshear_matches(int32_t s, int32_t rows, int32_t bpr, RecordPool* pool);

// The pitch and the cut columns over a coverage profile of `cols` entries; `cuts` has
// room for cols entries and receives them rightmost first. No cuts for an empty profile.
// 0 or -1.
int32_t fld_find_pitch(const AllocatorTable* at, int32_t cols, const int32_t* profile, int32_t* pitch,
                       int32_t* cut_count, int32_t* cuts);
