// Text lines inside blocks. So far: the join of close lines that the zone reader runs on
// the provisional lines of a zone (a line of i-dots, accents or a broken-off piece over or
// beside its text line joins it).
//
// Method: each line, in order of top, visits the following lines while they start no more
// than 16 rows below it; a line that overlaps it across and starts within its first rows,
// or one that stands beside it (gap under half the character height) on the same rows, is
// joined into it, unless the joined line would grow taller than the settings' largest
// line height; after a join the line visits again.
#pragma once
#include <cstdint>

#include "engine/pageanalysis/layout_records.h"
#include "engine/pageanalysis/layout_settings.h"

// Joins close lines of a line list in order of top; e is the character height. Returns 0.
int32_t blk_merge_close_lines(const LayoutContext* ctx, int32_t e, RecordPool* lines, RecordPool* components);
