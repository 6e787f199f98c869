// Zone model speed on a full table: 250 zones of the default types laid out as a page of
// columns and small boxes (rectangles, with L shapes among the text zones), the rule check of
// one more zone against all of them, loading the same page from a text layout file, and the
// release of a drag of one zone (checked, and fused with a neighbour).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "app/zones/zone_edit.h"
#include "app/zones/zone_file.h"
#include "app/zones/zone_table.h"
#include "app/zones/zone_view.h"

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

// The release of a drag of one selected zone among 250 (the rule check of the moved zone and,
// moved onto its neighbour of the same type, the fusion of the two), at 100 %; the table is
// put back between the iterations outside the timing.
void drag_release(benchmark::State& state, int32_t dx) {
  fill_page();
  g_view_page_w = 2550, g_view_page_h = 3300;
  g_zoom_div_x = g_zoom_div_y = 8;
  g_view_off_x = g_view_off_y = 0;
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i)
    ze_set_flags(g_zone_table, i, uint16_t(ze_flags(g_zone_table, i) | kZfOutlineShown));
  const int32_t zone = 31;  // a text rectangle; zone 34, three cells right, is text too
  ze_set_flags(g_zone_table, zone, uint16_t(ze_flags(g_zone_table, zone) | kZfSelected));
  const ZoneTable kept = *g_zone_table;
  const int32_t x = 10 + 95 * (zone % 25) + 45, y = 10 + 320 * (zone / 25) + 150;
  int32_t after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    *g_zone_table = kept;
    zed_move_zones(nullptr, 0, x, y);
    zed_move_zones(nullptr, 1, x + dx, y);
    state.ResumeTiming();
    zed_move_zones(nullptr, 2, x + dx, y);
    after = zt_count(g_zone_table);
  }
  state.counters["zones_after"] = after;
}
void BM_DragReleaseCheck250(benchmark::State& state) { drag_release(state, 2); }
void BM_DragReleaseFusion250(benchmark::State& state) { drag_release(state, 3 * 95); }
BENCHMARK(BM_DragReleaseCheck250)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DragReleaseFusion250)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
