// The road a glyph sample takes to the font tables, as the classifier takes it: the kind
// and grid of each path (ordinary, flat, pieces, marks), the grid-fit rules, the engine's
// own normalisation, and the accent split's cut of a mark.
#pragma once
#include <cstdint>
#include <vector>

#include "data/glyphgen/render.h"

namespace glyphgen {

struct GridTable {
  int32_t kind = 0;
  int32_t height = 0, width = 0;
  int32_t extra = 0;  // the section's extra value (111 for the small-sign tables)
};

// The tables of the Latin data, in file order: main 30 x 24, 30 x 16, 30 x 8, 30 x 4;
// small signs 10 x 8, 10 x 6, 10 x 3 (main kind, glyphs of at most 14 rows); marks 9 x 12;
// wide 24 x 30, 24 x 24, 12 x 24, 6 x 12.
const std::vector<GridTable>& latin_tables();

// One normalised image for one table (index into latin_tables()), a word per row.
struct Routed {
  int32_t table = 0;
  std::vector<uint32_t> rows;
  std::vector<uint8_t> grey;  // the grey image at the grid (rows x width bytes), when the path has one
};

// Every table image the classifier would match the sample against, among `tables` (a
// set's own layout; the Latin one when not given).
std::vector<Routed> route_sample(const Sample& s);
std::vector<Routed> route_sample(const Sample& s, const std::vector<GridTable>& tables);

// The mark of an accented letter as the accent split cuts it.
struct MarkCut {
  std::vector<uint32_t> bits;  // rows x ceil(width / 32) words
  std::vector<uint8_t> grey;   // rows x width bytes
  int32_t rows = 0, width = 0;
  int32_t m0 = 0, m1 = 0;  // the mark's inked columns in the glyph
};
bool cut_mark(const Sample& s, MarkCut* out);
// The base of an accented letter as the accent split cuts it: the rows below the gap under
// the mark, cropped to their inked columns (the base line kept). False when the split would
// find no mark above a base.
bool cut_base(const Sample& s, Sample* out);
std::vector<Routed> route_mark(const MarkCut& m);

}  // namespace glyphgen
