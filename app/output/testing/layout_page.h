// Pages for the layout tests: lines of text runs placed on a synthetic page and written as a
// result stream with one element per character. A run starts at its x; each character
// advances kCharAdvance pixels (a space half that and becomes a space word); runs of a line
// are separated by a column-gap word. Letters are 30 pixels tall on lines 50 apart unless a
// test sets other values. A LayoutWriter bound to the engine's readers lays it out.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/output/converter_io.h"
#include "app/output/layout_rebuild.h"
#include "app/output/testing/synthetic_page.h"

namespace outtest {

constexpr int16_t kCharAdvance = 28;  // about the width units of a lower-case letter
constexpr int16_t kCharBox = 22;      // box width of a character

struct Run {
  int16_t x;
  std::u16string text;
};
using Line = std::vector<Run>;

class LayoutPage {
 public:
  // A zone k with its box as the outline.
  void zone(int k, int16_t x0 = 0, int16_t y0 = 0, int16_t x1 = 2000, int16_t y1 = 3000) {
    words.push_back(zone_start(k));
    words.insert(words.end(), {0xA204, static_cast<uint16_t>(x0), static_cast<uint16_t>(y0),
                               static_cast<uint16_t>(x1), static_cast<uint16_t>(y1)});
    y_ = y0 + 10;
  }
  void line(const Line& runs) {
    bool first = true;
    for (const Run& r : runs) {
      if (!first) words.push_back(kGap);
      first = false;
      int16_t x = r.x;
      for (char16_t c : r.text) {
        if (c == u' ') {
          if (words.back() != kSpace) words.push_back(kSpace);
          x = static_cast<int16_t>(x + advance / 2);
          continue;
        }
        words.push_back(page.element(std::u16string(1, c), {x, y_, static_cast<int16_t>(x + kCharBox),
                                                            static_cast<int16_t>(y_ + letter_height)}));
        x = static_cast<int16_t>(x + advance);
      }
    }
    words.push_back(kLineEnd);
    y_ = static_cast<int16_t>(y_ + pitch);
  }
  void lines(const std::vector<Line>& ls) {
    for (const Line& l : ls) line(l);
  }
  int32_t n() const { return static_cast<int32_t>(words.size()); }

  SyntheticPage page;
  std::vector<uint16_t> words;
  // The geometry of the lines placed from now on.
  int16_t advance = kCharAdvance;
  int16_t letter_height = 30;
  int16_t pitch = 50;

 private:
  int16_t y_ = 10;
};

// The engine's readers and the C heap, the Unicode writer's options.
inline LayoutWriter reader_writer() {
  LayoutWriter w;
  w.io = ConverterIo{};
  w.io.alloc = [](uint32_t size) { return std::malloc(size); };
  w.io.free = [](void* p) { std::free(p); };
  w.io.read_char = exp_read_char;
  w.io.read_coords = exp_read_coords;
  return w;
}

}  // namespace outtest
