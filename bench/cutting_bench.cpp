// Cutting of touching glyphs, pieces per second: the cost map of a piece of two touching
// glyphs (40 ink rows at 300 dpi body size) with its first cut path, upright and sheared;
// and the split of three touching block letters into the shapes a bank has learnt.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/base/engine_types.h"
#include "engine/testing/moving_allocator.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"
#include "engine/zonereader/glyph_art.h"
#include "engine/zonereader/zr_cut_costs.h"
#include "engine/zonereader/zr_split.h"

namespace {

// Two separate stages of glyph cutting are timed on small drawn images. The first builds a cost
// map from a packed bitmap, searches it for one path and frees it, all inside the timed loop. The
// second teaches a bank four letters beforehand and then splits the same joined image again and
// again. Both switch off the test allocator's moving mode before they start.
constexpr int32_t kRows = 40, kWidth = 60;

// Two rings of 4-pixel strokes side by side, joined by a bridge.
std::vector<uint32_t> touching_pair() {
  std::vector<uint32_t> bits(static_cast<size_t>(kRows * 2), 0);
  // Each row takes two words, with the leftmost pixel in the top bit: pixel (45, 3) is in word 7,
  // 13 bits below the top.
  auto set = [&](int32_t x, int32_t y) { bits[static_cast<size_t>(y * 2 + x / 32)] |= 0x80000000u >> (x % 32); };
  for (int32_t y = 0; y < kRows; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const int32_t cx = x < 30 ? 14 : 45, dx = x - cx, dy = y - kRows / 2;
      // Squared distances from 121 to 225 form the ring. At row 20, x = 29 is 15 from the left
      // centre, so 225 is ink, while the centre itself gives 0 and stays white.
      const int32_t d2 = dx * dx + dy * dy;
      if ((d2 >= 11 * 11 && d2 <= 15 * 15) || (y >= 19 && y <= 21 && x >= 28 && x <= 32)) set(x, y);
    }
  return bits;
}

void BM_CutCostMapAndPath(benchmark::State& state) {
  const int32_t slant = static_cast<int32_t>(state.range(0));
  std::vector<uint32_t> bits = touching_pair();
  const AllocatorTable* at = zeltest::MovingAllocator::table();
  zeltest::MovingAllocator::set_moving(false);
  // The limits leave the path the full width in each row, from 0 to 60; pa and pb have one entry
  // per row.
  std::vector<int16_t> left(kRows, 0), right(kRows, kWidth), pa(kRows), pb(kRows);
  for (auto _ : state) {
    CutCostMap* m = zr_build_cut_costs(at, slant, bits.data(), kRows, kWidth, kRows, 6);
    int32_t a = 0, b = 0;
    benchmark::DoNotOptimize(zr_find_cut_path(m, 0, left.data(), kWidth, right.data(), pa.data(), pb.data(), &a, &b));
    zr_free_cut_costs(at, m);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CutCostMapAndPath)->Arg(0)->Arg(9);

void BM_SplitWideGlyph(benchmark::State& state) {
  zeltest::MovingAllocator::reset();
  zeltest::MovingAllocator::set_moving(false);
  banktest::start(zeltest::MovingAllocator::table());
  GlyphBankSet* set = bank_set_create(zeltest::MovingAllocator::table());
  bank_set_current(set);
  bank_open_page(set);
  using namespace art_letters;
  const char16_t names[4] = {u'L', u'T', u'O', u'H'};
  const std::vector<std::string>* letters[4] = {&kL, &kT, &kO, &kH};
  for (int32_t k = 0; k < 4; ++k) {
    ArtGlyph g = art(*letters[k]);
    GlyphCandidates c;
    glyph_candidates_clear(&c);
    c.count = 1;
    c.text[0] = names[k];
    c.score[0] = 10;
    int16_t id = -1;
    bank_find_glyph(set, g.image(), g.rows, g.width, 0, &c, &id);
    if (id < 0) bank_find_or_add_glyph(set, g.image(), g.rows, g.width, 0, &c, &id);
  }
  std::vector<std::string> group(kL.size());
  // Rows are joined string by string, so H, O and T need at least as many rows as L, whose height
  // sizes the group.
  for (size_t r = 0; r < group.size(); ++r) group[r] = kH[r] + kO[r] + kT[r];
  const ArtGlyph wide = art(group);
  int32_t pieces = 0;
  for (auto _ : state) {
    // The split gets a fresh copy each time, so a change to its image cannot carry over to the
    // next iteration.
    ArtGlyph g = wide;
    GlyphSplit s{};
    gm_split_wide_glyph(set, g.image(), g.rows, g.width, &s);
    pieces = s.count;
  }
  state.counters["pieces"] = pieces;
  state.SetItemsProcessed(state.iterations());
  bank_close_page(set);
  bank_set_destroy(zeltest::MovingAllocator::table(), set);
  bank_host_install(nullptr);
}
BENCHMARK(BM_SplitWideGlyph);

}  // namespace

BENCHMARK_MAIN();
