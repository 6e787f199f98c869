// Field line straightening: a path through the ink of the field's line from the left edge
// to the right is found by dynamic programming over the columns (moving a row up or down
// costs 1, every white pixel passed costs 2), its ends are trimmed where the path runs
// through long white stretches, and every column is shifted up or down so that the path
// becomes one straight row. The shifts are computed once from the bilevel image and then
// applied to each image of the field (1-bit and grey).
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

// One column step: `white` holds the column's white flags (rows entries), `prev` the
// cheapest path costs ending in the previous column; fills `next` and `choice` (-1, 0, +1:
// the row offset in the previous column the cheapest path came from). Needs rows >= 2.
void fld_dp_step(const uint8_t* white, const int32_t* prev, int32_t* next, int8_t* choice, int32_t rows);

// Steps every column of the column-major white grid; `cost` has (cols + 1) rows of `rows`
// integers with row 0 given, `choice` cols rows. 0, or -1 for fewer than two rows.
int32_t fld_dp_columns(const uint8_t* white, int32_t rows, int32_t cols, int32_t* cost, int8_t* choice);

// Fills `shifts` (one per column; positive moves the column's content up) for the 1-bit
// image (rows of (cols + 31) / 32 x 4 bytes, 1 black). 0, or -1 with error 1 (memory) or
// 40 (column steps) reported.
int32_t fld_straighten(const AllocatorTable* at, const uint8_t* bits, int32_t rows, int32_t cols, int32_t* shifts);

// Applies the shifts in place; rows moved in from outside become white (clear bit, 255).
void fld_shift_columns_bits(uint8_t* bits, int32_t rows, int32_t cols, const int32_t* shifts);
void fld_shift_columns_grey(uint8_t* grey, int32_t rows, int32_t cols, const int32_t* shifts);
