// Ruling segments as the block merging and table stages read them: one RulingRecord per
// horizontal or vertical segment, in a RecordPool (grow step 32) kept in order of frame
// block and then centre, so the free segments (frame block -1) come first and each table's
// or frame's segments form one run. Coordinates are page pixels.
//
// lay_sort_rulings re-links a list by that order through a (key, index) buffer; -1 after
// error 145 when the buffer cannot be had.
#pragma once
#include <cstdint>

#include "engine/pageanalysis/layout_records.h"

struct RulingRecord {
  int16_t prev, next;
  int16_t start, end;              // along the line (x for horizontal, y for vertical)
  int16_t cross_start, cross_end;  // across the line: the thickness extent
  int16_t centre;                  // across the line
  int16_t frame_block;             // the frame or table block it belongs to, -1
};

constexpr int16_t kRulingGrowStep = 32;

inline RulingRecord* lay_ruling(RecordPool* p, int16_t n) { return lay_rec<RulingRecord>(p, n); }

int32_t lay_sort_rulings(const AllocatorTable* at, RecordPool* rulings);
