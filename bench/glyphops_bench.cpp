// Glyphs normalised to the 30 x 24 grid and matched per second against a store of 3000
// reference glyphs, packed and grey, with and without a pruning class tree.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/classifier/classdata.h"
#include "engine/classifier/font_select.h"
#include "engine/classifier/glyph_planes.h"
#include "engine/classifier/grey_matcher.h"
#include "engine/classifier/packed_matcher.h"
#include "engine/testing/moving_allocator.h"

namespace {

// One shared fixture holds a store of random reference glyphs, a hand-built class tree over them
// and 64 larger source glyphs. The benchmarks cycle through the sources, bring each to the grid
// size and, in two of them, match it against the whole store. Because the store is shared, a
// benchmark that attaches the tree must detach it again when it ends. The last benchmark takes one
// stored glyph and times only the derivation of its planes.
constexpr int32_t kRows = 30, kCols = 24, kClasses = 3000;

// A blob glyph: a few thick random strokes on the grid.
std::vector<uint32_t> stroke_glyph(std::mt19937& rng, int32_t rows, int32_t cols) {
  std::vector<uint32_t> g(static_cast<size_t>(rows) * ((cols + 31) / 32), 0);
  // Rows are padded to whole words: 24 columns take one word, 34 columns take two.
  int32_t wpr = (cols + 31) / 32;
  std::uniform_int_distribution<int32_t> ry(0, rows - 1), rx(0, cols - 1);
  for (int32_t s = 0; s < 3; ++s) {
    int32_t x0 = rx(rng), y0 = ry(rng), x1 = rx(rng), y1 = ry(rng);
    // The longest stroke spans fewer than 64 pixels each way, so 65 samples leave no gaps on
    // either glyph size used here.
    for (int32_t t = 0; t <= 64; ++t) {
      int32_t x = x0 + (x1 - x0) * t / 64, y = y0 + (y1 - y0) * t / 64;
      for (int32_t dy = 0; dy < 3; ++dy)
        for (int32_t dx = 0; dx < 3; ++dx) {
          int32_t xx = x + dx - 1, yy = y + dy - 1;
          if (xx >= 0 && xx < cols && yy >= 0 && yy < rows)
            g[static_cast<size_t>(yy * wpr + xx / 32)] |= 0x80000000u >> (xx % 32);
        }
    }
  }
  return g;
}

struct Fixture {
  ClassStore* store = nullptr;
  ClassTree tree{};
  std::vector<ClassTreeNode> nodes;
  std::vector<uint8_t> cells;
  std::vector<int16_t> cost;
  std::vector<uint8_t> active;
  std::vector<std::vector<uint32_t>> glyphs;  // 40 x 34 sources

  Fixture() {
    zeltest::MovingAllocator::set_moving(false);
    cd_set_cells(zeltest::MovingAllocator::table());
    std::mt19937 rng(42);
    store = cd_store_create(0, 2 * kRows);
    for (int32_t k = 0; k < kClasses; ++k) {
      std::vector<uint32_t> w = stroke_glyph(rng, kRows, kCols);
      // A class record is 60 words: 30 for the glyph, one per row, then 30 for its core plane. The
      // resize has to come first, because the plane is written into the second half and growing
      // may move the data.
      w.resize(2 * kRows);
      cls_plane_core(w.data(), kRows, kCols, w.data() + kRows);
      // Names repeat every 90 classes, from '!' to 'z', so k = 0 and k = 90 share one.
      UCOD name[4] = {static_cast<UCOD>('!' + k % 90), 0, 0, 0};
      cd_store_add_class(store, w.data(), 2 * kRows, name, 0);
    }
    for (int32_t i = 0; i < 64; ++i) glyphs.push_back(stroke_glyph(rng, 40, 34));
    // A balanced tree whose nodes each list a few cells of one random class: a pruning
    // tree like the generated data's, roughly.
    int32_t m = 2 * kClasses - 1;
    // Nodes 0 to 2999 are the leaves and use the class index as their id; joining them in pairs
    // takes 2999 more, 5999 in all, which fits the 16-bit links.
    nodes.assign(static_cast<size_t>(m), ClassTreeNode{0, -1, -1, -1, -1});
    std::vector<int32_t> level;
    for (int32_t i = 0; i < kClasses; ++i) level.push_back(i);
    int32_t next_id = kClasses;
    while (level.size() > 1) {
      std::vector<int32_t> up;
      for (size_t i = 0; i + 1 < level.size(); i += 2) {
        int32_t p = next_id++;
        nodes[static_cast<size_t>(p)].first_child = static_cast<int16_t>(level[i]);
        nodes[static_cast<size_t>(p)].second_child = static_cast<int16_t>(level[i + 1]);
        nodes[static_cast<size_t>(level[i])].parent = static_cast<int16_t>(p);
        nodes[static_cast<size_t>(level[i + 1])].parent = static_cast<int16_t>(p);
        up.push_back(p);
      }
      // An odd node out moves up unpaired, as when 375 nodes become 187 parents and one carried
      // over. The last parent created is the root, with id m - 1.
      if (level.size() % 2) up.push_back(level.back());
      level = up;
    }
    // next links: first child -> second child; second child -> parent's next.
    std::vector<int32_t> stack = {m - 1};
    nodes[static_cast<size_t>(m - 1)].next = -1;
    while (!stack.empty()) {
      int32_t n = stack.back();
      stack.pop_back();
      auto& nd = nodes[static_cast<size_t>(n)];
      if (nd.first_child < 0) continue;
      nodes[static_cast<size_t>(nd.first_child)].next = nd.second_child;
      nodes[static_cast<size_t>(nd.second_child)].next = nd.next;
      stack.push_back(nd.first_child);
      stack.push_back(nd.second_child);
    }
    // Leaves list two black-side cells where their own glyph is white at a block pixel.
    for (int32_t n = 0; n < m; ++n) {
      nodes[static_cast<size_t>(n)].cell_offset = static_cast<int32_t>(cells.size());
      if (n < kClasses) {
        const uint32_t* w = cd_class_words(cd_store_class(store, n));
        int32_t added = 0;
        // A step of 37 shifts the column by 13 on each new row, so the tested pixels are spread
        // over the grid. A leaf gets at most two cells.
        for (int32_t c = 0; c < kRows * kCols && added < 2; c += 37) {
          if (!((w[c / kCols] >> (31 - c % kCols)) & 1u)) {
            int32_t cell = kRows * kCols + c, base = 0;
            // Each cell number is coded from zero: every 254 byte adds 254, and a smaller byte
            // finishes it. Pixel 0 gives cell 720, stored as 254, 254, 212.
            while (cell - base >= 254) { cells.push_back(254); base += 254; }
            cells.push_back(static_cast<uint8_t>(cell - base));
            ++added;
          }
        }
      }
      // 255 closes the list and cannot clash with a cell byte, which is at most 254. Inner nodes
      // get this byte alone, an empty list.
      cells.push_back(255);
    }
    cost.assign(static_cast<size_t>(m), 0);
    active.assign(static_cast<size_t>(m), 1);
    tree.node_count = static_cast<uint16_t>(m);
    tree.cell_bytes = static_cast<uint32_t>(cells.size());
    // The tree points into the fixture's vectors, so this comes after they have reached their
    // final size; growing one later could leave a dangling pointer.
    tree.nodes = nodes.data();
    tree.cell_lists = cells.data();
    tree.cost = cost.data();
    tree.active = active.data();
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_NormaliseBits(benchmark::State& state) {
  Fixture& f = fixture();
  uint32_t out[kRows];
  size_t i = 0;
  for (auto _ : state) {
    cls_normalise_bits(f.glyphs[i++ % f.glyphs.size()].data(), 40, 34, out, kRows, kCols);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_NormaliseBits);

void BM_NormaliseAndMatchBits(benchmark::State& state) {
  Fixture& f = fixture();
  cd_store_set_tree(f.store, state.range(0) ? &f.tree : nullptr);
  GlyphClassRequest req{};
  req.tree_budget = 2;
  uint32_t grid[kRows];
  size_t i = 0;
  int64_t alts = 0;
  for (auto _ : state) {
    cls_normalise_bits(f.glyphs[i++ % f.glyphs.size()].data(), 40, 34, grid, kRows, kCols);
    GlyphResult res;
    // The count is set to 8 before every match and read back afterwards as the number of
    // alternatives, which the counter averages per glyph.
    res.count = 8;
    cls_match_table_bits(f.store, &req, grid, kRows, kCols, nullptr, &res);
    alts += res.count;
  }
  cd_store_set_tree(f.store, nullptr);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["alternatives"] = benchmark::Counter(static_cast<double>(alts) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_NormaliseAndMatchBits)->Arg(0)->Arg(1)->ArgNames({"tree"});

void BM_ResampleAndMatchGrey(benchmark::State& state) {
  Fixture& f = fixture();
  cd_store_set_tree(f.store, state.range(0) ? &f.tree : nullptr);
  GlyphClassRequest req{};
  req.tree_budget = 4;
  req.grey_mode = 1;
  std::vector<std::vector<uint8_t>> greys;
  for (const auto& g : f.glyphs) {
    std::vector<uint8_t> b(40 * 34);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 34; ++x)
        b[static_cast<size_t>(y * 34 + x)] = ((g[static_cast<size_t>(y * 2 + x / 32)] >> (31 - x % 32)) & 1u) ? 20 : 235;
    greys.push_back(b);
  }
  uint8_t grid[kRows * kCols];
  size_t i = 0;
  for (auto _ : state) {
    cls_resample_grey(greys[i++ % greys.size()].data(), 40, 34, grid, kRows, kCols);
    GlyphResult res;
    res.count = 8;
    cls_match_table_grey(f.store, &req, grid, kRows, kCols, &res);
    benchmark::DoNotOptimize(res);
  }
  cd_store_set_tree(f.store, nullptr);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ResampleAndMatchGrey)->Arg(0)->Arg(1)->ArgNames({"tree"});

void BM_PlanesOfAGlyph(benchmark::State& state) {
  Fixture& f = fixture();
  const uint32_t* g = cd_class_words(cd_store_class(f.store, 7));
  // Room for four planes of 30 words each, at offsets 0, 30, 60 and 90. Each is derived from the
  // stored glyph g, not from the plane before it.
  uint32_t out[4 * kRows];
  for (auto _ : state) {
    cls_plane_core(g, kRows, kCols, out);
    cls_plane_cross(g, kRows, kCols, out + kRows);
    cls_plane_block(g, kRows, kCols, out + 2 * kRows);
    cls_plane_line(g, kRows, kCols, out + 3 * kRows);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_PlanesOfAGlyph);

}  // namespace

BENCHMARK_MAIN();
