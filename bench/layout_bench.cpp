// Layout core on a 300 dpi text page (corpus p01, else GLYPHORA_LAYOUT_PAGE): component
// labelling of the whole page with and without run lists, and the provisional lines
// (sort by bottom, character height, line chaining) from a labelled list.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "tools/layout_page.h"

namespace {

laypage::Page& page() {
  static laypage::Page p = [] {
    laypage::Page out;
    const char* env = std::getenv("GLYPHORA_LAYOUT_PAGE");
    std::string why;
    const std::string path = env ? env : "/work/shared/corpus/p01.tif";
    if (!laypage::load(path, &out, &why)) std::fprintf(stderr, "layout_bench: %s\n", why.c_str());
    return out;
  }();
  return p;
}

void label(benchmark::State& state, bool runs) {
  laypage::Page& p = page();
  if (p.rows == 0) {
    state.SkipWithError("no page");
    return;
  }
  laypage::Analysis a;
  int32_t count = 0;
  for (auto _ : state) {
    RecordPool32* run_list = nullptr;
    RecordPool* list = lay_components_in_rect(&a.ctx, 0, 0, p.bits.data(), p.bpr, 0, p.width, 0, p.rows,
                                              runs ? &run_list : nullptr);
    count = list ? pool_count(list) : -1;
    if (run_list) pool32_destroy(run_list);
    if (list) pool_destroy(list);
  }
  state.counters["components"] = count;
}

void BM_LabelPage(benchmark::State& state) { label(state, false); }
void BM_LabelPageWithRuns(benchmark::State& state) { label(state, true); }

void BM_ProvisionalLines(benchmark::State& state) {
  laypage::Page& p = page();
  if (p.rows == 0) {
    state.SkipWithError("no page");
    return;
  }
  int32_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    laypage::Analysis a;
    a.components = lay_components_in_rect(&a.ctx, 0, 0, p.bits.data(), p.bpr, 0, p.width, 0, p.rows, nullptr);
    state.ResumeTiming();
    lay_sort_by_bottom(a.ctx.alloc, a.components);
    lay_char_height(&a.ctx, a.components, 0, p.width, 0, p.rows, &a.char_height);
    a.lines = pool_create(a.ctx.alloc, kLineGrowStep, int16_t(sizeof(LineRecord)));
    lay_build_lines(&a.ctx, a.lines, a.components, 0, p.width, 0, p.rows, a.char_height, 1, 1);
    lines = pool_count(a.lines);
  }
  state.counters["lines"] = lines;
}

BENCHMARK(BM_LabelPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelPageWithRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProvisionalLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
