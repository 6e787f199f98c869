// Block merging after line finding, and horizontal rulings as underlines or blocks.
//
// Method: five passes merge pairs of text blocks (kind word exactly 1) whose boxes touch or
// lie close and some line of one meets a line of the other under the pass's own test
// (pieces of one paragraph, small captions, short lines between two lines); a further
// pass merges a block into the single block that continues it below, when the lines on
// both sides of the gap line up and the gap is no wider than the lines' heights allow;
// finally every free horizontal ruling either marks the characters of the text line it
// underlines (kind 4) or becomes a ruling block (kind 5) of its own. A merge keeps the
// first block, appends the second one's lines and has the text-line stage rebuild the
// lines of the result.
//
// `a` is the typical character height of the region.
//
// Errors go to err_report with module 0x1AA0: 274 (sorting the line list), 35 (a list is
// missing), 294 (blk_merge_blocks refused), 296 (rebuilding the lines failed), 34 (a ruling
// block cannot be inserted).
#pragma once
#include <cstdint>

#include "engine/bits/layout_settings.h"
#include "engine/pageanalysis/layout_rulings.h"

// The text-line stage as the merging and cell stages reach it: rebuilding the lines of a
// block after a merge, and finding the lines of every block without bit 2. The slots start
// at the text-line stage's routines; tests point them at doubles.
struct BlkLineStage {
  int32_t (*reline_block)(const LayoutContext* ctx, int16_t block, RecordPool* blocks, RecordPool* lines,
                          RecordPool* components);
  int32_t (*lines_in_blocks)(const LayoutContext* ctx, RecordPool* blocks, RecordPool* lines,
                             RecordPool* components);
};
BlkLineStage* blk_line_stage();
void blk_line_stage_reset();

// The five pair passes. 0 or -1 after one report.
int32_t blk_merge_block_pairs(const LayoutContext* ctx, int32_t a, RecordPool* blocks, RecordPool* lines,
                              RecordPool* components);

// Joins hanging tags to the text they tag: a block whose lines left of a text block each
// share a row with a line of it, and are narrow, is merged into that block, so that the
// lines found again run from the tag across to its text. 0 or -1 after one report.
int32_t blk_merge_hanging_tags(const LayoutContext* ctx, int32_t a, RecordPool* blocks, RecordPool* lines,
                               RecordPool* components);

// Merges each text block with the single text block that continues it below. 0 or -1.
int32_t blk_merge_stacked_blocks(const LayoutContext* ctx, int32_t a, RecordPool* blocks, RecordPool* lines,
                                 RecordPool* components);

// The free horizontal rulings (those before the first with a frame block): underlines of a
// line mark its components centred inside them as kind 4 (mark 0); a ruling that
// underlines no line becomes a kind-5 block. 0 or -1 after 34.
int32_t blk_attach_rulings(RecordPool* hrulings, RecordPool* blocks, RecordPool* lines, RecordPool* components);
