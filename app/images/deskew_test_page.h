// Test fixtures of the deskew library: a clean page of synthetic text lines, reference
// rotations by an angle (independent of the library's shears), row-projection measures.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace deskewtest {

// A 1-bit image with 4-byte-aligned rows.
struct Bits {
  int32_t width = 0, height = 0, stride = 0;
  std::vector<uint8_t> rows;
  Bits() = default;
  Bits(int32_t w, int32_t h);
  bool get(int32_t x, int32_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height && (rows[size_t(y) * stride + size_t(x >> 3)] >> (7 - (x & 7))) & 1;
  }
  void set(int32_t x, int32_t y) {
    if (x >= 0 && y >= 0 && x < width && y < height) rows[size_t(y) * stride + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7));
  }
  void fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1);  // ends exclusive
  int64_t black() const;
};

// Grey pixels (0 black, 255 white), `channels` bytes per pixel, packed rows.
struct Grey {
  int32_t width = 0, height = 0, channels = 1;
  std::vector<uint8_t> px;
};

// Layout of the text page: lines of pseudo-glyphs (stems, bars, ascenders, descenders)
// `pitch` rows apart, the ink of each line within `band` rows.
struct TextPage {
  Bits bits;
  int32_t lines = 0;
  int32_t band = 0;
};
TextPage make_text_page(int32_t width, int32_t height, uint32_t seed);

// The page turned by `degrees` about its centre (positive: text lines fall to the
// right), on a canvas of the same size: nearest pixel for 1-bit, bilinear for grey.
Bits rotate_reference(const Bits& page, double degrees);
Grey grey_from(const Bits& page);
Grey rotate_reference(const Grey& page, double degrees);
// Grey to three channels in the given order (2 blue-green-red, 3 red-green-blue) with a
// tint, so the channels differ.
Grey colour_from(const Grey& grey, int32_t kind);
Bits threshold(const Grey& g, int32_t level);  // darkest channel below level is black

// Bands of the row projection: runs of rows holding at least `min_ink` black pixels.
struct Band {
  int32_t top, bottom;  // bottom exclusive
};
std::vector<Band> row_bands(const Bits& image, int32_t min_ink);

uint32_t fnv1a(const uint8_t* p, size_t n, uint32_t h = 2166136261u);

}  // namespace deskewtest
