// Test support: glyph images drawn as text ('#' black), with the two blank margin rows
// above and below added, in a buffer with room for the stable mask behind the image.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/zonereader/glyph_shape.h"

struct ArtGlyph {
  std::vector<uint32_t> data;  // image rows, then room for the mask
  int32_t rows = 0;            // margin rows included
  int32_t width = 0;
  GlyphShape shape(bool with_mask = true) const { return glyph_shape(rows, width, 0, with_mask); }
  uint32_t* image() { return data.data(); }
  uint32_t* mask() { return data.data() + rows * glyph_words(width); }
  void set(int32_t r, int32_t c, bool black) {
    uint32_t& w = data[r * glyph_words(width) + c / 32];
    const uint32_t bit = 0x80000000u >> (c % 32);
    w = black ? (w | bit) : (w & ~bit);
  }
};

inline ArtGlyph art(const std::vector<std::string>& lines) {
  ArtGlyph g;
  g.width = lines.empty() ? 0 : static_cast<int32_t>(lines[0].size());
  g.rows = static_cast<int32_t>(lines.size()) + 4;
  g.data.assign(static_cast<size_t>(2 * g.rows * glyph_words(g.width)), 0);
  for (size_t r = 0; r < lines.size(); ++r)
    for (size_t c = 0; c < lines[r].size(); ++c)
      if (lines[r][c] == '#') g.set(static_cast<int32_t>(r) + 2, static_cast<int32_t>(c), true);
  return g;
}

// A blank glyph of the given ink rows and width.
inline ArtGlyph blank(int32_t ink_rows, int32_t width) {
  return art(std::vector<std::string>(static_cast<size_t>(ink_rows), std::string(static_cast<size_t>(width), '.')));
}

// Block letters 10 wide and 11 tall, shared by the bank and split tests.
namespace art_letters {
inline const std::vector<std::string> kL = {
    "###.......", "###.......", "###.......", "###.......", "###.......", "###.......",
    "###.......", "###.......", "##########", "##########", "##########",
};
inline const std::vector<std::string> kT = {
    "##########", "##########", "##########", "...####...", "...####...", "...####...",
    "...####...", "...####...", "...####...", "...####...", "...####...",
};
inline const std::vector<std::string> kO = {
    "..######..", ".########.", "###....###", "###....###", "###....###", "###....###",
    "###....###", "###....###", "###....###", ".########.", "..######..",
};
inline const std::vector<std::string> kH = {
    "###....###", "###....###", "###....###", "###....###", "##########", "##########",
    "##########", "###....###", "###....###", "###....###", "###....###",
};
}  // namespace art_letters
