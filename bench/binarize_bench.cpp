// A 300 dpi A4 grey page (2480 x 3508, scanned-looking text) binarised in each mode of
// the engine's page bitmap; the rate is in source megapixels per second.
#include <benchmark/benchmark.h>

#include "engine/bits/binarize.h"
#include "engine/bits/binarize_testpage.h"

namespace {

// The page is made on the first call and kept, so every benchmark reads the same pixels, and
// repeated calls by the library don't build it again. run() calls this ahead of its timing loop,
// so generation isn't measured.
const bintest::Page& a4_page() {
  static const bintest::Page page = bintest::degrade(bintest::make_text_page(2480, 3508, 24, 1), bintest::ScanLook{});
  return page;
}

void run(benchmark::State& state, int32_t mode, int32_t smoothing, int32_t enlarge, int32_t light) {
  const bintest::Page& page = a4_page();
  for (auto _ : state) {
    bintest::MemorySource src;
    src.page = &page;
    uint8_t* bits = nullptr;
    int32_t scale = 0;
    if (bin_make_page_bitmap(mode, 128, smoothing, enlarge, light, bintest::heap_alloc, bintest::heap_free,
                             bintest::memory_row_reader, &src, 1, page.height, page.width, &bits, &scale) != 0) {
      state.SkipWithError("binarisation failed");
      // SkipWithError does not leave the loop by itself, hence the break.
      break;
    }
    benchmark::DoNotOptimize(bits);
    // Freed inside the loop, so each timed pass includes the release of its bitmap and memory does
    // not grow with the iteration count.
    bintest::heap_free(bits);
  }
  // 2480 x 3508 gives about 8.70 per pass. The enlarged modes are also rated on these source
  // pixels.
  const double mpix = static_cast<double>(page.width) * page.height / 1e6;
  state.counters["Mpx/s"] = benchmark::Counter(mpix, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

// The numbers after the case name are run()'s mode, smoothing, enlarge and light, in that order.
BENCHMARK_CAPTURE(run, fixed, 1, 0, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, fixed_smoothed, 1, 252, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, adaptive, 0, 0, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, adaptive_smoothed, 0, 252, 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, adaptive_light_smoothed, 0, 248, 0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, enlarged_fixed, 1, 0, 1, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(run, enlarged_auto, 0, 0, 1, 0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
