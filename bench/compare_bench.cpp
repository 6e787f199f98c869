// The glyph pass's bank calls (lookup, then find-or-add when the lookup finds nothing)
// per second, with a bank of a few thousand learnt glyphs: glyphs seen before (with scan
// noise) and glyphs never seen.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "engine/zonereader/bank_entries.h"
#include "engine/banks/bank_testing.h"
#include "engine/zonereader/glyph_art.h"

namespace {

// Random stroke images are learnt into a bank before the clock starts, then one lookup-or-add step
// is timed per iteration. Both benchmarks go through the same learn step, so a probe that the
// lookup misses is added and the bank can grow while it is being measured. Fixed seeds repeat the
// same images from run to run on a given standard library. The Bank object ties the open page and
// the installed host to its own lifetime.
constexpr int32_t kInk = 22, kWidth = 16;

// A glyph of three thick random strokes.
ArtGlyph stroke_glyph(std::mt19937& rng) {
  ArtGlyph g = blank(kInk, kWidth);
  std::uniform_int_distribution<int32_t> ry(0, kInk - 1), rx(0, kWidth - 1);
  for (int32_t s = 0; s < 3; ++s) {
    const int32_t x0 = rx(rng), y0 = ry(rng), x1 = rx(rng), y1 = ry(rng);
    // The ends are at most 21 rows and 15 columns apart, so 33 samples move by at most one pixel
    // each and the 3 x 3 brush leaves no gaps.
    for (int32_t t = 0; t <= 32; ++t) {
      const int32_t x = x0 + (x1 - x0) * t / 32, y = y0 + (y1 - y0) * t / 32;
      for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
          if (x + dx >= 0 && x + dx < kWidth && y + dy >= 0 && y + dy < kInk) g.set(y + dy + 2, x + dx, true);
    }
  }
  return g;
}

// Outline noise: one pixel in 16 of the outline flipped.
ArtGlyph noisy(ArtGlyph g, std::mt19937& rng) {
  ArtGlyph n = g;
  // Reads g while the flips go into n, so one flip cannot turn its neighbour into outline. Outside
  // the image counts as white.
  auto px = [&](int32_t r, int32_t c) {
    return r >= 0 && c >= 0 && r < g.rows && c < g.width && ((g.data[r] >> (31 - c)) & 1u);
  };
  for (int32_t r = 2; r < g.rows - 2; ++r)
    for (int32_t c = 0; c < g.width; ++c) {
      const bool v = px(r, c);
      if ((px(r - 1, c) != v || px(r + 1, c) != v || px(r, c - 1) != v || px(r, c + 1) != v) && rng() % 16 == 0)
        n.set(r, c, !v);
    }
  return n;
}

GlyphCandidates reading(int32_t i) {
  GlyphCandidates c;
  glyph_candidates_clear(&c);
  c.count = 1;
  // Labels repeat after 1000 glyphs: i = 0 and i = 1000 both give 0x100, and i = 999 gives 0x4E7.
  c.text[0] = static_cast<UCOD>(0x100 + i % 1000);
  c.score[0] = 10;
  c.part_width[0] = kWidth;
  c.part_bottom[0] = kInk;
  c.extent[0] = kInk;
  c.reference_size = kWidth;
  return c;
}

struct Bank {
  GlyphBankSet* set = nullptr;
  std::vector<ArtGlyph> known;
  explicit Bank(int32_t entries) {
    banktest::start(banktest::heap_cells());
    banktest::set_overrides({{4, 4000}, {7, 60000}, {6, 2000}, {5, 500}, {17, 1}, {19, 9}, {20, 2}});
    set = bank_set_create(banktest::heap_cells());
    bank_set_current(set);
    bank_open_page(set);
    std::mt19937 rng(7);
    for (int32_t i = 0; i < entries; ++i) {
      known.push_back(stroke_glyph(rng));
      learn(known.back(), i);
    }
  }
  ~Bank() {
    bank_close_page(set);
    bank_set_destroy(banktest::heap_cells(), set);
    bank_host_install(nullptr);
  }
  // An id still at -1 after the lookup means a miss; only then is the glyph offered for adding,
  // with the same candidates.
  int16_t learn(ArtGlyph g, int32_t i) {
    GlyphCandidates c = reading(i);
    int16_t id = -1;
    bank_find_glyph(set, g.image(), g.rows, g.width, 0, &c, &id);
    if (id < 0) bank_find_or_add_glyph(set, g.image(), g.rows, g.width, 0, &c, &id);
    return id;
  }
};

void BM_KnownGlyphs(benchmark::State& state) {
  Bank bank(static_cast<int32_t>(state.range(0)));
  std::mt19937 rng(11);
  std::vector<ArtGlyph> probes;
  for (int32_t i = 0; i < 512; ++i) probes.push_back(noisy(bank.known[rng() % bank.known.size()], rng));
  size_t i = 0;
  for (auto _ : state) {
    // The label is the running index, not the one the probe's source glyph was learnt under.
    benchmark::DoNotOptimize(bank.learn(probes[i % probes.size()], static_cast<int32_t>(i)));
    ++i;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["entries"] = bank_entries_used(bank.set->banks, 0);
}
BENCHMARK(BM_KnownGlyphs)->Arg(500)->Arg(3000);

void BM_NewGlyphs(benchmark::State& state) {
  Bank bank(static_cast<int32_t>(state.range(0)));
  std::mt19937 rng(13);
  int32_t i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ArtGlyph g = stroke_glyph(rng);
    state.ResumeTiming();
    benchmark::DoNotOptimize(bank.learn(g, i++));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["entries"] = bank_entries_used(bank.set->banks, 0);
}
// The count is fixed because misses enlarge the bank: 500 iterations add at most 500 glyphs.
BENCHMARK(BM_NewGlyphs)->Arg(500)->Arg(3000)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
