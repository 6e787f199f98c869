// Test helper of the layout core: a line of text set on a bit image from FreeType glyphs
// (glyphs on a common base line, advanced by their ink width and a twelfth of the size, a
// space a quarter of the size), its ink box handed back. Used only by the tests of this
// folder.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

#include "data/glyphgen/render.h"
#include "engine/bits/bitimage_testing.h"

namespace laytest {

struct InkBox {
  int32_t x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
  int32_t cx() const { return (x0 + x1) / 2; }
  int32_t cy() const { return (y0 + y1) / 2; }
};

inline InkBox set_text(glyphgen::Renderer& r, int32_t size, int32_t x, int32_t base, const std::string& text,
                       bitstest::Img* page) {
  InkBox ink;
  for (char ch : text) {
    glyphgen::Sample s;
    if (ch == ' ' || !r.render(uint16_t(uint8_t(ch)), size, glyphgen::Degrade{}, &s)) {
      x += size / 4;
      continue;
    }
    const int32_t y0 = base - s.top, words = (s.w + 31) / 32;
    for (int32_t y = 0; y < s.h; ++y)
      for (int32_t i = 0; i < s.w; ++i)
        if (s.bits[size_t(y * words + i / 32)] & (0x80000000u >> (i % 32))) page->set(x + i, y0 + y, true);
    ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x + s.w);
    ink.y0 = std::min(ink.y0, y0), ink.y1 = std::max(ink.y1, y0 + s.h);
    x += s.w + std::max(1, size / 12);
  }
  return ink;
}

}  // namespace laytest
