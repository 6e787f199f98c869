// Page pictures for the converter: the sample page cut out whole and coded as Group 4 rows
// (bilevel) or as a JPEG at the default quality setting (the page made grey), with the
// picture's size in bytes as a counter.
#include <benchmark/benchmark.h>

#include "platform/imaging/page_saving.h"
#include "platform/imaging/picture_export.h"

namespace {

void page_picture(benchmark::State& state, int32_t bits) {
  KitBitmap page{};
  if (kit_load(SAMPLE_PAGE, &page, bits, kKitRgb, 1) != kKitOk) {
    state.SkipWithError("sample page missing");
    return;
  }
  IsaveHost host;
  int32_t quality = 8;
  host.page_count = 1;
  host.current = 0;
  host.qfactor = &quality;
  host.page = [&page](int32_t) {
    IsavePage p;
    p.source = &page;
    return p;
  };
  isave_set_host(&host);
  int32_t type = 0, height = 0, width = 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  for (auto _ : state) {
    isave_page_picture(nullptr, &type, &data, &size, &height, &width);
  }
  state.counters["bytes"] = double(size);
  isave_free_picture();
  isave_set_host(nullptr);
  kit_free(&page);
}

}  // namespace

BENCHMARK_CAPTURE(page_picture, group4_bilevel, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page_picture, jpeg_grey, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
