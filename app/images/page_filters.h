// Filters the Adjust Image dialog runs over the page bitmap: despeckling removes every
// black component of at most a given number of pixels, through the run-component filter
// with the heap allocator table.
#pragma once
#include <cstdint>

// Removes every black component of at most `size` pixels from the 1-bit rows starting at
// `first_row` (1 black, bit 7 the leftmost pixel): 0, or -1 when the filter failed (the
// rows may then be partly filtered). A size of 0 or less leaves the rows as they are.
int32_t pbm_despeckle(uint8_t* first_row, int32_t rows, int32_t width, int32_t stride, int32_t size);
