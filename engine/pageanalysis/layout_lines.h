// Geometric operations on a component list sorted by descending bottom (the labeller's
// order after lay_sort_by_bottom): provisional text lines, the typical character height
// of a region, grouping of close components, and merging of close boxes.
//
// Lines: each free component of more than 8 pixels seeds a line and takes in, pass after
// pass, the free components whose vertical centre lies inside the line's rows (or that
// hold the line's centre) and whose horizontal gap is small against the character
// height. A row table of the smallest pool index at or below each row ends a pass once
// the components lie wholly above the line.
//
// Groups: BlockRecords whose members (chained by next member in ascending top) lie
// within a gap of each other; a component close to several groups merges them.
//
// Errors go to err_report with module 0x1AA0: 33 and 34 (group list, group record), 35
// (no record storage), 145 (memory), 274 (the line sort).
#pragma once
#include <cstdint>

#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// Chains the free components inside the rectangle (x0 <= box x0, box x1 <= x1, y0 <= box
// y0, box y1 <= y1) into new lines of `lines`, sorted by top at the end. A component joins
// when its gap times e is below the character height times d (region analysis: d = e = 1;
// the zone reader: d = 1, e = 2). 0 or -1.
int32_t lay_build_lines(const LayoutContext* ctx, RecordPool* lines, RecordPool* components, int32_t x0, int32_t x1,
                        int32_t y0, int32_t y1, int32_t char_height, int32_t d, int32_t e);

// Appends a component behind the line's last component, widens the box, adds the counters,
// counts it and makes the line its owner.
int32_t lay_line_add_component(RecordPool* lines, int16_t line, RecordPool* components, int16_t component);

// Re-links lines by ascending top; -1 after 145.
int32_t lay_sort_lines_by_top(const AllocatorTable* at, RecordPool* lines);

// The typical character height of the rectangle's text: at least 16 (30 in Asian layout).
// Every component's owner and next member end as -1. 0, or -1 when grouping failed.
int32_t lay_char_height(const LayoutContext* ctx, RecordPool* components, int32_t x0, int32_t x1, int32_t y0,
                        int32_t y1, int32_t* height);

// Grouping variants; each returns a new group list (grow step 256) or none.
RecordPool* lay_group_components(const AllocatorTable* at, RecordPool* components, int32_t gx, int32_t gy);
RecordPool* lay_group_small_components(const AllocatorTable* at, RecordPool* components, int32_t gx, int32_t gy,
                                       int32_t max_height, int32_t max_width);
RecordPool* lay_group_by_box(const AllocatorTable* at, RecordPool* components, int32_t gx, int32_t gy);
RecordPool* lay_group_unless_large(const AllocatorTable* at, RecordPool* components, int32_t min_pixels,
                                   int32_t max_height, int32_t max_width, int32_t gx, int32_t gy);

// Puts a component into a group: member chain by top (after equal tops), box, sums, count
// and owner.
int32_t lay_group_add(RecordPool* groups, int16_t group, RecordPool* components, int16_t component);

// Merges, in place, kind-0 boxes closer than gx horizontally into the earlier box of the
// list, scanning on while the later box's bottom is less than gy above its top. Returns 0.
int32_t lay_merge_close_boxes(RecordPool* components, int32_t gx, int32_t gy);
