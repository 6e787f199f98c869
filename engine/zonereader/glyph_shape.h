// The glyph shape descriptor handed to the banks, and the comparison settings that every
// bank search and split configures before it compares glyphs.
//
// Glyph images are rows of 32-bit words (most significant bit the leftmost pixel, 1
// black) with two blank rows above and two below the ink; the stable mask, a plane of the
// same size, lies directly behind the image.
#pragma once
#include <cstdint>

struct GlyphShape {
  uint16_t rows;         // margin rows included
  uint16_t width;        // pixels
  uint16_t words;        // 32-bit words per row
  uint16_t data_length;  // bytes of glyph data: the image alone, or image and mask
  uint16_t level;        // reduction level; only glyphs of one level are compared
  uint8_t boldness;
};

inline uint16_t glyph_words(int32_t width) { return static_cast<uint16_t>((width + 31) / 32); }
inline GlyphShape glyph_shape(int32_t rows, int32_t width, int32_t level, bool with_mask) {
  GlyphShape s{};
  s.rows = static_cast<uint16_t>(rows);
  s.width = static_cast<uint16_t>(width);
  s.words = glyph_words(width);
  s.data_length = static_cast<uint16_t>(rows * s.words * 4 * (with_mask ? 2 : 1));
  s.level = static_cast<uint16_t>(level);
  return s;
}
// Start of the stable mask behind an image of the given shape.
inline const uint32_t* glyph_mask(const uint32_t* image, const GlyphShape& s) {
  return image + static_cast<int32_t>(s.rows) * s.words;
}

// Comparison settings (module state).
struct BankCompareSettings {
  int32_t mask_mode;         // 0 none, 1 cross, 2 three-by-three, 3 cross of blocks (wide only)
  int32_t template_measure;  // 0 every comparison matches; 1 thick, 2 stable, 3 crossings
  int32_t positions;         // 1, 3, 5 or 9 alignments tried
  int32_t first_pass;        // 1 adds the strictest separating-pixel pass
  int32_t split_mode;        // 0 search, 1 split (piece members)
  int32_t stored_mask;       // always 1: an entry's mask lies behind its image
};
extern BankCompareSettings g_bank_compare;
