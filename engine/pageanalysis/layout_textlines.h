// Text lines inside blocks: the final lines of each text block with their core bands, the
// lines of a block rebuilt after two blocks merged, and the join of close lines that the
// zone reader runs on the provisional lines of a zone.
//
// Line finding: the block's components (4 pixels or more, ruling pieces aside) are summed
// into a row profile; its highest peak, widened to the rows of at least 80% of it (every
// non-zero row for grey documents), becomes a line that takes the components crossing it,
// until the profile is empty. The lines are then cleaned: lines of a height inconsistent
// with their neighbours, small lines beside taller ones, overlapping tall or low lines and
// dotted rules are joined or dropped, too tall lines dropped, specks offered to the lines
// they touch, components that mostly belong to the line above moved there, and each line's
// band set to the line height around the centre of its core components (those reaching
// no following line's centre; the count of such reaches is the component's mark).
// Relining counts the old lines' bands into a profile and merges the lines under each peak.
//
// Close-line join: each line, in order of top, visits the following lines while they start no more
// than 16 rows below it; a line that overlaps it across and starts within its first rows,
// or one that stands beside it (gap under half the character height) on the same rows, is
// joined into it, unless the joined line would grow taller than the settings' largest
// line height; after a join the line visits again.
#pragma once
#include <cstdint>

#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

// Builds the lines of every block whose kind has no bit 2. 0, or -1 after error 771 (the
// components could not be sorted), 145 (no row buffer) or 34 (no line record). A ruling
// piece whose text stack has no line is taken as not text (kind 1) and left unplaced.
int32_t blk_lines_in_blocks(const LayoutContext* ctx, RecordPool* blocks, RecordPool* lines, RecordPool* components);

// Rebuilds the lines of a block whose chain holds the lines of two merged blocks. 0, or -1
// (negative block, 145 without a row buffer). A block without lines is left unchanged.
int32_t blk_reline_block(const LayoutContext* ctx, int16_t block, RecordPool* blocks, RecordPool* lines,
                         RecordPool* components);

// Re-chains a block's lines by band top plus band bottom (equal keys keep their order).
// -1 without lines, or after 145 without a buffer.
int32_t blk_sort_block_lines(const AllocatorTable* at, BlockRecord* block, RecordPool* lines);

// Joins close lines of a line list in order of top; e is the character height. Returns 0.
int32_t blk_merge_close_lines(const LayoutContext* ctx, int32_t e, RecordPool* lines, RecordPool* components);
