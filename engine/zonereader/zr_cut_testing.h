// Test support of the cutting tests on rendered text: a rendered line read by the line
// pipeline into its single piece (components, one segment with its line height and slant,
// boundary chain, crop), handed back as a glyph image of its ink rows.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/zonereader/zr_render_testing.h"

namespace zrtest {

struct Piece {
  int32_t rows = 0, width = 0;  // ink rows and columns of the crop
  int32_t top = 0;              // first ink row in the line image
  int32_t origin = 0;           // line column of the crop's column 0
  int32_t line_height = 0;      // the segment's H
  int32_t slant = 0;            // the segment's slant code
  std::vector<uint32_t> bits;   // rows of (width + 31) / 32 words
  bool get(int32_t x, int32_t y) const {
    return (bits[static_cast<size_t>(y * ((width + 31) / 32) + x / 32)] >> (31 - x % 32)) & 1u;
  }
};

// False unless the line holds exactly one component (one segment, one piece with ink).
bool read_single_piece(const RenderedLine& line, Piece* out);

}  // namespace zrtest
