// Test fixture: packed glyph images built from text pictures or at random, with
// pixel-at-a-time access for reference implementations.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace glyphtest {

struct Image {
  // wpr is the number of words per row, the width rounded up to whole words: 40 pixels take 2.
  int32_t rows = 0, width = 0, wpr = 0;
  std::vector<uint32_t> bits;

  Image() = default;
  // The extra word keeps data() pointing at real storage even for an image without rows or
  // columns.
  Image(int32_t r, int32_t w) : rows(r), width(w), wpr((w + 31) / 32), bits(static_cast<size_t>(r * ((w + 31) / 32)) + 1, 0) {}

  bool get(int32_t x, int32_t y) const {
    // Everything outside reads as white, so the models can look at neighbours across the border
    // without tests of their own.
    if (x < 0 || y < 0 || x >= width || y >= rows) return false;
    return (bits[static_cast<size_t>(y * wpr + (x >> 5))] >> (31 - (x & 31))) & 1u;
  }
  void set(int32_t x, int32_t y, bool v = true) {
    // Unlike get(), this has no bounds check. An x from width up to wpr * 32 - 1 sets a padding
    // bit; a larger one falls into the next row.
    uint32_t& w = bits[static_cast<size_t>(y * wpr + (x >> 5))];
    // Pixel 33 is in word 1, bit 30.
    uint32_t b = 0x80000000u >> (x & 31);
    w = v ? (w | b) : (w & ~b);
  }
  uint32_t* data() { return bits.data(); }
  const uint32_t* data() const { return bits.data(); }
  int32_t count() const {
    int32_t n = 0;
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < width; ++x) n += get(x, y);
    return n;
  }
  bool operator==(const Image& o) const {
    // Padding bits take no part in the comparison.
    if (rows != o.rows || width != o.width) return false;
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < width; ++x)
        if (get(x, y) != o.get(x, y)) return false;
    return true;
  }
  // True when no bit right of the width is set.
  bool padding_clear() const {
    // Reads the words directly, since get() answers white for any x beyond the width.
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = width; x < wpr * 32; ++x)
        if ((bits[static_cast<size_t>(y * wpr + (x >> 5))] >> (31 - (x & 31))) & 1u) return false;
    return true;
  }
  std::string picture() const {
    std::string s;
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < width; ++x) s += get(x, y) ? '#' : '.';
      s += '\n';
    }
    return s;
  }
};

// Rows of '#' (black) and anything else (white), all of one length.
inline Image from_picture(const std::vector<std::string>& lines) {
  // The first line sets the width for all lines; an empty list gives a 0 x 0 image.
  Image img(static_cast<int32_t>(lines.size()), static_cast<int32_t>(lines.empty() ? 0 : lines[0].size()));
  for (int32_t y = 0; y < img.rows; ++y)
    for (int32_t x = 0; x < img.width; ++x)
      if (lines[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#') img.set(x, y);
  return img;
}

// Black with probability density/100.
inline Image random_image(std::mt19937& rng, int32_t rows, int32_t width, int32_t density) {
  Image img(rows, width);
  // One number is drawn per pixel, row by row, so the seed fixes the picture. The largest draw is
  // 99, so a density of 100 gives solid black.
  std::uniform_int_distribution<int32_t> d(0, 99);
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (d(rng) < density) img.set(x, y);
  return img;
}

}  // namespace glyphtest
