// Bit planes of a glyph on a font-table grid (one 32-bit word per row, leftmost pixel in
// bit 31, 1 black; grids up to 32 wide). The planes mark pixels whose surroundings are
// uniform (cross, block), lie on a uniform line (line), or belong to the stable core of
// the shape (core). Matchers compare glyphs only where planes are set, and the class tree
// charges costs from them. A grid is small when both sides are at most 12, large when its
// height is above 20 or its width above 16, medium otherwise.
#pragma once
#include <cstdint>

enum class GridSize { Small, Medium, Large };
GridSize cls_grid_size(int32_t h, int32_t w);

// Each operator: (rows, H, W, out rows) -> 0; H at most 80 (-1 beyond).
int32_t cls_plane_cross(const uint32_t* rows, int32_t h, int32_t w, uint32_t* out);
int32_t cls_plane_block(const uint32_t* rows, int32_t h, int32_t w, uint32_t* out);
int32_t cls_plane_line(const uint32_t* rows, int32_t h, int32_t w, uint32_t* out);
int32_t cls_plane_core(const uint32_t* rows, int32_t h, int32_t w, uint32_t* out);

// Gap pruning of the bordered image (h rows of 64-bit words, column 0 in bit 63) used by
// the core plane of large grids; and the row pruning of medium grids.
int32_t cls_prune_gaps(const uint64_t* x, int32_t h, uint64_t* y);
int32_t cls_prune_gaps_medium(const uint32_t* rows, int32_t h, uint32_t* out);

// Splits a grey glyph (H x W bytes, below 128 ink) by a plane: where the plane is set, ink
// pixels go to the ink map and background pixels to the background map; every other
// place of both maps holds 128.
int32_t cls_split_by_plane(const uint32_t* plane, const uint8_t* grey, int32_t h, int32_t w, uint8_t* ink,
                           uint8_t* background);

// Cost map of a grey glyph from the maps of its block plane (ink1, bg1) and line plane
// (ink2, bg2), 2 x H x W values: background strengths first, then ink strengths.
int32_t cls_cost_map(const uint8_t* ink1, const uint8_t* bg1, const uint8_t* ink2, const uint8_t* bg2,
                     int32_t h, int32_t w, int32_t* out);

// The cost map of cls_cost_map straight from a grey glyph and its block and line planes,
// without the split maps between: same values as splitting the glyph by each plane and
// building the map from the four maps.
int32_t cls_grey_cost_map(const uint8_t* grey, const uint32_t* block, const uint32_t* line, int32_t h, int32_t w,
                          int32_t* out);

// The costs of the maps that a comparison plane splits from a grey glyph, 64 to a row: the
// 32 ink strengths (128 - v below 128) with the rightmost column first, then the 32
// background strengths (v - 128 above 128), where the plane is set and 0 elsewhere. Only
// the places of the W columns are written.
int32_t cls_grey_compare_costs(const uint8_t* grey, const uint32_t* plane, int32_t h, int32_t w, int16_t* out);

// The pixels of a grey glyph below 128 (A) and at most 128 (B), as they are.
int32_t cls_dark_planes(const uint8_t* grey, int32_t h, int32_t w, uint32_t* a, uint32_t* b);
// The two ink planes of a grey glyph: A = pixels below 128, B = pixels at most 128, both
// widened with the grid thickening.
int32_t cls_ink_planes(const uint8_t* grey, int32_t h, int32_t w, uint32_t* a, uint32_t* b);

// A grey glyph's ink planes (as cls_ink_planes) and its cost map (as cls_grey_cost_map over
// the block and line planes both ink planes share): what the grey tree search is given.
// The cells of a cost map charged in a tree search of `budget` as bit sets (cell k is bit
// k % 64 of word k / 64; 2 x H x W cells): those dearer than the budget, and the others
// above 0.
struct ClsGreyChargedSets {
  static constexpr int32_t kWords = 2 * 80 * 32 / 64;
  int32_t budget;
  uint64_t dear[kWords], cheap[kWords];
};
// With `dark`, also the glyph's pixels below 128 before the widening (A of cls_dark_planes);
// with `sets`, also the map's charged cells at sets->budget (0 .. 32767); with `compare`,
// also the glyph's comparison costs (cls_grey_compare_costs with every pixel in the plane).
// 0, or -1 when h is 0 or over 80.
int32_t cls_grey_glyph_cost_map(const uint8_t* grey, int32_t h, int32_t w, uint32_t* a, uint32_t* b, int32_t* out,
                                uint32_t* dark = nullptr, ClsGreyChargedSets* sets = nullptr,
                                int16_t* compare = nullptr);

// Installs the cross and core operators as the loader's derived-plane operators.
void cls_install_plane_operators();
