// Skew detection and rotation of an A4 page at 300 dpi (2480 x 3508): synthetic text
// lines turned by 2 degrees, as a 1-bit page, a grey page and a colour page. Rates are
// in pixels per second of the source page.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/images/deskew_test_page.h"
#include "app/images/rotate_bilevel.h"
#include "app/images/rotate_grey.h"
#include "app/images/skew_detect.h"

using namespace deskewtest;

namespace {

// The same text page, turned once, feeds both the skew detectors and the rotators. Each source
// form is built on first use, before the timed loop of the benchmark that asks for it, and is then
// shared read-only. The detectors report their last slope as a counter beside the speed. The
// rotators first ask for the result size and allocate for it, since they write into buffers owned
// by the caller.
constexpr int32_t kW = 2480, kH = 3508;

const Bits& skewed_bits() {
  static const Bits b = rotate_reference(make_text_page(kW, kH, 1).bits, 2.0);
  return b;
}
const Grey& skewed_grey() {
  // Grey is made before the turn, so the rotation works on grey values rather than on a finished
  // 1-bit result.
  static const Grey g = rotate_reference(grey_from(make_text_page(kW, kH, 1).bits), 2.0);
  return g;
}
const Grey& skewed_colour() {
  static const Grey c = colour_from(skewed_grey(), 3);
  return c;
}

// Mode 0 restarts at the first row and delivers it; any other mode delivers the next one. With
// width 100 and 3 channels, the fifth call of a pass copies 300 bytes from offset 1200. The row
// counter is shared by all contexts, so passes must not interleave, and nothing stops a caller
// that reads beyond the last row.
int32_t feed(void* ctx, int32_t mode, uint8_t* buffer) {
  static int32_t row = 0;
  const Grey* g = static_cast<const Grey*>(ctx);
  if (mode == 0) row = 0;
  const size_t n = size_t(g->width) * size_t(g->channels);
  std::memcpy(buffer, g->px.data() + size_t(row++) * n, n);
  return 0;
}

void BM_DetectBilevel(benchmark::State& state) {
  const Bits& b = skewed_bits();
  int32_t s = 0, d = 0, h = 0, w = 0;
  for (auto _ : state) {
    rot_detect_skew_bilevel(b.rows.data(), b.height, b.width, b.stride, &s, &d, &h, &w);
    benchmark::DoNotOptimize(s);
  }
  state.counters["slope"] = s;
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void BM_DetectGrey(benchmark::State& state) {
  const Grey& g = state.range(0) == 1 ? skewed_grey() : skewed_colour();
  int32_t s = 0, d = 0;
  for (auto _ : state) {
    // The benchmark argument both picks the image and is passed as its channel count. The
    // const_cast only serves the void pointer, as feed reads through a const pointer again.
    rot_detect_skew_grey(feed, const_cast<Grey*>(&g), int32_t(state.range(0)), g.height, g.width, &s, &d);
    benchmark::DoNotOptimize(s);
  }
  state.counters["slope"] = s;
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

// Slope 12 takes the component path, 60 the shear path.
void BM_RotateBilevel(benchmark::State& state) {
  const Bits& b = skewed_bits();
  const int32_t s = int32_t(state.range(0));
  // The size must come from the same slope as the rotation, or out would not match the result.
  const RotBilevelSize z = rot_bilevel_size(s, b.height, b.width);
  Bits out(z.width, z.height);
  for (auto _ : state) {
    rot_rotate_bilevel(s, 512, b.rows.data(), b.height, b.width, b.stride, out.rows.data(), out.height, out.width,
                       out.stride, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

void BM_RotateShear(benchmark::State& state) {
  const Grey& g = state.range(0) == 1 ? skewed_grey() : skewed_colour();
  const int32_t bpp = g.channels;
  int32_t rh = 0, rw = 0;
  rot_rotated_size(-18, 512, g.height, g.width, &rh, &rw);
  // Source and result share this buffer, so it is sized for the rotated page and must also hold
  // all of the source. The source is copied in again, off the clock, before each turn.
  std::vector<uint8_t> buf(size_t(rh) * size_t(rw) * size_t(bpp));
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(buf.data(), g.px.data(), g.px.size());
    state.ResumeTiming();
    rot_rotate_shear(-18, 512, bpp, buf.data(), g.height, g.width, rh, rw, nullptr);
    benchmark::ClobberMemory();
  }
  // Counts pixels, not bytes, so the grey and colour rates compare directly: 2480 x 3508 =
  // 8,699,840 per iteration.
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
}

}  // namespace

BENCHMARK(BM_DetectBilevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectGrey)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateBilevel)->Arg(12)->Arg(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateShear)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
