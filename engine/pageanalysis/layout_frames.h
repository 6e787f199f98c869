// Regrouping inside frames: the text inside every ruled frame is grouped into blocks of
// its own, frames that hold no real table are dissolved, white-on-black bands collect
// their text and join the frames they touch, and ruling pieces whose text went elsewhere
// are dropped at the end of the region analysis.
//
// Method: the text blocks of each frame's box (widened by 4) are built from the free
// components and become the frame's children (kind 11); the frame (now kind 15) keeps
// them when its rulings cross often (8 times or more), or when it is tall against its line
// height and its column profile swings strongly for its area (the table score of the
// stacked-block stage), with a little more slack for frames of 16 or more blocks.
// Otherwise its children give their components back, and the frame and its rulings' tie
// to it go. Bands take the free components inside them; a band or frame within 8 pixels
// above or below a frame and inside its columns (give or take 8) joins it.
//
// Blocks and components are the region's lists (BlockRecord, ComponentBox); the ruling
// lists are sorted by frame block, then centre.
//
// Errors go to err_report with module 0x1AA0: 262 (text blocks inside a frame), 385 (a
// child or band cannot be measured), 309 (a frame's profile score), 579 (re-sorting a
// ruling list), 145 (sorting a block's members).
#pragma once
#include <cstdint>

#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// Builds the text blocks inside every frame (kind 7 without parent) from the free
// components, a being the region's character height, and keeps or dissolves each frame.
// 0 or -1 after a report (frames changed before the failure stay changed).
int32_t lay_regroup_frames(const LayoutContext* ctx, int32_t a, RecordPool* blocks, RecordPool* components,
                           RecordPool* hrulings, RecordPool* vrulings);

// Band blocks (kind 5) collect the free components inside them (bands left empty are
// removed); bands and frames just above or below a frame join it. 0 or -1 after 385.
int32_t lay_fill_band_blocks(const LayoutContext* ctx, RecordPool* blocks, RecordPool* components);

// A block's line height becomes the mean height of its member components and the members
// are re-chained by top. A block without members is left alone. 0, or -1 after 145.
int32_t lay_block_sort_members(const LayoutContext* ctx, BlockRecord* block, RecordPool* components);

// Drops ruling pieces (component kind 3) whose text stack belongs to neither their block
// nor a sibling under the same frame, and every block left without members. 0, or -1
// without a report when a block's member chain does not add up.
int32_t lay_drop_orphan_rulings(RecordPool* blocks, RecordPool* components);
