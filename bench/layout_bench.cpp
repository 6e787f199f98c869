// Layout core on a 300 dpi text page (corpus p01, else GLYPHORA_LAYOUT_PAGE): component
// labelling of the whole page with and without run lists, the provisional lines (sort by
// bottom, character height, line chaining) from a labelled list, and the whole page through
// the layout driver with the zones made from its blocks.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "engine/pageanalysis/layout_driver.h"
#include "engine/pageanalysis/zone_measures.h"
#include "engine/pageanalysis/zone_outline.h"
#include "tools/layout_page.h"

namespace {

// The page is loaded on the first call and then shared by all the benchmarks, so they must leave
// its bits unchanged. A failed load is reported once on stderr, and callers recognise it by rows
// being 0.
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
  // One analysis context serves all the iterations; only the lists are made anew.
  laypage::Analysis a;
  int32_t count = 0;
  for (auto _ : state) {
    // Reset on each pass, since without runs nothing is passed to fill it and the test below must
    // see null.
    RecordPool32* run_list = nullptr;
    RecordPool* list = lay_components_in_rect(&a.ctx, 0, 0, p.bits.data(), p.bpr, 0, p.width, 0, p.rows,
                                              runs ? &run_list : nullptr);
    // -1 marks a labelling that returned no list, as distinct from a page with 0 components.
    count = list ? pool_count(list) : -1;
    if (run_list) pool32_destroy(run_list);
    // Destroying the lists is timed along with the labelling.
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
    // The steps below reorder and use up the component list, so each pass needs a newly labelled
    // one; labelling it is kept off the clock.
    state.PauseTiming();
    laypage::Analysis a;
    a.components = lay_components_in_rect(&a.ctx, 0, 0, p.bits.data(), p.bpr, 0, p.width, 0, p.rows, nullptr);
    state.ResumeTiming();
    lay_sort_by_bottom(a.ctx.alloc, a.components);
    // The height measured here is handed to lay_build_lines, so this call has to come before the
    // chaining.
    lay_char_height(&a.ctx, a.components, 0, p.width, 0, p.rows, &a.char_height);
    a.lines = pool_create(a.ctx.alloc, kLineGrowStep, int16_t(sizeof(LineRecord)));
    lay_build_lines(&a.ctx, a.lines, a.components, 0, p.width, 0, p.rows, a.char_height, 1, 1);
    // Read while the list exists: a goes out of scope at the end of each pass, with the clock
    // running.
    lines = pool_count(a.lines);
  }
  state.counters["lines"] = lines;
}

// The whole page through the layout driver (automatic zoning's settings), then the
// candidate zones made from its blocks and cleaned.
void BM_PageLayoutAndZones(benchmark::State& state) {
  laypage::Page& p = page();
  if (p.rows == 0) {
    state.SkipWithError("no page");
    return;
  }
  const AllocatorTable* at = laypage::cells();
  LayoutInstanceValues v = lay_default_instance_values();
  LayoutParams params{};
  lay_params_for_zoning(&v, &params);
  // The context holds a pointer to params, which therefore has to outlive the loop.
  const LayoutContext ctx{at, nullptr, &params, 0, 0};
  // The image borrows the page's bits and narrows its sizes to 16 bits, so rows, width and bytes
  // per row must each stay within 32767; 300 is the resolution.
  BitImage img{p.bits.data(), int16_t(p.rows), int16_t(p.width), int16_t(p.bpr), 300, 0};
  laypage::PageRegion region(p.width, p.rows);
  int32_t lines = 0, zones_made = 0;
  for (auto _ : state) {
    LayLayout out;
    if (lay_page_layout(&ctx, 0, &img, &img, region.zone(), region.edges, &out) != 0) {
      state.SkipWithError("layout failed");
      return;
    }
    // Both lists start empty on each pass; az_zones_from_blocks fills them and az_clean_zones then
    // works on the same two.
    RecordPool* zones = zl_create_zone_list(at);
    RecordPool* edges = zl_create_edge_list(at);
    az_zones_from_blocks(&ctx, 0, out.skew, out.orientation, p.bits.data(), p.rows, p.width, p.bpr, out.box_x0,
                         out.box_x1, out.box_y0, out.box_y1, out.blocks, out.cells, out.lines, out.components, zones,
                         edges);
    az_clean_zones(&ctx, out.box_x0, out.box_x1, out.box_y0, out.box_y1, zones, edges, out.cells, out.lines,
                   out.components);
    // Counts are taken before the pools and the layout that own the records are released.
    lines = pool_count(out.lines);
    zones_made = pool_count(zones);
    pool_destroy(edges);
    pool_destroy(zones);
    lay_layout_release(at, &out);
  }
  // These are the counts of the last pass, not sums or rates, and show whether two runs did the
  // same work.
  state.counters["lines"] = lines;
  state.counters["zones"] = zones_made;
}

// Registered inside the unnamed namespace, where the benchmark functions live.
BENCHMARK(BM_LabelPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LabelPageWithRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProvisionalLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageLayoutAndZones)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
