// Fuzz target of the line band separator: the input's first two bytes give the band's
// rows and bytes per row, the rest its pixels (repeated to fill). Any band must come back
// as the old band ANDed with the mask, with every work block released.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/pageanalysis/band_separate.h"
#include "engine/testing/moving_allocator.h"
#include "testing/fuzz_seeds.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// A band of three lines of bars: the middle one whole, its neighbours cut by the edges.
std::vector<uint8_t> bars_band(uint8_t rows, uint8_t stride) {
  std::vector<uint8_t> in{rows, stride};
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < stride; ++x) {
      const int32_t line = (y + 20) % 40;
      in.push_back(line > 8 && line < 30 && x % 3 != 2 ? 0x3C : 0);
    }
  return in;
}

}  // namespace

extern "C" void glyph_fuzz_seeds(std::vector<std::vector<uint8_t>>* out) {
  out->push_back(bars_band(60, 32));
  out->push_back(bars_band(90, 12));
  out->push_back(bars_band(40, 4));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t rows = 1 + data[0], stride = 4 * (1 + data[1] % 64);
  std::vector<uint8_t> bits(size_t(rows) * size_t(stride));
  for (size_t i = 0; i < bits.size(); ++i) bits[i] = data[2 + i % (size - 2)];
  const std::vector<uint8_t> before = bits;
  std::vector<uint8_t> mask(bits.size(), 0x5A);
  zeltest::MovingAllocator::reset();
  check(band_line_mask(zeltest::MovingAllocator::table(), bits.data(), rows, stride * 8, stride, 300,
                       mask.data()) == 0);
  check(zeltest::MovingAllocator::live_blocks() == 0);
  const bool written = mask[0] != 0x5A;
  for (size_t i = 0; i < bits.size(); ++i) check(bits[i] == (written ? (before[i] & mask[i]) : before[i]));
  return 0;
}
