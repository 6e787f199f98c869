// Line components and segment slant.
//
// A line component is not a plain connected component: every black run of the line image
// is continued straight down to the last row by a virtual run, so ink that lies straight
// below other ink (a dot over a stem, the parts of a colon) joins it. The finder collects
// each row's black runs with a byte-table run finder, links them downward (merging runs
// that touch the run above, adding virtual runs where nothing does), then walks upward from
// the last row giving every run its component, fills each component's per-row ink columns,
// and merges neighbours whose columns overlap by more than half. Two rules shape the
// virtual runs: the union rule (any class but 0) makes a run below ink as wide as the
// union of both, the middle rule (class 0) makes an empty run at the middle of the ink
// above, so that only real ink widens a component.
//
// The gap between neighbours grows the left component's right edge and shrinks the right
// one's left edge a column at a time, each row also taking its neighbour rows' values, and
// counts the moves until the edges meet. The slant estimate shears a segment's pixels by
// six steps and keeps the shear whose column histogram is most peaked.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"
#include "engine/base/record_pool.h"
#include "engine/zonereader/zr_types.h"

// The finder stops (the line has no components, no error) past this many runs.
constexpr int32_t kZrMaxRuns = 32766;

// Alternate white and black run ends of a bit row in which position k lies in the byte at
// first_byte - k / 8, bit 7 - (k mod 8). The first run is white (possibly empty); after
// each run the position just past it is written (the last one start + length). Returns the
// number written (at most length + 1).
int32_t zr_bit_row_runs(const uint8_t* first_byte, int32_t start, int32_t length, int32_t* out);

// The components of columns first_col .. first_col + columns - 1 of a line image, appended
// to `components` (records of zr_component_record_size(rows) bytes) left to right. Class 0
// uses the middle rule, any other class the union rule. 0 (also with no components: more
// than 512 rows or 32,766 runs); -1 after error 373 (run table), 1554 (collecting runs) or
// 1538 (record not inserted).
int32_t zr_find_components(const AllocatorTable* at, int32_t cls, const uint32_t* image, int32_t rows,
                           int32_t words, int32_t first_col, int32_t columns, RecordPool* components);

// Moves needed for the left component's right ink edge and the right one's left ink edge
// to meet (touching neighbours: 1). rows <= 512.
int32_t zr_component_gap(int32_t rows, const int16_t* right_ink_left, const int16_t* left_ink_right);

// Merges runs of followers into a component: by pitch cells (width grows with each of the
// n steps up to 3n/2, gaps at most `gap_limit`), or broken pieces (n + 1 passes allowing
// gaps up to the pass number while height x a >= b x width).
int32_t zr_merge_pitch_cells(RecordPool* components, int32_t rows, int32_t steps, int32_t gap_limit);
int32_t zr_merge_broken_pieces(RecordPool* components, int32_t rows, int32_t passes, int32_t a, int32_t b);

// Slant code 0, 3, 6, 9, 12 or 15 of columns [first_col, end_col) of a line image (3 per
// shear step of about 1/20 row per row, leaning right); -1 after error 373.
int32_t zr_estimate_slant(const AllocatorTable* at, const uint32_t* image, int32_t rows, int32_t words,
                          int32_t first_col, int32_t end_col);
// Shear of a slant code in 1/40 column per row; codes out of range count as upright.
int32_t zr_slant_shear40(int32_t slant);

// Row bytes of a line-image row as zr_bit_row_runs reads them (pixel 0 in the last byte).
inline const uint8_t* zr_line_first_byte(const uint32_t* row, int32_t words) {
  return reinterpret_cast<const uint8_t*>(row) + 4 * words - 1;
}
