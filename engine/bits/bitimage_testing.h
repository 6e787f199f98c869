// Test helpers for 1-bit images: a plain image in a vector, per-pixel access, random
// fill. Used only by the tests of this folder.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

namespace bitstest {

struct Img {
  int32_t w = 0, h = 0, bpr = 0;
  std::vector<uint8_t> bits;
  Img() = default;
  Img(int32_t width, int32_t height, int32_t stride = 0)
      : w(width), h(height), bpr(stride ? stride : ((width + 31) / 32) * 4), bits(size_t(h) * size_t(bpr), 0) {}
  bool get(int32_t x, int32_t y) const { return (bits[size_t(y) * bpr + size_t(x >> 3)] >> (7 - (x & 7))) & 1; }
  void set(int32_t x, int32_t y, bool v) {
    uint8_t& b = bits[size_t(y) * bpr + size_t(x >> 3)];
    uint8_t m = uint8_t(0x80 >> (x & 7));
    b = v ? uint8_t(b | m) : uint8_t(b & ~m);
  }
  uint8_t* data() { return bits.data(); }
};

// Random pixels over the whole stride; `density` in 1/256 of black. Runs of varied
// length come from a run-length walk rather than independent pixels.
inline void fill_random(Img& img, std::mt19937& rng, int32_t density = 128, int32_t mean_run = 3) {
  for (int32_t y = 0; y < img.h; ++y) {
    bool black = int32_t(rng() % 256) < density;
    for (int32_t x = 0; x < 8 * img.bpr;) {
      int32_t len = 1 + int32_t(rng() % uint32_t(2 * mean_run));
      for (int32_t k = 0; k < len && x < 8 * img.bpr; ++k, ++x) img.set(x, y, black);
      black = int32_t(rng() % 256) < density;
    }
  }
}

}  // namespace bitstest
