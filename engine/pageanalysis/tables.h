// Tables without rulings, found among the text blocks of a region before line finding.
//
// Method: the parentless text blocks (and the groups already made) are paired bottom-up,
// the closest pair (horizontal plus vertical gap, within 128 rows) first, provided no other
// block lies in the union of the two boxes; each pair becomes a pair group (kind 9) that
// owns the two. Every group is scored by its column profile: each leaf block adds its
// height (stretched down to the next block of the group below it) to the columns it
// covers, and the squared swings of the profile between filled columns and gutters, over
// the group's height, give the score. Tall, strongly structured groups of enough blocks
// become tables (kind 11) whose members are the text blocks; the rulings inside a table
// are given to it as its frame block. Groups that do not qualify are taken apart.
//
// At this stage every text block's members are components (child count = components, line
// height the mean component height) and the block list is in order of top edge.
//
// Errors go to err_report with module 0x1AA0: 34 (a group record), 145 (the profile
// buffer), 309 (scoring failed), 579 (re-sorting a ruling list).
#pragma once
#include <cstdint>

#include "engine/bits/layout_settings.h"
#include "engine/pageanalysis/layout_rulings.h"

// Pairs, scores and decides; the ruling lists end sorted by frame block and centre.
int32_t blk_find_tables(const LayoutContext* ctx, RecordPool* blocks, RecordPool* hrulings, RecordPool* vrulings);

// The column-profile score of a group whose members are blocks (pair groups are walked
// down to their leaves); also sets the group's line height to the leaves' mean weighted by
// their child counts. 0, or -1 after 145.
int32_t blk_table_score(const AllocatorTable* at, RecordPool* blocks, int16_t group, int32_t* score);
