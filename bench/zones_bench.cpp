// Zone model speed on a full table: 250 zones of the default types laid out as a page of
// columns and small boxes (rectangles, with L shapes among the text zones), the rule check of
// one more zone against all of them, and loading the same page from a text layout file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/zones/zone_edit.h"
#include "app/zones/zone_file.h"
#include "app/zones/zone_table.h"

namespace {

// 250 zones on a grid of 25 x 10 cells of 90 x 300 pixels; every tenth text zone an L.
void fill_page() {
  ztype_reset();
  for (int32_t k = 0; k < 250; ++k) {
    const int16_t x = int16_t(10 + 95 * (k % 25)), y = int16_t(10 + 320 * (k / 25));
    const int16_t rect[4] = {x, y, int16_t(x + 90), int16_t(y + 300)};
    const int16_t ell[6] = {x, y, int16_t(x + 90), int16_t(y + 150), int16_t(x + 45), int16_t(y + 300)};
    const bool l = k % 10 == 0 && k < 120;
    zt_add_zone(nullptr, l ? ell : rect, l ? 6 : 4, k % 3, k + 1, -1, 0);
  }
}

void BM_RuleCheck250(benchmark::State& state) {
  fill_page();
  const int16_t probe[4] = {1000, 1000, 1030, 1100};  // a text zone inside a graphic one's column gap
  ZoneRuleResult r;
  for (auto _ : state) benchmark::DoNotOptimize(zed_check_zone(probe, 4, 0, -1, &r));
  state.counters["zones"] = zt_count(g_zone_table);
}
BENCHMARK(BM_RuleCheck250)->Unit(benchmark::kMicrosecond);

void BM_LayoutLoad250(benchmark::State& state) {
  fill_page();
  const std::string path = "zones_bench_layout.wdw";
  zf_save_text(path.c_str());
  for (auto _ : state) benchmark::DoNotOptimize(zf_load(path.c_str()));
  state.counters["zones"] = zt_count(g_zone_table);
  std::remove(path.c_str());
}
BENCHMARK(BM_LayoutLoad250)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
