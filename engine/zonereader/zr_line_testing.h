// Test fixtures of the line pipeline: line images (reversed word layout) drawn from text
// art ('#' black) or pixel callbacks, and the component records of a pool read back as
// plain values.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/record_pool.h"
#include "engine/zonereader/zr_types.h"

namespace zrtest {

struct LineImage {
  int32_t rows = 0, words = 0;
  std::vector<uint32_t> bits;
  uint32_t* row(int32_t y) { return bits.data() + y * words; }
  bool get(int32_t x, int32_t y) const { return zr_line_pixel(bits.data() + y * words, words, x); }
  void set(int32_t x, int32_t y) { zr_line_set_pixel(bits.data() + y * words, words, x); }
  // Blackens columns [x, x + w) of rows [top, bottom).
  void fill(int32_t x, int32_t w, int32_t top, int32_t bottom) {
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t k = 0; k < w; ++k) set(x + k, y);
  }
  int32_t width() const { return 32 * words; }
};

inline LineImage blank_line(int32_t rows, int32_t width) {
  LineImage l;
  l.rows = rows;
  l.words = (width + 31) / 32;
  l.bits.assign(size_t(rows * l.words), 0);
  return l;
}

inline LineImage line_from_art(const std::vector<std::string>& art, int32_t min_width = 0) {
  int32_t w = min_width;
  for (const std::string& s : art) w = std::max<int32_t>(w, int32_t(s.size()));
  LineImage l = blank_line(int32_t(art.size()), w);
  for (size_t y = 0; y < art.size(); ++y)
    for (size_t x = 0; x < art[y].size(); ++x)
      if (art[y][x] == '#') l.set(int32_t(x), int32_t(y));
  return l;
}

// A component as plain values.
struct Comp {
  int32_t first, end, top, bottom, gap, cut_col, cut_row;
  std::vector<int16_t> left, right;
};

inline std::vector<Comp> read_components(RecordPool* pool, int32_t rows) {
  std::vector<Comp> out;
  for (int16_t i = pool_first(pool); i != -1; i = pool_next(pool, i)) {
    const LineComponent* c = zr_component(pool, i);
    const int16_t* l = zr_comp_left_ink(c);
    const int16_t* r = zr_comp_right_ink(c, rows);
    out.push_back({c->first_col, c->end_col, c->top, c->bottom, c->gap, c->cut_col, c->cut_row,
                   std::vector<int16_t>(l, l + rows), std::vector<int16_t>(r, r + rows)});
  }
  return out;
}

}  // namespace zrtest
