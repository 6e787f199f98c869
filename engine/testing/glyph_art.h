// Test helper: a glyph drawn as text rows, one character a pixel: '#' black ink, '*' dark
// grey, '+' light grey, anything else paper. The packed image inks the '#' alone; the grey
// image (0 black .. 255 white) holds all four levels.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace clstest {

struct Art {
  static constexpr uint8_t kDark = 40, kLight = 160;
  int32_t h = 0, w = 0;
  std::vector<uint32_t> bits;
  std::vector<uint8_t> grey;
  explicit Art(const std::vector<std::string>& rows)
      : h(static_cast<int32_t>(rows.size())), w(static_cast<int32_t>(rows[0].size())) {
    bits.assign(static_cast<size_t>(h), 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const char c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
        grey.push_back(c == '#' ? 0 : c == '*' ? kDark : c == '+' ? kLight : 255);
        if (c == '#') bits[static_cast<size_t>(y)] |= 0x80000000u >> x;
      }
  }
};

}  // namespace clstest
