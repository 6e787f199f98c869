// Cut costs and cut paths of one piece of a word segment. A piece that may hold several
// touching glyphs is cut along a path that bends around strokes. The cost map holds, per
// column, the price of the cheapest top-to-bottom path ending there (down paths) and of the
// cheapest bottom-to-top path (up paths): a dynamic programme over the rows in which every
// black pixel crossed costs the line height and every diagonal step 10. Only columns worth
// cutting at are offered: local cost minima and the columns where the ink of the bottom (or
// top) profile ends highest (lowest). A request picks the cheapest column nearest the middle
// of a span, traces the two cut paths and accepts them when both parts are wide enough and
// do not overlap too much. Italic pieces are sheared upright with the segment's slant code
// first and the paths sheared back.
//
// Bitmaps are glyph images: rows of (width + 31) / 32 words, pixel x in bit 31 - (x % 32)
// of word x / 32, 1 black. Paths and limits hold one column per ink row, relative to the
// piece's first column.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

constexpr int32_t kCutNone = 0xFFFF;       // cost of a column that is not offered
constexpr int32_t kCutMaxRows = 512;       // line images of more rows have no components
constexpr int32_t kCutMinRows = 10;        // pieces of fewer ink rows are never cut
constexpr int32_t kCutDiagonal = 10;       // price of one diagonal step of a path
constexpr uint8_t kCutFromLeft = 255;      // moves: the path came from the column to the left
constexpr uint8_t kCutStraight = 0;
constexpr uint8_t kCutFromRight = 1;

struct CutCostMap {
  int32_t rows;       // ink rows of the piece
  int32_t width;      // columns of the (sheared) piece
  int32_t margin;     // no cut within this many columns of either edge
  int32_t slant;      // slant code the piece was sheared with, 0 upright
  int32_t* shift;     // per row the right shift of the shear (own block); null upright
  int32_t* down;      // width costs of down paths ending in the bottom row
  int32_t* up;        // width costs of up paths ending in the top row
  uint8_t* pixels;    // rows x width, 1 black
  uint8_t* down_moves;  // rows x width, top row first
  uint8_t* up_moves;    // rows x width, in processing order (bottom row first)
  void* block;          // the block holding the header (placed at an aligned address in it)
};

// Kinds of a picked column pair.
constexpr int32_t kCutKindDown = 0;
constexpr int32_t kCutKindUp = 1;

// Right shift of row y under a slant code (0, 3, 6, 9, 12, 15); 0 for any other code.
int32_t zr_slant_shift(int32_t slant, int32_t y);

// Shears a bitmap upright. Slant 0: *out is the bitmap itself, the width unchanged and the
// shift table null. Otherwise a new block (eng_block_alloc; rows x the larger of the old
// and new row lengths in words) and a shift table block of rows values. 0, or -1 after 373.
int32_t zr_deslant_bitmap(const AllocatorTable* at, int32_t slant, const uint32_t* bitmap, int32_t rows,
                          int32_t width, uint32_t** out, int32_t* out_width, int32_t** out_shift);

// The map of a piece: `bitmap` points at its first ink row; `ink_weight` is the line
// height. Null when width < margin, rows are out of 1..512, or after 1571/373.
CutCostMap* zr_build_cut_costs(const AllocatorTable* at, int32_t slant, const uint32_t* bitmap, int32_t rows,
                               int32_t width, int32_t ink_weight, int32_t margin);
void zr_free_cut_costs(const AllocatorTable* at, CutCostMap* map);

// One row of the programme: costs of every column from the previous row's and the moves.
void zr_cost_row_step(const int32_t* prev, const uint8_t* ink, int32_t width, int32_t ink_weight, int32_t* out,
                      uint8_t* moves);
// Keep the valleys of a profile (other columns become kCutNone); keep the local minima of
// costs except at the valley columns of the matching (already kept) profile.
void zr_keep_profile_valleys(int32_t* profile, int32_t n);
void zr_keep_cost_minima(int32_t* costs, const int32_t* valleys, int32_t n);
// Index of the smallest value of [a, b), searched outward from the middle (left first on
// equal distance); -1 for an empty span.
int32_t zr_min_near_middle(const int32_t* values, int32_t a, int32_t b);
// Picks the next column pair of [a, b) and marks it used: 1 with the kind and the columns,
// 0 when none is offered.
int32_t zr_pick_cut_column(CutCostMap* map, int32_t a, int32_t b, int32_t* kind, int32_t* first,
                           int32_t* second);

// Finds an acceptable cut between the limit paths (left limit: first column of the span,
// right limit: its end, exclusive). 1 with path A (right edge, exclusive, of the left part),
// path B (left edge of the right part), max A and min B; 0 when none.
int32_t zr_find_cut_path(CutCostMap* map, int32_t left_column, const int16_t* left_limit, int32_t right_column,
                         const int16_t* right_limit, int16_t* path_a, int16_t* path_b, int32_t* max_a,
                         int32_t* min_b);
